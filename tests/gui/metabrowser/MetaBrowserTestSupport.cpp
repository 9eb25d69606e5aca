// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs, the sqlite3 program) serve the metadata browser's tests, which count and
// refine over two test catalogs and read the support files' images.
#include "LibraryTestSupport.cpp"

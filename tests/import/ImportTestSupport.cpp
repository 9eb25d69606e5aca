// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs with a folder of files, the sqlite3 program) serve the import tests.
#include "LibraryTestSupport.cpp"

// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs, the sqlite3 program) serve the copy-set runs, which copy from a version
// of a test catalog.
#include "LibraryTestSupport.cpp"

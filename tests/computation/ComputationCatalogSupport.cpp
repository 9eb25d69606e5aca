// The catalog tests' helpers (test catalogs, the sqlite3 program) serve the computation tests, which
// run over catalog objects of a test catalog, as they serve the library tests.
#include "LibraryTestSupport.cpp"

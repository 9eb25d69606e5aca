// The catalog tests' helpers (a home with the catalog manager started once per process, test
// catalogs, the sqlite3 program) serve the view tests, which run over versions of a test catalog.
#include "LibraryTestSupport.cpp"

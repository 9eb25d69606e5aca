// The catalog tests' helpers (a home with the catalog manager started once per process, test
// catalogs, the sqlite3 program) serve the thumbnail filter's tests.
#include "CatalogTestSupport.cpp"

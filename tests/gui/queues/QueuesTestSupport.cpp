// The catalog tests' helpers (a home with the catalog manager started once per process, test
// catalogs, the sqlite3 program) serve the queueing tests over a real catalog.
#include "CatalogTestSupport.cpp"

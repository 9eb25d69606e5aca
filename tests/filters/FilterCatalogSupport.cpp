// The catalog tests' helpers (test catalogs, the sqlite3 program) serve the filter tests that
// develop a version of a catalogued file, as they serve the library tests.
#include "CatalogTestSupport.cpp"

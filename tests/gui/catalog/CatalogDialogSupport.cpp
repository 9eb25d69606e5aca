// The catalog tests' helpers (a home with the catalog manager started once per process, test
// catalogs) serve the catalogue dialogs' tests.
#include "CatalogTestSupport.cpp"

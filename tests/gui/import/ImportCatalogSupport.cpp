// The catalog tests' helpers (a home with the catalog manager started once per process, test
// catalogs) serve the import dialog's tests, which choose among the mounted catalogues.
#include "CatalogTestSupport.cpp"

// The catalog tests' helpers (a home with the catalog manager started once per process, test
// catalogs, mounting them) serve the copy tab's tests of its import location.
#include "CatalogTestSupport.cpp"

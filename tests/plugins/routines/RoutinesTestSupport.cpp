// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs, versions of corpus files) serve the routine plug-ins' tests, which
// develop versions through the main pipeline with the fixtures' routines in it.
#include "LibraryTestSupport.cpp"

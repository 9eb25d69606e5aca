// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs) serve the noise profile dialog's tests, which need a hot version.
#include "LibraryTestSupport.cpp"

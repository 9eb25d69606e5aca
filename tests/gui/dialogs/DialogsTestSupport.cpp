// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs, the catalogue objects' start-up) serve the noise profile dialog's tests,
// which need a hot version, and the rename dialog's.
#include "LibraryTestSupport.cpp"

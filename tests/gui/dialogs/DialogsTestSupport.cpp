// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs, the catalogue objects' start-up) serve the rename dialog's tests.
#include "LibraryTestSupport.cpp"

// The catalog and library tests' helpers (test catalogs, versions of files) serve the tests of the
// start-up's hooks that read versions.
#include "LibraryTestSupport.cpp"

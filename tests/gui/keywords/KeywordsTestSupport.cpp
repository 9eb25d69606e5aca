// The catalog and library tests' helpers (test catalogs, the sqlite3 program) serve the tests of
// applying keywords, which run over versions of a test catalog.
#include "LibraryTestSupport.cpp"

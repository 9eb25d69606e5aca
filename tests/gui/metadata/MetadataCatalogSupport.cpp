// The catalog and library tests' helpers (test catalogs, the sqlite3 program) serve the tests of
// the field display, which read versions of a test catalog.
#include "LibraryTestSupport.cpp"

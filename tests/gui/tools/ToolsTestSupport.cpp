// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs, the sqlite3 program) serve the tool form's tests, whose first fill
// runs over a version of a test catalog.
#include "LibraryTestSupport.cpp"

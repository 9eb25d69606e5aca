// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs, the sqlite3 program) serve the tests that apply presets to versions of
// a test catalog.
#include "LibraryTestSupport.cpp"

// The library tests' helpers (a home with the catalog manager started once per process, test
// catalogs, the sqlite3 program) serve the renamer's tests over masters of corpus files.
#include "LibraryTestSupport.cpp"

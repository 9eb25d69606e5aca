// The catalog and library tests' helpers serve the file status panel's test, which follows versions
// of a test catalog.
#include "LibraryTestSupport.cpp"

// The catalog and library tests' helpers serve the browser window's tests, which show folders
// of a test catalog.
#include "LibraryTestSupport.cpp"

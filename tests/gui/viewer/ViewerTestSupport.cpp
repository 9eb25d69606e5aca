// The catalog and library tests' helpers serve the hot frame's test, which shows versions of a
// test catalog.
#include "LibraryTestSupport.cpp"

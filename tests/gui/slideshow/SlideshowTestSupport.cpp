// The catalog and library tests' helpers serve the controller's and the renderer's tests, which
// show versions of a test catalog.
#include "LibraryTestSupport.cpp"

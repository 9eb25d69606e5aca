// The region item tests show versions of a test catalog.
#include "LibraryTestSupport.cpp"

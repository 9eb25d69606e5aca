// The catalog and library tests' helpers (a home with the catalog manager started once per
// process, test catalogs, versions of corpus files) serve the plug-in hub's tests, which develop
// versions through the main pipeline with a plug-in's filter in it.
#include "LibraryTestSupport.cpp"

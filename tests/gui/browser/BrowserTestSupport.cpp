// The catalog and version tests' helpers (a home with the catalog manager started once per
// process, test catalogs, versions of corpus files, eight CPU workers) serve the thumbnail filter's
// and the thumbnail item's tests.
#include "OutputTestSupport.cpp"

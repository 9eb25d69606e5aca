// The batch tests' helpers serve the print runs over catalog objects: test catalogs, the
// sqlite3 program, and the filters' renderers, which the pages develop through.
#include "BatchCatalogSupport.cpp"

// The batch tests' helpers (test catalogs, the sqlite3 program, the filters' renderers) serve the
// previews that develop corpus versions.
#include "BatchCatalogSupport.cpp"

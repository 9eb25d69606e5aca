// The catalog tests' helpers (test catalogs, the sqlite3 program) serve the batch tests over
// catalog objects. The batch assets render through the filters' steps and renderers, which
// register their makers while the filters layer loads: this reference makes the executable load
// it whichever way the linker treats libraries it calls nothing of by name.
#include "LibraryTestSupport.cpp"

#include "JpegRenderer.h"

QSize (*g_loadBatchFilterMakers)(const AssetPtr<IoDataAsset> &) = &JpegRenderer::readSize;

// The version writer's tests develop through the filters' steps and renderers, which register
// their makers while the filters layer loads. The output layer calls nothing of that layer by
// name, so this reference makes the executable load it whichever way the linker treats unused
// libraries.
#include "JpegRenderer.h"

QSize (*g_loadFilterMakers)(const AssetPtr<IoDataAsset> &) = &JpegRenderer::readSize;

// The noise profile generation develops a picture through the filters' steps and renderers,
// which register their makers while the filters layer loads. The tool panels call nothing of that
// layer by name, so this reference makes the executable load it whichever way the linker treats
// unused libraries.
#include "JpegRenderer.h"

QSize (*g_toolsLoadFilterMakers)(const AssetPtr<IoDataAsset> &) = &JpegRenderer::readSize;

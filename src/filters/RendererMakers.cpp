// Installs the makers of the renderers that the version asset adds to the full-size tile stack
// of a TIFF or JPEG master, while the filters' library loads.
#include "JpegRenderer.h"
#include "TiffRenderer.h"
#include "TileStack.h"
#include "VersionAsset.h"

namespace {

const struct RendererMakerInstallation {
    RendererMakerInstallation()
    {
        VersionChildMakers &makers = VersionChildMakers::installed();
        makers.tiffRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * { return new TiffRenderer(stack); };
        makers.jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * { return new JpegRenderer(stack); };
    }
} s_rendererMakerInstallation;

} // namespace

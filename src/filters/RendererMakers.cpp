// Installs the makers of the renderers that the version asset adds to its tile stacks (the file
// renderers of a TIFF or JPEG master's full-size stack, the healing renderer of every stack),
// while the filters' library loads.
#include "HealingRenderer.h"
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
        makers.healingRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * { return new HealingRenderer(stack); };
    }
} s_rendererMakerInstallation;

} // namespace

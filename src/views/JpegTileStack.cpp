/*
 * Chooses a reduction for a JPEG and builds the tile stack that decodes it at that reduction; both
 * steps share one rounding helper, so the size a scale is judged by is the size the stack gets.
 */
#include "JpegTileStack.h"

#include "ExtraPipeSettings.h"
#include "ImagePipeline.h"
#include "IoAsset.h"
#include "JpegRenderer.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "TileStack.h"

namespace {

QSize scaledJpegSize(const QSize &size, int scale)
{
    return QSize((size.width() + scale - 1) / scale, (size.height() + scale - 1) / scale);
}

} // namespace

int jpegScaleFor(const QSize &size, const QSize &wanted)
{
    if (!wanted.isValid() || wanted.isEmpty())
        return 1;
    // Tries the strongest reduction first, so the first fit is the largest. For 1000x600 and a
    // wanted 300x200, 8 gives 125x75 and 4 gives 250x150, both too small; 2 gives 500x300 and is
    // returned.
    for (int scale = 8; scale > 1; scale /= 2) {
        const QSize scaled = scaledJpegSize(size, scale);
        if (scaled.width() >= wanted.width() && scaled.height() >= wanted.height())
            return scale;
    }
    return 1;
}

AssetPtr<TileStack> makeJpegTileStack(const AssetPtr<IoAsset> &jpeg, const QSize &size, int colorSpace, int scale)
{
    const AssetPtr<IoDataAsset> data(BaseAssetPtr(jpeg.get()));
    if (data.isNull() || !size.isValid() || size.isEmpty())
        return AssetPtr<TileStack>();
    // Settled before the size is computed, because the pipe settings and the renderer must use the
    // same scale.
    if (scale != 2 && scale != 4 && scale != 8)
        scale = 1;
    auto *extra = new SimpleJpegExtraPipeSettings;
    extra->setJpegSize(scaledJpegSize(size, scale));
    ImagePipeline &pipe = SimpleJpegPipe::instance();
    // No version: the extra settings give the source its size.
    AssetPtr<TileStack> stack(new TileStack(pipe, extra, BaseAssetPtr(), 0, true));
    const PipeFilter *source = pipe.filter(QStringLiteral("JpegSrc"));
    auto *renderer = new JpegRenderer(stack, source ? source->step() : 0, data, scale);
    stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(renderer));
    stack->setColorSpace(colorSpace);
    return stack;
}

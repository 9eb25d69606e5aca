#include "JpegTileStack.h"

#include "ExtraPipeSettings.h"
#include "ImagePipeline.h"
#include "IoAsset.h"
#include "JpegRenderer.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "TileStack.h"

AssetPtr<TileStack> makeJpegTileStack(const AssetPtr<IoAsset> &jpeg, const QSize &size, int colorSpace)
{
    const AssetPtr<IoDataAsset> data(BaseAssetPtr(jpeg.get()));
    if (data.isNull() || !size.isValid() || size.isEmpty())
        return AssetPtr<TileStack>();
    auto *extra = new SimpleJpegExtraPipeSettings;
    extra->setJpegSize(size);
    ImagePipeline &pipe = SimpleJpegPipe::instance();
    // No version: the extra settings give the source its size.
    AssetPtr<TileStack> stack(new TileStack(pipe, extra, BaseAssetPtr(), 0, true));
    const PipeFilter *source = pipe.filter(QStringLiteral("JpegSrc"));
    auto *renderer = new JpegRenderer(stack, source ? source->step() : 0, data);
    stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(renderer));
    stack->setColorSpace(colorSpace);
    return stack;
}

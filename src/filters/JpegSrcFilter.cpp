#include "JpegSrcFilter.h"

#include "CachedTileSource.h"
#include "ExtraPipeSettings.h"
#include "JpegRenderer.h"
#include "MemoryManager.h"
#include "MipSize.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "TileStack.h"

namespace {

const struct JpegSrcRegistration {
    JpegSrcRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("JpegSrc"), [](bool) -> PipeFilter * { return new JpegSrcFilter; });
    }
} s_jpegSrcRegistration;

const SimpleJpegExtraPipeSettings *simpleJpegSettings(const PipeSettings &pipe)
{
    return dynamic_cast<const SimpleJpegExtraPipeSettings *>(pipe.extraSettings());
}

} // namespace

QString JpegSrcFilter::name() const
{
    return QStringLiteral("JpegSrc");
}

bool JpegSrcFilter::needsToRun(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return pipe.fileType() == PipeSettings::JpegFile || simpleJpegSettings(pipe) != nullptr;
}

bool JpegSrcFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

bool JpegSrcFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

QSize JpegSrcFilter::size(const ProcessingSettings &, const PipeSettings &pipe, const QSize &) const
{
    if (const SimpleJpegExtraPipeSettings *simple = simpleJpegSettings(pipe))
        return simple->jpegSize();
    if (decodesAtMip(pipe))
        return mipSize(cachedtilesource::masterSize(pipe), pipe.mip());
    return cachedtilesource::masterSize(pipe);
}

bool JpegSrcFilter::decodesAtMip(const PipeSettings &pipe)
{
    return pipe.fileType() == PipeSettings::JpegFile && pipe.mip() >= 1 && pipe.mip() <= kDeepestJpegDctMip;
}

void JpegSrcFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    // The decoded samples are 8-bit. At the scaled levels (a view's first frame) the tiles waiting
    // for the decode make the images it cuts into. At full size the renderer makes its own: an
    // output there queues hundreds of tiles (384 for a 24-megapixel camera), whose images would
    // all be held long before the decode reaches their rows.
    cachedtilesource::run(*this, tile, "JpegRenderer", decodesAtMip(pipe) ? 1 : 0);
}

void JpegSrcFilter::tileTouched(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const
{
    if (AssetPtr<JpegRenderer> renderer = AssetPtr<JpegRenderer>(cachedtilesource::renderer(tile, "JpegRenderer")))
        renderer->touched();
}

void JpegSrcFilter::keptTileCopied(const PipeSettings &, StackTile &kept, const StackTile &consumer) const
{
    if (AssetPtr<TileStack> stack = kept.stack())
        cachedtilesource::noteCopy(*stack.get(), consumer, kept, "JpegRenderer");
}

Allocator *JpegSrcFilter::tileAllocator(const PipeSettings &pipe) const
{
    if (pipe.extraSettings())
        return TileStack::tileAllocator();
    static Allocator *const s_assetAllocator =
        MemoryManager::instance()->getAllocatorByName(QStringLiteral("Asset"));
    return s_assetAllocator ? s_assetAllocator : TileStack::tileAllocator();
}

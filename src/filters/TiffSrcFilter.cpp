/*
 * Supplies the pixels of TIFF files to the pipeline by linking the "TiffSrc" step to the stack's
 * "TiffRenderer" child. The filter decodes nothing itself: run, tileTouched and keptTileCopied
 * pass the tile to the cachedtilesource helpers under that child name, which must be the same in
 * all three.
 */
#include "TiffSrcFilter.h"

#include "CachedTileSource.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "StackTile.h"
#include "TiffRenderer.h"
#include "TileStack.h"

namespace {

// Constructing this static object registers the maker during static initialisation, before any
// code asks for the step by name. The maker ignores its flag.
const struct TiffSrcRegistration {
    TiffSrcRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("TiffSrc"), [](bool) -> PipeFilter * { return new TiffSrcFilter; });
    }
} s_tiffSrcRegistration;

} // namespace

QString TiffSrcFilter::name() const
{
    return QStringLiteral("TiffSrc");
}

bool TiffSrcFilter::needsToRun(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return pipe.fileType() == PipeSettings::TiffFile;
}

bool TiffSrcFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

bool TiffSrcFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

QSize TiffSrcFilter::size(const ProcessingSettings &, const PipeSettings &pipe, const QSize &) const
{
    return cachedtilesource::masterSize(pipe);
}

void TiffSrcFilter::run(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const
{
    cachedtilesource::run(*this, tile, "TiffRenderer");
}

void TiffSrcFilter::tileTouched(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const
{
    // The child may not exist, in which case there is nothing to move up in the allocator's list.
    if (AssetPtr<TiffRenderer> renderer = AssetPtr<TiffRenderer>(cachedtilesource::renderer(tile, "TiffRenderer")))
        renderer->touched();
}

void TiffSrcFilter::keptTileCopied(const PipeSettings &, StackTile &kept, const StackTile &consumer) const
{
    if (AssetPtr<TileStack> stack = kept.stack())
        cachedtilesource::noteCopy(*stack.get(), consumer, kept, "TiffRenderer");
}

/*
 * Hands the post stack the main stack's pixels tile by tile. prerequisites picks the main tile
 * that covers the running tile and returns it as a dependency; run then finds it in the tile's
 * prerequisite list, waits until it is valid and takes or copies its image. An empty list is the
 * sign for "no source" between the two methods, so both must keep that meaning.
 */
#include "VersionStackSrcFilter.h"

#include "ImagePipeline.h"
#include "MAssert.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "PipeVersion.h"
#include "Pipes.h"
#include "StepAssetWait.h"
#include "TMMangler.h"
#include "TileStack.h"

namespace {

const struct VersionStackSrcRegistration {
    VersionStackSrcRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("VersionStackSrc"),
                                        [](bool) -> PipeFilter * { return new VersionStackSrcFilter; });
    }
} s_versionStackSrcRegistration;

AssetPtr<TileStack> mainStackOf(const PipeSettings &pipe)
{
    PipeVersion *version = pipe.pipeVersion();
    return version ? version->tileStack(pipe.mip(), true) : AssetPtr<TileStack>();
}

// The step whose tiles are copied: the one before the monitor conversion, or the last step of a
// pipeline without one.
int sourceStepOf(const TileStack &stack)
{
    // With the monitor conversion at step 12 the tiles come from step 11; a pipeline of 12 steps
    // without it also gives 11, its last index.
    const PipeFilter *monitor = stack.pipe().filter(QStringLiteral("WorkingToMonitor"));
    return monitor ? monitor->step() - 1 : stack.pipe().count() - 1;
}

} // namespace

QString VersionStackSrcFilter::name() const
{
    return QStringLiteral("VersionStackSrc");
}

bool VersionStackSrcFilter::needsToRun(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

bool VersionStackSrcFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

QSize VersionStackSrcFilter::size(const ProcessingSettings &, const PipeSettings &pipe, const QSize &) const
{
    const AssetPtr<TileStack> main = mainStackOf(pipe);
    return main ? main->size() : QSize(0, 0);
}

QList<BaseAssetPtr> VersionStackSrcFilter::prerequisites(const ProcessingSettings &, const PipeSettings &pipe,
                                                         StackTile &tile) const
{
    const AssetPtr<TileStack> main = mainStackOf(pipe);
    if (!main)
        return {};
    const QSize size = main->size();
    // Only the tile's origin counts: in an image 1000 wide, a tile at x 1000 has no source, while
    // one at 768 has, even if it reaches past the edge.
    if (tile.x() >= size.width() || tile.y() >= size.height())
        return {};
    const AssetPtr<StackTile> source = main->tileAtXY(tile.x(), tile.y(), sourceStepOf(*main.get()));
    if (!source)
        return {};
    return {BaseAssetPtr(source.get())};
}

void VersionStackSrcFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    QList<BaseAssetPtr> &prerequisites = tile.prerequisites();
    if (prerequisites.isEmpty()) {
        const QSize size = pipe.tileSize();
        auto *black = new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
        black->clear(0, 0, 0);
        tile.setImage(black, true);
        return;
    }
    M_ASSERT(prerequisites.size() == 1, "Prereqs are busted");
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    const BaseAssetPtr &source = prerequisites.first();
    AutoUser user;
    user.use(source);
    // The wait list's lock is held on return and stays held across the validity test and the image
    // handover below.
    TMWaitList *list = source->waitRedispatch();
    if (!source->valid())
        stepwait::throwWaitWithoutUses(source, user);
    // Read under the source's wait-list lock, as kept tiles are read: nothing replaces its image
    // meanwhile. A main tile the stack does not keep is this tile's alone: its image is taken
    // rather than copied.
    auto *sourceTile = static_cast<StackTile *>(source.asset());
    MImage *taken = sourceTile->takeImage();
    if (!taken)
        tile.setImage(sourceTile->image(), false);
    list->lock()->unlock();
    if (taken) {
        // The old image is deleted only after the swap, so the tile does not refer to freed
        // memory. The lock is no longer needed, as the taken image has left the source tile.
        MImage *previous = tile.image();
        tile.setImage(taken, true);
        delete previous;
    }
}

#include "CachedTileSource.h"

#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MImage.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "Renderer.h"
#include "StackTile.h"
#include "TMTask.h"
#include "TileStack.h"
#include "VersionAsset.h"

namespace cachedtilesource {


void run(const PipeFilter &filter, StackTile &tile, const char *rendererName)
{
    AssetPtr<TileStack> stack = tile.stack();
    AssetPtr<StackTile> cached = stack->getCachedBuffer(filter.step(), tile.col(), tile.row());
    M_ASSERT(cached, "Nope, this step has to be cached");
    TMWaitList *list = cached->waitList();
    for (;;) {
        AutoUser user;
        user.use(cached);
        list->lock()->lock();
        if (cached->valid()) {
            list->lock()->unlock();
            if (cached.get() == &tile)
                return; // its image is in place already
            const MImage *source = cached->image();
            const PipeSettings &pipe = tile.pipeSettings();
            const QSize size = pipe.tileSize();
            const int pad = pipe.tilePad();
            const int bytes = source->bytesPerChannel();
            MImage *image = tile.image();
            if (!image || !image->isFormat(1, size.width(), size.height(), 3, bytes, true, pad)) {
                MImage *previous = image;
                image = new MImage(1, size.width(), size.height(), 3, bytes, true, pad);
                tile.setImage(image, true);
                delete previous;
            }
            image->copy(source);
            // The use ends first: a tile the bound lets go is purged only when nobody uses it.
            user.clear();
            noteCopy(*stack.get(), tile, *cached.get(), rendererName);
            return;
        }
        // The use ends before the wait and outside the kept tile's lock: ending the last use of a
        // tile chosen for purging purges it, and the purge takes that same lock.
        list->lock()->unlock();
        user.clear();
        list->lock()->lock();
        if (!cached->valid())
            break;
        // Delivered meanwhile: copied under a use of its own.
        list->lock()->unlock();
    }
    AssetPtr<Renderer> owner(stack->childAsset(QString::fromLatin1(rendererName)));
    M_ASSERT(owner, "Didn't get a renderer");
    owner->queueTileFor(cached->col(), cached->row(), tile.priority());
    // The renderer's delivery of the kept tile ends the wait and runs the tile again.
    throw TMReturnStatus(TmTask::Wait, list);
}

void noteCopy(TileStack &stack, const StackTile &consumer, const StackTile &kept, const char *rendererName)
{
    AssetPtr<Renderer> owner(stack.childAsset(QString::fromLatin1(rendererName)));
    if (!owner)
        return;
    // A copy for the stack's last step is a viewer's, which will want the tile again after an edit.
    const std::shared_ptr<const StackPlan> plan = stack.plan();
    const bool lasting = !plan || consumer.step() >= plan->lastStep();
    owner->tileCopied(stack, kept.col(), kept.row(), lasting);
}

BaseAssetPtr renderer(StackTile &tile, const char *rendererName)
{
    AssetPtr<TileStack> stack = tile.stack();
    return stack ? stack->childAsset(QString::fromLatin1(rendererName)) : BaseAssetPtr();
}

QSize masterSize(const PipeSettings &pipe)
{
    AssetPtr<VersionAsset> version(pipe.version());
    AssetPtr<ImageMasterAsset> master = version ? version->imageMaster() : AssetPtr<ImageMasterAsset>();
    return master ? master->mipSize(0) : QSize();
}

} // namespace cachedtilesource

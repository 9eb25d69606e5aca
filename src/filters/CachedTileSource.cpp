#include "CachedTileSource.h"

#include "ImageMasterAsset.h"
#include "LineRingRenderer.h"
#include "MAssert.h"
#include "MImage.h"
#include "MImagePool.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "Renderer.h"
#include "StackTile.h"
#include "TMTask.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <memory>

namespace cachedtilesource {


namespace {

// The pool blocks a tile waiting for a scaled decode makes resident: its own share of what a
// first frame writes (the kept tile, the copy, two 16-bit step results: about two blocks a tile).
constexpr int kWarmBlocks = 2;

// An image of the step's tile format with every page written once, for a kept tile that has no
// such image yet (read without its lock: only a hint, the renderer checks again); null otherwise.
std::unique_ptr<MImage> readyImage(const StackTile &kept, const PipeSettings &pipe, int bytes)
{
    const QSize size = pipe.tileSize();
    const int pad = pipe.tilePad();
    const MImage *current = kept.image();
    if (current && current->isFormat(1, size.width(), size.height(), 3, bytes, true, pad))
        return nullptr;
    auto image = std::make_unique<MImage>(1, size.width(), size.height(), 3, bytes, true, pad);
    // One write a page, and the last byte: the samples start anywhere in a page.
    constexpr std::ptrdiff_t kPage = 4096;
    uint8_t *data = image->data8();
    const std::ptrdiff_t total = image->totalBytes();
    for (std::ptrdiff_t at = 0; at < total; at += kPage)
        data[at] = 0;
    if (total > 0)
        data[total - 1] = 0;
    return image;
}

// With the stack's renderer decoding already, the tile that is about to queue its kept tile
// would only wait: it makes the memory the decode and the steps after it will write resident
// instead of a fault at a time on their threads, blocks of the image pool first, then the kept
// tile's image out of them. The tile that starts the renderer queues at once: the decode waits for
// nobody. Called with no lock and no use held; the kept tile's image is looked at under a use.
std::unique_ptr<MImage> prepareWhileDecoding(TileStack &stack, const AssetPtr<StackTile> &kept, const PipeSettings &pipe,
                                             const char *rendererName, int bytes)
{
    const AssetPtr<Renderer> owner(stack.childAsset(QString::fromLatin1(rendererName)));
    if (!owner || !owner->isActive() || !dynamic_cast<LineRingRenderer *>(owner.get()))
        return nullptr;
    MImagePool::warm(kWarmBlocks);
    AutoUser user;
    user.use(kept);
    return readyImage(*kept.get(), pipe, bytes);
}

} // namespace

void run(const PipeFilter &filter, StackTile &tile, const char *rendererName, int offeredBytes)
{
    AssetPtr<TileStack> stack = tile.stack();
    AssetPtr<StackTile> cached = stack->getCachedBuffer(filter.step(), tile.col(), tile.row());
    M_ASSERT(cached, "Nope, this step has to be cached");
    TMWaitList *list = cached->waitList();
    std::unique_ptr<MImage> ready;
    bool readyMade = false;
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
        if (offeredBytes > 0 && !readyMade && cached.get() != &tile) {
            readyMade = true;
            ready = prepareWhileDecoding(*stack.get(), cached, tile.pipeSettings(), rendererName, offeredBytes);
        }
        list->lock()->lock();
        if (!cached->valid())
            break;
        // Delivered meanwhile: copied under a use of its own.
        list->lock()->unlock();
    }
    AssetPtr<Renderer> owner(stack->childAsset(QString::fromLatin1(rendererName)));
    M_ASSERT(owner, "Didn't get a renderer");
    owner->queueTileFor(cached->col(), cached->row(), tile.priority());
    if (ready) {
        if (auto *ring = dynamic_cast<LineRingRenderer *>(owner.get()))
            ring->offerImage(cached->col(), cached->row(), std::move(ready));
    }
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

#include "ViewTile.h"

#include "MAssert.h"
#include "MImage.h"
#include "ResourceManager.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TileStack.h"
#include "TileWaitErrors.h"
#include "ViewTileList.h"
#include "ViewTileSampler.h"

#include <QDebug>
#include <QRect>

#include <algorithm>
#include <vector>

namespace {

constexpr int kTileFloor = -268435456;

// The gathered source tiles by their place in the stack's grid. A tile is read only while its
// wait-list lock is held and it is not being computed again, since a kept tile's image may be
// replaced under that lock.
class GatheredTiles : public ViewTileSampler::Source
{
public:
    GatheredTiles(const QList<AssetPtr<StackTile>> &tiles, QSize tileSize) : m_tileSize(tileSize)
    {
        for (const AssetPtr<StackTile> &tile : tiles) {
            const int column = tile->x() / tileSize.width(), row = tile->y() / tileSize.height();
            m_tiles.push_back({column, row, tile.get()});
        }
    }

    ViewTileSampler::Access acquire(int column, int row, const MImage **image) override
    {
        StackTile *tile = nullptr;
        for (const Cell &cell : m_tiles)
            if (cell.column == column && cell.row == row) {
                tile = cell.tile;
                break;
            }
        m_missing = tile;
        if (!tile)
            return ViewTileSampler::Missing;
        TMWaitList *list = tile->waitList();
        list->lock()->lock();
        if (tile->isActive()) {
            m_busy = list; // stays locked: the run waits on it
            return ViewTileSampler::Busy;
        }
        const MImage *held = tile->image();
        if (!held || !usable(*held)) {
            list->lock()->unlock();
            return ViewTileSampler::Missing;
        }
        m_missing = nullptr;
        m_held = list;
        *image = held;
        return ViewTileSampler::Ready;
    }
    void release() override
    {
        m_held->lock()->unlock();
        m_held = nullptr;
    }

    TMWaitList *busy() const { return m_busy; }
    // The tile found without an image, or null.
    StackTile *missing() const { return m_missing; }

private:
    struct Cell {
        int column;
        int row;
        StackTile *tile;
    };

    // Three planes of one strip that cover the stack's tile.
    bool usable(const MImage &image) const
    {
        return image.strips() == 1 && image.numChannels() >= 3 &&
               (image.bytesPerChannel() == 1 || image.bytesPerChannel() == 2) && image.width() >= m_tileSize.width() &&
               image.height() >= m_tileSize.height();
    }

    QSize m_tileSize;
    std::vector<Cell> m_tiles;
    TMWaitList *m_held = nullptr;
    TMWaitList *m_busy = nullptr;
    StackTile *m_missing = nullptr;
};

} // namespace

ViewTile::ViewTile() : m_waitList(this)
{
    std::lock_guard<TMMutex> lock(*m_waitList.lock());
    m_waitList.setPriorityFloor(kTileFloor);
}

ViewTile::~ViewTile() = default;

void ViewTile::initialize(const ViewTileList &list, int offset)
{
    m_list = &list;
    m_info = list.info();
    m_gathered = false;
    m_deadWalking.store(false);
    m_offset = offset;
    {
        std::lock_guard<TMMutex> lock(*m_waitList.lock());
        m_state.store(Idle, std::memory_order_release);
    }
    const int size = m_info.m_tileSize;
    if (m_image.width() != size)
        m_image = QImage(size, size, QImage::Format_RGB32);
}

bool ViewTile::retireIfBusy()
{
    std::lock_guard<TMMutex> lock(*m_waitList.lock());
    const int state = m_state.load(std::memory_order_acquire);
    // Complete means the run is over and only the dequeue is left, which the caller waits for.
    if ((state != Queued && state != Running) || m_waitList.isComplete())
        return false;
    m_deadWalking.store(true);
    m_retiring.store(true);
    return true;
}

void ViewTile::forgetList()
{
    m_list = nullptr;
    m_info = ViewFrameInfo();
}

QPoint ViewTile::position() const
{
    const ViewFrameInfo &info = m_info;
    M_ASSERT(info.m_rowTiles != 0, "Stop dividing by zero");
    return QPoint(info.m_tileSize * (m_offset % info.m_rowTiles), info.m_tileSize * (m_offset / info.m_rowTiles));
}

void ViewTile::waitDequeued()
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    m_queueFree.wait(lock, [this] { return !m_inQueue; });
}

TMResource *ViewTile::resource() const
{
    return ResourceManager::cpu();
}

void ViewTile::queued()
{
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        m_queueFree.wait(lock, [this] { return !m_inQueue; });
        m_inQueue = true;
    }
    m_waitList.setComplete(false);
    m_waitList.setError(0);
    m_state.store(Queued, std::memory_order_release);
}

void ViewTile::dequeued()
{
    for (const BaseAssetPtr &source : m_dependencies)
        source->removeDependent(this);
    m_dependencies.clear();
    m_sources.clear();
    m_gathered = false;
    // Set under the wait-list lock before the run that completed took it: read after it.
    const bool retiring = m_retiring.exchange(false);
    if (retiring)
        forgetList();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_inQueue = false;
    }
    m_queueFree.notify_all();
    // Last: from the pool the tile may at once be taken for another list.
    if (retiring)
        ViewTileList::recycle(this);
}

TMReturnStatus ViewTile::fail(int error)
{
    m_waitList.lock()->lock();
    m_state.store(Failed, std::memory_order_release);
    m_waitList.setError(error);
    return TMReturnStatus(TmTask::Complete, m_waitList);
}

void ViewTile::gather()
{
    const ViewFrameInfo &info = m_info;
    M_ASSERT(info.m_tileSize != 0, "Fix me zero sized tiles make no sense");
    m_gathered = true;
    if (info.m_source.isNull())
        return;
    // Two pixels more on every side, for the neighbours of the bilinear filter.
    const QRect area = QRect(position(), QSize(info.m_tileSize, info.m_tileSize)).adjusted(-2, -2, 2, 2);
    const QRect source = info.m_association.mapRect(area) & QRect(QPoint(0, 0), info.m_source->size());
    if (source.isEmpty())
        return;
    const QList<AssetPtr<StackTile>> tiles = info.m_source->tilesIn(source, -1);
    for (auto it = tiles.crbegin(); it != tiles.crend(); ++it)
        if (!it->isNull())
            m_sources.append(*it);
}

TMReturnStatus ViewTile::run()
{
    M_ASSERT(!TMMangler::instance().isGui(), "A view tile runs on a worker");
    if (wokeOn()) {
        const int error = wokeError();
        const bool tolerated = error == 0 || tilewait::askAgainAfter(error, priority() > 0);
        if (!tolerated)
            return fail(error);
    }
    m_waitList.lock()->lock();
    if (stopped())
        return cancelled();
    m_state.store(Running, std::memory_order_release);
    m_waitList.lock()->unlock();
    if (!m_gathered)
        gather();
    if (m_sources.isEmpty())
        return fail(kNoSource);
    if (m_dependencies.isEmpty()) {
        for (const AssetPtr<StackTile> &source : m_sources) {
            m_dependencies.append(BaseAssetPtr(source.get()));
            source->addDependent(this, -1);
            source->waitRedispatch()->lock()->unlock();
        }
    }
    // Every source computed, or the run waits. No use is held while it does: dropping a use may
    // purge, which takes other tiles' wait-list locks.
    for (const AssetPtr<StackTile> &source : m_sources) {
        TMWaitList *list = source->waitRedispatch();
        if (!source->valid()) {
            if (!list->isComplete())
                return TMReturnStatus(TmTask::Wait, list);
            const int error = list->error();
            list->lock()->unlock();
            return fail(error ? error : kSourceLost);
        }
        list->lock()->unlock();
    }
    // A stop that came while this run was gathering its sources: they may all be valid by now
    // (their waits ended), and the stop is kept all the same, before any sampling.
    m_waitList.lock()->lock();
    if (stopped())
        return cancelled();
    m_waitList.lock()->unlock();
    AutoUser user;
    for (const AssetPtr<StackTile> &source : m_sources)
        user.use(source.get());
    return resample(user);
}

TMReturnStatus ViewTile::cancelled()
{
    // Completed on the locked list, which the scheduler releases.
    m_state.store(Failed, std::memory_order_release);
    m_waitList.setError(kCancelled);
    return TMReturnStatus(TmTask::Complete, m_waitList);
}

TMReturnStatus ViewTile::resample(AutoUser &user)
{
    const ViewFrameInfo &info = m_info;
    ViewTileSampler::Geometry geometry;
    geometry.sourceSize = info.m_source->size();
    geometry.stackTile = info.m_source->pipeSettings().tileSize();
    geometry.association = info.m_association;
    geometry.position = position();
    geometry.tileSize = info.m_tileSize;
    GatheredTiles tiles(m_sources, geometry.stackTile);
    switch (ViewTileSampler(geometry).sample(tiles, m_image)) {
    case ViewTileSampler::Ready:
        break;
    case ViewTileSampler::Busy: {
        // Computed again since it was found valid: resampled once it is done.
        TMWaitList *list = tiles.busy();
        list->lock()->unlock();
        user.clear();
        list->lock()->lock();
        if (!list->isComplete())
            return TMReturnStatus(TmTask::Wait, list);
        list->lock()->unlock();
        return TMReturnStatus(TmTask::Requeue, nullptr);
    }
    case ViewTileSampler::Missing:
        // Purged since it was found valid: the next run has it computed again.
        if (tiles.missing() && !tiles.missing()->valid())
            return TMReturnStatus(TmTask::Requeue, nullptr);
        qDebug() << "Cancelled";
        return fail(kSourceLost);
    }
    m_waitList.lock()->lock();
    m_state.store(Done, std::memory_order_release);
    m_waitList.setError(0);
    return TMReturnStatus(TmTask::Complete, m_waitList);
}

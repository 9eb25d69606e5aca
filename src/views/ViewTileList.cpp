#include "ViewTileList.h"

#include "MAssert.h"
#include "TileStack.h"
#include "ViewTile.h"

#include <vector>

namespace {

constexpr int kGrabbedOffset = -1000;
constexpr int kStopPriority = 999999;

// The free view tiles of every list. Never destroyed: tiles are kept for the process.
struct ViewTilePool {
    std::mutex lock;
    std::vector<ViewTile *> tiles;
};

ViewTilePool &viewTilePool()
{
    static ViewTilePool *const s_pool = new ViewTilePool;
    return *s_pool;
}

bool isQueuedOrRunning(const ViewTile &tile)
{
    return tile.state() == ViewTile::Queued || tile.state() == ViewTile::Running;
}

} // namespace

ViewTileList::ViewTileList(TMRequestor &owner) : m_owner(owner)
{
    m_requestor.setBasePriority(kStopPriority);
}

ViewTileList::~ViewTileList()
{
    M_ASSERT(isEmpty(), "Wow, should have fixed this.  Deleting a non-empty list.");
}

void ViewTileList::setSpec(const ViewFrameSpec &spec)
{
    M_ASSERT(isEmpty(), "Can't change the specs of a tilelist while there are tiles in it");
    m_spec = spec;
}

void ViewTileList::setSrcImage(const AssetPtr<TileStack> &source)
{
    M_ASSERT(isEmpty(), "Can't change the specs of a tilelist while there are tiles in it");
    m_info.m_source = source;
    updateAssociationTransform();
}

void ViewTileList::setOutputSize(QSize size, double scale, int orientation)
{
    M_ASSERT(isEmpty(), "Can't change the specs of a tilelist while there are tiles in it");
    if (orientation % 2 != 0)
        size.transpose();
    m_info.m_size = size;
    m_info.m_scale = scale;
    m_info.m_orientation = ((orientation % 4) + 4) % 4;
    m_info.m_tileSize = kTileSize;
    m_info.m_rowTiles = (size.width() + kTileSize - 1) / kTileSize;
    m_info.m_colTiles = (size.height() + kTileSize - 1) / kTileSize;
    updateAssociationTransform();
}

void ViewTileList::updateAssociationTransform()
{
    if (m_info.m_source.isNull() || (m_info.m_size.width() <= 0 && m_info.m_size.height() <= 0))
        return;
    QSize output = m_info.m_size;
    if (m_info.m_orientation % 2 != 0)
        output.transpose();
    m_info.m_association = associationFor(output, m_info.m_source->size(), m_info.m_orientation);
}

// Displayed pixel (x, y) to source pixel. The turned layouts count from the displayed image's last
// pixel (W - 1, H - 1), so that at 1:1 the first displayed row or column shows the source's last
// one and no displayed pixel maps beyond the source.
QTransform ViewTileList::associationFor(QSize output, QSize source, int orientation)
{
    const double w = output.width(), h = output.height();
    QTransform m;
    m.scale(source.width() * 1.0 / w, source.height() * 1.0 / h);
    switch (((orientation % 4) + 4) % 4) {
    case 1:
        m.translate(w - 1, 0);
        m.rotate(90);
        break;
    case 2:
        m.translate(w - 1, h - 1);
        m.rotate(180);
        break;
    case 3:
        m.translate(0, h - 1);
        m.rotate(270);
        break;
    default:
        break;
    }
    return m;
}

bool ViewTileList::isEmpty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiles.isEmpty();
}

int ViewTileList::tileCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_tiles.size());
}

int ViewTileList::poolSize()
{
    ViewTilePool &pool = viewTilePool();
    std::lock_guard<std::mutex> lock(pool.lock);
    return int(pool.tiles.size());
}

ViewTile *ViewTileList::grabTile(int offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ViewTile *tile = m_tiles.value(offset, nullptr);
    if (!tile) {
        {
            ViewTilePool &pool = viewTilePool();
            std::lock_guard<std::mutex> poolLock(pool.lock);
            if (!pool.tiles.empty()) {
                tile = pool.tiles.back();
                pool.tiles.pop_back();
            }
        }
        if (!tile)
            tile = new ViewTile;
        m_owner.addTask(tile, kGrabbedOffset);
        m_tiles.insert(offset, tile);
    }
    if (tile->addReference() == 1)
        tile->initialize(*this, offset);
    return tile;
}

void ViewTileList::returnTile(int offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_tiles.find(offset);
    M_ASSERT(it != m_tiles.end(), "returning a tile that isn't checked out");
    ViewTile *tile = it.value();
    if (tile->removeReference() != 0)
        return;
    m_tiles.erase(it);
    // Without its requestors the tile's priority falls below zero: it no longer pushes the
    // source tiles it waits for, and it cancels itself when it next runs.
    m_owner.removeTask(tile, true);
    m_requestor.removeTask(tile, true);
    if (tile->retireIfBusy())
        return;
    // Complete at most: only its dequeue is left. It ends before the tile can serve another list.
    tile->waitDequeued();
    tile->forgetList();
    recycle(tile);
}

void ViewTileList::recycle(ViewTile *tile)
{
    ViewTilePool &pool = viewTilePool();
    std::lock_guard<std::mutex> poolLock(pool.lock);
    pool.tiles.push_back(tile);
}

void ViewTileList::tryStopTiles(const QList<ViewTile *> &tiles)
{
    for (ViewTile *tile : tiles) {
        if (tile->references() != 1)
            continue;
        bool stop = false;
        {
            std::lock_guard<TMMutex> tileLock(*tile->waitList()->lock());
            if (isQueuedOrRunning(*tile) && !tile->isDeadWalking()) {
                tile->setDeadWalking();
                stop = true;
            }
        }
        // Raised outside the wait-list lock: the rise travels on to the tiles it waits for.
        if (stop && !m_requestor.holds(tile))
            m_requestor.addTask(tile, 0);
    }
}

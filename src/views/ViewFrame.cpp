#include "ViewFrame.h"

#include "DelayedDeletionAsset.h"
#include "MAssert.h"
#include "ResourceManager.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TileStack.h"
#include "ViewImage.h"
#include "ViewTile.h"
#include "ViewTileList.h"

#include <utility>

namespace {

constexpr int kFrameFloor = -268435456;
constexpr int kMargin = ViewTileList::kTileSize;

// The range of tile indices that a rectangle's edges fall in, clamped to the grid.
struct TileRange {
    int firstColumn, lastColumn, firstRow, lastRow;
};

TileRange tileRangeOf(const QRect &rect)
{
    const int t = ViewTileList::kTileSize;
    return {rect.left() / t, rect.right() / t, rect.top() / t, rect.bottom() / t};
}

} // namespace

ViewFrame::ViewFrame(ViewImage *image) : Asset(BaseAssetPtr(), genericAssetAllocator()), m_image(image)
{
    waitList()->lock()->lock();
    waitList()->setPriorityFloor(kFrameFloor);
    waitList()->lock()->unlock();
}

ViewFrame::~ViewFrame()
{
    if (m_tileList)
        release();
}

TMResource *ViewFrame::resource() const
{
    return ResourceManager::cpu();
}

QString ViewFrame::caption()
{
    return QStringLiteral("ViewFrame");
}

bool ViewFrame::valid()
{
    return m_valid.load();
}

void ViewFrame::setTileList(ViewTileList *list)
{
    M_ASSERT(!isActive(), "Can not modify a running Frame");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_abandoned = false;
    }
    m_tileList = list;
    m_assignedLayout = list ? list->spec() : ViewFrameSpec();
    m_valid.store(false);
    m_delivered.store(false);
}

bool ViewFrame::isStale() const
{
    return m_tileList && m_tileList->spec() != m_assignedLayout;
}

void ViewFrame::setRoi(QRect roi)
{
    M_ASSERT(!isActive(), "Can not modify a running Frame");
    m_roi = roi;
    m_valid.store(false);
    m_delivered.store(false);
}

void ViewFrame::queued()
{
    Asset::queued();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_busy = true;
    }
    M_ASSERT(m_tileList != nullptr, "A frame is queued with a tile list");
    const ViewFrameInfo &info = m_tileList->info();
    // Decided here: the run reads nothing of the list, which an empty list lets the GUI thread
    // lay out anew for another frame meanwhile.
    m_noImage = info.m_source.isNull();
    if (m_noImage) {
        m_cancelled.store(false);
        std::lock_guard<std::mutex> lock(m_lock);
        m_tilesGrabbed = true;
        m_condition.notify_all();
        return;
    }
    M_ASSERT(m_tiles.isEmpty() && m_borderTiles.isEmpty(), "Violation!  Frame didn't get released?");
    M_ASSERT(m_roi.width() >= 0 && m_roi.height() >= 0, "Seriously, why start a frame with no contents");
    const QRect displayed(QPoint(0, 0), info.m_size);
    const QRect inner = m_roi & displayed;
    const QRect border = m_roi.adjusted(-kMargin, -kMargin, kMargin, kMargin) & displayed;
    QList<int> taken;
    if (!inner.isEmpty()) {
        const TileRange range = tileRangeOf(inner);
        for (int column = range.firstColumn; column <= range.lastColumn; ++column)
            for (int row = range.firstRow; row <= range.lastRow; ++row) {
                const int offset = row * info.m_rowTiles + column;
                m_tiles.append(m_tileList->grabTile(offset));
                taken.append(offset);
            }
    }
    m_cancelled.store(false);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tilesGrabbed = false;
    }
    startTiles();
    if (!border.isEmpty()) {
        const TileRange range = tileRangeOf(border);
        for (int column = range.firstColumn; column <= range.lastColumn; ++column)
            for (int row = range.firstRow; row <= range.lastRow; ++row) {
                const int offset = row * info.m_rowTiles + column;
                if (!taken.contains(offset))
                    m_borderTiles.append(m_tileList->grabTile(offset));
            }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_tilesGrabbed = true;
    m_condition.notify_all();
}

void ViewFrame::startTiles()
{
    int k = 1;
    for (ViewTile *tile : m_tiles) {
        std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
        if (tile->isActive() || tile->state() == ViewTile::Done)
            continue;
        m_dependencies.append(tile);
        tile->addDependent(this, k++);
        TMMangler::instance().run(tile, true);
    }
}

TMReturnStatus ViewFrame::run()
{
    M_ASSERT(!TMMangler::instance().isGui(), "A frame runs on a worker");
    QList<ViewTile *> tiles;
    int error = 0;
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        abandoned = m_abandoned;
        if (!abandoned) {
            // A shared copy, read only: the GUI thread empties the frame's own when it lets it go.
            tiles = m_tiles;
            error = m_noImage ? kNoImage : 0;
        }
    }
    // Its tiles went back when it was let go and may serve another list by now. The wait-list
    // lock comes after the frame's lock is left: queuing takes them the other way round.
    if (abandoned) {
        m_cancelled.store(true);
        m_error.store(ViewTile::kCancelled);
        waitList()->lock()->lock();
        waitList()->setError(ViewTile::kCancelled);
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    for (ViewTile *tile : std::as_const(tiles)) {
        TMWaitList *list = tile->waitList();
        list->lock()->lock();
        const int state = tile->state();
        if (state == ViewTile::Failed && !m_cancelled.load()) {
            m_cancelled.store(true);
            error = list->error();
        }
        if (m_cancelled.load() || state == ViewTile::Done || state == ViewTile::Failed || list->isComplete()) {
            list->lock()->unlock();
            continue;
        }
        return TMReturnStatus(TmTask::Wait, list);
    }
    m_valid.store(true);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        abandoned = m_abandoned;
    }
    // The image outlives every frame that is still busy, abandoned ones too.
    if (!m_cancelled.load() && !abandoned)
        m_image->frameComplete(this);
    if (error == 0)
        touch();
    m_error.store(error);
    waitList()->lock()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TmTask::Complete, waitList());
}

int ViewFrame::waitComplete()
{
    {
        AutoUser user;
        waitBlock(user);
    }
    TMWaitList *list = waitList();
    std::lock_guard<TMMutex> lock(*list->lock());
    // Found valid while its run was still finishing: that run's end is waited for too.
    while (!list->isComplete())
        TMMangler::instance().waitFor(list);
    list->setError(m_error.load());
    return list->error();
}

void ViewFrame::dequeued()
{
    for (ViewTile *tile : std::as_const(m_dependencies))
        tile->removeDependent(this);
    m_dependencies.clear();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_busy = false;
    }
    m_condition.notify_all();
    Asset::dequeued();
}

bool ViewFrame::release()
{
    QList<ViewTile *> tiles, border;
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        idle = !m_busy;
        m_abandoned = !idle;
        tiles.swap(m_tiles);
        border.swap(m_borderTiles);
    }
    // A tile that no other frame holds and that still runs stops itself and goes back to the pool
    // by itself.
    for (ViewTile *tile : std::as_const(tiles))
        m_tileList->returnTile(tile->offset());
    for (ViewTile *tile : std::as_const(border))
        m_tileList->returnTile(tile->offset());
    m_roi = QRect();
    m_error.store(0);
    m_valid.store(true);
    return idle;
}

bool ViewFrame::isIdle()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_busy && !isActive();
}

void ViewFrame::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_condition.wait(lock, [this] { return !m_busy; });
}

void ViewFrame::detach()
{
    M_ASSERT(m_tiles.isEmpty() && m_borderTiles.isEmpty(), "A frame lets its list go once released");
    m_tileList = nullptr;
    m_image = nullptr;
}

void ViewFrame::startBorder()
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_condition.wait(lock, [this] { return m_tilesGrabbed; });
    }
    startBorderTiles();
}

void ViewFrame::startBorderTiles()
{
    if (!m_tileList)
        return;
    const ViewFrameInfo &info = m_tileList->info();
    if (info.m_source.isNull())
        return;
    const QRect margin = m_roi.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const QRect source = info.m_association.mapRect(margin) & QRect(QPoint(0, 0), info.m_source->size());
    if (source.isEmpty())
        return;
    for (const AssetPtr<StackTile> &tile : info.m_source->tilesIn(source, -1))
        if (!tile.isNull())
            tile->waitRedispatch()->lock()->unlock();
}

bool ViewFrame::isCompatibleWith(const QRect &rect) const
{
    // A released frame keeps its list but has an empty region and no tiles: matching it would
    // hand out a valid frame that draws nothing. Edges are floored, so that a rectangle reaching
    // left of or above the image (-1 / 256 truncates to 0) is not taken for one in the first tile.
    if (!m_tileList || m_roi.isEmpty() || rect.isEmpty())
        return false;
    const int t = ViewTileList::kTileSize;
    auto tileOf = [t](int edge) { return edge >= 0 ? edge / t : -((-edge + t - 1) / t); };
    return tileOf(m_roi.left()) == tileOf(rect.left()) && tileOf(m_roi.top()) == tileOf(rect.top()) &&
           tileOf(m_roi.right()) == tileOf(rect.right()) && tileOf(m_roi.bottom()) == tileOf(rect.bottom());
}

double ViewFrame::cost(const QRect &rect, const ViewTileList *list)
{
    if (!list || list->info().m_source.isNull() || list->spec().m_mip == ViewImage::kPreviewMip)
        return 0.0;
    const ViewFrameInfo &info = list->info();
    int missing = 0;
    for (const AssetPtr<StackTile> &tile : info.m_source->tilesIn(info.m_association.mapRect(rect), -1))
        if (!tile.isNull() && !tile->valid())
            ++missing;
    return list->spec().m_mip == 0 ? missing * 1.5 : double(missing);
}

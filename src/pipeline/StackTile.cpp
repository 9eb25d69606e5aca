#include "StackTile.h"

#include "MImage.h"
#include "PipeSettings.h"
#include "TMMangler.h"
#include "TileStack.h"

#include <QDebug>

#include <memory>

namespace {

// The lowest priority a tile's wait list reports: a tile that no task waits for, no requestor
// asks for and no dependant needs has a negative priority, which its run takes as the sign to
// give up.
constexpr int kTilePriorityFloor = int(0xf0000000);

bool sameTileFormat(const MImage &a, const MImage &b)
{
    return a.numChannels() == b.numChannels() && a.bytesPerChannel() == b.bytesPerChannel()
           && a.planer() == b.planer() && a.width() == b.width() && a.height() == b.height()
           && a.paddedWidth() == b.paddedWidth() && a.paddedHeight() == b.paddedHeight();
}

} // namespace

StackTile::StackTile(TileStack *stack, Allocator *allocator, int step, int column, int row)
    : Asset(BaseAssetPtr(stack), allocator), m_stack(stack), m_pipeSettings(&stack->pipeSettings()),
      m_tileStep(step), m_col(column), m_row(row), m_x(column * stack->pipeSettings().tileSize().width()),
      m_y(row * stack->pipeSettings().tileSize().height())
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    waitList()->setPriorityFloor(kTilePriorityFloor);
}

StackTile::~StackTile()
{
    TMWaitList *list = waitList();
    list->lock()->lock();
    if (!list->waiters().empty()) {
        list->setError(kDestroyed);
        TMMangler::instance().wake(list); // releases the lock
    } else {
        list->lock()->unlock();
    }
    delete m_image.load(std::memory_order_acquire);
}

TMReturnStatus StackTile::run()
{
    // Computing a tile's steps is not part of the program yet: a tile asked to run fails, so
    // its consumers get an error instead of waiting for ever.
    qDebug().noquote() << caption() + ": stack tiles cannot compute their steps yet";
    TMWaitList *list = waitList();
    list->lock()->lock();
    m_runError.store(kFailed, std::memory_order_release);
    m_runState.store(Finished, std::memory_order_release);
    list->setError(kFailed);
    return TMReturnStatus(TmTask::Complete, list);
}

bool StackTile::valid()
{
    const int state = m_runState.load(std::memory_order_acquire);
    return (state == Delivered || state == Finished) && revision() == m_stack->currentSettingsRevision()
           && image() != nullptr && runError() == 0;
}

void StackTile::purge()
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    m_purged.store(true, std::memory_order_release);
    delete m_image.exchange(nullptr, std::memory_order_acq_rel);
    m_revision.store(0, std::memory_order_release);
}

QString StackTile::caption()
{
    return QStringLiteral("StackTile (step %1 @ %2, %3)").arg(m_tileStep).arg(m_col).arg(m_row);
}

AssetPtr<TileStack> StackTile::stack() const
{
    return AssetPtr<TileStack>(m_stack);
}

void StackTile::setImage(MImage *image, bool adopt)
{
    touch();
    storeImage(image, adopt);
}

void StackTile::storeImage(MImage *image, bool adopt)
{
    MImage *current = m_image.load(std::memory_order_acquire);
    if (adopt) {
        m_image.store(image, std::memory_order_release);
        return;
    }
    if (current && image && sameTileFormat(*current, *image)) {
        current->copy(image);
        return;
    }
    MImage *made = nullptr;
    if (image) {
        made = new MImage(1, image->width(), image->height(), image->numChannels(), image->bytesPerChannel(),
                          image->planer(), (image->paddedWidth() - image->width()) / 2);
        made->copy(image);
    }
    m_image.store(made, std::memory_order_release);
    delete current;
}

bool StackTile::setCachedRevision(MImage *image, bool adopt, int revision, int workingSpace)
{
    std::unique_ptr<MImage> adopted(adopt ? image : nullptr);
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        if (isActive())
            return false;
        const int state = m_runState.load(std::memory_order_acquire);
        // Readers may be copying the image of a valid tile; an equal result is not written again.
        if ((state == Delivered || state == Finished) && this->revision() == revision && this->image()
            && runError() == 0)
            return false;
        if (adopt && image) {
            // Nobody else may hold the image it replaces: readers copy under this lock.
            delete m_image.exchange(adopted.release(), std::memory_order_acq_rel);
        } else if (image) {
            storeImage(image, false);
        }
        m_workingSpace.store(workingSpace, std::memory_order_relaxed);
        // A stored result is a successful one, whatever the tile's own last run ended with.
        m_runError.store(0, std::memory_order_release);
        m_runState.store(Finished, std::memory_order_release);
        m_revision.store(revision, std::memory_order_release);
    }
    // Outside the lock: a touch may purge other tiles, which takes their wait-list locks.
    touch();
    return true;
}

void StackTile::promoteRevision(int revision)
{
    int expected = revision - 1;
    m_revision.compare_exchange_strong(expected, revision, std::memory_order_acq_rel);
}

QSize StackTile::activeSize() const
{
    return m_stack->activeSize(m_col, m_row, m_tileStep);
}

bool StackTile::contains(int x, int y) const
{
    const QSize active = activeSize();
    return x >= m_x && x < m_x + active.width() && y >= m_y && y < m_y + active.height();
}

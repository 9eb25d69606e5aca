/*
 * Drives one measuring run over a step's tiles, from request through waiting to publishing. While
 * a tile is unfinished the run returns Wait and is entered again later, finding its tiles and
 * restart count in members. Invalidations only raise the generation; the run compares it with the
 * one its tiles were requested for, once before publishing and once more before completing.
 */
#include "StepTilesAsset.h"

#include "MAssert.h"
#include "ResourceManager.h"
#include "StackTile.h"
#include "StepTiles.h"
#include "TMMangler.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// How often a run starts over (tiles gone stale, invalidations) before it gives up.
constexpr int kRestarts = 8;

} // namespace

StepTilesAsset::StepTilesAsset(const BaseAssetPtr &version, Allocator *allocator, const char *who)
    : Asset(version, allocator), m_who(who)
{
}

TMResource *StepTilesAsset::resource() const
{
    return ResourceManager::cpu();
}

bool StepTilesAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
}

void StepTilesAsset::invalidate()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_valid = false;
    // Raised under the same mutex as the check before publishing, so an invalidation falls either
    // wholly before that check or after the result is marked valid.
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

TMReturnStatus StepTilesAsset::finish(int error)
{
    m_tiles.clear();
    m_stack.clear();
    m_restarts = 0;
    TMWaitList *list = waitList();
    // The list is not unlocked here: it goes back locked with the Complete status, as on the
    // successful path.
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

TMReturnStatus StepTilesAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    const AssetPtr<VersionAsset> version(parent());
    if (version.isNull()) {
        qDebug("%s::run() - no version", m_who);
        return finish(1);
    }
    if (wokeOn() && wokeError() != 0) {
        const int error = wokeError();
        if (!steptiles::asksAgain(error) || ++m_restarts > kRestarts)
            return finish(error);
        // Emptying the list makes the loop below request a new set instead of waiting on the old
        // tiles again.
        m_tiles.clear();
    }
    if (!readyToRun())
        return finish(1);
    for (;;) {
        if (m_tiles.isEmpty())
            requestTiles(*version.get());
        if (!haveTiles())
            return finish(1);
        const steptiles::TilesState tiles = steptiles::awaitTiles(m_tiles);
        if (tiles.waitOn)
            return TMReturnStatus(TmTask::Wait, tiles.waitOn);
        if (tiles.error != 0)
            return finish(tiles.error);
        const Measured measured = measure();
        if (measured == Measured::Failed)
            return finish(1);
        bool isPublished = false;
        {
            QMutexLocker<AssetMutex> locker(assetMutex());
            if (measured == Measured::Current && m_generation.load(std::memory_order_acquire) == m_runGeneration) {
                publishLocked();
                m_valid = true;
                isPublished = true;
            }
        }
        if (isPublished) {
            published();
            m_tiles.clear();
            m_stack.clear();
            m_restarts = 0;
            // An invalidation can still arrive between publishing and here. The tiles are already
            // cleared, so the next pass requests them for the new generation, with the restart
            // count back at zero.
            if (steptiles::lockIfStillCurrent(*waitList(), m_generation, m_runGeneration)) {
                waitList()->setError(0);
                return TMReturnStatus(TmTask::Complete, waitList());
            }
            continue;
        }
        // A tile went stale, or the result was invalidated while it was measured.
        m_tiles.clear();
        // Shares its count with the wake-up errors above: with kRestarts at 8, the eighth restart
        // still runs and the ninth ends in kStale.
        if (++m_restarts > kRestarts)
            return finish(StackTile::kStale);
    }
}

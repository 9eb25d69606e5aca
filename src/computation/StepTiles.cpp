/*
 * Starts a batch of tiles together, then reports the first in list order that is unfinished or
 * failed for good; it also checks a finished run's generation under its wait list's lock.
 */
#include "StepTiles.h"

#include "StackTile.h"
#include "TMMangler.h"
#include "TMWaitList.h"

namespace steptiles {

bool asksAgain(int error)
{
    return error == StackTile::kStale || error == StackTile::kAbandoned || error == StackTile::kDestroyed;
}

TilesState awaitTiles(const QList<AssetPtr<StackTile>> &tiles)
{
    for (const AssetPtr<StackTile> &tile : tiles) {
        TMWaitList *list = tile->waitList();
        list->lock()->lock();
        TMMangler::instance().lendPriority(list);
        list->lock()->unlock();
        // The list comes back locked, so it is released at once; only an unfinished tile in the
        // second pass keeps its lock for the caller.
        tile->waitRedispatch()->lock()->unlock();
    }
    TilesState state;
    for (const AssetPtr<StackTile> &tile : tiles) {
        TMWaitList *list = tile->waitRedispatch();
        if (!list->isComplete()) {
            state.waitOn = list;
            return state;
        }
        // An invalid tile whose list holds no error counts as kStale, so it is passed over.
        const int error = tile->valid() ? 0 : (list->error() != 0 ? list->error() : StackTile::kStale);
        list->lock()->unlock();
        if (error != 0 && !asksAgain(error)) {
            state.error = error;
            return state;
        }
    }
    return state;
}

bool lockIfStillCurrent(TMWaitList &own, const std::atomic<int> &generation, int runGeneration)
{
    own.lock()->lock();
    if (generation.load(std::memory_order_acquire) == runGeneration)
        return true;
    own.lock()->unlock();
    return false;
}

} // namespace steptiles

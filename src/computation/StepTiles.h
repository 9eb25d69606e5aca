#pragma once

#include "AssetPtr.h"

#include <QList>

#include <atomic>

class StackTile;
class TMWaitList;

// How the assets that read every tile of a step (the histogram, the correction statistics) ask
// for the tiles and wait for them from their runs.
namespace steptiles {

// Tile results that ask for the tile again rather than report a failure.
bool asksAgain(int error);

struct TilesState {
    // The locked wait list of the first tile not done yet: the run waits on it.
    TMWaitList *waitOn = nullptr;
    // The error of the first tile that failed for good; 0 when every tile is done (a tile that
    // only asks to be made again counts as done: the caller finds it stale when it reads it).
    int error = 0;
};

// Asks every tile to run, with the calling task's priority (a tile nobody wants would give up),
// so that they are made side by side; then looks at them in order.
TilesState awaitTiles(const QList<AssetPtr<StackTile>> &tiles);

// The end of a run that published its result for the generation it counted: locks the asset's
// own wait list and answers true when no invalidation came since, the run then completing on the
// locked list; else unlocks it and answers false, and the run counts again. A start of the asset
// asks whether to run under that lock (Asset::waitRedispatch): an invalidation between publishing
// and completing found the run still active, started nothing, and left the asset invalid with no
// run to count it. Decided under the lock, such a start either is answered by this run counting
// again or finds the run over and starts the next.
bool lockIfStillCurrent(TMWaitList &own, const std::atomic<int> &generation, int runGeneration);

} // namespace steptiles

#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QList>

#include <atomic>

class StackTile;
class TileStack;
class VersionAsset;

// The run of an asset that reads every tile of one step of its version (the histogram, the
// correction statistics): it asks for the tiles, waits for them one after the other, holding them
// from one pass to the next, measures them and publishes the result only while the generation it
// measured is still the asset's, starting over when a tile went stale or an invalidation came
// meanwhile. The kinds say which tiles, how they are measured and what is published. The asset
// mutex guards the valid flag and what the kinds publish; the tiles are the run's own.
class StepTilesAsset : public Asset
{
public:
    // Measuring is processor work.
    TMResource *resource() const override;
    TMReturnStatus run() override;
    // True after a run that was not invalidated since.
    bool valid() override;
    // Marks the result not valid, so that it is measured again when next asked for; a run under
    // way starts over.
    void invalidate();

protected:
    // who names the kind in the run's debug lines.
    StepTilesAsset(const BaseAssetPtr &version, Allocator *allocator, const char *who);

    enum class Measured { Current, Stale, Failed };

    // Whatever the run needs besides the tiles; false (logged) ends it with error 1.
    virtual bool readyToRun() { return true; }
    // Asks for the tiles of the step afresh into m_stack and m_tiles, setting m_runGeneration.
    virtual void requestTiles(VersionAsset &version) = 0;
    // Whether the request gave something to read; false (logged) ends the run with error 1.
    virtual bool haveTiles() = 0;
    // Measures the done tiles into the kind's pending result: Stale when one of them is no longer
    // valid, Failed (logged) when the run cannot go on.
    virtual Measured measure() = 0;
    // Makes the pending result the published one, with the asset mutex held.
    virtual void publishLocked() = 0;
    // After publishing, before the run completes.
    virtual void published() {}

    // Raised by every invalidation, so that a run measuring meanwhile starts over.
    std::atomic<int> m_generation{0};
    // The run's own, kept across its waits.
    AssetPtr<TileStack> m_stack;
    QList<AssetPtr<StackTile>> m_tiles;
    int m_tileStep = 0;
    int m_runGeneration = 0;

private:
    // Ends the run with the error on the wait list; the run's tiles go.
    TMReturnStatus finish(int error);

    const char *const m_who;
    bool m_valid = false; // guarded by the asset mutex
    int m_restarts = 0;
};

#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <map>
#include <utility>

class StackTile;
class TileStack;

// The decoder behind a source step whose pixels come from a stream that can only be read from
// the top of the image down (a TIFF file, a JPEG stream). It is a named child of the tile stack
// whose step it fills; the step's filter queues the tiles it misses and waits on their wait
// lists, and the renderer decodes band after band and closes each tile, which wakes its waiters.
//
// A tile it was asked for ends delivered, aborted (closed with the renderer's abort code; its
// consumer asks again when it still needs it), or left queued for the next pass. A queued tile
// lends the renderer its priority plus 5000, so the renderer runs at the urgency of its most
// urgent consumer.
//
// Both maps are guarded by the renderer's wait-list lock. Lock order: a tile's wait-list lock
// before the renderer's (queueTile runs under the requesting tile's lock).
class Renderer : public Asset
{
public:
    // Priority a queued tile adds to its own when it lends it to the renderer.
    static constexpr int kQueuedTileOffset = 5000;

    // The renderer of the stack's step; the stack becomes its asset parent. Without an allocator
    // it lives on the general asset allocator.
    Renderer(const AssetPtr<TileStack> &stack, int step, Allocator *allocator = nullptr);
    ~Renderer() override;

    AssetPtr<TileStack> stack() const;
    int step() const { return m_step; }

    // Asks for tile (column, row) of the step and starts a run when none is under way; the caller
    // then waits on the tile's wait list, which stays open until the tile is closed. Queueing a
    // queued tile again changes nothing. The caller holds the tile's wait-list lock.
    virtual void queueTile(int column, int row);
    // Takes a tile off the queue because it is being delivered; an absent one is ignored.
    virtual void removeTile(int column, int row);
    // Moves a queued tile to the aborted tiles; the caller holds the renderer's wait-list lock.
    void abortTile(int column, int row);
    // queueTile for a requesting task of the given priority, which the renderer takes (plus the
    // offset) at once, in the same step as the entry. A source step's wait on the tile, which
    // brings the same priority, is registered only after its run has ended; a renderer that
    // looked at its priority meanwhile would take the new entry for one nobody needs and stop.
    // The lent priority lasts until the renderer's priority is next worked out from its sources.
    void queueTileFor(int column, int row, int requesterPriority);

    // For inspection: whether the tile is queued, and how many are.
    bool isQueued(int column, int row);
    int queuedCount();

    // The source step copied the step's delivered tile (column, row) of the stack into a running
    // tile, of the stack's last step when lasting: a renderer may let go of tiles copied before.
    // Called with no wait-list lock held. Nothing by default.
    virtual void tileCopied(TileStack &stack, int column, int row, bool lasting);

protected:
    void enqueue(int column, int row, const int *requesterPriority);

    using TileKey = std::pair<int, int>; // (column, row)
    using TileMap = std::map<TileKey, AssetPtr<StackTile>>;

    // Moves every queued tile whose row is at least firstRow to the aborted tiles; the caller
    // holds the renderer's wait-list lock.
    void abortRowsFrom(int firstRow);

    const int m_step;
    TileMap m_queuedTiles;
    TileMap m_abortedTiles;
};

#pragma once

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <utility>

// How many of a file renderer's delivered tiles stay once they have been copied. A rendered
// file's pass fills every tile of each row it reads, and without a bound every one of them stayed
// cached after the running tile of a later step had copied it: a third to a half of an output's
// memory. Only copied tiles are ever let go here, so tiles delivered and not yet copied (the ones
// in flight) always keep their pixels: purging one of those would make the pass read the file
// from the top again for its row.
//
// The copies of the last kTileRows rows of tiles (at least kMinimumTiles) stay, the least recently
// copied going first. A copy for the stack's last step (a viewer's tile, which is copied again
// after every edit) takes its tile out of the bound for good, so the view keeps today's cache.
//
// The renderer tells the bound of every tile it is about to fill again (delivering), which then
// counts as in flight once more. One lock guards the list; it is taken with no wait-list lock
// held (a copier holds only its own tile lock, as when it takes a kept tile's wait-list lock),
// and the purge runs under it, so that a tile delivered again is never purged by an eviction
// decided before the delivery.
class SourceTileBound
{
public:
    static constexpr int kTileRows = 2;
    static constexpr int kMinimumTiles = 64;

    using TileKey = std::pair<int, int>; // (column, row)
    using Purge = std::function<void(int column, int row)>;

    // The copied tiles kept for a grid of that many columns.
    static int limitFor(int columns);

    // The tile was copied into a running tile; lasting when that tile is of the stack's last step.
    // Calls purge for each tile the bound lets go, least recently copied first.
    void copied(int column, int row, bool lasting, int columns, const Purge &purge);
    // The renderer fills the tile again.
    void delivering(int column, int row);
    // Forgets every tile (the renderer purged its step, or its grid changed).
    void clear();

    // For inspection: the copied tiles kept, and whether one is among them.
    int count();
    bool holds(int column, int row);

private:
    std::mutex m_lock;
    // Least recently copied first.
    std::list<TileKey> m_order;
    std::map<TileKey, std::list<TileKey>::iterator> m_places;
};

#pragma once

#include "AssetPtr.h"
#include "StackTile.h"

#include <QList>
#include <QSize>

#include <unordered_map>

class MImage;
class QRect;

// An index, by column, row, mip level and step, of a fixed list of tiles: the prerequisites a
// filter named for its tile, which the run waited for. The filter finds them again by position
// and can reach no other tile: a look-up of a tile the list does not hold throws MError 1032 "Old
// tile list", which makes the tile's run end as stale, and the next run asks for a fresh list.
//
// Built and used within one run on one thread; it holds the tiles, it does not use them.
class TileMapper
{
public:
    // Entries that are null or not stack tiles are skipped; of two tiles at one place the later
    // one is kept. A mip of -1 in a look-up stands for the default mip.
    TileMapper(const QList<BaseAssetPtr> &tiles, int defaultMip);
    TileMapper(const QList<AssetPtr<StackTile>> &tiles, int defaultMip);

    AssetPtr<StackTile> tileAt(int column, int row, int step, int mip) const;
    // The tile's image, borrowed from the tile; MError 1032 also for a tile without one.
    MImage *imageAt(int column, int row, int step, int mip) const;
    // The same by pixel position in the step, divided by the tile size of the mapped tiles (the
    // division truncates toward zero).
    AssetPtr<StackTile> tileAtXY(int x, int y, int step, int mip) const;
    MImage *imageAtXY(int x, int y, int step, int mip) const;
    // Filters work out the tiles they need and look them up one by one; asking by rectangle while
    // a filter runs stops the program.
    [[noreturn]] void tilesIn(const QRect &rect, int step, int mip) const;

    int count() const { return int(m_tiles.size()); }

private:
    void insert(StackTile *tile);
    const AssetPtr<StackTile> &find(int column, int row, int step, int mip) const;

    std::unordered_map<quint64, AssetPtr<StackTile>> m_tiles;
    int m_defaultMip;
    QSize m_tileSize{256, 256};
};

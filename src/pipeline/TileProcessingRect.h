#pragma once

#include "AssetPtr.h"
#include "StackTile.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <map>
#include <utility>

// An index, by pixel position, of a list of complete tiles of one step, for a filter that works on
// a region assembled from whole tiles. It keeps every tile in use while it exists, so that the
// allocator leaves their pixels alone, and knows the rectangle they cover: from the smallest tile
// origin to the largest origin plus one tile.
//
// Built and used within one run on one thread.
class TileProcessingRect
{
public:
    TileProcessingRect(const QList<AssetPtr<StackTile>> &tiles, const QSize &tileSize, int tilePad);
    virtual ~TileProcessingRect();
    TileProcessingRect(const TileProcessingRect &) = delete;
    TileProcessingRect &operator=(const TileProcessingRect &) = delete;

    // The tile whose area holds pixel (x, y); negative coordinates count as 0. The point must lie
    // in the region; a tile the list lacks is logged and answered with null.
    AssetPtr<StackTile> tileAtXY(int x, int y) const;

    // Empty for an empty list.
    QRect regionOfInterest() const { return m_region; }
    QSize tileSize() const { return m_tileSize; }
    int tilePad() const { return m_tilePad; }

private:
    std::map<std::pair<int, int>, AssetPtr<StackTile>> m_tiles;
    QSize m_tileSize;
    int m_tilePad;
    AutoUser m_user;
    QRect m_region;
};

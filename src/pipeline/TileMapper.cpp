/*
 * Packs a tile's column, row, mip level and step into one 64-bit number and keeps the tiles in a
 * hash map under it. Both constructors fill the map through insert, and the look-ups by tile or
 * pixel go through find, so a missing tile throws the same error whichever way it is asked for.
 * Pixel look-ups first divide by a tile size taken from the list.
 */
#include "TileMapper.h"

#include "MError.h"
#include "PipeSettings.h"

#include <QRect>
#include <QtGlobal>

namespace {

// Every column and row of an image up to 65535 pixels a side, whatever the tile size, every mip
// level and every step fit without overlapping.
constexpr int kPlaceBits = 20;
constexpr int kMipBits = 8;
constexpr int kStepBits = 16;

bool fits(int value, int bits)
{
    return value >= 0 && value < (1 << bits);
}

// The key of a place, or ~0 for one no tile can have.
quint64 placeKey(int column, int row, int step, int mip)
{
    if (!fits(column, kPlaceBits) || !fits(row, kPlaceBits) || !fits(mip, kMipBits) || !fits(step, kStepBits))
        return ~quint64(0);
    // From the top bit down, 20 bits of column, 20 of row, 8 of mip and 16 of step fill the 64
    // bits exactly. Column 0, row 2, mip 0, step 3 gives (2 << 24) | 3.
    return (quint64(column) << (kPlaceBits + kMipBits + kStepBits)) | (quint64(row) << (kMipBits + kStepBits))
           | (quint64(mip) << kStepBits) | quint64(step);
}

[[noreturn]] void throwOldTileList()
{
    throw MError(QStringLiteral("Old tile list"), MError::eOldTile, QStringLiteral("src/Pipe/TileMapper"), __LINE__);
}

} // namespace

TileMapper::TileMapper(const QList<BaseAssetPtr> &tiles, int defaultMip) : m_defaultMip(defaultMip)
{
    for (const BaseAssetPtr &asset : tiles)
        insert(dynamic_cast<StackTile *>(asset.asset()));
}

TileMapper::TileMapper(const QList<AssetPtr<StackTile>> &tiles, int defaultMip) : m_defaultMip(defaultMip)
{
    for (const AssetPtr<StackTile> &tile : tiles)
        insert(tile.get());
}

void TileMapper::insert(StackTile *tile)
{
    if (!tile)
        return;
    // The first tile stored sets the size for every pixel look-up; while none is stored, the
    // default size stays.
    if (m_tiles.empty())
        m_tileSize = tile->pipeSettings().tileSize();
    const quint64 key = placeKey(tile->col(), tile->row(), tile->step(), tile->pipeSettings().mip());
    if (key != ~quint64(0))
        m_tiles[key] = AssetPtr<StackTile>(tile);
}

const AssetPtr<StackTile> &TileMapper::find(int column, int row, int step, int mip) const
{
    // A place out of range becomes ~0, which insert never stores, so it ends in the throw as well.
    const auto it = m_tiles.find(placeKey(column, row, step, mip == -1 ? m_defaultMip : mip));
    if (it == m_tiles.end())
        throwOldTileList();
    return it->second;
}

AssetPtr<StackTile> TileMapper::tileAt(int column, int row, int step, int mip) const
{
    return find(column, row, step, mip);
}

MImage *TileMapper::imageAt(int column, int row, int step, int mip) const
{
    MImage *image = find(column, row, step, mip)->image();
    if (!image)
        throwOldTileList();
    return image;
}

AssetPtr<StackTile> TileMapper::tileAtXY(int x, int y, int step, int mip) const
{
    return tileAt(x / m_tileSize.width(), y / m_tileSize.height(), step, mip);
}

MImage *TileMapper::imageAtXY(int x, int y, int step, int mip) const
{
    return imageAt(x / m_tileSize.width(), y / m_tileSize.height(), step, mip);
}

void TileMapper::tilesIn(const QRect &, int, int) const
{
    qFatal("You are not allowed to look up tiles by ROI when running");
}

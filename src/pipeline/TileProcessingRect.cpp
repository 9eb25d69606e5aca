/*
 * Files each tile under the pixel position of its origin and takes a use of it; a look-up rounds
 * the point down to such an origin.
 */
#include "TileProcessingRect.h"

#include "MAssert.h"

#include <QDebug>

#include <algorithm>
#include <climits>

TileProcessingRect::TileProcessingRect(const QList<AssetPtr<StackTile>> &tiles, const QSize &tileSize, int tilePad)
    : m_tileSize(tileSize), m_tilePad(tilePad)
{
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const AssetPtr<StackTile> &tile : tiles) {
        if (!tile)
            continue;
        m_user.use(tile.get());
        m_tiles[{tile->x(), tile->y()}] = tile;
        left = std::min(left, tile->x());
        top = std::min(top, tile->y());
        right = std::max(right, tile->x());
        bottom = std::max(bottom, tile->y());
    }
    // With no tiles the bounds still hold their INT_MAX and INT_MIN start values, and this sum
    // would overflow.
    if (!m_tiles.empty())
        m_region = QRect(left, top, right + tileSize.width() - left, bottom + tileSize.height() - top);
}

TileProcessingRect::~TileProcessingRect() = default;

AssetPtr<StackTile> TileProcessingRect::tileAtXY(int x, int y) const
{
    x = std::max(x, 0);
    y = std::max(y, 0);
    M_ASSERT(m_region.contains(x, y), "Asking for a point not contained in this processing rect.");
    const int width = m_tileSize.width(), height = m_tileSize.height();
    // With 256-pixel tiles, x = 600 gives origin 512. The region is only a bounding box, so a
    // point inside it can still miss.
    const auto it = m_tiles.find({width * (x / width), height * (y / height)});
    if (it == m_tiles.end()) {
        qDebug() << "Asked for a tile we don't have." << x << y;
        return {};
    }
    return it->second;
}

// A shape region's alpha in a pipeline tile: sampled from the version's feathered region image,
// which is made at full resolution, and combined into the layer's alpha.
//
// One image serves every mip level: at level m the sample for a level position q is read at
// q x 2^m - o, o being the image's own full-resolution origin (that of the region's frame, the
// position plus the outline's top-left minus the integer margin int(1.5 F), or of the part of it
// the picture needs), so previews and output agree.

#include "ShapeRegion.h"

#include "CombineAlpha.h"
#include "LayerFilter.h"
#include "LayerMaskOptions.h"
#include "MAssert.h"
#include "MImage.h"
#include "MImageTile.h"
#include "PipeSettings.h"
#include "RegionImageAssets.h"
#include "Settings.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TMTask.h"
#include "TMWaitList.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Reads samples from the tiles of the region image the render holds, remembering the tile of the
// last one. The tiles are looked up among those held, never in the image's current grid: another
// render's update may give the image a grid of another size meanwhile, whose tiles nobody holds.
class AlphaReader
{
public:
    AlphaReader(const QList<BaseTileAsset *> &tiles, QSize tileSize, bool eightBit)
        : m_tileWidth(std::max(tileSize.width(), 1)), m_tileHeight(std::max(tileSize.height(), 1)), m_eightBit(eightBit)
    {
        for (BaseTileAsset *tile : tiles) {
            if (!tile)
                continue;
            m_firstColumn = std::min(m_firstColumn, tile->x() / m_tileWidth);
            m_firstRow = std::min(m_firstRow, tile->y() / m_tileHeight);
            m_columns = std::max(m_columns, tile->x() / m_tileWidth + 1);
            m_rows = std::max(m_rows, tile->y() / m_tileHeight + 1);
        }
        if (m_columns == 0)
            return;
        m_columns -= m_firstColumn;
        m_rows -= m_firstRow;
        m_held.assign(size_t(m_columns) * size_t(m_rows), nullptr);
        for (BaseTileAsset *tile : tiles)
            if (tile)
                m_held[size_t(tile->y() / m_tileHeight - m_firstRow) * size_t(m_columns)
                       + size_t(tile->x() / m_tileWidth - m_firstColumn)] = tile;
    }

    // 0 .. 65535; an 8-bit sample counts v x 257, so 255 is full effect. 0 outside the tiles held.
    uint32_t at(int x, int y)
    {
        if (!m_pixels || x < m_left || y < m_top || x >= m_right || y >= m_bottom) {
            m_pixels = nullptr;
            const int column = x / m_tileWidth - m_firstColumn, row = y / m_tileHeight - m_firstRow;
            if (x < 0 || y < 0 || column < 0 || row < 0 || column >= m_columns || row >= m_rows)
                return 0;
            BaseTileAsset *tile = m_held[size_t(row) * size_t(m_columns) + size_t(column)];
            if (!tile || !tile->image() || x < tile->x() || y < tile->y() || x >= tile->x() + tile->width()
                || y >= tile->y() + tile->height())
                return 0;
            m_left = tile->x();
            m_top = tile->y();
            m_right = m_left + tile->width();
            m_bottom = m_top + tile->height();
            m_pixels = tile->image();
        }
        if (m_eightBit)
            return uint32_t(m_pixels->scanLine(y - m_top)[x - m_left]) * 257u;
        return m_pixels->scanLine16(y - m_top)[x - m_left];
    }

private:
    const int m_tileWidth, m_tileHeight;
    const bool m_eightBit;
    int m_firstColumn = INT_MAX, m_firstRow = INT_MAX, m_columns = 0, m_rows = 0;
    std::vector<BaseTileAsset *> m_held;
    MImage *m_pixels = nullptr;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

} // namespace

QList<BaseAssetPtr> CShapeRegion::dependencies(const AssetPtr<VersionAsset> &version)
{
    QList<BaseAssetPtr> assets;
    if (version)
        assets.append(BaseAssetPtr(regionAlphaImage(*version.get())));
    return assets;
}

AssetPtr<CRegionAlphaImgAsset> CShapeRegion::regionAlphaImage(VersionAsset &version)
{
    return version.regionAlphaImgAsset(this);
}

QPoint CShapeRegion::alphaOrigin()
{
    return alphaFrame().topLeft();
}

TMReturnStatus CShapeRegion::renderAlpha(StackTile &tile, MImage *alpha, const PipeSettings &pipe, bool invert,
                                         SettingsLayer *layer)
{
    const TMReturnStatus complete(TmTask::Complete, nullptr);
    setInvertsAlpha(invert);
    if (!alpha)
        return complete;
    const int mip = std::clamp(pipe.mip(), 0, 30);
    CShapeRegion *level = getMipShape(mip);
    if (!level)
        return complete;
    auto *version = dynamic_cast<VersionAsset *>(pipe.version().asset());
    if (!version) {
        qDebug("CShapeRegion::renderAlpha: VersionAsset is NULL!");
        return complete;
    }
    level->buildShape();
    M_ASSERT(!TMMangler::instance().isGui(), "Region alpha is rendered on workers only.");
    M_ASSERT(layer != nullptr, "Region must have a Layer.");
    M_ASSERT(layer->options() != nullptr, "Layer must have options.");

    const AssetPtr<CRegionAlphaImgAsset> image = regionAlphaImage(*version);
    if (!image)
        return complete;
    if (image->cacheString() != getCacheString())
        image->updateRegion(this);
    AutoUser user;
    user.use(image.asset());
    {
        TMWaitList *list = image->waitRedispatch();
        if (!image->valid())
            throw TMReturnStatus(TmTask::Wait, list); // the scheduler parks the tile and unlocks
        list->lock()->unlock();
    }

    const int width = image->width(), height = image->height();
    if (width == 0 || height == 0)
        return complete;
    // The image's own origin: it covers the part of the region's frame the picture needs, drawn
    // for the shape its record names.
    const QPoint origin = image->origin();
    const qint64 scale = qint64(1) << mip;
    const QTransform step = tile.stack()->transform(tile.step());
    bool invertible = false;
    const QTransform back = step.inverted(&invertible);
    if (!invertible)
        return complete;
    const QRect target(tile.x() - pipe.tilePad(), tile.y() - pipe.tilePad(), std::min(pipe.paddedWidth(), alpha->paddedWidth()),
                       std::min(pipe.paddedHeight(), alpha->paddedHeight()));

    // The image's rectangle at the level, carried to the step: where the tile can meet it.
    const QRectF levelImage(double(origin.x()) / double(scale), double(origin.y()) / double(scale),
                            double(width) / double(scale), double(height) / double(scale));
    const QRect reach = step.mapRect(levelImage).toAlignedRect();
    const QRect part = target.intersected(reach);
    if (part.isEmpty()) {
        if (!invertsAlpha())
            qDebug().noquote() << "CShapeRegion::renderAlpha  rects don't intersect (possible error), rTile ="
                               << target;
        return complete;
    }
    // Only the image tiles under the part are waited for.
    const QRectF source = back.mapRect(QRectF(part));
    const QRect needed = QRect(QPoint(int(std::floor(source.left() * scale)) - origin.x() - 1,
                                      int(std::floor(source.top() * scale)) - origin.y() - 1),
                               QPoint(int(std::ceil(source.right() * scale)) - origin.x() + 1,
                                      int(std::ceil(source.bottom() * scale)) - origin.y() + 1))
                             .intersected(QRect(0, 0, width, height));
    // The tiles are referred to under the image's mutex, under which a new grid lets the old
    // tiles go (another render's update may give the image a grid of another size): a tile
    // listed here cannot go before it is held. Only references are taken under the mutex; the
    // uses, which may make the allocator purge, come after.
    QList<BaseTileAsset *> pieces;
    std::vector<BaseAssetPtr> kept;
    QSize tileSize;
    bool eightBit = false;
    {
        QMutexLocker<AssetMutex> lock(image->assetMutex());
        pieces = image->tilesIn(needed);
        tileSize = image->tileSize();
        eightBit = image->bytesPerChannel() == 1;
        for (BaseTileAsset *piece : pieces)
            kept.emplace_back(piece);
    }
    for (BaseTileAsset *piece : pieces) {
        if (!piece)
            continue;
        user.use(piece);
        TMWaitList *list = piece->waitRedispatch();
        if (!piece->valid())
            throw TMReturnStatus(TmTask::Wait, list);
        list->lock()->unlock();
    }

    const uint32_t opacity = uint32_t(65536.0 * layerMaskOptions(layer).opacity);
    const bool add = (blendMode() == Additive) != invertsAlpha();
    AlphaReader reader(pieces, tileSize, eightBit);
    const bool direct = step.type() <= QTransform::TxTranslate && step.dx() == std::floor(step.dx())
                        && step.dy() == std::floor(step.dy());
    for (int y = part.top(); y <= part.bottom(); ++y) {
        uint16_t *row = alpha->data16() + std::ptrdiff_t(y - target.top()) * alpha->rowWords();
        for (int x = part.left(); x <= part.right(); ++x) {
            uint16_t &destination = row[std::ptrdiff_t(x - target.left()) * alpha->nextPixel16()];
            if (direct) {
                const qint64 u = (qint64(x) - qint64(step.dx())) * scale - origin.x();
                const qint64 w = (qint64(y) - qint64(step.dy())) * scale - origin.y();
                if (u < 0 || w < 0 || u >= width || w >= height)
                    continue;
                combineAlpha(destination, reader.at(int(u), int(w)), opacity, add);
                continue;
            }
            const QPointF at = back.map(QPointF(x, y));
            const double u = at.x() * double(scale) - origin.x();
            const double w = at.y() * double(scale) - origin.y();
            if (u < 0 || w < 0 || u >= width - 1 || w >= height - 1)
                continue;
            const int i = int(u), j = int(w);
            const double fx = u - i, fy = w - j;
            const double p00 = reader.at(i, j), p10 = reader.at(i + 1, j);
            const double p01 = reader.at(i, j + 1), p11 = reader.at(i + 1, j + 1);
            const double value = (p00 * (1 - fx) + p10 * fx) * (1 - fy) + (p01 * (1 - fx) + p11 * fx) * fy;
            combineAlpha(destination, uint32_t(value), opacity, add);
        }
    }
    return complete;
}

namespace {

// The layer filter asks which assets a region waits for before it renders its tiles.
const bool s_dependenciesInstalled = [] {
    LayerFilter::setRegionDependencies([](SettingsRegion *region, const BaseAssetPtr &version) {
        auto *shape = dynamic_cast<CShapeRegion *>(region);
        auto *owner = dynamic_cast<VersionAsset *>(version.asset());
        return shape && owner ? shape->dependencies(AssetPtr<VersionAsset>(owner)) : QList<BaseAssetPtr>();
    });
    return true;
}();

} // namespace

// What the shape regions share of their masks: which tiles they reach, the hard outline from
// which the version's region images feather the alpha, and the scan-line crossings.

#include "ShapeRegion.h"

#include "LayerMaskOptions.h"
#include "MImageTile.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "TileStack.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include <cstring>

bool CShapeRegion::linesIntersectY(const QPoint &a, const QPoint &b, int y)
{
    return (a.y() < y && b.y() >= y) || (b.y() < y && a.y() >= y);
}

int CShapeRegion::findXIntersect(QPoint a, QPoint b, int y)
{
    if (a.y() == b.y())
        return a.x();
    const double t = double(qint64(y) - a.y()) / double(qint64(b.y()) - a.y());
    return int(a.x() + (double(b.x()) - a.x()) * t);
}

int CShapeRegion::featherRadius() const
{
    return m_featherRadius;
}

bool CShapeRegion::alphaInTile(MImageTileAsset *tile, Settings *settings, int layerId, int, int mip)
{
    if (!tile || m_inputMode == eCreateShape || !enabled())
        return false;
    const bool invert = settings && layerMaskOptions(settings->layerByID(layerId)).invertRegions;
    setInvertsAlpha(invert);
    if (invert)
        return true;
    CShapeRegion *level = getMipShape(mip);
    if (!level)
        return false;
    const QRect bounds = level->boundingRect().translated(level->getPos());
    return bounds.intersects(QRect(tile->x(), tile->y(), tile->width(), tile->height()));
}

bool CShapeRegion::alphaInTile(StackTile &tile, SettingsLayer *layer, const PipeSettings &pipe)
{
    if (m_inputMode == eCreateShape || !enabled())
        return false;
    const bool invert = layerMaskOptions(layer).invertRegions;
    setInvertsAlpha(invert);
    if (invert)
        return true;
    const double scale = 1.0 / double(qint64(1) << std::clamp(pipe.mip(), 0, 30));
    const QRectF full = QRectF(boundingRect().translated(getPos()));
    const QRectF level(full.x() * scale, full.y() * scale, full.width() * scale, full.height() * scale);
    const QRectF mapped = tile.stack()->transform(tile.step()).mapRect(level);
    // The pads count: a tile's pad must hold what its neighbour's inner part holds there.
    const QRectF tileRect(tile.x() - pipe.tilePad(), tile.y() - pipe.tilePad(), pipe.paddedWidth(), pipe.paddedHeight());
    return mapped.intersects(tileRect);
}

QRect CShapeRegion::alphaFrame() const
{
    // The build is a cache of the points, so a const caller may bring it up to date.
    auto *self = const_cast<CShapeRegion *>(this);
    self->buildShape();
    const QPainterPath outline = self->shapePath();
    if (outline.isEmpty())
        return QRect();
    // The margin and the rounded outline corner the image is drawn from, so that the two agree
    // for odd feathers and for curves, whose bounds are not whole pixels.
    const int margin = int(1.5 * m_featherRadius);
    const QPoint corner = outline.boundingRect().toRect().topLeft();
    return QRect(getPos() + corner - QPoint(margin, margin), self->boundingRect().size());
}

QImage CShapeRegion::createSourceAlphaImg() const
{
    return createSourceAlphaImg(alphaFrame());
}

QImage CShapeRegion::createSourceAlphaImg(const QRect &part) const
{
    auto *self = const_cast<CShapeRegion *>(this);
    self->buildShape();
    const QPainterPath outline = self->shapePath();
    if (outline.isEmpty() || part.isEmpty())
        return QImage(QSize(), QImage::Format_Mono);
    QImage grey(part.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return QImage(QSize(), QImage::Format_Mono);
    // Cleared by hand: QImage::fill hands large images to Qt's thread pool, and this runs on
    // scheduler workers.
    std::memset(grey.bits(), 0, size_t(grey.sizeInBytes()));
    {
        QPainter painter(&grey);
        // The outline's points are relative to the position; the part is in the picture's
        // coordinates. Only the part is rasterised, however far the outline reaches past it.
        painter.translate(QPointF(getPos() - part.topLeft()));
        // The stroke is filled as a path rather than drawn with a pen: thin pens are drawn as
        // aliased lines, which take pixels a whole pixel beyond the stroke's edge.
        QPainterPathStroker stroker;
        stroker.setWidth(0.5 * m_featherRadius);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        painter.fillPath(outline, QBrush(Qt::white));
        painter.fillPath(stroker.createStroke(outline), QBrush(Qt::white));
    }
    // Thresholded by hand: Qt's conversion to one bit would dither and hand large images to its
    // thread pool.
    QImage mask(part.size(), QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    std::memset(mask.bits(), 0, size_t(mask.sizeInBytes()));
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *out = mask.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (in[x] >= 128)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return mask;
}

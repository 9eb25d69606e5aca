#include "ShapeOutline.h"

#include "PolygonRegion.h"
#include "RegionServices.h"

#include <QPainter>

#include <QPainterPathStroker>

#include <cmath>

namespace shapeoutline {

QPainterPath *featherOutline(const QPainterPath &outline, int feather)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * feather);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return new QPainterPath(stroker.createStroke(outline).united(outline));
}

QRect grownBounds(const QPainterPath *outline, int feather)
{
    const int margin = int(1.5 * feather);
    const QRect bounds = outline ? outline->boundingRect().toRect() : QRect(0, 0, 0, 0);
    return QRect(bounds.left() - margin, bounds.top() - margin, bounds.width() + 2 * margin,
                 bounds.height() + 2 * margin);
}

std::optional<QPainterPath> editingHitShape(const QPainterPath *outline, const QPainterPath *feather, bool editing)
{
    if (!editing || !outline)
        return std::nullopt;
    if (feather) {
        const QRectF inner = outline->boundingRect(), outer = feather->boundingRect();
        if (inner.width() <= outer.width() && inner.height() <= outer.height())
            return *feather;
    }
    return *outline;
}

void mapRowCrossings(const QList<CShapeRegion *> &segments, int y, QMultiMap<int, CPolygonRegion *> &map,
                     const char *who)
{
    for (CShapeRegion *segment : segments) {
        const QList<QPoint> corners = segment->points();
        QList<int> columns;
        for (qsizetype m = 0; m < corners.size(); ++m) {
            const QPoint &a = corners.at(m), &b = corners.at((m + 1) % corners.size());
            if (CShapeRegion::linesIntersectY(a, b, y))
                columns.append(CShapeRegion::findXIntersect(a, b, y));
        }
        if (columns.size() < 2)
            continue;
        if (columns.size() > 2)
            qDebug("%s: number of intersections != 2: %d", who, int(columns.size()));
        for (const int column : columns)
            map.insert(column, static_cast<CPolygonRegion *>(segment));
    }
}

QList<int> crossedSegments(const QMultiMap<int, CPolygonRegion *> &map, const QList<CShapeRegion *> &segments)
{
    QList<int> positions;
    for (CPolygonRegion *segment : map) {
        const int k = int(segments.indexOf(segment));
        if (k >= 0 && !positions.contains(k))
            positions.append(k);
    }
    return positions;
}

void paintOutline(QPainter &painter, CShapeRegion &region, const QPainterPath &outline, const QPainterPath *feather,
                  CShapeRegionItem *item)
{
    const RegionServices services = RegionServices::current();
    const double zoom = services.painterZoom ? services.painterZoom() : 1.0;
    const double width = zoom > 0.0 && std::isfinite(zoom) ? 1.0 / zoom : 1.0;
    const bool mouseInside = services.itemHasMouse && services.itemHasMouse(item);
    painter.save();
    if (region.mipLevel() == 0) {
        QPen under = region.pen();
        if (!region.invertsAlpha())
            under.setColor(QColor(255, 255, 255, 120));
        under.setWidthF(4 * width);
        painter.setPen(under);
        painter.drawPath(outline);
    } else if (region.mipLevel() == -1) {
        QPen under = region.pen();
        under.setColor(QColor(0, 0, 0, 120));
        under.setWidthF(2 * width);
        under.setStyle(Qt::SolidLine);
        painter.setPen(under);
        painter.drawPath(outline);
    }
    region.pen().setWidthF(2 * width);
    if (region.invertsAlpha()) {
        QPen over = region.pen();
        over.setColor(QColor(255, 255, 255, 220));
        painter.setPen(over);
    } else {
        painter.setPen(region.pen());
    }
    painter.drawPath(outline);
    if (region.isDrawingPoints() && mouseInside)
        region.paintPoints(painter);
    if (region.inputMode() != CShapeRegion::eCreateShape && region.mipLevel() == 0 && region.isDrawingFeather()
        && mouseInside && feather) {
        painter.setPen(QPen(QBrush(QColor(255, 255, 255, 200)), 2 * width, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawPath(*feather);
    }
    painter.restore();
}

} // namespace shapeoutline

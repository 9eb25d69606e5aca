#include "ShapeOutline.h"

#include "PolygonRegion.h"

#include <QPainterPathStroker>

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

} // namespace shapeoutline

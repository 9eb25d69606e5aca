// The polygon's distance, feather-weight, row-crossing and offset geometry. Corners are read as
// exact doubles; results that become corners again are rounded or truncated as each operation
// says, since later builds depend on those exact pixels.

#include "PolygonRegion.h"

#include "ShapeOutline.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

double length(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

QPoint truncated(const QPointF &p)
{
    return QPoint(int(p.x()), int(p.y()));
}

} // namespace

QPointF CPolygonRegion::nearestPointToSegment(int first, int second, const QPointF &position, double)
{
    return nearestPointToLine(corner(first), corner(second), position);
}

double CPolygonRegion::distSquared(const QPointF &position, int *edge)
{
    if (!edge && contains(position))
        return 0;
    const QList<QPoint> points = this->points();
    const int count = int(points.size());
    // Without corners there is no edge to measure: the distance is 0 and the index -1.
    if (count == 0) {
        if (edge)
            *edge = -1;
        return 0;
    }
    const auto edgeDistance = [&](int i, int j) {
        return CShapeRegion::distSquared(
            position, nearestPointToLine(QPointF(points.at(i)), QPointF(points.at(j)), position));
    };
    // The closing edge first: it keeps a tie.
    int best = count - 1;
    double bestDistance = edgeDistance(count - 1, 0);
    for (int k = 0; k + 1 < count; ++k) {
        const double d = edgeDistance(k, k + 1);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    if (edge)
        *edge = best;
    return bestDistance;
}

double CPolygonRegion::featheredDist(const QPointF &position)
{
    if (contains(position))
        return 1;
    const int feather = getFeatherRadius();
    QRectF around;
    {
        const auto lock = lockShape();
        if (!m_shapePath)
            return 0;
        around = m_shapePath->boundingRect().adjusted(-feather, -feather, feather, feather);
    }
    if (!around.contains(position))
        return 0;
    int unused = 0;
    // Asking for the edge index skips the inside test in distSquared, which was already answered
    // above.
    const double d2 = distSquared(position, &unused);
    // Multiplied in 64 bits, as the square of a large radius would overflow an int.
    const double f2 = double(qint64(feather) * feather);
    if (d2 > f2)
        return 0;
    // With a feather of 10 and a distance of 5, w is 1 - 25/100 = 0.75 and the weight 0.5625.
    const double w = 1.0 - d2 / f2;
    return w * w;
}

double CPolygonRegion::featheredDistForPolys(const QList<CPolygonRegion *> &segments, int x, int y)
{
    const QPointF position(x, y);
    double best = 10000000.0;
    const qint64 feather = getFeatherRadius();
    const double f2 = double(feather * feather);
    const QList<QPoint> points = this->points();
    const int count = int(points.size());
    {
        const auto lock = lockScaledPolys();
        const QList<CShapeRegion *> &all = scaledPolys();
        for (CPolygonRegion *segment : segments) {
            // A segment's place in the list is the number of its edge's first corner, so the
            // distance is taken to the edge itself and not to the band around it. A segment of
            // another region is not found and is skipped.
            const int k = int(all.indexOf(segment));
            if (k < 0 || count == 0)
                continue;
            const QPointF nearest = nearestPointToLine(QPointF(points.at(k)), QPointF(points.at((k + 1) % count)), position);
            best = std::min(best, CShapeRegion::distSquared(position, nearest));
        }
    }
    if (best > f2)
        return 0;
    const double w = 1.0 - best / f2;
    // Cubed, so it falls off faster than featheredDist: a w of 0.75 gives 0.421875 here.
    return w * w * w;
}

void CPolygonRegion::buildIntersectMap(QMultiMap<int, CPolygonRegion *> &map, int y)
{
    ensureScaledPolys();
    const auto lock = lockScaledPolys();
    shapeoutline::mapRowCrossings(scaledPolys(), y, map, "CPolygonRegion::buildIntersectMap");
}

// The segments in the map only choose which edges to try; the crossings come from the edges
// themselves. The whole list is sorted, including entries the caller already had in it.
void CPolygonRegion::buildShapeIntersectList(const QMultiMap<int, CPolygonRegion *> &map, QList<int> &list, int y)
{
    QList<int> edges;
    {
        const auto lock = lockScaledPolys();
        edges = shapeoutline::crossedSegments(map, scaledPolys());
    }
    const int count = int(pointList().size());
    for (const int k : edges)
        findIntersectionsForSegment(k, (k + 1) % count, y, list);
    std::sort(list.begin(), list.end());
}

void CPolygonRegion::findIntersectionsForSegment(int first, int second, int y, QList<int> &list)
{
    const QPointF a = corner(first), b = corner(second);
    // The upper end is left out and the lower one taken in, so a corner between two descending
    // edges counts once: with edges from y 0 to 10 and 10 to 20, row 10 crosses just the first. A
    // level edge never crosses.
    const bool crosses = (a.y() < y && y <= b.y()) || (b.y() < y && y <= a.y());
    if (!crosses || a.y() == b.y())
        return;
    const double m = (y - a.y()) / (b.y() - a.y());
    // The edge (0, 0) to (10, 4) at row 1 gives m = 0.25 and x = int(2.5 + 0.5) = 3.
    if (m >= 0 && m <= 1)
        list.append(int(a.x() + (b.x() - a.x()) * m + 0.5));
}

void CPolygonRegion::scaledPolygon(CPolygonRegion &out, double distance, bool roundCorners)
{
    QList<QPoint> offset;
    // The offset is finished before out is cleared, so out may be this very region.
    createScaledPolygon(points(), offset, distance, roundCorners);
    out.clear();
    for (const QPoint &point : offset)
        out.addPoint(point);
}

// Results are appended to out, which is not cleared here; an empty input leaves it as it was.
void CPolygonRegion::createScaledPolygon(const QList<QPoint> &in, QList<QPoint> &out, double distance,
                                         bool roundCorners)
{
    const int count = int(in.size());
    if (count == 0)
        return;
    const double orientation = isClockwise(in) ? 1.0 : -1.0;
    QList<QPoint> corners;
    corners.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QPointF p(in.at(i));
        QPointF a = QPointF(in.at((i + 1) % count)) - p;
        QPointF b = QPointF(in.at(i == 0 ? count - 1 : i - 1)) - p;
        const double lengthA = length(a), lengthB = length(b);
        // A corner repeated by its neighbour has no bisector: it stays in place.
        if (lengthA == 0 || lengthB == 0) {
            corners.append(in.at(i));
            continue;
        }
        // The sum of the two edge directions points into the polygon at a convex corner and out of
        // it at a reflex one. The sign of cross tells the two apart, and orientation makes the
        // result independent of the order in which the corners run.
        const double cross = b.x() * a.y() - b.y() * a.x();
        a *= 1000.0 / lengthA;
        b *= 1000.0 / lengthB;
        QPointF bisector = p + a + b;
        double span = length(a + b);
        const double turn = cross < 0 ? -1.0 : 1.0;
        // Two arms of 1000 meeting one degree off straight sum to 2000 sin(0.5°) = 17.45; below
        // that the sum is too short to give a direction, and zero when exactly straight. The two
        // perpendiculars are opposite, which cancels the sign of turn, so a tiny cross does not
        // pick the side.
        if (span < 17.455) {
            // Within about a degree of straight: square to the run.
            span = 1000;
            bisector = cross < 0 ? QPointF(p.x() + b.y(), p.y() - b.x()) : QPointF(p.x() + a.y(), p.y() - a.x());
        }
        const double factor = orientation * turn * (-distance / span);
        // bisector - p is as long as span, so the corner moves by distance itself, before
        // truncation. Corner (100, 0) between (0, 0) and (100, 100), with distance 10 and
        // orientation 1, goes to (92.93, 7.07), stored as (92, 7).
        corners.append(truncated(p + factor * (bisector - p)));
    }
    if (!roundCorners) {
        out.append(corners);
        return;
    }
    // Adds a point where a moved edge passes closer to the original corner than distance: at
    // distance 10, a foot 7 away is pushed out to 10. A negative distance adds none.
    const auto chamfer = [&](const QPointF &original, const QPoint &from, const QPoint &to, QPoint &result) {
        const QPointF foot = nearestPointToLine(QPointF(from), QPointF(to), original);
        double dist = length(original - foot);
        if (dist >= distance)
            return false;
        // Foot and corner coincide: any non-zero divisor leaves the result at the corner.
        if (dist == 0)
            dist = 1;
        result = truncated(original + (foot - original) * (distance / dist));
        return true;
    };
    for (int i = 0; i < count; ++i) {
        const QPointF original(in.at(i));
        QPoint before, after;
        if (chamfer(original, corners.at(i), corners.at(i == 0 ? count - 1 : i - 1), before))
            out.append(before);
        out.append(corners.at(i));
        if (chamfer(original, corners.at(i), corners.at((i + 1) % count), after))
            out.append(after);
    }
}

// A disc around a, united with a band twice the radius wide that reaches b and ends there flat;
// equal points leave the disc alone.
QPainterPath CPolygonRegion::createRoundedPath(const QPointF &a, const QPointF &b, double radius)
{
    QPainterPath path;
    // Disc and band overlap and both run clockwise, so the winding rule keeps the overlap filled
    // where odd-even would cut it out.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(a, radius, radius);
    const QPointF along = b - a;
    const QPointF normal(along.y(), -along.x());
    const double normalLength = length(normal);
    if (normalLength > 0) {
        const QPointF side = normal * (radius / normalLength);
        QPainterPath band;
        band.moveTo(a - side);
        band.lineTo(a + side);
        band.lineTo(b + side);
        band.lineTo(b - side);
        band.closeSubpath();
        path.addPath(band);
    }
    return path.simplified();
}

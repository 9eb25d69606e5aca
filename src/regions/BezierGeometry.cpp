// The curve's geometry: the outline built from the points and handles, the feather outline, the
// segment polygons, bounds and hit shape, distances and feather weights, and the row crossings.
// Segment i runs from point i to point (i + 1) mod n with the outgoing handle of pair i and the
// incoming handle of the end's pair; n - 1 is the closing segment.

#include "BezierRegion.h"

#include "NearestPoint.h"
#include "PolygonRegion.h"
#include "Roots3And4.h"
#include "ShapeOutline.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

Vector2 toVector2(const QPointF &point)
{
    return Vector2{point.x(), point.y()};
}

} // namespace

void CBezierRegion::segmentControls(int first, int second, QPointF control[4]) const
{
    control[0] = pointAt(first);
    control[3] = pointAt(second);
    control[1] = first < m_controlPoints.size() ? QPointF(m_controlPoints.at(first).second) : control[0];
    control[2] = second < m_controlPoints.size() ? QPointF(m_controlPoints.at(second).first) : control[3];
}

void CBezierRegion::buildShape()
{
    // Locked from the start: readers that find the region clean wait only while a build runs.
    const auto lock = lockShape();
    if (!isDirty() && m_shapePath)
        return;
    QList<QPoint> &points = pointList();
    const bool drawing = inputMode() != eEditShape;
    if (points.isEmpty() && !(tempPointValid() && drawing)) {
        // A cleared curve has no outline, not the one it had; nor has an edited one without
        // points, whatever its temporary point.
        dropPaths();
        clearScaledPolysList();
        return;
    }
    // While the outline is drawn it closes through the mouse: the temporary point joins the
    // points for this build, with handles calculated for it.
    bool appended = false;
    if (tempPointValid() && drawing && (points.isEmpty() || points.last() != tempPoint())) {
        addTempPoint(tempPoint());
        calculateControlPointsLocked();
        appended = true;
    }
    const int count = int(points.size());
    auto path = std::make_unique<QPainterPath>();
    path->moveTo(pointAt(0));
    QPointF control[4];
    for (int i = 1; i <= count; ++i) {
        segmentControls(i - 1, i % count, control);
        path->cubicTo(control[1], control[2], control[3]);
    }
    dropScaledPolysLocked();
    if (appended) {
        removeTempPoint();
        // Handles for the placed points only: a record saved now must hold one pair per point.
        calculateControlPointsLocked();
    }
    m_feather.drop();
    m_shapePath = std::move(path);
    markBuilt();
    // Only the user's region being edited shows a feather; it is built when first drawn or hit.
    m_feather.rebuildLater(inputMode() != eCreateShape && mipLevel() == 0 && isDrawingFeather());
}

void CBezierRegion::buildScaledPolygons()
{
    clearScaledPolysList();
    if (inputMode() == eCreateShape)
        return;
    const double distance = std::max(1.5 * getFeatherRadius(), 5.0);
    CPolygonRegion corners;
    const auto lock = lockScaledPolys();
    const int count = int(pointList().size());
    for (int i = 0; i < count; ++i) {
        auto *segment = new CPolygonRegion;
        segment->setMipLevel(-1);
        buildPolygon(i, (i + 1) % count, corners);
        corners.scaledPolygon(*segment, distance, true);
        scaledPolys().append(segment);
    }
}

void CBezierRegion::buildPolygon(int first, int second, CPolygonRegion &out)
{
    out.clear();
    QPointF control[4];
    segmentControls(first, second, control);
    const QPoint start = control[0].toPoint(), handle1 = control[1].toPoint();
    const QPoint handle2 = control[2].toPoint(), end = control[3].toPoint();
    // Handles on opposite sides of the chord would make the four corners cross each other.
    const QList<QPoint> order = linesIntersect(handle1, handle2, start, end) ? QList<QPoint>{start, handle1, end, handle2}
                                                                             : QList<QPoint>{start, handle1, handle2, end};
    for (const QPoint &corner : order)
        out.addPoint(corner, -1);
}

bool CBezierRegion::segmentIsClose(int first, int, const QPointF &position, double)
{
    ensureScaledPolys();
    const auto lock = lockScaledPolys();
    // The segment's own lock comes after this region's, as in every build.
    return first >= 0 && first < scaledPolys().size() && scaledPolys().at(first)->contains(position);
}

QPointF CBezierRegion::nearestPointToSegment(int first, int second, const QPointF &position, double)
{
    const int count = int(pointList().size());
    if (first < 0 || first >= count || second < 0 || second >= count)
        return position;
    QPointF control[4];
    segmentControls(first, second, control);
    const Vector2 curve[4] = {toVector2(control[0]), toVector2(control[1]), toVector2(control[2]), toVector2(control[3])};
    const Vector2 nearest = NearestPointOnCurve(toVector2(position), curve);
    return QPointF(nearest.x, nearest.y);
}

double CBezierRegion::distSquared(const QPointF &position, int *segment)
{
    if (!segment && contains(position))
        return 0;
    const int count = int(pointList().size());
    if (count == 0) {
        if (segment)
            *segment = -1;
        return 0;
    }
    const auto distanceTo = [&](int k) {
        return CShapeRegion::distSquared(position, nearestPointToSegment(k, (k + 1) % count, position));
    };
    // The closing segment first: it keeps a tie.
    int best = count - 1;
    double bestDistance = distanceTo(count - 1);
    for (int k = 0; k + 1 < count; ++k) {
        const double d = distanceTo(k);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    if (segment)
        *segment = best;
    return bestDistance;
}

double CBezierRegion::featheredDist(const QPointF &position)
{
    if (contains(position))
        return 1;
    const int feather = getFeatherRadius();
    {
        const auto lock = lockShape();
        if (!m_shapePath)
            return 0;
        if (!m_shapePath->boundingRect().adjusted(-feather, -feather, feather, feather).contains(position))
            return 0;
    }
    const int count = int(pointList().size());
    if (count == 0)
        return 0;
    // Only the segments whose polygon holds the point can be within the feather; the closing one
    // is always measured.
    ensureScaledPolys();
    QList<int> near;
    {
        const auto lock = lockScaledPolys();
        const QList<CShapeRegion *> &segments = scaledPolys();
        for (int k = 0; k + 1 < count && k < segments.size(); ++k)
            if (segments.at(k)->contains(position))
                near.append(k);
    }
    double d2 = CShapeRegion::distSquared(position, nearestPointToSegment(count - 1, 0, position));
    for (const int k : near)
        d2 = std::min(d2, CShapeRegion::distSquared(position, nearestPointToSegment(k, k + 1, position)));
    const double f2 = double(qint64(feather) * feather);
    if (d2 > f2)
        return 0;
    return 1.0 - d2 / f2;
}

double CBezierRegion::featheredDistForPolys(const QList<CPolygonRegion *> &segments, int x, int y)
{
    const QPointF position(x, y);
    double best = 10000000.0;
    const qint64 feather = getFeatherRadius();
    const double f2 = double(feather * feather);
    const int count = int(pointList().size());
    QList<int> chosen;
    {
        const auto lock = lockScaledPolys();
        for (CPolygonRegion *segment : segments) {
            const int k = int(scaledPolys().indexOf(segment));
            if (k >= 0 && count > 0)
                chosen.append(k);
        }
    }
    for (const int k : chosen)
        best = std::min(best, CShapeRegion::distSquared(position, nearestPointToSegment(k, (k + 1) % count, position)));
    if (best > f2)
        return 0;
    const double w = 1.0 - best / f2;
    return w * w * w;
}

void CBezierRegion::buildIntersectMap(QMultiMap<int, CPolygonRegion *> &map, int y)
{
    ensureScaledPolys();
    const auto lock = lockScaledPolys();
    shapeoutline::mapRowCrossings(scaledPolys(), y, map, "CBezierRegion::buildIntersectMap");
}

void CBezierRegion::buildCurveIntersectList(const QMultiMap<int, CPolygonRegion *> &map, QList<int> &list, int y)
{
    QList<int> segments;
    {
        const auto lock = lockScaledPolys();
        segments = shapeoutline::crossedSegments(map, scaledPolys());
    }
    const int count = int(pointList().size());
    for (const int k : segments)
        findIntersectionsForSegment(k, (k + 1) % count, y, list);
    std::sort(list.begin(), list.end());
}

void CBezierRegion::findIntersectionsForSegment(int first, int second, int y, QList<int> &list)
{
    const int count = int(pointList().size());
    if (first < 0 || first >= count || second < 0 || second >= count) {
        qDebug("invalid points in CBezierRegion::findIntersectionsForSegment()");
        list.clear();
        return;
    }
    QPointF control[4];
    segmentControls(first, second, control);
    const double x0 = control[0].x(), x1 = control[1].x(), x2 = control[2].x(), x3 = control[3].x();
    const double y0 = control[0].y(), y1 = control[1].y(), y2 = control[2].y(), y3 = control[3].y();
    // A row never passes exactly through an integer point.
    const double row = y + 0.000001;
    const double c[4] = {y0 - row, -3 * y0 + 3 * y1, 3 * y0 - 6 * y1 + 3 * y2, -y0 + 3 * y1 - 3 * y2 + y3};
    double roots[3];
    int found = 0;
    if (c[3] != 0) {
        found = SolveCubic(c, roots);
    } else if (c[2] != 0) {
        found = SolveQuadric(c, roots);
    } else if (c[1] != 0) {
        // The height changes linearly along the segment.
        roots[0] = -c[0] / c[1];
        found = 1;
    }
    for (int i = 0; i < found; ++i) {
        const double t = roots[i];
        if (!std::isfinite(t) || t < 0 || t > 1)
            continue;
        const double x = x0 + (-3 * x0 + 3 * x1) * t + (3 * x0 - 6 * x1 + 3 * x2) * t * t
                         + (-x0 + 3 * x1 - 3 * x2 + x3) * t * t * t;
        list.append(int(x + 0.5));
    }
}

#include "ShapeOutline.h"

#include "PolygonRegion.h"
#include "RegionServices.h"

#include <QPainter>

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double dot(const QPointF &a, const QPointF &b)
{
    return a.x() * b.x() + a.y() * b.y();
}

double lengthOf(const QPointF &v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

QPointF unit(const QPointF &v)
{
    const double length = lengthOf(v);
    return length > 0.0 ? v / length : QPointF();
}

// The closed pieces of an outline as corner lists, each cubic segment flattened into chords
// within tolerance of it (Wang's bound on the second differences of its control points), without
// repeated corners and without the last corner when it closes onto the first; pieces of fewer
// than two corners go. Qt's own flattening subdivides a smooth segment into many more chords than
// this needs, and every chord costs the feather outline a join.
QList<QPolygonF> closedPieces(const QPainterPath &outline, double tolerance)
{
    QList<QPolygonF> pieces;
    QPolygonF corners;
    const auto add = [&corners](const QPointF &corner) {
        if (corners.isEmpty() || corners.last() != corner)
            corners.append(corner);
    };
    const auto finish = [&] {
        while (corners.size() > 1 && corners.last() == corners.first())
            corners.removeLast();
        if (corners.size() >= 2)
            pieces.append(corners);
        corners.clear();
    };
    const int count = outline.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element &e = outline.elementAt(i);
        if (e.isMoveTo()) {
            finish();
            add(e);
        } else if (e.isLineTo()) {
            add(e);
        } else if (e.isCurveTo() && i + 2 < count && i > 0) {
            const QPointF p0 = outline.elementAt(i - 1), p1 = e, p2 = outline.elementAt(i + 1),
                          p3 = outline.elementAt(i + 2);
            const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
            const double bend = std::max(lengthOf(d1), lengthOf(d2));
            const int steps = std::clamp(int(std::ceil(std::sqrt(0.75 * bend / tolerance))), 1, 64);
            for (int k = 1; k <= steps; ++k) {
                const double t = double(k) / steps, u = 1.0 - t;
                add(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
            }
            i += 2;
        }
    }
    finish();
    return pieces;
}

// Twice the signed area, taken about the first corner so that large coordinates lose no digits.
double doubleSignedArea(const QPolygonF &corners)
{
    double sum = 0.0;
    const QPointF origin = corners.first();
    for (qsizetype i = 1; i + 1 < corners.size(); ++i) {
        const QPointF a = corners.at(i) - origin, b = corners.at(i + 1) - origin;
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum;
}

constexpr double kPi = 3.14159265358979323846;
// How far a chord of the hit area may stray from the curve it stands for, at least, in image
// pixels (Qt's own flattening tolerance).
constexpr double kChordTolerance = 0.5;

// The unit direction from a point toward the first of the others that differs from it; none when
// all coincide with it.
QPointF towardFirstOther(const QPointF &from, std::initializer_list<QPointF> others)
{
    for (const QPointF &other : others)
        if (other != from)
            return unit(other - from);
    return QPointF();
}

// One piece of an outline: a line (the two inner controls unused) or a cubic segment.
struct Segment {
    QPointF p0, p1, p2, p3;
    bool cubic = false;
    // The unit directions in which the segment leaves p0 and reaches p3.
    QPointF startDirection() const { return cubic ? towardFirstOther(p0, {p1, p2, p3}) : unit(p3 - p0); }
    QPointF endDirection() const { return cubic ? -towardFirstOther(p3, {p2, p1, p0}) : unit(p3 - p0); }
};

// The closed pieces of an outline as segments, without segments of no extent, each closed by a
// line when its last segment does not end where its first begins.
QList<std::vector<Segment>> closedSegments(const QPainterPath &outline)
{
    QList<std::vector<Segment>> pieces;
    std::vector<Segment> piece;
    QPointF start, at;
    const auto finish = [&] {
        if (!piece.empty() && at != start)
            piece.push_back(Segment{at, at, start, start, false});
        if (!piece.empty())
            pieces.append(std::move(piece));
        piece.clear();
    };
    const int count = outline.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element &e = outline.elementAt(i);
        if (e.isMoveTo()) {
            finish();
            start = at = e;
        } else if (e.isLineTo()) {
            if (QPointF(e) != at)
                piece.push_back(Segment{at, at, e, e, false});
            at = e;
        } else if (e.isCurveTo() && i + 2 < count) {
            const Segment cubic{at, e, outline.elementAt(i + 1), outline.elementAt(i + 2), true};
            if (cubic.p1 != at || cubic.p2 != at || cubic.p3 != at)
                piece.push_back(cubic);
            at = cubic.p3;
            i += 2;
        }
    }
    finish();
    return pieces;
}

// The outward normal of a unit direction: with the outline turning the positive way, (y, -x).
QPointF outward(const QPointF &direction, double side)
{
    return side * QPointF(direction.y(), -direction.x());
}

// Where the lines through a and b (directions da, db) meet; none when they run nearly parallel.
std::optional<QPointF> meeting(const QPointF &a, const QPointF &da, const QPointF &b, const QPointF &db)
{
    const double denominator = cross(da, db);
    if (std::abs(denominator) < 1e-9)
        return std::nullopt;
    return a + da * (cross(b - a, db) / denominator);
}

// A cubic segment offset by the feather (Tiller and Hanson): each leg of its control polygon
// moved out along its normal, the new inner controls where the moved legs meet. Close to the
// true offset wherever the curve bends less than the feather is wide; a screen guide needs no
// more, and it costs one cubic where flattening cost a dozen joins.
void addOffsetCubic(QPainterPath &path, const Segment &segment, double feather, double side)
{
    const QPointF start = segment.startDirection(), end = segment.endDirection();
    QPointF middle = unit(segment.p2 - segment.p1);
    if (middle.isNull())
        middle = unit(start + end);
    const QPointF q0 = segment.p0 + feather * outward(start, side);
    const QPointF q3 = segment.p3 + feather * outward(end, side);
    const QPointF m = segment.p1 + feather * outward(middle, side);
    const auto inner = [&](const QPointF &control, const QPointF &base, const QPointF &direction) {
        const std::optional<QPointF> meet = meeting(base, direction, m, middle);
        // Legs that turn sharply meet far out; their control then moves straight out.
        if (!meet || lengthOf(*meet - control) > 4 * feather)
            return control + feather * outward(unit(direction + middle), side);
        return *meet;
    };
    const QPointF q1 = segment.p1 == segment.p0 ? q0 : inner(segment.p1, q0, start);
    const QPointF q2 = segment.p2 == segment.p3 ? q3 : inner(segment.p2, q3, end);
    path.cubicTo(q1, q2, q3);
}

// One closed piece offset outward by the feather: lines moved out along their normals, cubics
// as above, the ends joined by arcs about the outline's convex corners and cut where two moved
// lines meet at a concave one.
void addOffsetPiece(QPainterPath &path, const std::vector<Segment> &segments, double feather)
{
    const size_t count = segments.size();
    QPolygonF controls;
    controls.reserve(qsizetype(3 * count));
    for (const Segment &segment : segments) {
        controls.append(segment.p0);
        if (segment.cubic)
            controls << segment.p1 << segment.p2;
    }
    const double side = controls.size() >= 3 && doubleSignedArea(controls) < 0 ? -1.0 : 1.0;
    // At each segment's start: where the moved segment before it ends, where its own moved
    // segment starts, and whether an arc about the corner joins them.
    struct Join {
        QPointF end, start;
        bool arc = false;
    };
    std::vector<Join> joins(count);
    for (size_t j = 0; j < count; ++j) {
        const Segment &before = segments[(j + count - 1) % count], &after = segments[j];
        const QPointF corner = after.p0;
        const QPointF in = before.endDirection(), out = after.startDirection();
        Join &join = joins[j];
        join.end = corner + feather * outward(in, side);
        join.start = corner + feather * outward(out, side);
        const double turn = side * cross(in, out);
        // Convex corners, and an outline that turns back on itself, are rounded.
        if (turn > 1e-12 || (turn >= -1e-12 && dot(in, out) < 0)) {
            join.arc = true;
        } else if (turn < -1e-12 && !before.cubic && !after.cubic) {
            // Concave between two lines: the moved lines meet on the bisector, unless either is
            // too short to reach it; then they are joined straight and cross near the corner.
            const std::optional<QPointF> meet = meeting(join.end, in, join.start, out);
            if (meet) {
                const double cut = std::abs(dot(*meet - join.end, in));
                if (cut <= lengthOf(before.p3 - before.p0) && cut <= lengthOf(after.p3 - after.p0))
                    join.end = join.start = *meet;
            }
        }
    }
    path.reserve(path.elementCount() + int(5 * count + 2));
    path.moveTo(joins[0].start);
    for (size_t i = 0; i < count; ++i) {
        const Segment &segment = segments[i];
        const Join &join = joins[(i + 1) % count];
        if (segment.cubic)
            addOffsetCubic(path, segment, feather, side);
        if (!segment.cubic || path.currentPosition() != join.end)
            path.lineTo(join.end);
        const QPointF corner = segment.p3;
        // A corner that turns so little that its arc stays within a quarter pixel of the chord
        // is joined straight: the arc's height over a chord c is about c^2 / 8F.
        const QPointF gap = join.start - join.end;
        if (join.arc && gap.x() * gap.x() + gap.y() * gap.y() >= 2.0 * feather) {
            const QPointF from = join.end - corner, to = join.start - corner;
            const double start = std::atan2(from.y(), from.x());
            double sweep = std::atan2(to.y(), to.x()) - start;
            if (side > 0 && sweep < 0)
                sweep += 2 * kPi;
            else if (side < 0 && sweep > 0)
                sweep -= 2 * kPi;
            // Qt's angles run the other way in image coordinates (y down).
            path.arcTo(QRectF(corner.x() - feather, corner.y() - feather, 2 * feather, 2 * feather),
                       -start * 180.0 / kPi, -sweep * 180.0 / kPi);
        } else if (join.start != join.end) {
            path.lineTo(join.start);
        }
    }
    path.closeSubpath();
}

} // namespace

namespace shapeoutline {

QPainterPath *featherOutline(const QPainterPath &outline, int feather)
{
    auto *grown = new QPainterPath;
    for (const std::vector<Segment> &segments : closedSegments(outline))
        addOffsetPiece(*grown, segments, double(feather));
    return grown;
}

double hitAreaChordTolerance(int feather)
{
    return std::max(kChordTolerance, 0.25 * feather);
}

QPainterPath featherHitArea(const QPainterPath &outline, int feather)
{
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    // A hit area needs no sub-pixel outline: curves are flattened coarsely, and the rectangles
    // grow by the chords' tolerance too, so that they still hold the band about the curve.
    bool curved = false;
    for (int i = 0; i < outline.elementCount() && !curved; ++i)
        curved = outline.elementAt(i).isCurveTo();
    const double tolerance = curved ? hitAreaChordTolerance(feather) : 0.0;
    const double f = feather + tolerance;
    for (const QPolygonF &corners : closedPieces(outline, std::max(tolerance, kChordTolerance))) {
        const qsizetype count = corners.size();
        area.reserve(area.elementCount() + int(6 * count + 2));
        // Every piece turns the way the rectangles below do, so none cancels another.
        if (doubleSignedArea(corners) >= 0) {
            area.addPolygon(corners);
        } else {
            QPolygonF reversed(corners.rbegin(), corners.rend());
            area.addPolygon(reversed);
        }
        area.closeSubpath();
        for (qsizetype i = 0; i < count; ++i) {
            const QPointF a = corners.at(i), b = corners.at((i + 1) % count);
            const QPointF d = f * unit(b - a), n(d.y(), -d.x());
            area.moveTo(a - d + n);
            area.lineTo(b + d + n);
            area.lineTo(b + d - n);
            area.lineTo(a - d - n);
            area.closeSubpath();
        }
    }
    return area;
}

void FeatherPaths::drop()
{
    m_drawn.reset();
    m_hitArea.reset();
    m_pending = false;
}

void FeatherPaths::rebuildLater(bool show)
{
    drop();
    m_pending = show;
}

void FeatherPaths::ensure(const QPainterPath *outline, qsizetype corners, int feather)
{
    if (!m_pending)
        return;
    m_pending = false;
    if (!outline || corners < 2)
        return;
    m_drawn.reset(featherOutline(*outline, feather));
    m_hitArea = std::make_unique<QPainterPath>(featherHitArea(*outline, feather));
}

QRect grownBounds(const QPainterPath *outline, int feather)
{
    const int margin = int(1.5 * feather);
    const QRect bounds = outline ? outline->boundingRect().toRect() : QRect(0, 0, 0, 0);
    return QRect(bounds.left() - margin, bounds.top() - margin, bounds.width() + 2 * margin,
                 bounds.height() + 2 * margin);
}

std::optional<QPainterPath> editingHitShape(const QPainterPath *outline, const QPainterPath *featherHit, bool editing)
{
    if (!editing || !outline)
        return std::nullopt;
    return featherHit ? *featherHit : *outline;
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

bool itemHasMouse(CShapeRegionItem *item)
{
    const RegionServices services = RegionServices::current();
    return services.itemHasMouse && services.itemHasMouse(item);
}

void paintOutline(QPainter &painter, CShapeRegion &region, const QPainterPath &outline, const QPainterPath *feather,
                  CShapeRegionItem *item)
{
    const RegionServices services = RegionServices::current();
    const double zoom = services.painterZoom ? services.painterZoom() : 1.0;
    const double width = zoom > 0.0 && std::isfinite(zoom) ? 1.0 / zoom : 1.0;
    const bool mouseInside = itemHasMouse(item);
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

/*
 * Keeps a closed polygon's derived shapes in step with its corner list. buildShape turns the
 * corners, with the temporary point of an edit in progress, into the outline and discards the
 * segments and feather made from the older one. Replacing the corners drops the paths, so the next
 * use builds them again. buildScaledPolygons makes one band per edge, in edge order, which the
 * distance code relies on.
 */
#include "PolygonRegion.h"

#include "RegionServices.h"
#include "ShapeOutline.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <cmath>

CPolygonRegion::CPolygonRegion() : COutlineShapeRegion(Polygon)
{
    setName(genericName());
}

CPolygonRegion::CPolygonRegion(const CPolygonRegion *source, int mip) : COutlineShapeRegion(source, mip)
{
}

CPolygonRegion::CPolygonRegion(const QList<QPoint> &points) : CPolygonRegion()
{
    for (const QPoint &point : points)
        addPoint(point);
}

CPolygonRegion::~CPolygonRegion() = default;

bool CPolygonRegion::operator==(const SettingsRegion &) const
{
    return false;
}

SettingsRegion *CPolygonRegion::duplicate() const
{
    const auto lock = lockShape();
    return new CPolygonRegion(this, 0);
}

CShapeRegion *CPolygonRegion::createMipShape(int mip) const
{
    return new CPolygonRegion(this, mip);
}

CPolygonRegion &CPolygonRegion::operator=(const CPolygonRegion &other)
{
    // The cast selects the base assignment; without it this operator would call itself without
    // end.
    operator=(static_cast<const SettingsRegion &>(other));
    return *this;
}

void CPolygonRegion::shapeReplaced()
{
    // Built again from the new corners on first use.
    dropPaths();
}

const char *CPolygonRegion::regionText() const
{
    return "Polygon";
}

MString CPolygonRegion::genericName() const
{
    return MString(tr("Polygon"));
}

bool CPolygonRegion::paintRegion(QPainter *, Settings *, int, int)
{
    return true;
}

QPointF CPolygonRegion::corner(int index) const
{
    return QPointF(pointList().at(index));
}

void CPolygonRegion::buildShape()
{
    const auto lock = lockShape();
    if (!isDirty() && m_shapePath)
        return;
    QList<QPoint> &points = pointList();
    const bool drawing = inputMode() != eEditShape;
    // A cleared polygon has no outline, not the one it had; nor has an edited one without corners,
    // whose temporary point stands in for no corner.
    if (points.isEmpty() && !(tempPointValid() && drawing)) {
        dropPaths();
        return;
    }
    const bool withTemporary = tempPointValid() && drawing;
    // Outside edit mode the temporary point joins the list just for this build and is taken out
    // again below.
    if (withTemporary)
        addTempPoint(tempPoint());
    // In edit mode the temporary point is a corner being dragged: it replaces the corner at
    // tempIndex in the path, while the list keeps the old position.
    const bool dragging = tempPointValid() && !drawing;
    const auto at = [&](int index) {
        return dragging && index == tempIndex() ? QPointF(tempPoint()) : QPointF(points.at(index));
    };
    auto path = std::make_unique<QPainterPath>();
    path->moveTo(at(0));
    for (int i = 1; i < points.size(); ++i)
        path->lineTo(at(i));
    path->lineTo(at(0));
    dropScaledPolysLocked();
    if (withTemporary)
        removeTempPoint();
    m_feather.drop();
    m_shapePath = std::move(path);
    markBuilt();
    // Only the user's region being edited shows a feather; it is built when first drawn or hit.
    m_feather.rebuildLater(inputMode() != eCreateShape && mipLevel() == 0 && isDrawingFeather());
}

void CPolygonRegion::buildScaledPolygons()
{
    clearScaledPolysList();
    // Segments are themselves polygons at mip -1; stopping here keeps them from getting segments
    // of their own.
    if (inputMode() == eCreateShape || mipLevel() == -1)
        return;
    const double distance = 1.5 * getFeatherRadius();
    const auto lock = lockScaledPolys();
    const int count = int(pointList().size());
    for (int i = 0; i < count; ++i) {
        auto *segment = new CPolygonRegion;
        segment->setMipLevel(-1);
        buildPolygon(i, (i + 1) % count, *segment, distance);
        // Appended even when the band came out empty, so entry i still stands for the edge that
        // starts at corner i.
        scaledPolys().append(segment);
    }
}

void CPolygonRegion::buildPolygon(int first, int second, CPolygonRegion &out, double distance)
{
    out.clear();
    const QPointF a = corner(first), b = corner(second);
    // An edge of no length has no direction to build a band around.
    if (a == b)
        return;
    // Adds three corners around one end; the second call, with the ends swapped, adds the other
    // three. For (0, 0) to (100, 0) at distance 10, scale is 0.1 and the six are (0, -10), (-10,
    // 0), (0, 10), (100, 10), (110, 0), (100, -10).
    const auto band = [&](QPointF from, QPointF to) {
        const QPointF along = to - from;
        const QPointF normal(along.y(), -along.x());
        const double scale = distance / std::hypot(normal.x(), normal.y());
        out.addPoint((from + scale * normal).toPoint());
        out.addPoint((from - scale * along).toPoint());
        out.addPoint((from - scale * normal).toPoint());
    };
    band(a, b);
    band(b, a);
}

namespace {

// Initialised with the program's statics; the constant exists so that the registration runs.
const bool s_polygonRegistered = [] {
    SettingsRegion::registerKind(QStringLiteral("Polygon"), []() -> SettingsRegion * { return new CPolygonRegion; });
    return true;
}();

} // namespace

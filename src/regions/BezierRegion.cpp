#include "BezierRegion.h"

#include "PolygonRegion.h"

#include <QTransform>

#include <cmath>

namespace {

// floor(value / 2^mip + 1/2) in exact integer arithmetic, as the base scales a mip copy's points.
QPoint handleAtMip(QPoint handle, int mip)
{
    const int shift = std::min(mip, 40);
    const qint64 half = qint64(1) << (shift - 1);
    return QPoint(int((qint64(handle.x()) + half) >> shift), int((qint64(handle.y()) + half) >> shift));
}

// Halves toward positive infinity, whatever Qt's own rounding does with negative halves.
QPoint roundedUp(const QPointF &point)
{
    return QPoint(int(std::floor(point.x() + 0.5)), int(std::floor(point.y() + 0.5)));
}

double vectorLength(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

CBezierRegion::CBezierRegion() : COutlineShapeRegion(Bezier)
{
    setName(genericName());
}

CBezierRegion::CBezierRegion(const CBezierRegion *source, int mip)
    : COutlineShapeRegion(source, mip), m_controlPoints(source ? source->m_controlPoints : ControlPoints())
{
    if (mip > 0)
        for (QPair<QPoint, QPoint> &pair : m_controlPoints) {
            pair.first = handleAtMip(pair.first, mip);
            pair.second = handleAtMip(pair.second, mip);
        }
}

CBezierRegion::CBezierRegion(const CPolygonRegion *polygon, int mip) : COutlineShapeRegion(polygon, mip)
{
    setType(Bezier);
    setDirty(true);
    resetCacheID();
    calculateControlPointsLocked();
}

CBezierRegion::~CBezierRegion() = default;

bool CBezierRegion::operator==(const SettingsRegion &) const
{
    return false;
}

SettingsRegion *CBezierRegion::duplicate() const
{
    const auto lock = lockShape();
    return new CBezierRegion(this, 0);
}

CShapeRegion *CBezierRegion::createMipShape(int mip) const
{
    return new CBezierRegion(this, mip);
}

CBezierRegion &CBezierRegion::operator=(const SettingsRegion &other)
{
    if (&other == this)
        return *this;
    const auto *curve = dynamic_cast<const CBezierRegion *>(&other);
    m_incomingPairs = curve ? &curve->m_controlPoints : nullptr;
    CShapeRegion::operator=(other);
    m_incomingPairs = nullptr;
    return *this;
}

CBezierRegion &CBezierRegion::operator=(const CBezierRegion &other)
{
    return operator=(static_cast<const SettingsRegion &>(other));
}

void CBezierRegion::update(const SettingsRegion &other)
{
    if (&other == this)
        return;
    const auto *curve = dynamic_cast<const CBezierRegion *>(&other);
    m_incomingPairs = curve ? &curve->m_controlPoints : nullptr;
    CShapeRegion::update(other);
    m_incomingPairs = nullptr;
}

void CBezierRegion::shapeReplaced()
{
    dropPaths();
    // Another kind's points get handles of their own, so the curve keeps one pair per point.
    if (m_incomingPairs)
        m_controlPoints = *m_incomingPairs;
    else
        calculateControlPointsLocked();
}

const char *CBezierRegion::regionText() const
{
    return "Bezier";
}

MString CBezierRegion::genericName() const
{
    return MString(tr("Curve"));
}

bool CBezierRegion::paintRegion(QPainter *, Settings *, int, int)
{
    return true;
}

void CBezierRegion::addPoint(const QPoint &point, int index)
{
    {
        const auto lock = lockShape();
        if (!pointList().isEmpty() && pointList().last() == point)
            return;
    }
    CShapeRegion::addPoint(point, index);
    calculateControlPoints();
}

void CBezierRegion::setPoint(int index, const QPoint &point)
{
    CShapeRegion::setPoint(index, point);
    calculateControlPoints();
}

void CBezierRegion::removePoint(int index)
{
    CShapeRegion::removePoint(index);
    calculateControlPoints();
}

void CBezierRegion::applyTransform(const QTransform &transform)
{
    CShapeRegion::applyTransform(transform);
    calculateControlPoints();
}

CBezierRegion::ControlPoints CBezierRegion::controlPoints() const
{
    const auto lock = lockShape();
    return m_controlPoints;
}

void CBezierRegion::calculateControlPoints()
{
    // Locked although the editing runs on the GUI thread: workers copy the live region's handles
    // for their mip copies while the user drags a point.
    const auto lock = lockShape();
    calculateControlPointsLocked();
}

void CBezierRegion::calculateControlPointsLocked()
{
    m_controlPoints.clear();
    const int count = int(pointList().size());
    m_controlPoints.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QPointF here = pointAt(i);
        const QPointF next = pointAt((i + 1) % count);
        const QPointF previous = pointAt(i == 0 ? count - 1 : i - 1);
        QPointF toNext = next - here;
        QPointF toPrevious = previous - here;
        const double nextDistance = vectorLength(toNext);
        const double previousDistance = vectorLength(toPrevious);
        // A point on top of a neighbour (or alone) has no tangent: its handles sit on it.
        if (nextDistance == 0 || previousDistance == 0) {
            const QPoint on = roundedUp(here);
            m_controlPoints.append({on, on});
            continue;
        }
        const double turn = crossProd(toPrevious, toNext);
        toNext *= 1000.0 / nextDistance;
        toPrevious *= 1000.0 / previousDistance;
        const QPointF bisector = toNext + toPrevious;
        // The tangent is the bisector turned a quarter.
        QPointF tangent(-bisector.y(), bisector.x());
        double tangentLength = vectorLength(tangent);
        const double side = turn < 0 ? 1.0 : -1.0;
        // Within about a degree of a straight line the bisector gives no direction: the tangent
        // runs along the line instead.
        if (tangentLength < 17.455) {
            tangentLength = 1000;
            tangent = turn < 0 ? toPrevious : toNext;
        }
        const QPointF outgoing = here + tangent * (-side * 0.25 * nextDistance / tangentLength);
        const QPointF incoming = here + tangent * (side * 0.25 * previousDistance / tangentLength);
        m_controlPoints.append({roundedUp(incoming), roundedUp(outgoing)});
    }
}

QPointF CBezierRegion::pointAt(int index) const
{
    // The dragged point follows the mouse; while drawing, the temporary point is appended instead.
    if (inputMode() == eEditShape && tempPointValid() && index == tempIndex())
        return QPointF(tempPoint());
    return QPointF(pointList().at(index));
}

QString CBezierRegion::controlPointListToString(const ControlPoints &pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const QPair<QPoint, QPoint> &pair : pairs)
        parts.append(QStringLiteral("%1 %2, %3 %4")
                         .arg(pair.first.x())
                         .arg(pair.first.y())
                         .arg(pair.second.x())
                         .arg(pair.second.y()));
    return parts.join(QLatin1String("; "));
}

CBezierRegion::ControlPoints CBezierRegion::controlPointListFromString(const QString &text, bool *ok)
{
    // The handles are points in the point list's text form, two to a pair, whatever separates
    // them.
    bool good = false;
    const QList<QPoint> handles = pointListFromString(text, &good);
    ControlPoints pairs;
    pairs.reserve(handles.size() / 2);
    for (qsizetype i = 0; i + 1 < handles.size(); i += 2)
        pairs.append({handles.at(i), handles.at(i + 1)});
    if (ok)
        *ok = good && handles.size() % 2 == 0;
    return pairs;
}

namespace {

const bool s_bezierRegistered = [] {
    SettingsRegion::registerKind(QStringLiteral("Bezier"), []() -> SettingsRegion * { return new CBezierRegion; });
    return true;
}();

} // namespace

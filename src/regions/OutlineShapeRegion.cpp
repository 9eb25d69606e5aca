/*
 * Answers hit tests, bounds and path queries for a region kept as one closed outline. Readers that
 * need it current call buildShape first and take the shape lock afterwards; the plain path readers
 * return what the last build left. The feather paths are derived from that outline on demand,
 * under the same lock.
 */
#include "OutlineShapeRegion.h"

#include <optional>

void COutlineShapeRegion::ensureFeatherPathsLocked()
{
    m_feather.ensure(m_shapePath.get(), pointList().size(), getFeatherRadius());
}

void COutlineShapeRegion::dropPaths()
{
    m_shapePath.reset();
    m_feather.drop();
}

QPainterPath COutlineShapeRegion::shapePath()
{
    const auto lock = lockShape();
    return m_shapePath ? *m_shapePath : QPainterPath();
}

bool COutlineShapeRegion::hasFeatherPath() const
{
    const auto lock = lockShape();
    const_cast<COutlineShapeRegion *>(this)->ensureFeatherPathsLocked();
    return m_feather.drawn() != nullptr;
}

QPainterPath COutlineShapeRegion::featherPath() const
{
    const auto lock = lockShape();
    const_cast<COutlineShapeRegion *>(this)->ensureFeatherPathsLocked();
    return m_feather.drawn() ? *m_feather.drawn() : QPainterPath();
}

QList<QList<QPoint>> COutlineShapeRegion::segmentPolygons() const
{
    // The segments are made before the list lock is taken; the lock then keeps the list still
    // while the corners are copied.
    const_cast<COutlineShapeRegion *>(this)->ensureScaledPolys();
    const auto lock = lockScaledPolys();
    QList<QList<QPoint>> corners;
    for (const CShapeRegion *segment : const_cast<COutlineShapeRegion *>(this)->scaledPolys())
        corners.append(segment->points());
    return corners;
}

bool COutlineShapeRegion::contains(const QPointF &position)
{
    buildShape();
    const auto lock = lockShape();
    // Tested again after the build: a region without corners has no outline and contains nothing.
    return m_shapePath && m_shapePath->contains(position);
}

QRect COutlineShapeRegion::baseBoundingRect()
{
    buildShape();
    const auto lock = lockShape();
    return shapeoutline::grownBounds(m_shapePath.get(), getFeatherRadius());
}

QRect COutlineShapeRegion::boundingRect()
{
    const int grow = inputMode() == eCreateShape ? 1000 : 1;
    return baseBoundingRect().adjusted(-grow, -grow, grow, grow);
}

QRectF COutlineShapeRegion::itemBoundingRect()
{
    return QRectF(boundingRect());
}

QPainterPath COutlineShapeRegion::shape()
{
    buildShape();
    {
        const auto lock = lockShape();
        ensureFeatherPathsLocked();
        if (std::optional<QPainterPath> hit = shapeoutline::editingHitShape(m_shapePath.get(), m_feather.hitArea(),
                                                                            inputMode() != eCreateShape))
            return *hit;
    }
    // With no editing hit shape the item answers far around itself: while a shape is created, 1000
    // from boundingRect and 1000 here make 2000 pixels on each side.
    QPainterPath around;
    around.addRect(QRectF(boundingRect().adjusted(-1000, -1000, 1000, 1000)));
    return around;
}

void COutlineShapeRegion::paint(QPainter &painter, const QStyleOptionGraphicsItem *, CShapeRegionItem *item)
{
    shapeoutline::paintKind(painter, *this, item);
}

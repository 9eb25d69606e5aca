#include "OutlineShapeRegion.h"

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
    const_cast<COutlineShapeRegion *>(this)->ensureScaledPolys();
    const auto lock = lockScaledPolys();
    QList<QList<QPoint>> corners;
    for (const CShapeRegion *segment : const_cast<COutlineShapeRegion *>(this)->scaledPolys())
        corners.append(segment->points());
    return corners;
}

/*
 * Implements the invisible parent item of the region items, which keeps a settable rectangle and
 * picks out its region children.
 */
#include "RegionSurfaceItem.h"

RegionSurfaceChild::~RegionSurfaceChild() = default;

RegionSurfaceItem::RegionSurfaceItem(QGraphicsItem *parent) : QGraphicsItem(parent) {}

RegionSurfaceItem::~RegionSurfaceItem() = default;

void RegionSurfaceItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void RegionSurfaceItem::setGeometry(const QRectF &geometry)
{
    if (geometry == m_geometry)
        return;
    // Must come before the assignment, because the scene still needs the old boundingRect().
    prepareGeometryChange();
    m_geometry = geometry;
}

QList<QGraphicsItem *> RegionSurfaceItem::regionChildren() const
{
    QList<QGraphicsItem *> items;
    // The cast goes across to an unrelated base class, so other children yield null and are
    // skipped.
    for (QGraphicsItem *child : childItems())
        if (dynamic_cast<RegionSurfaceChild *>(child))
            items.append(child);
    return items;
}

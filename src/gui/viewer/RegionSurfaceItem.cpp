#include "RegionSurfaceItem.h"

RegionSurfaceItem::RegionSurfaceItem(QGraphicsItem *parent) : QGraphicsItem(parent) {}

RegionSurfaceItem::~RegionSurfaceItem() = default;

void RegionSurfaceItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void RegionSurfaceItem::setGeometry(const QRectF &geometry)
{
    if (geometry == m_geometry)
        return;
    prepareGeometryChange();
    m_geometry = geometry;
}

#pragma once

#include <QGraphicsItem>

class SettingsLayer;
class SettingsRegion;

// What the image item asks of the items of its regions under the region surface: the region
// items stand above the viewer, so they implement this and the item finds them by it. GUI thread.
class RegionSurfaceChild
{
public:
    virtual ~RegionSurfaceChild();

    // The type of the region the item was made for (SettingsRegion::RegionType).
    virtual int regionType() const = 0;
    // Refreshes the item from its region and the region's layer.
    virtual void myUpdate(SettingsRegion *region, SettingsLayer *layer) = 0;
    // Announces that the item's geometry is about to change, before it leaves the scene.
    virtual void announceGeometryChange() = 0;
};

// The child of an image item that carries the items of the shown version's regions: placed and
// turned like the version's mip-0 tile stack, so that the region items, in that stack's
// coordinates, follow the image. It draws nothing itself. GUI thread.
class RegionSurfaceItem : public QGraphicsItem
{
public:
    explicit RegionSurfaceItem(QGraphicsItem *parent = nullptr);
    ~RegionSurfaceItem() override;

    QRectF boundingRect() const override { return m_geometry; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void setGeometry(const QRectF &geometry);

    // The region items among the children, in child order.
    QList<QGraphicsItem *> regionChildren() const;

private:
    QRectF m_geometry;
};

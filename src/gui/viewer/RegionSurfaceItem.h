#pragma once

#include <QGraphicsItem>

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

private:
    QRectF m_geometry;
};

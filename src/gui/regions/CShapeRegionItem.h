#pragma once

#include "SettingsRegionItem.h"

#include <QObject>
#include <QPointF>
#include <QRecursiveMutex>

class CShapeRegion;
class QWidget;

// The item through which one shape region (polygon, curve, brush and their clone kinds) is shown
// and edited in the viewer. It paints the region while a region tool is chosen, forwards hover,
// mouse, key and wheel events to the region's handlers, turns a drag of the whole item into an
// undoable "Move Shape Region" and shows the region's context panel in a pop-up.
//
// Locks: the item's recursive mutex is held around every call into the region, and the region's
// setters take its shape mutex inside it (item first, region second); the region's deleted()
// reaches shapeDeleted directly, so the pointer is reset under the mutex on the destroying
// thread. GUI thread otherwise.
class CShapeRegionItem : public QObject, public SettingsRegionItem
{
    Q_OBJECT

public:
    CShapeRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings, int layerId,
                     int layerPos, int regionId, QGraphicsScene *scene, QGraphicsItem *parent, CShapeRegion *region);
    ~CShapeRegionItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QPainterPath shape() const override;
    void myUpdate(SettingsRegion *region, SettingsLayer *layer) override;

    CShapeRegion *shapeRegion() const { return m_region; }
    QPointF mousePos() const { return m_mousePos; }
    bool mouseInside() const { return m_mouseInside; }
    QWidget *contextView() const { return m_contextView; }

    // The zoom of the painter an item paints with, while it paints (1 otherwise): what the
    // regions' paint asks through RegionServices.
    static double paintingZoom();

public slots:
    void shapeDeleted();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    // A press (or release) other than the right button: the region's handler, then the
    // standard one, then a repaint.
    void forwardButton(QGraphicsSceneMouseEvent *event,
                       void (CShapeRegion::*handler)(QGraphicsSceneMouseEvent *, RegionItemLink *),
                       bool press);

    CShapeRegion *m_region = nullptr;
    QWidget *m_contextView = nullptr; // owned through its pop-up
    QPointF m_mousePos;
    bool m_mouseInside = false;
    mutable QRecursiveMutex m_mutex;
};

#pragma once

#include "CircularRegionItem.h"

#include <QPointF>

class CircularCloneRegion;

// The item of a circular clone region: the circular item with the source circle at the offset,
// a line from it to the target, and the source disc as part of the hit area. A press inside the
// source's outer circle drags the source alone: each move changes the live offset so the picture
// follows, and the release posts one "Move Clone". A heal circle shows no source and acts as the
// circular item. GUI thread.
class CircularCloneItem : public CircularRegionItem
{
    Q_OBJECT

public:
    CircularCloneItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                      CircularCloneRegion *region, int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                      QGraphicsItem *parent);
    ~CircularCloneItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    bool draggingSource() const { return m_dragging; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // The region while it lives, when it shows a source: a clone, enabled or not, not healing.
    CircularCloneRegion *cloneSource() const;
    // Adds the event's last step to the live offset.
    void followDrag(QGraphicsSceneMouseEvent *event);

    // Where the drag of the source began (a press at the scene origin is a drag too).
    QPointF m_dragAnchor;
    bool m_dragging = false;
};

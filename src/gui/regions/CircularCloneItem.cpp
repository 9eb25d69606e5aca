/*
 * Adds the source circle of a clone region to the target circle that the base class handles. The
 * item's origin is the target's centre and the source lies at the region's offset from it, so
 * geometry, painting and hit testing all shift by that offset. A press inside the source starts a
 * drag, moves change the live region's offset, and the release posts one change with the result.
 * Without a usable source, events take the standard item handling.
 */
#include "CircularCloneItem.h"

#include "CircularCloneRegion.h"
#include "utils.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

CircularCloneItem::CircularCloneItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                     CircularCloneRegion *region, int layerId, int layerPos, int regionId,
                                     QGraphicsScene *scene, QGraphicsItem *parent)
    : CircularRegionItem(version, settings, region, layerId, layerPos, regionId, scene, parent)
{
    if (region)
        setRegionType(region->type());
}

CircularCloneItem::~CircularCloneItem() = default;

// Null for no region, one of another kind, or heal mode; the callers then treat the item as a
// plain circle. Callers hold the mutex while they use the result.
CircularCloneRegion *CircularCloneItem::cloneSource() const
{
    auto *clone = dynamic_cast<CircularCloneRegion *>(m_region);
    if (!clone || clone->compositionMode() == ICloneRegion::eHeal)
        return nullptr;
    return clone;
}

QRectF CircularCloneItem::boundingRect() const
{
    const QMutexLocker lock(&m_mutex);
    const QRectF target = CircularRegionItem::boundingRect();
    CircularCloneRegion *clone = cloneSource();
    if (!clone || !clone->enabled())
        return target;
    // One rectangle around both circles also covers the line painted between their centres. A
    // target from -30 to 30 with offset (100, 0) gives -30 to 130 across.
    return target.united(target.translated(clone->offset()));
}

QPainterPath CircularCloneItem::shape() const
{
    const QMutexLocker lock(&m_mutex);
    const QPainterPath target = CircularRegionItem::shape();
    CircularCloneRegion *clone = cloneSource();
    if (!clone || !clone->enabled())
        return target;
    // Unlike the bounding rectangle, this leaves out the gap between the circles, so a click on
    // the connecting line alone does not hit the item.
    return target.united(target.translated(clone->offset()));
}

void CircularCloneItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    CircularRegionItem::paint(painter, option, widget);
    if (!regionTool())
        return;
    const QMutexLocker lock(&m_mutex);
    CircularCloneRegion *clone = cloneSource();
    if (!clone || !clone->enabled())
        return;
    const double zoom = painterZoom(*painter);
    // Dividing by the zoom keeps the pens equally thick on screen: at zoom 2, w is 0.5 and the
    // narrow pen is 1 unit, or 2 pixels. A zoom of 0 falls back to 1.
    const double w = zoom > 0 ? 1.0 / zoom : 1.0;
    const QPoint offset = clone->offset();
    const int r1 = clone->radius1();
    const int r2 = clone->radius2();
    QPen narrow(QBrush(Qt::black), 2 * w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QPen wide(narrow);
    wide.setColor(QColor(255, 255, 255, 120));
    wide.setWidthF(4 * w);
    narrow.setColor(QColor(255, 0, 0, 220));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    // The wide translucent pen goes first, so that the narrow one lies on top of it with a halo on
    // both sides.
    for (const QPen &pen : {wide, narrow}) {
        painter->setPen(pen);
        painter->drawEllipse(QPointF(offset), r1, r1);
        painter->drawLine(QPointF(offset), QPointF(0, 0));
    }
    if (hovered()) {
        wide.setColor(QColor(255, 0, 0, 50));
        narrow.setColor(QColor(255, 255, 255, 150));
        for (const QPen &pen : {wide, narrow}) {
            painter->setPen(pen);
            painter->drawEllipse(QPointF(offset), r2, r2);
        }
    }
}

// Shifts the source by the pointer's step since the last event, rounded to whole units: (3.4,
// -1.6) moves it by (3, -2). This writes to the live region and posts nothing.
void CircularCloneItem::followDrag(QGraphicsSceneMouseEvent *event)
{
    CircularCloneRegion *clone = cloneSource();
    if (!clone)
        return;
    // Must come before the offset changes, as the scene still needs the old bounds to find and
    // clear the item's former area.
    prepareGeometryChange();
    clone->setOffset(clone->offset() + (event->pos() - event->lastPos()).toPoint());
    update();
}

void CircularCloneItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    const QMutexLocker lock(&m_mutex);
    event->accept();
    if (CircularCloneRegion *clone = cloneSource()) {
        QPainterPath disc;
        disc.addEllipse(QPointF(clone->offset()), clone->radius2(), clone->radius2());
        // The outer radius counts, so the feather can be grabbed too. With offset (100, 0) and
        // radius 40, a press at (70, 0) takes the source, while (50, 0) goes to the standard
        // handling. Where the circles overlap the source wins.
        if (disc.contains(event->pos())) {
            m_dragAnchor = event->scenePos();
            m_dragging = true;
            return;
        }
    }
    QGraphicsItem::mousePressEvent(event);
}

void CircularCloneItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // A move event has no button that caused it, so the buttons held down are asked instead.
    if (event->buttons() & Qt::RightButton) {
        event->ignore();
        return;
    }
    const QMutexLocker lock(&m_mutex);
    event->accept();
    if (cloneSource() && draggingSource()) {
        followDrag(event);
        return;
    }
    QGraphicsItem::mouseMoveEvent(event);
}

void CircularCloneItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    const QMutexLocker lock(&m_mutex);
    event->accept();
    CircularCloneRegion *clone = cloneSource();
    if (!clone || !draggingSource()) {
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    // The last step is applied before the copy is made, so the posted change holds the final
    // offset. The drag state is cleared first, so whatever the change sets off finds the drag
    // finished.
    followDrag(event);
    m_dragAnchor = QPointF();
    m_dragging = false;
    postRegionChange(new CircularCloneRegion(clone), this, tr("Move Clone"));
}

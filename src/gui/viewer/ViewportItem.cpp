/*
 * Shows a private scene through m_transform, which maps points of that scene to item coordinates.
 * Pointer events enter at sceneEvent, which either lets the item's own handlers pan and zoom or
 * sends them on, mapped through the inverse transform. Resizing, panning and each animation step
 * change m_transform and then call viewportChanged(), so that a subclass can lay out its content.
 * The other way round, changes in the private scene reach handleSceneChange, which turns them into
 * repaints of this item.
 */
#include "ViewportItem.h"

#include "CursorMode.h"
#include "Globals.h"
#include "ViewportGroup.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QTimeLine>

#include <cmath>
#include <type_traits>

namespace {

constexpr int kAnimationMs = 500;
// A wheel notch (120) zooms by a factor of √2.
constexpr double kWheelDeltaPerDoubling = 240.0;
constexpr double kSamePositionTolerance = 1e-12;

// Sends the event to the scene with its positions mapped into it and no widget (the scene has no
// view), then puts back what the event carried, so that the outer scene's dispatch goes on
// with the event as it was. A mouse event's last positions go along.
template <typename Event>
void sendMapped(QGraphicsScene &scene, Event *event, const QTransform &toScene)
{
    const QPointF pos = event->pos();
    const QPointF scenePos = event->scenePos();
    QWidget *const widget = event->widget();
    event->setPos(toScene.map(pos));
    // The receiver is the scene itself, so both positions become the same private-scene point. It
    // is derived from the item position, since toScene starts from item coordinates, not from
    // those of the outer scene.
    event->setScenePos(event->pos());
    event->setWidget(nullptr);
    // The choice falls at compile time because wheel and context menu events have no last
    // positions: the branch would not compile for them.
    if constexpr (std::is_same_v<Event, QGraphicsSceneMouseEvent>) {
        const QPointF lastPos = event->lastPos();
        const QPointF lastScenePos = event->lastScenePos();
        event->setLastPos(toScene.map(lastPos));
        event->setLastScenePos(event->lastPos());
        QCoreApplication::sendEvent(&scene, event);
        event->setLastPos(lastPos);
        event->setLastScenePos(lastScenePos);
    } else {
        QCoreApplication::sendEvent(&scene, event);
    }
    event->setPos(pos);
    event->setScenePos(scenePos);
    event->setWidget(widget);
}

} // namespace

ViewportItem::ViewportItem(QGraphicsItem *parent)
    : QGraphicsItem(parent), m_rect(-50, -50, 100, 100), m_timeLine(new QTimeLine(kAnimationMs, this))
{
    // Without an index, items are found by a linear search, and moving or changing one costs no
    // index upkeep.
    m_scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    connect(&m_scene, &QGraphicsScene::changed, this, &ViewportItem::handleSceneChange);
    m_timeLine->setUpdateInterval(1);
    m_timeLine->setEasingCurve(QEasingCurve::InOutSine);
    setAcceptHoverEvents(true);
    // Key events go to a scene's focus item only, so without this flag none would reach sceneEvent
    // and, through it, the private scene.
    setFlag(ItemIsFocusable);
}

ViewportItem::~ViewportItem() = default;

QRectF ViewportItem::boundingRect() const
{
    return m_rect;
}

void ViewportItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Target and source are the same rectangle in private-scene units, so render() adds no scaling
    // and m_transform does all the mapping. At zoom 2 without an offset, a 100 x 100 viewport
    // shows 50 x 50 of the scene.
    const QRectF shown = m_transform.inverted().mapRect(m_rect);
    painter->save();
    painter->setTransform(m_transform, true);
    m_scene.render(painter, shown, shown, Qt::IgnoreAspectRatio);
    painter->restore();
}

QPointF ViewportItem::centreUnder(const QTransform &transform, const QSizeF &size) const
{
    // Under a turn mapRect gives a bounding box larger than what shows, but its centre is still
    // the mapped centre.
    return transform.inverted().mapRect(QRectF(QPointF(0, 0), size)).center();
}

void ViewportItem::setSize(const QSizeF &size)
{
    // Has to come before m_rect changes, because the outer scene relies on the old bounding
    // rectangle until it is told.
    prepareGeometryChange();
    const QPointF before = centreUnder(m_transform, m_rect.size());
    const QPointF after = centreUnder(m_transform, size);
    // With an identity transform, growing from 100 x 100 to 200 x 100 moves the centre from (50,
    // 50) to (100, 50). The shift of (50, 0) then puts scene point (50, 50) at the new centre.
    const QPointF shift = after - before;
    m_transform.translate(shift.x(), shift.y());
    m_rect = QRectF(QPointF(0, 0), size);
    viewportChanged();
}

void ViewportItem::setTransform(const QTransform &transform, bool combine)
{
    m_transform = combine ? m_transform * transform : transform;
    viewportChanged();
    update();
}

void ViewportItem::centerOn(const QPointF &point)
{
    // The point plus this shift is the present centre, so after the translation the point appears
    // where that centre was.
    const QPointF shift = center() - point;
    m_transform.translate(shift.x(), shift.y());
    viewportChanged();
    update();
}

QPointF ViewportItem::center() const
{
    return centreUnder(m_transform, m_rect.size());
}

double ViewportItem::zoomOf(const QTransform &transform)
{
    // The length of the mapped unit x vector does not depend on a turn: at zoom 2 turned by 90
    // degrees m11 is 0 and m12 is 2, which still gives 2.
    return std::sqrt(transform.m11() * transform.m11() + transform.m12() * transform.m12());
}

// True leaves the event to this item's own handlers. Hover, context menu, key and other events not
// listed go to the private scene.
bool ViewportItem::takesPointerEvent(QEvent *event) const
{
    switch (event->type()) {
    case QEvent::GraphicsSceneWheel: {
        auto *wheel = static_cast<QGraphicsSceneWheelEvent *>(event);
        return wheel->modifiers().testFlag(Qt::ControlModifier) || mouseWheelZooms();
    }
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick: {
        auto *mouse = static_cast<QGraphicsSceneMouseEvent *>(event);
        return mouse->modifiers().testFlag(Qt::ControlModifier) || CursorMode::current() == CursorMode::ePan
                || mouse->button() == Qt::MiddleButton;
    }
    default:
        return false;
    }
}

bool ViewportItem::sceneEvent(QEvent *event)
{
    if (m_loupeMode)
        return true;
    if (takesPointerEvent(event))
        return QGraphicsItem::sceneEvent(event);
    sendToPrivateScene(event);
    // Whether the event was taken is told by its accepted flag, which sendMapped leaves as the
    // private scene's dispatch set it.
    return true;
}

void ViewportItem::sendToPrivateScene(QEvent *event)
{
    const QTransform toScene = m_transform.inverted();
    switch (event->type()) {
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
        sendMapped(m_scene, static_cast<QGraphicsSceneMouseEvent *>(event), toScene);
        return;
    case QEvent::GraphicsSceneContextMenu:
        sendMapped(m_scene, static_cast<QGraphicsSceneContextMenuEvent *>(event), toScene);
        return;
    case QEvent::GraphicsSceneHoverEnter:
    case QEvent::GraphicsSceneHoverMove:
    case QEvent::GraphicsSceneHoverLeave:
        sendMapped(m_scene, static_cast<QGraphicsSceneHoverEvent *>(event), toScene);
        return;
    case QEvent::GraphicsSceneWheel:
        sendMapped(m_scene, static_cast<QGraphicsSceneWheelEvent *>(event), toScene);
        return;
    default:
        // Events such as key and focus changes carry no position to map and go on as they are.
        QCoreApplication::sendEvent(&m_scene, event);
        return;
    }
}

void ViewportItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepted, so that the moves of the drag come here.
    event->accept();
}

void ViewportItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    // Only differences of these positions are used, so outer scene coordinates serve as well as
    // item coordinates while the item is merely moved in that scene.
    const QPointF now = event->scenePos();
    const QPointF last = event->lastScenePos();
    if (std::abs(now.x() - last.x()) <= kSamePositionTolerance && std::abs(now.y() - last.y()) <= kSamePositionTolerance)
        return;
    if (globals && globals->doLockZoom()) {
        // Every shown image moves alike, each in its own orientation: the pointer's movement in
        // image units before any turn.
        const QPointF axis = m_transform.map(QPointF(1, 0)) - m_transform.map(QPointF(0, 0));
        const double angle = std::atan2(axis.y(), axis.x()) * 180.0 / M_PI;
        // The turn back is applied before m_transform and cancels its rotation but keeps its zoom.
        // At zoom 2 turned by 90 degrees, a pointer move of 10 to the right gives (5, 0), where
        // the inverse of m_transform itself would give (0, -5).
        const QTransform unturned = QTransform().rotate(-angle) * m_transform;
        const QTransform back = unturned.inverted();
        const QPointF moved = back.map(now) - back.map(last);
        if (m_view)
            m_view->broadcastViewportPos(float(moved.x()), float(moved.y()));
    } else {
        const QTransform back = m_transform.inverted();
        const QPointF moved = back.map(now) - back.map(last);
        // Keeps the scene point that was under the pointer under it at its new place.
        m_transform.translate(moved.x(), moved.y());
        viewportChanged();
        update();
    }
    if (m_view)
        m_view->viewportMoved(this);
}

void ViewportItem::connectTimeLine()
{
    // Unique connections let every wheel event call this: a notch during a running animation does
    // not make the slots run twice per step.
    connect(m_timeLine, &QTimeLine::finished, this, &ViewportItem::animationDone, Qt::UniqueConnection);
    connect(m_timeLine, &QTimeLine::valueChanged, this, &ViewportItem::updateTransform, Qt::UniqueConnection);
}

void ViewportItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    connectTimeLine();
    // A positive delta shrinks the picture: 120 gives 2^-0.5, about 0.71, and -120 gives about
    // 1.41.
    const double factor = std::pow(2.0, -event->delta() / kWheelDeltaPerDoubling);
    m_startTransform = m_transform;
    m_targetTransform = m_transform;
    // The scaling goes before the existing mapping, so the private scene's origin keeps its place
    // in the viewport and dx and dy stay as they are.
    m_targetTransform.scale(factor, factor);
    // A running animation carries on toward the new target.
    if (m_timeLine->state() != QTimeLine::Running)
        m_timeLine->start();
}

QTransform ViewportItem::blend(qreal step) const
{
    const QTransform &a = m_startTransform;
    const QTransform &b = m_targetTransform;
    // Exact at both ends: step 0 gives the start and step 1 the target. Halfway from zoom 1 to
    // zoom 2 the zoom is 1.5.
    const auto mix = [step](double from, double to) { return (1 - step) * from + step * to; };
    return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m21(), b.m21()), mix(a.m22(), b.m22()),
                      mix(a.dx(), b.dx()), mix(a.dy(), b.dy()));
}

void ViewportItem::updateTransform(qreal step)
{
    m_transform = blend(step);
    viewportChanged();
    update();
}

void ViewportItem::animationDone()
{
    // Undoes connectTimeLine, which therefore has to run again before the next animation.
    disconnect(m_timeLine, &QTimeLine::finished, this, &ViewportItem::animationDone);
    disconnect(m_timeLine, &QTimeLine::valueChanged, this, &ViewportItem::updateTransform);
}

void ViewportItem::handleSceneChange(const QList<QRectF> &region)
{
    // Only what changed is painted again: an overlay dragged over a large image asks for its
    // own area, not the viewport's. A pixel more each way takes the antialiased edges along.
    if (region.isEmpty()) {
        update();
        return;
    }
    for (const QRectF &rect : region) {
        // At zoom 0.5 without an offset, a change at (100, 100) of 20 x 20 becomes (50, 50) of 10
        // x 10, and with the margin (49, 49) of 12 x 12.
        const QRectF shown = m_transform.mapRect(rect).adjusted(-1, -1, 1, 1) & m_rect;
        // A change outside the viewport leaves a null rectangle, which update() would take as a
        // request to repaint the whole item.
        if (!shown.isEmpty())
            update(shown);
    }
}

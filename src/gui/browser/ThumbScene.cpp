/*
 * Hands mouse releases that the scene's items leave unaccepted to the view as clicks.
 */
#include "ThumbScene.h"

#include "ThumbItem.h"
#include "ThumbView.h"

#include <QGraphicsSceneMouseEvent>
#include <QTransform>

ThumbScene::ThumbScene(ThumbView *view, QWidget *) : QGraphicsScene(view), m_view(view) {}

void ThumbScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Must run first: the accepted flag tested next is settled by this delivery to the
    // mouse-grabbing item.
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->isAccepted())
        return;
    // Only the topmost item counts; one of another kind lying over a thumbnail gives a null HID,
    // as the background does.
    auto *thumb = dynamic_cast<ThumbItem *>(itemAt(event->scenePos(), QTransform()));
    m_view->activateThumb(thumb ? thumb->hid() : HID(), event->modifiers());
}

/*
 * Reports a pressed viewport to the view before the scene delivers the press itself.
 */
#include "MIVGraphicsScene.h"

#include "ImageViewportItem.h"
#include "MultiImageView.h"

#include <QGraphicsSceneMouseEvent>
#include <QTransform>

MIVGraphicsScene::MIVGraphicsScene(MultiImageView *view, QObject *parent) : QGraphicsScene(parent), m_view(view) {}

bool MIVGraphicsScene::event(QEvent *event)
{
    if (event->type() == QEvent::GraphicsSceneMousePress) {
        const auto *press = static_cast<QGraphicsSceneMouseEvent *>(event);
        // itemAt returns the topmost item, so another item lying above a viewport keeps the press
        // from counting for it.
        if (auto *viewport = dynamic_cast<ImageViewportItem *>(itemAt(press->scenePos(), QTransform())))
            m_view->viewportPressed(viewport);
    }
    return QGraphicsScene::event(event);
}

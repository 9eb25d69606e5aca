/*
 * Answers for a host without thumbnails, with empty rectangles, null pointers and calls that do
 * nothing, so an implementation overrides only what it needs. The font, menu and drag calls do
 * real work through Qt, and the last two block until the user is done.
 */
#include "ThumbViewHost.h"

#include <QApplication>
#include <QDrag>
#include <QFont>
#include <QMenu>

QRectF ThumbViewHost::rectOf(const HID &) const
{
    return QRectF();
}

void ThumbViewHost::toggleStack(const DbID &) {}

bool ThumbViewHost::thumbFeatureSelected(const HID &, int, QGraphicsSceneMouseEvent *)
{
    return false;
}

void ThumbViewHost::activateThumb(const HID &, Qt::KeyboardModifiers) {}

const SelectionList *ThumbViewHost::selected() const
{
    return nullptr;
}

void ThumbViewHost::setMenuTarget(const HID &, const DbID &) {}

void ThumbViewHost::setupVItemMenu(QMenu &) {}

void ThumbViewHost::setupMenu(QMenu &) {}

void ThumbViewHost::setImageOnlyMode() {}

QAction *ThumbViewHost::action(int) const
{
    return nullptr;
}

QFont ThumbViewHost::windowFont() const
{
    // Needs a running QApplication.
    return QApplication::font();
}

QObject *ThumbViewHost::dragSource()
{
    return nullptr;
}

QAction *ThumbViewHost::runMenu(QMenu &menu, const QPoint &screenPosition)
{
    return menu.exec(screenPosition);
}

void ThumbViewHost::runDrag(QDrag &drag)
{
    drag.exec(Qt::CopyAction | Qt::MoveAction);
}

#pragma once

#include "DbID.h"

#include <QRectF>
#include <Qt>

#include <mutex>

class QAction;
class QDrag;
class QFont;
class QGraphicsSceneMouseEvent;
class QMenu;
class QObject;
class QPoint;
class SelectionList;

// What the thumbnail layout, the thumbnail items and the stack outlines need of the view that
// shows them. The thumbnail view implements it; tests use a recording double. Only the loader's
// lock must be given: the other calls answer as a view without thumbnails would (nothing is
// handled, nothing selected, no window), so a double implements what its test looks at.
//
// The view's background loader calls ThumbItem::startImage on worker threads while holding the
// loader lock. Before it deletes an item the view takes the item off the loader's list under that
// lock, so no worker can reach an item that is going. Everything else is GUI thread only.
class ThumbViewHost
{
public:
    virtual ~ThumbViewHost() = default;
    // The lock of the view's background loader (its item list).
    virtual std::mutex &loaderLock() = 0;

    // The scene rectangle of the thumbnail with the HID; null when it is not in the view.
    virtual QRectF rectOf(const HID &hid) const;
    // Opens or closes the stack as an undoable command.
    virtual void toggleStack(const DbID &stack);
    // Carries out a click on a feature of the thumbnail (a star, the flag, the label, the stack
    // mark); true when the view handled it.
    virtual bool thumbFeatureSelected(const HID &hid, int feature, QGraphicsSceneMouseEvent *event);
    // Applies a click on the thumbnail to the view's selection, as an undoable command.
    virtual void activateThumb(const HID &hid, Qt::KeyboardModifiers modifiers);
    // The view's selection list; null while the view has none.
    virtual const SelectionList *selected() const;
    // The child and version that the next context-menu command acts on.
    virtual void setMenuTarget(const HID &hid, const DbID &version);
    // The view's entries of a thumbnail's context menu, then its own (none so far).
    virtual void setupVItemMenu(QMenu &menu);
    virtual void setupMenu(QMenu &menu);
    // The main window's image-only mode, as a double click on a thumbnail opens it.
    virtual void setImageOnlyMode();
    // The main window's action of the number, or null without a main window.
    virtual QAction *action(int number) const;
    // The main window's font (the count on a dragged picture is drawn in it).
    virtual QFont windowFont() const;
    // The object a drag out of the view starts from: the view widget.
    virtual QObject *dragSource();
    // Shows the menu at the screen position and answers the entry chosen, or null; it returns
    // once the menu closed.
    virtual QAction *runMenu(QMenu &menu, const QPoint &screenPosition);
    // Runs the drag (copy and move allowed) until it ends; the outcome is not used.
    virtual void runDrag(QDrag &drag);
};

// A thumbnail item as its layout sees it: told when the layout's size changed.
class ThumbLayoutClient
{
public:
    virtual ~ThumbLayoutClient() = default;
    virtual void sizeChanged() = 0;
};

#pragma once

#include "DbID.h"

#include <QList>

#include <functional>

class MUndoCommand;
class Queue;
class QWidget;
class RegisteredQueue;
class SelectionList;

// What the thumbnail view's feature clicks, queue menus, label pop-up and drops reach in the
// layers above the browser: the thumbnail order command, the browser window's sending of the
// selection to a queue, the print subsystem's built-in queue and the application style. Those
// layers install them at start-up; tests install recording doubles. A command maker may throw an
// int failure code. Without a part the feature that needs it does nothing (a drop tells the user
// it failed). GUI thread only.
struct ThumbViewReach {
    // The reordering of a drop: the target container (a stack or the shown container), the new
    // order of its children, where the dragged versions go in it, the view's primary sort field,
    // the dragged selection and whether the sort switches to the user order afterwards.
    std::function<MUndoCommand *(const DbID &target, const QList<HID> &order, int insertionIndex, int sortField,
                                 const SelectionList &dragged, bool switchSort)>
        thumbOrder;
    // The browser window queues the HIDs (the view's visible selected thumbnails, in selection
    // order) in the batch or print queue; it is asked only while there is a top window.
    std::function<void(Queue &queue, const QList<HID> &hids)> sendToBatch;
    std::function<void(Queue &queue, const QList<HID> &hids)> sendToPrint;
    // Whether the queue is the print subsystem's built-in one, which the print menu leaves out.
    std::function<bool(const RegisteredQueue *queue)> isBuiltInPrintQueue;
    // Gives a pop-up of the view the application style.
    std::function<void(QWidget &widget)> applyStyle;

    static ThumbViewReach &installed();
};

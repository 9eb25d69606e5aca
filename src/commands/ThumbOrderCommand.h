#pragma once

#include "DbID.h"
#include "MCommand.h"
#include "MUndoData.h"

#include <QList>

#include <functional>

class SelectionList;

// The undoable drop of thumbnails in the thumbnail view: the dropped rows move into the container
// the view shows (a stack left with one member or none is dissolved), and, when the view is to
// show its own order, the container's children get new user orders with the dropped rows at the
// drop place and the view's sort switches to the custom order.
//
// The constructor moves the rows and records the moves in its change record; the push's first
// redo writes the new user orders. Redo and undo replay the record, set the top tool bar's sort
// field to the one recorded and announce the container's new order. A failure of the constructor
// is logged and thrown as the integer 1; the moves it made before are taken back first, so a
// failed drop changes nothing. GUI thread only.
class ThumbOrderCommand : public MCommand
{
public:
    // The sort field of the containers' user order.
    static constexpr int kCustomSort = 5;

    ThumbOrderCommand(const DbID &target, const QList<HID> &order, int insertionIndex, int sortIndex,
                      const SelectionList &dropped, bool userOrder);
    ~ThumbOrderCommand() override;

    bool redo() override;
    bool undo() override;
    virtual bool doWork(bool) { return true; }

    // What sets the top tool bar's sort field (its sort combo: the field is selected, stored and
    // the view sorted); the application installs it. Without it the sort is left as it is (logged).
    static void installSortCombo(std::function<void(int sortIndex)> setSortCombo);

    const MUndoData &record() const { return m_data; }
    int sortBefore() const { return m_sortBefore; }
    int sortAfter() const { return m_sortAfter; }

private:
    // Logs the message, takes back what the constructor moved, and throws 1.
    [[noreturn]] void fail(const char *message);
    void applySort(int sortIndex) const;
    bool replay(bool forward);

    bool m_userOrderChanged = false;
    int m_sortBefore;
    int m_sortAfter;
    DbID m_target;
    MUndoData m_data;
};

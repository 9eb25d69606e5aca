#pragma once

#include "DbID.h"
#include "MCommand.h"
#include "SelectionRecord.h"

#include <QList>

#include <memory>

class SelectionList;

// The undoable change of a selection list. A view never edits the shared list itself: it makes a
// command over the live list, edits the working copy the command hands out (list(), a change is
// kept open on it), calls finalize and pushes the command on the command stack. Redo and undo put
// the recorded after or before selection and last-touched entry back into the live list and make
// its hot record's version the application's hot version.
//
// The live list is held by its uid only: it may go while the command is still on the stack, and
// then redo and undo do nothing and still succeed. The base of the catalogue commands that change
// the selection as a side effect. GUI thread only.
class SelectionCommand : public MCommand
{
public:
    explicit SelectionCommand(const SelectionList &live);
    ~SelectionCommand() override;

    // The working copy, between construction and finalize; null after.
    SelectionList *list() const { return m_list.get(); }
    // Closes the edit, records the after state and frees the working copy. True when the
    // selection changed: the last-touched entry, or the records (order and flags count).
    bool finalize();

    bool redo() override;
    bool undo() override;

    // Whether two recorded selections differ: in length, or in any pair at one place (entry,
    // version, stack or flags). The same records in another order differ.
    static bool selectionsDiffer(const QList<SelectionRecord> &before, const QList<SelectionRecord> &after);

    // Whether the caller must empty the command stack after pushing this command.
    bool shouldClearUndoStack() const { return m_clearUndoStack; }

protected:
    bool m_clearUndoStack = false;

private:
    bool apply(const HID &lastTouched, const QList<SelectionRecord> &records);

    std::unique_ptr<SelectionList> m_list;
    int m_liveUid;
    HID m_beforeLastTouched;
    HID m_afterLastTouched;
    QList<SelectionRecord> m_before;
    QList<SelectionRecord> m_after;
};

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

    // A view's own selection that finishes the work of the command before it (the thumbnail view
    // selecting the versions a new-version command made, once they are laid out) is no step of its
    // own: marked so, it takes the follow-up merge id, and a command of that id that accepts it
    // folds it in, so that one undo takes back both. Unmarked selections never merge.
    static constexpr int kFollowUpId = 2;
    void markFollowUp() { m_followUp = true; }
    int id() const override { return m_followUp ? kFollowUpId : -1; }
    // The recorded after selection; empty before finalize.
    const QList<SelectionRecord> &afterSelection() const { return m_after; }

protected:
    // Takes a marked follow-up's after selection and last-touched entry as this command's own;
    // false, and nothing changes, for any other command. Undo still gives the selection from
    // before this command.
    bool absorbFollowUp(const MUndoCommand *newer);

    bool m_clearUndoStack = false;

private:
    bool apply(const HID &lastTouched, const QList<SelectionRecord> &records);

    std::unique_ptr<SelectionList> m_list;
    int m_liveUid;
    bool m_followUp = false;
    HID m_beforeLastTouched;
    HID m_afterLastTouched;
    QList<SelectionRecord> m_before;
    QList<SelectionRecord> m_after;
};

#pragma once

#include <QString>

#include <memory>

class MUndoCommandPrivate;

// One undoable step of the undo stack. Unlike Qt's undo command, redo and undo answer whether
// they worked: the stack deletes a command whose first redo fails, and keeps its place on a
// failed undo or redo so that the user can try again.
//
// A command built with a parent becomes that parent's child and is owned by it; the parent's
// default redo and undo run the children (all of them, even after one fails). Commands live on
// the GUI thread.
class MUndoCommand
{
public:
    explicit MUndoCommand(MUndoCommand *parent = nullptr);
    explicit MUndoCommand(const QString &text, MUndoCommand *parent = nullptr);
    // Deletes the children.
    virtual ~MUndoCommand();
    MUndoCommand(const MUndoCommand &) = delete;
    MUndoCommand &operator=(const MUndoCommand &) = delete;

    // The children last first; true when every one of them worked (true without children).
    virtual bool undo();
    // The children first first; true when every one of them worked (true without children).
    virtual bool redo();
    // -1 never merges; commands of one id may fold a newer command into themselves.
    virtual int id() const;
    // Folds the newer command into this one; true when it did (the stack then deletes it).
    virtual bool mergeWith(const MUndoCommand *newer);

    QString text() const;
    void setText(const QString &text);
    int childCount() const;
    // Null outside 0 .. childCount() - 1.
    const MUndoCommand *child(int index) const;

protected:
    // During the first redo, which the stack runs as it pushes the command: the command the stack
    // will then offer it to in mergeWith (the one before it, of the same id, not at the clean
    // mark), else null. A command whose first redo decides how its change joins the work before it
    // (the settings commands fold into a history step) reads it, so that the two decisions agree.
    const MUndoCommand *mergeCandidate() const;

private:
    // The stack fills its macros with the commands pushed while they are open, and names the
    // merge candidate around the first redo.
    friend class MUndoStack;
    void adoptChild(MUndoCommand *child);
    MUndoCommand *lastChild() const;
    void setMergeCandidate(const MUndoCommand *candidate);

    std::unique_ptr<MUndoCommandPrivate> d;
};

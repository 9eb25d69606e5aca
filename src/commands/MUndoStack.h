#pragma once

#include <QObject>
#include <QString>

#include <memory>

class MUndoAction;
class MUndoCommand;
class MUndoStackPrivate;

// The history of undoable commands: the commands in the order they were done, how many of them
// are done (the index), a clean mark, macros that group commands into one step, and an optional
// limit on the number of commands kept. Modelled on Qt's QUndoStack, with one difference that
// runs through it: a command's redo and undo answer whether they worked. Pushing runs redo first
// and deletes a command that failed, so a change that did not apply never enters the history; a
// failed undo or redo keeps the index where it was and is reported with a signal and a message.
//
// The program has one stack, the command stack (Commander); after each undo or redo it shows a
// short message through it. The stack owns its commands. GUI thread only.
class MUndoStack : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive)
    Q_PROPERTY(int undoLimit READ undoLimit WRITE setUndoLimit)

public:
    explicit MUndoStack(QObject *parent = nullptr);
    ~MUndoStack() override;

    // Runs the command's redo and, when it worked, records the command (folded into its
    // predecessor when both agree). The stack owns the command in every case: false means redo
    // failed and the command has been deleted.
    bool push(MUndoCommand *command);
    // Group the commands pushed in between into one step with the text; macros nest.
    void beginMacro(const QString &text);
    void endMacro();
    // Deletes every command and closes open macros.
    void clear();

    int count() const;
    int index() const;
    // -1 once the command that marked the clean state has been dropped.
    int cleanIndex() const;
    bool isClean() const;
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;
    // Null or empty outside 0 .. count() - 1.
    const MUndoCommand *command(int index) const;
    QString text(int index) const;
    int undoLimit() const;
    // Only while the stack holds no command; 0 or less means no limit.
    void setUndoLimit(int limit);
    // The stack is always active.
    bool isActive() const { return true; }

    // Menu actions that follow the stack's texts and states: created disabled; their shortcuts
    // are Ctrl+Z (undo) and Ctrl+Y and Ctrl+Shift+Z (redo), application-wide. An empty prefix
    // means "Undo" or "Redo". The parent owns the action.
    MUndoAction *createUndoAction(QObject *parent, const QString &prefix = QString()) const;
    MUndoAction *createRedoAction(QObject *parent, const QString &prefix = QString()) const;

public slots:
    void setClean();
    // Undoes or redoes towards the index (clamped to 0 .. count()), stopping before a command
    // that fails, which is then reported as undo and redo report it.
    void setIndex(int index);
    void undo();
    void redo();
    void setActive(bool active);
    void setActive() { setActive(true); }

signals:
    void indexChanged(int idx);
    void cleanChanged(bool clean);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void undoTextChanged(const QString &undoText);
    void redoTextChanged(const QString &redoText);
    void redoFailed(const MUndoCommand *cmd);
    void undoFailed(const MUndoCommand *cmd);

private:
    friend class MUndoStackPrivate;
    // Signals the failed undo or redo of the command at the position and shows its message.
    void reportFailure(int position, bool undoing);

    std::unique_ptr<MUndoStackPrivate> d;
};

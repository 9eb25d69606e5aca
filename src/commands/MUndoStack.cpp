/*
 * Keeps done and undone commands in one list, split by an index that moves only after a command's
 * redo or undo has answered that it worked. push() runs a new command, drops the undone ones
 * behind the index, then folds the command into its predecessor, hands it to the innermost open
 * macro or appends it. An open macro already sits in the list but is counted by the index only
 * when the outermost endMacro() runs; until then undo, redo and the clean mark are refused. Index
 * moves go through MUndoStackPrivate::setIndex, which sends the signals, while clear() resets the
 * state and sends its own.
 */
#include "MUndoStack.h"

#include "Commander.h"
#include "MUndoAction.h"
#include "MUndoCommand.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QList>

#include <QtDebug>

#include <memory>

namespace {

// Looks the text up in the MUndoStack context. The shortcuts below go through it too, so a
// translation can change the keys as well as the words.
QString stackText(const char *text)
{
    return QCoreApplication::translate("MUndoStack", text);
}

// How long the undo and redo messages stay, in seconds.
constexpr double kStepMessageSeconds = 1.0;

} // namespace

// Holds the state the stack's methods share. Between calls 0 <= index <= commands.size(): the
// commands below the index are done, those from it on are undone. While a macro is open the list
// is one longer than the index, because the outermost macro is appended at once and counted at the
// end.
class MUndoStackPrivate
{
public:
    explicit MUndoStackPrivate(MUndoStack *owner) : stack(owner) {}

    // Every change of the index goes through here, so that the signals follow it in one order.
    void setIndex(int target, bool clean)
    {
        // Taken before anything moves, so that cleanChanged goes out only on a real change. With
        // the clean mark at 3, an undo from 3 to 2 sends false and the redo back to 3 sends true.
        const bool wasClean = index == cleanIndex;
        if (target != index) {
            index = target;
            emit stack->indexChanged(index);
            emitStates();
        }
        // The mark is set after the move, so it lands on the new index.
        if (clean)
            cleanIndex = index;
        const bool isClean = index == cleanIndex;
        if (isClean != wasClean)
            emit stack->cleanChanged(isClean);
    }

    // The receivers get values computed now, so the index must already have its new value when
    // this is called.
    void emitStates()
    {
        emit stack->canUndoChanged(stack->canUndo());
        emit stack->undoTextChanged(stack->undoText());
        emit stack->canRedoChanged(stack->canRedo());
        emit stack->redoTextChanged(stack->redoText());
    }

    // Drops the oldest commands past the limit. No signal: the caller's index move emits them.
    void checkUndoLimit()
    {
        // Nothing is dropped while a macro is open: its command is in the list but not yet in the
        // index, and the endMacro() that closes the outermost macro calls this again.
        if (undoLimit <= 0 || !macros.isEmpty() || undoLimit >= commands.size())
            return;
        const int dropped = int(commands.size()) - undoLimit;
        for (int i = 0; i < dropped; ++i)
            delete commands.takeFirst();
        // Both positions shift with the list. With two commands dropped, a clean index of 5
        // becomes 3 and one of 2 becomes 0, the state before the oldest command left; one of 1
        // becomes -1, since no undo can reach that state any more.
        index -= dropped;
        if (cleanIndex != -1)
            cleanIndex = cleanIndex < dropped ? -1 : cleanIndex - dropped;
    }

    // The undone commands go when something new is done; the clean state goes with them when it
    // was among them.
    void dropRedoTail()
    {
        while (index < commands.size())
            delete commands.takeLast();
        if (cleanIndex > index)
            cleanIndex = -1;
    }

    QList<MUndoCommand *> commands; // owned, oldest first
    QList<MUndoCommand *> macros;   // open macros, outermost first; owned through commands
    // Number of commands done; also the position of the next one to redo.
    int index = 0;
    // Index at which the stack counts as clean. -1 means unreachable and never equals an index,
    // which is 0 or more.
    int cleanIndex = 0;
    int undoLimit = 0;
    MUndoStack *const stack;
};

MUndoStack::MUndoStack(QObject *parent) : QObject(parent), d(std::make_unique<MUndoStackPrivate>(this)) {}

MUndoStack::~MUndoStack()
{
    // Commands of a half-built macro belong to it, and it to the command list.
    qDeleteAll(d->commands);
}

bool MUndoStack::push(MUndoCommand *command)
{
    // Owned from here on, also when its first run throws.
    std::unique_ptr<MUndoCommand> owned(command);
    // Inside a macro only the innermost macro's last child can take the command in; outside, only
    // the last command done.
    const bool inMacro = !d->macros.isEmpty();
    MUndoCommand *predecessor = nullptr;
    if (inMacro)
        predecessor = d->macros.constLast()->lastChild();
    else if (d->index > 0)
        predecessor = d->commands.at(d->index - 1);
    // Never fold into the command that marks the clean state: undoing to it must give that state.
    const bool tryMerge = predecessor && predecessor->id() != -1 && predecessor->id() == command->id()
                          && (inMacro || d->index != d->cleanIndex);
    // Set before redo, so that the command knows during its first run which predecessor it may be
    // folded into, and taken away right after, whether the run worked or not.
    owned->setMergeCandidate(tryMerge ? predecessor : nullptr);
    const bool done = owned->redo();
    owned->setMergeCandidate(nullptr);
    // The undone commands are still in place here, so a command that fails costs the user no redo.
    if (!done)
        return false;
    owned.release();
    if (!inMacro)
        d->dropRedoTail();
    // The command has already run, so merging only joins the records: on true its effect belongs
    // to the predecessor and the object can go.
    if (tryMerge && predecessor->mergeWith(command)) {
        delete command;
        if (!inMacro) {
            // The index stays; the menus pick up the predecessor's possibly changed text.
            emit indexChanged(d->index);
            d->emitStates();
        }
    } else if (inMacro) {
        d->macros.constLast()->adoptChild(command);
    } else {
        d->commands.append(command);
        // The limit is applied before the index moves. With a limit of 3 and three commands done,
        // a fourth makes the list 4 long; one is dropped, the index goes from 3 to 2, and
        // setIndex(3) still sees a change and sends the signals.
        d->checkUndoLimit();
        d->setIndex(d->index + 1, false);
    }
    return true;
}

void MUndoStack::beginMacro(const QString &text)
{
    auto *macro = new MUndoCommand(text);
    if (d->macros.isEmpty()) {
        d->dropRedoTail();
        d->commands.append(macro);
    } else {
        d->macros.constLast()->adoptChild(macro);
    }
    d->macros.append(macro);
    // Only the outermost macro changes what the menus may offer; a nested one would repeat the
    // same signals. The closing endMacro() sends the real states again through setIndex.
    if (d->macros.size() == 1) {
        emit canUndoChanged(false);
        emit undoTextChanged(QString());
        emit canRedoChanged(false);
        emit redoTextChanged(QString());
    }
}

void MUndoStack::endMacro()
{
    if (d->macros.isEmpty()) {
        qWarning("MUndoStack::endMacro(): no matching beginMacro()");
        return;
    }
    d->macros.removeLast();
    if (d->macros.isEmpty()) {
        d->checkUndoLimit();
        d->setIndex(d->index + 1, false);
    }
}

void MUndoStack::clear()
{
    if (d->commands.isEmpty())
        return;
    // isClean() is false while a macro is open, so clearing in the middle of one does announce the
    // clean state.
    const bool wasClean = isClean();
    d->macros.clear();
    qDeleteAll(d->commands);
    d->commands.clear();
    d->index = 0;
    d->cleanIndex = 0;
    emit indexChanged(0);
    emit canUndoChanged(false);
    emit undoTextChanged(QString());
    emit canRedoChanged(false);
    emit redoTextChanged(QString());
    if (!wasClean)
        emit cleanChanged(true);
}

int MUndoStack::count() const
{
    return int(d->commands.size());
}

int MUndoStack::index() const
{
    return d->index;
}

int MUndoStack::cleanIndex() const
{
    return d->cleanIndex;
}

bool MUndoStack::isClean() const
{
    return d->macros.isEmpty() && d->cleanIndex == d->index;
}

bool MUndoStack::canUndo() const
{
    return d->macros.isEmpty() && d->index > 0;
}

bool MUndoStack::canRedo() const
{
    return d->macros.isEmpty() && d->index < d->commands.size();
}

QString MUndoStack::undoText() const
{
    // With an index of 2 in a list of 3, this is the text of command 1, and redoText() gives that
    // of command 2.
    return canUndo() ? d->commands.at(d->index - 1)->text() : QString();
}

QString MUndoStack::redoText() const
{
    return canRedo() ? d->commands.at(d->index)->text() : QString();
}

const MUndoCommand *MUndoStack::command(int index) const
{
    // value() gives null for an index outside the list, where at() would assert in a debug build.
    return d->commands.value(index, nullptr);
}

QString MUndoStack::text(int index) const
{
    const MUndoCommand *found = command(index);
    return found ? found->text() : QString();
}

int MUndoStack::undoLimit() const
{
    return d->undoLimit;
}

void MUndoStack::setUndoLimit(int limit)
{
    if (!d->commands.isEmpty()) {
        qWarning("MUndoStack::setUndoLimit(): an undo limit can only be set when the stack is empty");
        return;
    }
    if (limit == d->undoLimit)
        return;
    d->undoLimit = limit;
    d->checkUndoLimit();
}

void MUndoStack::setClean()
{
    if (!d->macros.isEmpty()) {
        qWarning("MUndoStack::setClean(): cannot set clean in the middle of a macro");
        return;
    }
    // The index stays, so at most cleanChanged is sent.
    d->setIndex(d->index, true);
}

void MUndoStack::setIndex(int target)
{
    if (!d->macros.isEmpty()) {
        qWarning("MUndoStack::setIndex(): cannot set index in the middle of a macro");
        return;
    }
    // count() itself is a valid target: everything done.
    target = qBound(0, target, count());
    // Stop before a command that fails, so that the index counts only what really was done or
    // undone; the failing step is reported as undo and redo report it.
    int position = d->index;
    bool worked = true;
    while (worked && position < target) {
        worked = d->commands.at(position)->redo();
        if (worked)
            ++position;
        else
            reportFailure(position, false);
    }
    // Only one of the two loops does work. Going from 5 to 2 when command 2 cannot be undone:
    // commands 4 and 3 are undone, command 2 is reported, and the index ends at 3.
    while (worked && position > target) {
        worked = d->commands.at(position - 1)->undo();
        if (worked)
            --position;
        else
            reportFailure(position - 1, true);
    }
    d->setIndex(position, false);
}

void MUndoStack::undo()
{
    if (d->index == 0)
        return;
    if (!d->macros.isEmpty()) {
        qWarning("MUndoStack::undo(): cannot undo in the middle of a macro");
        return;
    }
    const int position = d->index - 1;
    // Composed before the step, because undoText() names another command once the index has moved.
    const QString message = stackText("Undo: ") + undoText();
    if (d->commands.at(position)->undo()) {
        d->setIndex(position, false);
        Commander::the()->showMessage(message, kStepMessageSeconds, false);
    } else {
        reportFailure(position, true);
    }
}

void MUndoStack::redo()
{
    if (d->index == count())
        return;
    if (!d->macros.isEmpty()) {
        qWarning("MUndoStack::redo(): cannot redo in the middle of a macro");
        return;
    }
    const int position = d->index;
    const QString message = redoText();
    if (d->commands.at(position)->redo()) {
        d->setIndex(position + 1, false);
        Commander::the()->showMessage(message, kStepMessageSeconds, false);
    } else {
        reportFailure(position, false);
    }
}

// The index is left alone and the command stays in the list, so the pointer sent with the signal
// is still owned by the stack and the step can be tried again.
void MUndoStack::reportFailure(int position, bool undoing)
{
    const MUndoCommand *failed = d->commands.at(position);
    const QString message = undoing ? stackText("Undo: ") + failed->text() : failed->text();
    if (undoing)
        emit undoFailed(failed);
    else
        emit redoFailed(failed);
    Commander::the()->showMessage(message + stackText(" Failed"), kStepMessageSeconds, false);
}

void MUndoStack::setActive(bool)
{
    // Accepted and ignored: the program has one stack, always active.
}

MUndoAction *MUndoStack::createUndoAction(QObject *parent, const QString &prefix) const
{
    auto *action = new MUndoAction(prefix.isEmpty() ? stackText("Undo") : prefix, parent);
    action->setEnabled(false);
    action->setPrefixedText(undoText());
    action->setShortcut(QKeySequence(stackText("Ctrl+Z")));
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(this, &MUndoStack::canUndoChanged, action, &QAction::setEnabled);
    // The signal carries the bare command text; the action puts its own prefix to it.
    connect(this, &MUndoStack::undoTextChanged, action, &MUndoAction::setPrefixedText);
    connect(action, &QAction::triggered, this, &MUndoStack::undo);
    return action;
}

MUndoAction *MUndoStack::createRedoAction(QObject *parent, const QString &prefix) const
{
    auto *action = new MUndoAction(prefix.isEmpty() ? stackText("Redo") : prefix, parent);
    action->setEnabled(false);
    action->setPrefixedText(redoText());
    // Ctrl+Shift+Z is the redo of freedesktop and KDE programs; Ctrl+Y stays for those used to it.
    action->setShortcuts({QKeySequence(stackText("Ctrl+Y")), QKeySequence(stackText("Ctrl+Shift+Z"))});
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(this, &MUndoStack::canRedoChanged, action, &QAction::setEnabled);
    connect(this, &MUndoStack::redoTextChanged, action, &MUndoAction::setPrefixedText);
    connect(action, &QAction::triggered, this, &MUndoStack::redo);
    return action;
}

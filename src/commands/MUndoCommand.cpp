/*
 * Keeps a command's text, its children and the merge candidate behind a private object, and
 * supplies the default behaviour of a step. A command without overrides is a macro: it succeeds
 * when all its children do, and so also when it has none. Children join through the parent
 * constructor or adoptChild, and the order they join in is the order they are redone.
 */
#include "MUndoCommand.h"

#include <QList>

class MUndoCommandPrivate
{
public:
    QList<MUndoCommand *> children; // owned
    QString text;
    const MUndoCommand *mergeCandidate = nullptr;
};

MUndoCommand::MUndoCommand(MUndoCommand *parent) : d(std::make_unique<MUndoCommandPrivate>())
{
    if (parent)
        parent->d->children.append(this);
}

MUndoCommand::MUndoCommand(const QString &text, MUndoCommand *parent) : MUndoCommand(parent)
{
    d->text = text;
}

MUndoCommand::~MUndoCommand()
{
    // A child does not take itself out of its parent's list, so it must not be deleted separately
    // while the parent lives.
    qDeleteAll(d->children);
}

bool MUndoCommand::undo()
{
    // Every child runs even after one fails, so that a half-undone macro is undone as far as it
    // can be.
    bool worked = true;
    for (qsizetype i = d->children.size() - 1; i >= 0; --i)
        worked = d->children.at(i)->undo() && worked;
    return worked;
}

bool MUndoCommand::redo()
{
    bool worked = true;
    // The child's call stands left of the &&, so it still runs once worked is false.
    for (MUndoCommand *child : std::as_const(d->children))
        worked = child->redo() && worked;
    return worked;
}

int MUndoCommand::id() const
{
    return -1;
}

bool MUndoCommand::mergeWith(const MUndoCommand *)
{
    return false;
}

QString MUndoCommand::text() const
{
    return d->text;
}

void MUndoCommand::setText(const QString &text)
{
    d->text = text;
}

int MUndoCommand::childCount() const
{
    return int(d->children.size());
}

const MUndoCommand *MUndoCommand::child(int index) const
{
    return d->children.value(index, nullptr);
}

void MUndoCommand::adoptChild(MUndoCommand *child)
{
    d->children.append(child);
}

MUndoCommand *MUndoCommand::lastChild() const
{
    return d->children.isEmpty() ? nullptr : d->children.constLast();
}

const MUndoCommand *MUndoCommand::mergeCandidate() const
{
    return d->mergeCandidate;
}

void MUndoCommand::setMergeCandidate(const MUndoCommand *candidate)
{
    d->mergeCandidate = candidate;
}

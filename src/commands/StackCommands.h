#pragma once

#include "MUndoData.h"
#include "SelectionCommand.h"
#include "SelectionRecord.h"

#include <QMap>
#include <QMultiMap>

class SelectionList;

// A selection's records grouped by the catalogue of their entries, in selection order within a
// catalogue.
class DbSelectionRecordMap : public QMultiMap<quint64, SelectionRecord>
{
public:
    explicit DbSelectionRecordMap(const SelectionList &selection);
};

// The base of the stack and unstack commands: their work is done while they are built, each
// container change written as it goes and recorded first; the push's first redo finds it done,
// later redos and undos replay the record.
class StackChangeCommand : public SelectionCommand
{
public:
    explicit StackChangeCommand(const SelectionList &selection) : SelectionCommand(selection) {}
    ~StackChangeCommand() override;

    bool redo() override;
    bool undo() override;

    const MUndoData &record() const { return m_data; }

protected:
    MUndoData m_data;

private:
    bool m_firstRedo = true;
};

// Gathers the selected versions into one stack: the stack the first of them is in, when the
// others are loose, or else a new open stack in the folder of the first. Stacks left with one
// member or none are dissolved into their folders. The selection's records name the stack as the
// entries' parent from then on. A failure part way ends the building (logged),
// and what was done before it is recorded, so the pushed command's undo takes it back. Fewer than
// two selected records throw 1 and change nothing. GUI thread only.
class StackCommand : public StackChangeCommand
{
public:
    explicit StackCommand(const SelectionList &selection);

private:
    void build(const SelectionList &selection);
};

// Takes the selected versions out of their stacks into the stacks' folders (user order 0) and
// dissolves every stack left with one member or none; the selection names the folders as the
// moved entries' parents. Loose versions are left alone. Built as the stack command is.
class UnStackCommand : public StackChangeCommand
{
public:
    explicit UnStackCommand(const SelectionList &selection);

private:
    void build(const SelectionList &selection);
};

// Opens every closed stack and closes every open one that a selected entry belongs to, one
// catalogue at a time in id order, each in one transaction. A closing stack keeps only its top
// item selected (added when it was not). An empty selection throws 1. GUI thread only.
class ToggleStackCommand : public SelectionCommand
{
public:
    explicit ToggleStackCommand(const SelectionList &selection);
    ~ToggleStackCommand() override;

    bool redo() override;
    bool undo() override;

    const QMap<quint64, MUndoData> &records() const { return m_data; }

private:
    void toggleIn(quint64 db, const QList<SelectionRecord> &records);

    QMap<quint64, MUndoData> m_data;
};

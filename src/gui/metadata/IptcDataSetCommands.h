#pragma once

#include "MCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

class CIptcData;
class CIptcDataSet;
class CIptcDataSetController;
class QObject;

// The undoable changes of the metadata sets. None holds a live set or entry: each keeps names,
// paths, rows and its own copies, finds the set again by name (the first of that name) at every
// redo and undo and hands the controller fresh copies, so it can run again. A step that cannot
// find its set fails; the stack then reports it and keeps its place.

// A new set ("New Set", "New Set 2", ...) or dropped sets.
class CIptcDataSetAddCmd : public MCommand
{
public:
    // One new empty set at the end, opened for editing once added.
    explicit CIptcDataSetAddCmd(CIptcDataSetController *controller);
    // The dropped sets (owned from here on; other objects are deleted) at the row, each renamed
    // where the controller holds its name already. Invalid when empty or not all sets.
    CIptcDataSetAddCmd(CIptcDataSetController *controller, const QList<QObject *> &sets, int row);
    ~CIptcDataSetAddCmd() override;

    bool redo() override;
    bool undo() override;
    bool isValid() const { return m_valid; }

    // The name, or the name with " 2", " 3", ... while the controller holds a set of it.
    QString sequentialName(const QString &name) const;

private:
    CIptcDataSetController *m_controller;
    QString m_name;
    QList<CIptcDataSet *> m_sets;
    int m_row = -1;
    bool m_editAfterAdding = false;
    bool m_valid = true;
};

// Dropped fields added to a set.
class CIptcDataSetAddIptcDataCmd : public MCommand
{
public:
    // The entries (owned from here on; other objects are deleted). Invalid without a set, when
    // empty or when not all are fields.
    CIptcDataSetAddIptcDataCmd(CIptcDataSetController *controller, CIptcDataSet *set,
                               const QList<QObject *> &fields, int row);
    ~CIptcDataSetAddIptcDataCmd() override;

    bool redo() override;
    bool undo() override;
    bool isValid() const { return m_valid; }

private:
    CIptcDataSetController *m_controller;
    QString m_setName;
    QList<CIptcData *> m_fields;
    int m_row = -1;
    bool m_valid = true;
};

// Sets reordered by a drop; the dropped objects (still the caller's) name the sets. Undo
// restores the whole former order.
class CIptcDataSetMoveCmd : public MCommand
{
public:
    CIptcDataSetMoveCmd(CIptcDataSetController *controller, const QList<QObject *> &sets, int row);

    bool redo() override;
    bool undo() override;

private:
    CIptcDataSetController *m_controller;
    QStringList m_names;
    QStringList m_oldOrder;
    int m_row = -1;
};

class CIptcDataSetNameCmd : public MCommand
{
public:
    CIptcDataSetNameCmd(CIptcDataSetController *controller, CIptcDataSet *set, const QString &name);

    bool redo() override;
    bool undo() override;

private:
    bool rename(const QString &from, const QString &to);

    CIptcDataSetController *m_controller;
    QString m_name;
    QString m_oldName;
};

// Sets and entries selected in the manager's set tree; an entry whose path a removed set also
// holds goes with that set. Undo puts the sets back at their rows in the order given, then the
// entries.
class CIptcDataSetRemoveCmd : public MCommand
{
public:
    CIptcDataSetRemoveCmd(CIptcDataSetController *controller, const QList<CIptcDataSet *> &sets,
                          const QList<CIptcData *> &fields);
    ~CIptcDataSetRemoveCmd() override;

    bool redo() override;
    bool undo() override;

private:
    CIptcDataSetController *m_controller;
    QList<CIptcDataSet *> m_sets;
    QList<CIptcData *> m_fields;
    QStringList m_fieldSets;
    QList<int> m_setRows;
    QList<int> m_fieldRows;
};

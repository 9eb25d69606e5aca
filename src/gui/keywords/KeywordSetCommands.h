#pragma once

#include "MCommand.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

class CKeyword;
class CKeywordSet;
class CKeywordSetsController;
class QObject;

// The undoable changes of the keyword sets. None holds a live set or entry: each keeps names,
// paths, rows and its own copies, finds the set again by name (the first of that name) at every
// redo and undo and hands the controller fresh copies, so it can run again. A step that cannot
// find its set fails; the stack then reports it and keeps the command.

// A new set ("New Set", "New Set 2", ...) or dropped sets.
class CKWSetAddCmd : public MCommand
{
public:
    // One new empty set at the end, opened for editing once added.
    explicit CKWSetAddCmd(CKeywordSetsController *controller);
    // The dropped sets (owned from here on; other objects are deleted) at the row, each renamed
    // where the controller holds its name already. Invalid when empty or not all sets.
    CKWSetAddCmd(CKeywordSetsController *controller, const QList<QObject *> &sets, int row);
    ~CKWSetAddCmd() override;

    bool redo() override;
    bool undo() override;
    bool isValid() const { return m_valid; }

    // The name, or the name with " 2", " 3", ... while the controller holds a set of it.
    QString sequentialName(const QString &name) const;

private:
    CKeywordSetsController *m_controller;
    QList<CKeywordSet *> m_sets;
    int m_row = -1;
    bool m_editAfterAdding = false;
    bool m_valid = true;
};

// Dropped keywords added to a set.
class CKWSetAddKeywordCmd : public MCommand
{
public:
    // The entries (owned from here on; other objects are deleted). Invalid without a set, when
    // empty or when not all are keywords.
    CKWSetAddKeywordCmd(CKeywordSetsController *controller, CKeywordSet *set, const QList<QObject *> &keywords,
                        int row);
    ~CKWSetAddKeywordCmd() override;

    bool redo() override;
    bool undo() override;
    bool isValid() const { return m_valid; }

private:
    CKeywordSetsController *m_controller;
    QString m_setName;
    QList<CKeyword *> m_keywords;
    int m_row = -1;
    bool m_valid = true;
};

class CKWSetHotkeyCmd : public MCommand
{
public:
    CKWSetHotkeyCmd(CKeywordSetsController *controller, CKeywordSet *set, const QKeySequence &key);

    bool redo() override;
    bool undo() override;

private:
    bool setKey(const QKeySequence &key);

    CKeywordSetsController *m_controller;
    QString m_setName;
    QKeySequence m_oldKey;
    QKeySequence m_newKey;
};

// Sets reordered by a drop; the dropped objects (still the caller's) name the sets. Undo
// restores the whole former order.
class CKWSetMoveCmd : public MCommand
{
public:
    CKWSetMoveCmd(CKeywordSetsController *controller, const QList<QObject *> &sets, int row);
    ~CKWSetMoveCmd() override;

    bool redo() override;
    bool undo() override;

private:
    CKeywordSetsController *m_controller;
    QStringList m_names;
    QStringList m_oldOrder;
    int m_row = -1;
};

class CKWSetNameCmd : public MCommand
{
public:
    CKWSetNameCmd(CKeywordSetsController *controller, CKeywordSet *set, const QString &name);

    bool redo() override;
    bool undo() override;

private:
    bool rename(const QString &from, const QString &to);

    CKeywordSetsController *m_controller;
    QString m_name;
    QString m_oldName;
};

// Sets and entries selected in the manager's set tree; an entry whose path a removed set also
// holds stays. Undo puts the sets back at their rows in the order given, then the entries.
class CKWSetRemoveCmd : public MCommand
{
public:
    CKWSetRemoveCmd(CKeywordSetsController *controller, const QList<CKeywordSet *> &sets,
                    const QList<CKeyword *> &keywords);
    ~CKWSetRemoveCmd() override;

    bool redo() override;
    bool undo() override;

private:
    CKeywordSetsController *m_controller;
    QList<CKeywordSet *> m_sets;
    QList<CKeyword *> m_keywords;
    QStringList m_keywordSets;
    QList<int> m_setRows;
    QList<int> m_keywordRows;
};

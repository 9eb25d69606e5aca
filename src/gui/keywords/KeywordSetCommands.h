#pragma once

#include "EntrySetCommands.h"
#include "KeywordSetFamily.h"
#include "MCommand.h"

#include <QKeySequence>
#include <QString>

class CKeywordSet;
class CKeywordSetsController;

// The undoable changes of the keyword sets: the shared entry-set commands over the keyword
// sets' controller, and the keyword sets' own shortcut step.
extern template class EntrySetAddCmd<KeywordSetFamily>;
extern template class EntrySetAddEntriesCmd<KeywordSetFamily>;
extern template class EntrySetMoveCmd<KeywordSetFamily>;
extern template class EntrySetNameCmd<KeywordSetFamily>;
extern template class EntrySetRemoveCmd<KeywordSetFamily>;

// A new set ("New Set", "New Set 2", ...) or dropped sets.
class CKWSetAddCmd : public EntrySetAddCmd<KeywordSetFamily>
{
public:
    using EntrySetAddCmd::EntrySetAddCmd;
};

// Dropped keywords added to a set.
class CKWSetAddKeywordCmd : public EntrySetAddEntriesCmd<KeywordSetFamily>
{
public:
    using EntrySetAddEntriesCmd::EntrySetAddEntriesCmd;
};

// Sets reordered by a drop; undo restores the whole former order.
class CKWSetMoveCmd : public EntrySetMoveCmd<KeywordSetFamily>
{
public:
    using EntrySetMoveCmd::EntrySetMoveCmd;
};

class CKWSetNameCmd : public EntrySetNameCmd<KeywordSetFamily>
{
public:
    using EntrySetNameCmd::EntrySetNameCmd;
};

// Sets and entries selected in the manager's set tree.
class CKWSetRemoveCmd : public EntrySetRemoveCmd<KeywordSetFamily>
{
public:
    using EntrySetRemoveCmd::EntrySetRemoveCmd;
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

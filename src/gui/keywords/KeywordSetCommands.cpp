/*
 * Instantiates the shared entry-set commands for keyword sets in this one place and carries out
 * the sets' own shortcut change, which finds its set by name at each step.
 */
#include "KeywordSetCommands.h"

#include "CKeyword.h"
#include "CKeywordSet.h"
#include "CKeywordSetsController.h"

template class EntrySetAddCmd<KeywordSetFamily>;
template class EntrySetAddEntriesCmd<KeywordSetFamily>;
template class EntrySetMoveCmd<KeywordSetFamily>;
template class EntrySetNameCmd<KeywordSetFamily>;
template class EntrySetRemoveCmd<KeywordSetFamily>;

// The set must not be null; its name and old key are read before redo changes the key.
CKWSetHotkeyCmd::CKWSetHotkeyCmd(CKeywordSetsController *controller, CKeywordSet *set, const QKeySequence &key)
    : m_controller(controller), m_setName(set->name()), m_oldKey(set->hotkey()), m_newKey(key)
{
    setText(entrysetcommand::text("Set shortcut"));
}

bool CKWSetHotkeyCmd::setKey(const QKeySequence &key)
{
    CKeywordSet *set = m_controller->findSet(m_setName);
    if (!set)
        return false;
    m_controller->setItemHotkey(set, key);
    return true;
}

bool CKWSetHotkeyCmd::redo()
{
    return setKey(m_newKey);
}

bool CKWSetHotkeyCmd::undo()
{
    return setKey(m_oldKey);
}

/*
 * Takes a snapshot of a selection before and after an edit and writes one or the other back into
 * the live list. The working copy doubles as the state flag: while it exists the edit is open, and
 * once finalize drops it, redo, undo and absorbFollowUp may work from the snapshots. Redo and undo
 * share one path and differ only in the snapshot they pass.
 */
#include "SelectionCommand.h"

#include "AssetManager.h"
#include "Commander.h"
#include "MAssert.h"
#include "SelectionList.h"
#include "VersionAsset.h"

SelectionCommand::SelectionCommand(const SelectionList &live)
    : m_list(std::make_unique<SelectionList>()), m_liveUid(live.uid())
{
    m_list->beginChange();
    m_list->setList(live.selected());
    m_list->endChange();
    // Read back from the copy, not from the live list, so that both snapshots come out of the same
    // list and compare like with like.
    m_before = m_list->selected();
    m_list->beginChange();
    m_beforeLastTouched = live.lastTouched();
    m_list->setLastTouched(m_beforeLastTouched);
}

SelectionCommand::~SelectionCommand() = default;

bool SelectionCommand::finalize()
{
    M_ASSERT(m_list, "finalize() runs once");
    m_afterLastTouched = m_list->lastTouched();
    m_list->endChange();
    m_after = m_list->selected();
    m_list.reset();
    return m_beforeLastTouched != m_afterLastTouched || selectionsDiffer(m_before, m_after);
}

bool SelectionCommand::selectionsDiffer(const QList<SelectionRecord> &before, const QList<SelectionRecord> &after)
{
    // Records compare by entry, version, stack and flags; the order key takes no part.
    return before != after;
}

bool SelectionCommand::absorbFollowUp(const MUndoCommand *newer)
{
    const auto *followUp = dynamic_cast<const SelectionCommand *>(newer);
    // A command still open on either side has no final after state to hand over or replace.
    if (!followUp || !followUp->m_followUp || followUp->m_list || m_list)
        return false;
    m_after = followUp->m_after;
    m_afterLastTouched = followUp->m_afterLastTouched;
    return true;
}

bool SelectionCommand::redo()
{
    return apply(m_afterLastTouched, m_after);
}

bool SelectionCommand::undo()
{
    return apply(m_beforeLastTouched, m_before);
}

bool SelectionCommand::apply(const HID &lastTouched, const QList<SelectionRecord> &records)
{
    M_ASSERT(!m_list, "Did you finalize() the command");
    SelectionList *live = SelectionList::listFromUid(m_liveUid);
    if (!live)
        return true;
    live->setLastTouched(lastTouched);
    live->beginChange();
    live->setList(records);
    live->endChange();
    // Read after the change is closed, so it is the restored selection's hot record. With no valid
    // id the empty pointer is still passed on.
    const DbID hot = live->hotness().versionId();
    AssetPtr<VersionAsset> version;
    if (hot.isValid())
        version = AssetPtr<VersionAsset>(AssetManager::instance().getAsset(hot, ""));
    Commander::the()->setHotness(version);
    return true;
}

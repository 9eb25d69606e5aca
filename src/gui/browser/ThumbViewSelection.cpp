/*
 * Turns clicks, menu commands and stored picks into selection commands and shows the outcome on
 * the thumbnail items. Edits run between openSelection() and closeSelection(): the first sets
 * m_commandSelection, the list being edited, and m_workingSelection, a set of the same HIDs for
 * quick lookups; the second clears both and pushes or deletes the command. Changes come back as
 * records through handleSelectionChange(), while settings and master notifications reach the items
 * by way of their position and filter entry.
 */
#include "ThumbView.h"

#include "Commander.h"
#include "SelectionCommand.h"
#include "Settings.h"
#include "ThumbFilter.h"
#include "VersionAsset.h"

// Starts an edit; the caller must hand the returned command to closeSelection(). The working set
// starts from what m_selectionList holds now, so that selectHid() and deselectHid() can tell real
// changes from repeats.
SelectionCommand *ThumbView::openSelection(const QString &text)
{
    auto *command = new SelectionCommand(m_selectionList);
    command->setText(text);
    m_commandSelection = command->list();
    m_workingSelection.clear();
    for (const SelectionRecord &record : m_selectionList.selected())
        m_workingSelection.insert(record.hid());
    return command;
}

// Ends the edit. A command that changed nothing is deleted here unless always is set, so the
// caller must not touch it afterwards. Whatever is still needed from the working set has to be
// copied before this call.
void ThumbView::closeSelection(SelectionCommand *command, bool always)
{
    const bool changed = command->finalize();
    m_commandSelection = nullptr;
    m_workingSelection.clear();
    if (changed || always)
        Commander::the()->push(command);
    else
        delete command;
}

SelectionRecord ThumbView::recordOf(const HID &hid) const
{
    const FilterEntry &entry = entryOf(hid);
    SelectionRecord record(hid, entry.parentId(), entry.dbid());
    record.setFlag(SelectionRecord::Visible, true);
    return record;
}

void ThumbView::selectHid(const HID &hid)
{
    if (m_workingSelection.contains(hid))
        return;
    m_commandSelection->addItem(recordOf(hid));
    m_workingSelection.insert(hid);
}

void ThumbView::deselectHid(const HID &hid)
{
    if (hid.isNull() || !m_workingSelection.contains(hid))
        return;
    m_commandSelection->removeItem(hid);
    m_workingSelection.remove(hid);
}

void ThumbView::deselectAll()
{
    for (const HID &hid : QList<HID>(m_workingSelection.cbegin(), m_workingSelection.cend()))
        m_commandSelection->removeItem(hid);
    m_workingSelection.clear();
}

void ThumbView::makeItHot(const HID &hid)
{
    m_commandSelection->setHot(hid, true);
}

// A plain click selects one thumbnail, Ctrl toggles it, Shift selects the range from the anchor,
// and Ctrl+Shift on a selected thumbnail takes the range out. An invalid HID clears the selection.
// Example: a plain click on position 3, then Shift on 6, gives 3 to 6; Shift on 4 next gives 3 to
// 4, because a Shift click leaves m_clickAnchor and m_clickBase as they were.
void ThumbView::activateThumb(const HID &hid, Qt::KeyboardModifiers modifiers)
{
    // A thumbnail that already left the layout (one fading out) is no target.
    if (hid.isValid() && !m_positionMap.contains(hid))
        return;
    // The user's pick replaces the selection the last run left.
    m_pendingSelection.clear();
    m_pendingHot = HID();
    SelectionCommand *command = openSelection(tr("Selection"));
    HID anchor = m_commandSelection->lastTouched();
    if (!hid.isValid()) {
        m_clickAnchor = HID();
        deselectAll();
        m_commandSelection->setLastTouched(HID());
        closeSelection(command, false);
        return;
    }
    bool shift = modifiers & Qt::ShiftModifier;
    const bool toggle = modifiers & Qt::ControlModifier;
    const bool wasSelected = m_selectionList.hidSelected(hid);
    // The range's anchor and the selection under it: the last click's, while nothing else changed
    // the selection since; else the last touched one over the selection as it is.
    QSet<HID> base = m_workingSelection;
    if (m_clickAnchor.isValid() && m_positionMap.contains(m_clickAnchor) && m_workingSelection == m_clickLeft) {
        anchor = m_clickAnchor;
        base = m_clickBase;
    }
    // An anchor that is no longer laid out has no position to count from. Shift is then dropped,
    // and the click acts as a plain or a Ctrl click.
    if (!m_positionMap.contains(anchor))
        anchor = HID();
    if (anchor.isNull())
        shift = false;
    if (shift) {
        int a = m_positionMap.value(anchor);
        int b = m_positionMap.value(hid);
        if (a > b)
            std::swap(a, b);
        const bool deselecting = wasSelected && toggle;
        QSet<HID> range;
        for (int p = a; p <= b; ++p) {
            const HID at = hidAt(p);
            if (at.isValid())
                range.insert(at);
        }
        // The range can shrink because it is added to the base, not to the current selection. With
        // 1 and 2 selected, Ctrl on 8 and Shift on 10 give 1, 2, 8, 9, 10; Shift on 9 then drops
        // only 10.
        QSet<HID> target = deselecting ? m_workingSelection - range : base + range;
        // Runs over a copy, since deselectHid() removes from the set being walked.
        for (const HID &held : QList<HID>(m_workingSelection.cbegin(), m_workingSelection.cend()))
            if (!target.contains(held))
                deselectHid(held);
        for (int p = a; p <= b; ++p) {
            const HID at = hidAt(p);
            if (at.isValid() && target.contains(at))
                selectHid(at);
        }
        // Adds target members outside the range that are not selected now, such as base ones an
        // earlier Ctrl+Shift click took out. They follow the range, in the set's arbitrary order.
        for (const HID &kept : std::as_const(target))
            selectHid(kept);
        if (!deselecting)
            makeItHot(hid);
    } else if (toggle) {
        m_clickAnchor = hid;
        // Taken before the toggle, so that later Shift clicks build on the selection as it was
        // without this click.
        m_clickBase = m_workingSelection;
        if (wasSelected) {
            deselectHid(hid);
        } else {
            selectHid(hid);
            makeItHot(hid);
        }
    } else {
        // A plain click selects the clicked one alone, also inside a selection of many (as every
        // file manager does), so that the next command acts on what the user pointed at.
        m_clickAnchor = hid;
        m_clickBase.clear();
        for (const HID &held : QList<HID>(m_workingSelection.cbegin(), m_workingSelection.cend()))
            if (held != hid)
                deselectHid(held);
        selectHid(hid);
        makeItHot(hid);
    }
    // Must be stored before closeSelection() empties the working set.
    m_clickLeft = m_workingSelection;
    m_commandSelection->setLastTouched(hid);
    ensureVisibleContent(rectOf(hid), 0, 0);
    closeSelection(command, false);
}

// Selects one thumbnail alone or deselects it, and pushes the command even without a change. When
// the HID to select is not laid out, the old selection is still cleared and nothing takes its
// place.
void ThumbView::thumbSelected(const HID &hid, bool selected)
{
    m_zoomAnchor = -1;
    SelectionList *outer = m_commandSelection;
    SelectionCommand *command = openSelection(selected ? tr("Selection") : tr("Deselection"));
    if (selected) {
        deselectAll();
        if (m_positionMap.contains(hid)) {
            selectHid(hid);
            makeItHot(hid);
        }
    } else {
        deselectHid(hid);
    }
    closeSelection(command, true);
    m_commandSelection = outer;
}

void ThumbView::handleSelectionChange(QList<SelectionRecord> &added, QList<SelectionRecord> &removed,
                                      QList<SelectionRecord> &changed)
{
    m_zoomAnchor = -1;
    for (const SelectionRecord &record : std::as_const(added)) {
        if (ThumbItem *item = m_items.value(record.hid(), nullptr)) {
            item->setSelected(true);
            item->setHot(record.isHot());
        }
    }
    for (const SelectionRecord &record : std::as_const(removed)) {
        if (ThumbItem *item = m_items.value(record.hid(), nullptr)) {
            item->setSelected(false);
            item->setHot(false);
        }
    }
    for (const SelectionRecord &record : std::as_const(changed)) {
        if (ThumbItem *item = m_items.value(record.hid(), nullptr))
            item->setHot(record.isHot());
    }
}

void ThumbView::selectAll()
{
    SelectionCommand *command = openSelection(tr("Select All"));
    for (int p = 0; p < m_positionList.size(); ++p) {
        if (m_positionList.at(p) >= 0)
            selectHid(hidAt(p));
    }
    m_commandSelection->setLastTouched(HID());
    // An existing hot thumbnail keeps its role; only without one does the first position become
    // hot.
    if (Commander::the()->hotness().isNull() && !m_positionList.isEmpty() && hidAt(0).isValid())
        makeItHot(hidAt(0));
    closeSelection(command, true);
}

void ThumbView::selectNone()
{
    SelectionCommand *command = openSelection(tr("Selection"));
    deselectAll();
    m_commandSelection->setLastTouched(HID());
    closeSelection(command, true);
}

void ThumbView::selectSpecialVersions()
{
    if (m_actionHids.isEmpty())
        return;
    bool anyLaidOut = false;
    for (const HID &hid : std::as_const(m_hidList)) {
        if (hid.isValid() && m_actionHids.contains(hid)) {
            anyLaidOut = true;
            break;
        }
    }
    if (!anyLaidOut)
        return;
    SelectionCommand *command = openSelection(tr("Select version"));
    // It finishes the new-version command that made them: pushed just after it, it joins it.
    command->markFollowUp();
    deselectAll();
    // Lets the walk end early once all HIDs were found. If only two of three are laid out, it runs
    // to the end, selects those two, and the third is forgotten with the clear below.
    int remaining = int(m_actionHids.size());
    for (int p = 0; p < m_hidList.size() && remaining > 0; ++p) {
        const HID &hid = m_hidList.at(p);
        if (!hid.isValid() || !m_actionHids.contains(hid))
            continue;
        selectHid(hid);
        m_commandSelection->setLastTouched(hid);
        --remaining;
    }
    ensureLastTouchedVisible();
    closeSelection(command, true);
    m_actionHids.clear();
}

void ThumbView::setPendingSelection(const QList<HID> &hids, const HID &hot)
{
    m_pendingSelection = hids;
    m_pendingHot = hids.isEmpty() ? HID() : hot;
}

// Applies the stored pick once the layout holds at least one of its HIDs; until then it stays
// pending. Those not laid out at that moment are left out and not retried, since the whole list is
// cleared.
void ThumbView::selectPendingVersions()
{
    if (m_pendingSelection.isEmpty())
        return;
    const QSet<HID> wanted(m_pendingSelection.cbegin(), m_pendingSelection.cend());
    QList<HID> laidOut;
    for (const HID &hid : std::as_const(m_hidList))
        if (hid.isValid() && wanted.contains(hid))
            laidOut << hid;
    if (laidOut.isEmpty())
        return;
    SelectionCommand *command = openSelection(tr("Selection"));
    deselectAll();
    // In the stored order, which is the order the user selected them in.
    for (const HID &hid : std::as_const(m_pendingSelection))
        if (laidOut.contains(hid))
            selectHid(hid);
    if (m_pendingHot.isValid() && laidOut.contains(m_pendingHot)) {
        makeItHot(m_pendingHot);
        m_commandSelection->setLastTouched(m_pendingHot);
    }
    m_pendingSelection.clear();
    m_pendingHot = HID();
    ensureLastTouchedVisible();
    closeSelection(command, false);
}

void ThumbView::snoopedSettingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &version,
                                       Settings *change)
{
    if (version.isNull())
        return;
    snoopedSettingsChanged(QList<DbID>{version->getID()}, change);
}

// Goes from item to position to filter index to version ID, and calls apply on each match. The
// walk holds iterators of m_items, so apply must not add or remove items.
void ThumbView::forLaidOutItemsOf(const QList<DbID> &versions, const std::function<void(ThumbItem &)> &apply)
{
    if (!m_filter)
        return;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const auto at = m_positionMap.constFind(it.key());
        // An item may have no position any more, and a negative entry is no index into the filter.
        if (at == m_positionMap.constEnd() || m_positionList.at(*at) < 0)
            continue;
        if (versions.contains((*m_filter)[m_positionList.at(*at)].dbid()))
            apply(*it.value());
    }
}

void ThumbView::snoopedSettingsChanged(const QList<DbID> &versions, Settings *change)
{
    forLaidOutItemsOf(versions, [change](ThumbItem &item) { item.processSettings(change); });
}

void ThumbView::snoopedVersionsMastersDirty(const QList<DbID> &versions)
{
    forLaidOutItemsOf(versions, [](ThumbItem &item) { item.setDirty(true); });
}

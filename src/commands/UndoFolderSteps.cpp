// The replay steps of a catalogue change record that change the container hierarchy: rewritten
// child rows, version child rows added to a folder, folders added and removed, children moved
// between two containers and stacks opened or closed. Rows are written in the write pass; the
// folder assets' child maps follow once the transaction committed.

#include "UndoSteps.h"

#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "MUndoData.h"
#include "SnooperHub.h"
#include "UndoReplay.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// Type values given to child entries built from the record: childrenAdded sets the first, and
// containersRemoved sets the second on redo, where it does not read the row.
constexpr int kVersionChild = 2;
constexpr int kContainerChild = 4;

ContainerTable &containers()
{
    return *CatalogTables::instance().containerTable();
}

ContainerInfoTable &containerInfos()
{
    return *CatalogTables::instance().containerInfoTable();
}

// The children join the container's child map, announced, once the replay committed.
void addAfterCommit(UndoReplay &replay, const AssetPtr<ContainerAsset> &container,
                    const QList<ContainerChildItem> &children)
{
    // Nothing is queued for an empty list, so the container is not asked to announce a change that
    // did not happen.
    if (children.isEmpty())
        return;
    // The lambda holds its own copies of the pointer and the list, so a caller may clear or refill
    // its batch right after this call, although the container changes only after the commit.
    replay.afterCommit([container, children] { container->addChildrenRefs(children, true); });
}

// The counterpart for children that leave. Waiting for the commit matters just as much here: after
// a rollback the rows are still live, and the map must still hold them.
void removeAfterCommit(UndoReplay &replay, const AssetPtr<ContainerAsset> &container,
                       const QList<ContainerChildItem> &children)
{
    if (children.isEmpty())
        return;
    replay.afterCommit([container, children] { container->removeChildrenRefs(children, true, true); });
}

// The live row of the hid, read on the replay's own connection (so the transaction's writes
// are seen); false when the read failed.
bool readRow(const HID &hid, ContainerChildItem &row)
{
    // Starts from an empty item, so the hid is the only thing the lookup can go by and nothing
    // from an earlier use of the row survives.
    row = ContainerChildItem();
    row.setHid(hid);
    return containers().getItemByHid(row);
}

} // namespace

namespace undosteps {

// Redo writes the second row of each pair, undo the first. Unlike the other steps, a folder that
// does not resolve is no failure here: its row is rewritten all the same.
bool childRows(MUndoData &record, UndoReplay &replay)
{
    // The rewritten rows by their folder, told again once committed: a view sorted by name (or by
    // anything a row holds) reads them anew and puts them in their place.
    QList<std::pair<AssetPtr<ContainerAsset>, QList<ContainerChildItem>>> told;
    for (const auto &[before, after] : std::as_const(record.m_childRows)) {
        const AssetPtr<ContainerAsset> folder = replay.lookupAs<ContainerAsset>(before.parentID());
        // The lookup pass goes on through the whole list, so each folder has been asked for before
        // the first row is written.
        if (!replay.writing())
            continue;
        const ContainerChildItem &row = replay.forward() ? after : before;
        if (!containers().updateChildItem(row))
            return UndoReplay::fail("Could not rewrite a child row");
        // Only neighbouring rows share a group. Rows of folders A, A, B, A make three groups: A
        // with two rows, B with one, then A again with one.
        if (told.isEmpty() || told.last().first.get() != folder.get())
            told.append({folder, {}});
        told.last().second.append(row);
        // A folder that is gone has no child map to keep.
        if (folder.isNull())
            continue;
        const HID hid = before.hid();
        // The hid is taken from the row before the change, while the stored value is the row just
        // written, so the entry is replaced under the key it already had.
        replay.afterCommit([folder, hid, row] {
            QMutexLocker<AssetMutex> locker(folder->assetMutex());
            folder->childItemMap()[hid] = row;
        });
    }
    if (!told.isEmpty()) {
        replay.afterCommit([told] {
            for (const auto &[folder, rows] : told)
                SnooperHub::the()->postContainerChildrenAdded(folder, rows);
        });
    }
    return true;
}

// Redo and undo insert or delete nothing: they clear or set the removed flag of rows that exist
// already, then let the container's child map follow.
bool childrenAdded(MUndoData &record, UndoReplay &replay)
{
    if (record.m_childrenAdded.isEmpty())
        return true;
    // The first entry names the container for the whole list, and the parent kept with later
    // entries is not read. A record must therefore hold the added children of one container only.
    const DbID containerID = record.m_childrenAdded.first().second;
    const AssetPtr<ContainerAsset> container = replay.lookupAs<ContainerAsset>(containerID);
    if (container.isNull())
        return UndoReplay::fail(replay.said("Redo Copy/Move can't get container", "Undo Copy/Move can't get container"));
    if (!replay.writing())
        return true;
    // This list belongs to the replay and is lent to its steps, so it is emptied before use and
    // again once its contents have been handed on.
    QList<ContainerChildItem> &batch = replay.scratch();
    batch.clear();
    for (const auto &[hid, parent] : std::as_const(record.m_childrenAdded)) {
        ContainerChildItem child;
        // The row as it is stored (read while it is live), so the child map gets all of it.
        if (!replay.forward() && !readRow(hid, child))
            return UndoReplay::fail("Undo Copy/Move remove version");
        const bool flagged = replay.forward() ? containers().unRemoveHID(hid) : containers().removeHID(hid);
        if (!flagged)
            return UndoReplay::fail(replay.said("Redo Copy/Move remove version", "Undo Copy/Move remove version"));
        // Redo can read the row only now, after its removed flag was cleared; undo had to read it
        // before setting the flag.
        if (replay.forward() && !readRow(hid, child))
            return UndoReplay::fail("Redo Copy/Move remove version");
        // These three values come from the record and overwrite whatever the read returned.
        child.setHid(hid);
        child.setParentID(containerID);
        child.setType(kVersionChild);
        batch.append(child);
    }
    if (replay.forward())
        addAfterCommit(replay, container, batch);
    else
        removeAfterCommit(replay, container, batch);
    batch.clear();
    return true;
}

// Each entry maps a folder to its parent container and the hid of its child row. Both the child
// row and the folder's info row change their flag, since a folder is live only with the two
// together.
bool containersAdded(MUndoData &record, UndoReplay &replay)
{
    // All parents are checked before any row is touched, in the lookup pass as well as in the
    // write pass, so handOver can rely on its target.
    for (const auto &[folder, placement] : record.m_containersAdded.asKeyValueRange()) {
        Q_UNUSED(folder)
        if (replay.lookupAs<ContainerAsset>(placement.first).isNull())
            return UndoReplay::fail(replay.said("Redo Copy/Move can't get target container",
                                         "Undo Copy/Move can't get target container"));
    }
    if (!replay.writing())
        return true;
    QList<ContainerChildItem> batch;
    DbID batchTarget;
    // Works on the current batch and batchTarget, so it has to run before batchTarget is set to
    // the next parent.
    auto handOver = [&] {
        const AssetPtr<ContainerAsset> target = replay.lookupAs<ContainerAsset>(batchTarget);
        if (replay.forward())
            addAfterCommit(replay, target, batch);
        else
            removeAfterCommit(replay, target, batch);
        batch.clear();
    };
    for (const auto &[folder, placement] : record.m_containersAdded.asKeyValueRange()) {
        // Folders with the same parent in a row are announced together. With parents 7, 7, 9 the
        // first two are handed over when 9 is met, and the third after the loop.
        if (placement.first != batchTarget && !batch.isEmpty())
            handOver();
        batchTarget = placement.first;
        ContainerChildItem child;
        if (replay.forward()) {
            if (!containers().unRemoveHID(placement.second))
                return UndoReplay::fail("Redo Copy/Move remove containerhid");
            if (!containerInfos().unRemoveID(folder))
                return UndoReplay::fail("Redo Copy/Move remove container info");
            if (!readRow(placement.second, child))
                return UndoReplay::fail("Redo Copy/Move getItemByHid");
            batch.append(child);
        } else {
            // The row is read while still live; after removeHID below it could no longer supply
            // the entry to take out of the parent's map.
            if (!readRow(placement.second, child))
                return UndoReplay::fail("Undo Copy/Move getItemByHid");
            batch.append(child);
            if (!containers().removeHID(placement.second))
                return UndoReplay::fail("Undo Copy/Move remove containerhid");
            if (!containerInfos().removeID(folder))
                return UndoReplay::fail("Undo Copy/Move remove container info");
        }
    }
    // The loop hands over only when the parent changes, so the last batch is still waiting here.
    if (!batch.isEmpty())
        handOver();
    return true;
}

// Each entry maps a child's hid to the container it left and the one it went to. Rows are
// rewritten in batches that share both containers.
bool childrenMoved(MUndoData &record, UndoReplay &replay)
{
    for (const auto &[hid, pair] : record.m_childrenMoved.asKeyValueRange()) {
        Q_UNUSED(hid)
        if (replay.lookupAs<ContainerAsset>(pair.first).isNull()
            || replay.lookupAs<ContainerAsset>(pair.second).isNull()) {
            if (!replay.forward())
                return UndoReplay::fail("Undo Copy/Move can't get restore parent container");
            // A redo that fails here also clears the record's first redo flag; a failed undo
            // leaves the flag as it is.
            record.m_firstRedo = false;
            return UndoReplay::fail("Redo Copy/Move can't get restore parent container");
        }
    }
    if (!replay.writing())
        return true;
    QList<ContainerChildItem> batch;
    QPair<DbID, DbID> batchPair;
    // The batch leaves one container for the other; its rows are rewritten into the second
    // (redo) or the first (undo), and the child maps follow after the commit.
    auto move = [&]() -> bool {
        // For a pair (3, 8) redo moves the children from 3 to 8, and undo from 8 to 3.
        const DbID from = replay.forward() ? batchPair.first : batchPair.second;
        const DbID to = replay.forward() ? batchPair.second : batchPair.first;
        QList<ContainerChildItem> arriving;
        // Each child is a copy, so batch keeps the entries as collected for the removal, while
        // arriving gets them with the new parent.
        for (ContainerChildItem child : std::as_const(batch)) {
            child.setParentID(to);
            if (!containers().updateChildItem(child))
                return UndoReplay::fail(replay.said("Redo Copy/Move could not move a child row",
                                             "Undo Copy/Move could not move a child row"));
            arriving.append(child);
        }
        removeAfterCommit(replay, replay.lookupAs<ContainerAsset>(from), batch);
        addAfterCommit(replay, replay.lookupAs<ContainerAsset>(to), arriving);
        batch.clear();
        return true;
    };
    for (const auto &[hid, pair] : record.m_childrenMoved.asKeyValueRange()) {
        // The move uses batchPair, so it must come before the assignment below. A pair met again
        // later simply starts another batch.
        if (pair != batchPair && !batch.isEmpty() && !move())
            return false;
        batchPair = pair;
        ContainerChildItem child;
        readRow(hid, child);
        child.setHid(hid);
        child.setParentID(pair.first);
        batch.append(child);
    }
    // Moves the last batch, which no change of pair has flushed; an empty record succeeds without
    // writing.
    return batch.isEmpty() || move();
}

// The mirror image of containersAdded: redo sets the removed flags and undo clears them. Each
// folder is queued for its parent singly, without batches.
bool containersRemoved(MUndoData &record, UndoReplay &replay)
{
    for (const auto &[folder, placement] : record.m_containersRemoved.asKeyValueRange()) {
        Q_UNUSED(folder)
        if (replay.lookupAs<ContainerAsset>(placement.first).isNull())
            return UndoReplay::fail(replay.said("Redo Copy/Move can't get restore parent container",
                                         "Undo Copy/Move can't get restore parent container"));
    }
    if (!replay.writing())
        return true;
    for (const auto &[folder, placement] : record.m_containersRemoved.asKeyValueRange()) {
        const AssetPtr<ContainerAsset> parent = replay.lookupAs<ContainerAsset>(placement.first);
        ContainerChildItem child;
        if (replay.forward()) {
            // Redo needs no read: the record holds the hid, the folder and the parent, which is
            // enough to name the entry to remove.
            child.setHid(placement.second);
            child.setID(folder);
            child.setParentID(parent->ID());
            child.setType(kContainerChild);
            if (!containers().removeHID(placement.second))
                return UndoReplay::fail("Redo Copy/Move remove containerhid");
            if (!containerInfos().removeID(folder))
                return UndoReplay::fail("Redo Copy/Move remove container info");
            removeAfterCommit(replay, parent, {child});
        } else {
            if (!containers().unRemoveHID(placement.second))
                return UndoReplay::fail("Undo Copy/Move remove containerhid");
            if (!containerInfos().unRemoveID(folder))
                return UndoReplay::fail("Undo Copy/Move remove container info");
            // Undo reads the row after clearing its flag, because the entry going back into the
            // parent's map needs everything the row holds.
            if (!readRow(placement.second, child))
                return UndoReplay::fail("Undo Copy/Move restoring removed containers");
            addAfterCommit(replay, parent, {child});
        }
    }
    return true;
}

// Toggling is its own inverse, so redo and undo run the same code and differ only in their
// messages.
bool toggledStacks(MUndoData &record, UndoReplay &replay)
{
    if (record.m_toggledStacks.isEmpty())
        return true;
    qDebug().noquote() << replay.said("redoing toggled stacks", "undoing toggled stacks");
    for (const DbID &id : std::as_const(record.m_toggledStacks)) {
        const AssetPtr<ContainerAsset> stack = replay.lookupAs<ContainerAsset>(id);
        // Checked in both passes, so a stack already invalid during lookup stops the replay before
        // any stack is written.
        if (stack.isNull() || !stack->valid())
            return UndoReplay::fail(replay.said("Stack asset not valid redoing toggled stacks",
                                         "Stack asset not valid undoing toggled stacks"));
        if (!replay.writing())
            continue;
        // A stack listed twice toggles twice: the state it will have, not the one it has.
        const bool open = !replay.stackOpen(id, stack->open());
        if (!stack->setOpen(open, false, true))
            return false;
        replay.setStackOpen(id, open);
        replay.afterCommit([stack, id, open] {
            stack->setOpen(open, true, false);
            stack->sendAssetChanged();
            SnooperHub::the()->postStackStateChanged(id, open);
        });
    }
    return true;
}

} // namespace undosteps

/*
 * Moves dropped thumbnails into a target container and, when asked, works out a new user order for
 * its entries. The constructor moves the rows at once: it groups them by the container they leave,
 * moves them group by group, dissolves stacks left with one member or none, then numbers the
 * entries. Moves and numbers are collected in m_data, which redo and undo replay along with the
 * sort choice. A step that fails takes back the recorded moves and throws, so no command comes
 * into being.
 */
#include "ThumbOrderCommand.h"

#include "AssetManager.h"
#include "AssetPtr.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "SelectionList.h"
#include "SnooperHub.h"

#include <QDebug>
#include <QMap>

namespace {

// One callback shared by all commands; as a function-local static it is constructed on first use,
// whatever the order of static initialisation. It stays empty until installSortCombo runs.
std::function<void(int)> &sortCombo()
{
    static std::function<void(int)> s_sortCombo;
    return s_sortCombo;
}

ContainerTable &containerRows()
{
    return *CatalogTables::instance().containerTable();
}

// The row of the hid as the Container table holds it; false when it cannot be read or names no
// parent.
bool readChildRow(const HID &hid, ContainerChildItem &row)
{
    // Cleared first, so that a reused row carries no fields over from an earlier lookup.
    row = ContainerChildItem();
    row.setHid(hid);
    return containerRows().getItemByHid(row) && row.parentID().isValid();
}

// The container asset of the id, waited for and valid; null otherwise.
AssetPtr<ContainerAsset> fetch(const DbID &id, AutoUser &user)
{
    AssetPtr<ContainerAsset> asset(AssetManager::instance().getAsset(id, ""));
    if (asset.isNull() || asset->waitBlock(user) != 0 || !asset->valid())
        return AssetPtr<ContainerAsset>();
    return asset;
}

} // namespace

void ThumbOrderCommand::installSortCombo(std::function<void(int)> setSortCombo)
{
    sortCombo() = std::move(setSortCombo);
}

ThumbOrderCommand::ThumbOrderCommand(const DbID &target, const QList<HID> &givenOrder, int insertionIndex,
                                     int sortIndex, const SelectionList &dropped, bool userOrder)
    : m_sortBefore(sortIndex), m_sortAfter(sortIndex), m_target(target)
{
    m_data.SetDatabase(target.database());
    AutoUser user;
    AssetPtr<ContainerAsset> targetAsset(AssetManager::instance().getAsset(target, ""));
    if (targetAsset.isNull())
        fail("ThumbOrderCommand failed to get target container");
    if (targetAsset->waitBlock(user) != 0 || !targetAsset->valid())
        fail("ThumbOrderCommand failed to validate target container");
    // Switching to the custom sort is needed only when an order is being set outside a stack;
    // otherwise both sort values stay equal and replay leaves the combo alone.
    if (userOrder && sortIndex != kCustomSort && !targetAsset->isStack())
        m_sortAfter = kCustomSort;

    QList<HID> order = givenOrder;
    QList<HID> placed;
    // The rows to move, by the container they leave (in ascending id order), each with its
    // container asset and, for a stack, the stack's own parent.
    QMap<DbID, QList<ContainerChildItem>> moves;
    QMap<DbID, AssetPtr<ContainerAsset>> parents;
    QMap<DbID, AssetPtr<ContainerAsset>> stackParents;
    // This pass only reads, so a failure in it comes before any container has changed.
    for (const SelectionRecord &record : dropped.selected()) {
        ContainerChildItem row;
        if (!readChildRow(record.hid(), row))
            fail("ThumbOrderCommand failed to get container child by hid");
        const DbID parentId = row.parentID();
        if (parentId == target) {
            // Already in the target, so it is only renumbered; the check keeps an entry dropped
            // twice from taking two numbers.
            if (!placed.contains(row.hid()))
                placed << row.hid();
            continue;
        }
        // Each parent is fetched once. Every key that gets into moves is in parents too, and in
        // stackParents if it is a stack, so the lookups in the next pass find their assets.
        AssetPtr<ContainerAsset> parent = parents.value(parentId);
        if (parent.isNull()) {
            parent = fetch(parentId, user);
            if (parent.isNull())
                fail("ThumbOrderCommand failed to get parent container");
            parents.insert(parentId, parent);
        }
        if (parent->isStack()) {
            const AssetPtr<ContainerAsset> stackParent = parent->parentContainer();
            if (stackParent.isNull() || stackParent->waitBlock(user) != 0 || !stackParent->valid())
                fail("ThumbOrderCommand failed to get stack's parent");
            stackParents.insert(parentId, stackParent);
            if (parent->open()) {
                moves[parentId] << row;
            } else if (!placed.contains(parent->hid())) {
                // A closed stack is one entry of the view: it goes as a whole, its members stay.
                placed << parent->hid();
            }
        } else {
            moves[parentId] << row;
            placed << row.hid();
        }
    }

    for (auto group = moves.begin(); group != moves.end(); ++group) {
        const DbID oldId = group.key();
        // addChildren takes its list by non-const reference, so it gets a copy; group.value()
        // keeps the rows as they were read, for the removal from the old parent.
        QList<ContainerChildItem> rows = group.value();
        if (!targetAsset->addChildren(rows, true, true))
            fail("ThumbOrderCommand failed to move the dropped rows");
        const AssetPtr<ContainerAsset> oldParent = parents.value(oldId);
        oldParent->removeChildrenRefs(group.value(), false, true);
        for (const ContainerChildItem &row : std::as_const(rows))
            m_data.m_childrenMoved.insert(row.hid(), {oldId, target});
        if (!oldParent->isStack())
            continue;
        const AssetPtr<ContainerAsset> stackParent = stackParents.value(oldId);
        const HID stackHid = oldParent->hid();
        // Counted after the dropped rows have left; a stack that still has two or more members
        // stays as it is.
        if (oldParent->children().size() == 1) {
            // The last member leaves the stack too, taking the stack's place in the order.
            QList<ContainerChildItem> member;
            {
                QMutexLocker<AssetMutex> locker(oldParent->assetMutex());
                member << oldParent->childItemMap().first();
            }
            // With order A, S, B and stack S left with member m, the order becomes A, m, B. If all
            // members were dropped, nothing replaces S and the removeAll below leaves A, B.
            if (const qsizetype at = order.indexOf(stackHid); at >= 0)
                order[at] = member.first().hid();
            oldParent->removeChildrenRefs(member, true, true);
            if (!stackParent->addChildren(member, true, true))
                fail("ThumbOrderCommand failed to move the dropped rows");
            m_data.m_childrenMoved.insert(member.first().hid(), {oldId, stackParent->ID()});
        }
        if (!oldParent->children().isEmpty())
            continue;
        ContainerChildItem stackRow;
        bool found = false;
        {
            QMutexLocker<AssetMutex> locker(stackParent->assetMutex());
            const auto entry = stackParent->childItemMap().constFind(stackHid);
            found = entry != stackParent->childItemMap().constEnd();
            if (found)
                stackRow = *entry;
        }
        if (found) {
            stackRow.setIsStack(true);
            stackParent->removeChildrenRefs({stackRow}, false, true);
            if (!containerRows().removeHID(stackRow.hid())
                || !CatalogTables::instance().containerInfoTable()->removeID(oldId))
                fail("ThumbOrderCommand failed to dissolve a stack");
            m_data.m_containersRemoved.insert(oldId, {stackParent->ID(), stackRow.hid()});
        }
        order.removeAll(stackHid);
    }

    if (!userOrder)
        return;
    m_userOrderChanged = true;
    QMap<HID, QPair<ContainerChildItem, ContainerChildItem>> rows;
    unsigned counter = 0;
    // Pairs the row as stored with a copy carrying the current counter. Rows are keyed by hid, so
    // a second call for an entry replaces its earlier number.
    auto give = [&](const HID &hid) {
        ContainerChildItem row;
        if (!readChildRow(hid, row))
            fail("ThumbOrderCommand failed to get container child by hid");
        ContainerChildItem after = row;
        after.setUserOrder(counter);
        rows.insert(hid, {row, after});
    };
    auto placeDropped = [&] {
        for (const HID &hid : std::as_const(placed)) {
            give(hid);
            ++counter;
        }
    };
    // With order A, B, C, A dropped and insertion index 2: A gets 0 and B 1; at C the counter is
    // 2, so A is renumbered to 2 and C gets 3, giving B, A, C.
    for (const HID &entry : std::as_const(order)) {
        if (counter == unsigned(insertionIndex))
            placeDropped();
        // A dropped entry met again after the insertion point keeps its number. The counter still
        // advances, so numbers may have gaps but keep rising.
        if (!rows.contains(entry))
            give(entry);
        ++counter;
    }
    // True only when the index equals the count of entries, a drop at the very end; after an
    // insertion in the loop the counter is already past it.
    if (counter == unsigned(insertionIndex))
        placeDropped();
    // Appended once every row has been read, so a failed read leaves no order rows in the record.
    // The constructor writes none of these numbers itself.
    for (const auto &pair : std::as_const(rows))
        m_data.m_childRows.append(pair);
}

ThumbOrderCommand::~ThumbOrderCommand() = default;

// Called from the constructor, whose exception means that no object exists to undo later, so the
// moves are taken back here. It does not return, which is why the callers go on to use their
// pointers without a further check.
void ThumbOrderCommand::fail(const char *message)
{
    qDebug().noquote() << message;
    // What was moved before the failure goes back, so that the failed drop changes nothing.
    if (!m_data.m_childrenMoved.isEmpty() || !m_data.m_containersRemoved.isEmpty()) {
        m_data.m_childRows.clear();
        // The record has not been through a redo at this point, so the flag is cleared by hand
        // before the undo.
        m_data.m_firstRedo = false;
        if (!m_data.undo())
            qDebug().noquote() << "ThumbOrderCommand could not take back the rows it moved";
    }
    throw 1;
}

// Without an installed callback the sort change is only logged, and the replay carries on.
void ThumbOrderCommand::applySort(int sortIndex) const
{
    if (sortCombo())
        sortCombo()(sortIndex);
    else
        qDebug().noquote() << "ThumbOrderCommand: no sort combo to set to" << sortIndex;
}

bool ThumbOrderCommand::redo()
{
    return replay(true);
}

bool ThumbOrderCommand::undo()
{
    return replay(false);
}

bool ThumbOrderCommand::replay(bool forward)
{
    // The sort and the announcement follow whatever the record's replay answered.
    const bool ok = forward ? m_data.redo() : m_data.undo();
    // Forward selects the custom sort, backward the one in use before the drop.
    if (m_sortAfter != m_sortBefore)
        applySort(forward ? m_sortAfter : m_sortBefore);
    if (m_userOrderChanged)
        SnooperHub::the()->postContainerUserOrderChanged(m_target);
    return ok;
}

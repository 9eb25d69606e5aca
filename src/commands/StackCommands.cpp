// The stack, unstack and roll commands over the thumbnail selection. Their work is done while they
// are built, each container change written as it goes, and recorded in the catalogue change record
// that undo and redo replay.

#include "StackCommands.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "SelectionList.h"
#include "SnooperHub.h"
#include "VersionAsset.h"
#include "WaitedAssets.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSet>

#include <set>

namespace {

constexpr int kStackEntryType = 4;

using commandassets::ready;
using commandassets::waited;

ContainerTable &stackChildRows()
{
    return *CatalogTables::instance().containerTable();
}

// What a failed building step logs; thrown inside the building and caught there.
struct StackStepFailure
{
    const char *text;
};

[[noreturn]] void stopStacking(const char *text = nullptr)
{
    throw StackStepFailure{text};
}

// The texts of the checks on a selected entry, which differ between the two commands.
struct StackCheckTexts
{
    const char *version;
    const char *hidInfo;
    const char *parent;
};
constexpr StackCheckTexts kStackTexts{"Stack Command failed to get version", "Stack failed to get hid info",
                                 "Stack Commandfailed to get parent container"};
constexpr StackCheckTexts kUnstackTexts{"Unstack Commandfailed to get version", "Unstack failed to get hid info",
                                   "Unstack Commandfailed to get parent container"};

// A selected entry that passed the checks: its Container row and the container it sits in.
struct StackCheckedEntry
{
    ContainerChildItem row;
    AssetPtr<ContainerAsset> parent;
};

StackCheckedEntry checkStackEntry(const SelectionRecord &record, const StackCheckTexts &texts, AutoUser &user)
{
    if (!record.hid().isValid() || !record.versionId().isValid())
        stopStacking();
    const AssetPtr<VersionAsset> version = waited<VersionAsset>(record.versionId(), user);
    if (version.isNull() || !ready(version->imageMaster(), user))
        stopStacking(texts.version);
    StackCheckedEntry entry;
    entry.row.setHid(record.hid());
    if (!stackChildRows().getItemByHid(entry.row) || !entry.row.parentID().isValid())
        stopStacking(texts.hidInfo);
    entry.parent = waited<ContainerAsset>(entry.row.parentID(), user);
    if (entry.parent.isNull())
        stopStacking(texts.parent);
    return entry;
}

// Moves one child entry from one container to the other: recorded, dropped from the first's child
// map, its row rewritten into the second by its hid, announced both ways.
void moveStackEntry(MUndoData &data, ContainerChildItem entry, const AssetPtr<ContainerAsset> &from,
               const AssetPtr<ContainerAsset> &to)
{
    data.m_childrenMoved.insert(entry.hid(), {from->ID(), to->ID()});
    from->removeChildrenRefs({entry}, false, true);
    entry.setParentID(to->ID());
    QList<ContainerChildItem> moving{entry};
    if (!to->addChildren(moving, false, true))
        stopStacking("Stack commands could not rewrite a moved child row");
}

// Dissolves a stack left with one member or none: the member goes to the stack's folder (user
// order 0 when asked), the stack's rows are flagged removed and it leaves the folder's children.
void dissolveStack(MUndoData &data, const AssetPtr<ContainerAsset> &stack, bool resetOrder, AutoUser &user)
{
    const AssetPtr<ContainerAsset> folder = stack->parentContainer();
    if (!ready(folder, user))
        stopStacking("Stack commands could not get the folder of a stack");
    const QList<HID> members = stack->children();
    if (members.size() == 1) {
        ContainerChildItem member;
        member.setHid(members.first());
        if (!stackChildRows().getItemByHid(member))
            stopStacking("Unstack failed to get hid info in pass 2");
        if (resetOrder)
            member.setUserOrder(0);
        moveStackEntry(data, member, stack, folder);
    }
    ContainerChildItem stackEntry;
    {
        QMutexLocker<AssetMutex> locker(folder->assetMutex());
        stackEntry = folder->childItemMap().value(stack->hid());
    }
    stackEntry.setHid(stack->hid());
    stackEntry.setID(stack->ID());
    stackEntry.setIsStack(true);
    // Recorded first: a mark that failed part way is taken back by the undo all the same.
    data.m_containersRemoved.insert(stack->ID(), {folder->ID(), stack->hid()});
    if (!stackChildRows().removeHID(stack->hid()) || !CatalogTables::instance().containerInfoTable()->removeID(stack->ID()))
        stopStacking("Stack commands could not flag a dissolved stack removed");
    folder->removeChildrenRefs({stackEntry}, false, true);
}

void logStackFailure(const StackStepFailure &failure)
{
    if (failure.text)
        qDebug().noquote() << failure.text;
}

} // namespace

DbSelectionRecordMap::DbSelectionRecordMap(const SelectionList &selection)
{
    // Inserted last first: a multi-map hands out the values of a key newest first.
    const QList<SelectionRecord> &records = selection.selected();
    for (auto record = records.crbegin(); record != records.crend(); ++record)
        insert(record->hid().database(), *record);
}

StackChangeCommand::~StackChangeCommand() = default;

bool StackChangeCommand::redo()
{
    bool ok = true;
    if (!m_firstRedo)
        ok = m_data.redo();
    m_data.m_firstRedo = false;
    m_firstRedo = false;
    // The selection after, whose records name the entries' new parents: left on the old rows, a
    // roll right after a stack found no stack to close.
    return SelectionCommand::redo() && ok;
}

bool StackChangeCommand::undo()
{
    const bool ok = m_data.undo();
    return SelectionCommand::undo() && ok;
}

StackCommand::StackCommand(const SelectionList &selection) : StackChangeCommand(selection)
{
    if (selection.selected().size() < 2)
        throw 1;
    try {
        build(selection);
    } catch (const StackStepFailure &failure) {
        logStackFailure(failure);
    }
}

void StackCommand::build(const SelectionList &selection)
{
    AutoUser user;
    QList<StackCheckedEntry> entries;
    AssetPtr<ContainerAsset> folder;
    AssetPtr<ContainerAsset> target;
    bool newStack = false;
    bool looseSeen = false;
    for (const SelectionRecord &record : selection.selected()) {
        StackCheckedEntry entry = checkStackEntry(record, kStackTexts, user);
        const AssetPtr<ContainerAsset> &parent = entry.parent;
        if (parent->isStack()) {
            if (target.isNull() || target->ID() == parent->ID()) {
                target = parent;
            } else {
                target.clear();
                newStack = true;
            }
            if (folder.isNull())
                folder = parent->parentContainer();
        } else {
            looseSeen = true;
            if (folder.isNull()) {
                folder = parent;
                newStack = true;
            }
        }
        entries << entry;
    }

    if (newStack || !looseSeen) {
        if (folder.isNull() || !ready(folder, user))
            stopStacking("No Folder to make stack in stack command");
        ContainerItem stackInfo;
        stackInfo.setOpen(true);
        stackInfo.setParentItemID(folder->ID());
        if (!CatalogTables::instance().containerInfoTable()->addItem(stackInfo, folder->ID().database()))
            stopStacking("New stack Command failed to add new\tcotainer  ");
        ContainerChildItem stackEntry;
        stackEntry.setID(stackInfo.getID());
        stackEntry.setParentID(folder->ID());
        stackEntry.setType(kStackEntryType);
        stackEntry.setIsStack(true);
        QList<ContainerChildItem> adding{stackEntry};
        // Recorded with the container alone first, so that a failed placement is still taken back.
        m_data.m_containersAdded.insert(stackInfo.getID(), {folder->ID(), HID()});
        if (!folder->addChildren(adding, false, true) || !adding.first().hid().isValid())
            stopStacking("New stack Command failed to add new\tcotainer  ");
        m_data.m_containersAdded.insert(stackInfo.getID(), {folder->ID(), adding.first().hid()});
        target = waited<ContainerAsset>(stackInfo.getID(), user);
        if (target.isNull())
            stopStacking("Stack Commandfailed to get parent container");
    }
    m_data.SetDatabase(folder->ID().database());

    QSet<DbID> queued;
    QMap<DbID, AssetPtr<ContainerAsset>> left;
    for (StackCheckedEntry &entry : entries) {
        if (entry.parent->ID() == target->ID())
            continue;
        stackChildRows().getItemByHid(entry.row);
        moveStackEntry(m_data, entry.row, entry.parent, target);
        // The selection names the entry where it now sits, so that a roll right after finds the
        // stack (it looks stacks up by the records' parents).
        list()->setParentId(entry.row.hid(), target->ID());
        if (entry.parent->children().size() <= 1)
            left.insert(entry.parent->ID(), entry.parent);
    }
    for (const AssetPtr<ContainerAsset> &container : std::as_const(left)) {
        if (container->isStack())
            dissolveStack(m_data, container, false, user);
    }
}

UnStackCommand::UnStackCommand(const SelectionList &selection) : StackChangeCommand(selection)
{
    M_ASSERT(!selection.selected().isEmpty(), "UnStackCommand called with no selection");
    if (selection.selected().isEmpty())
        throw 1;
    m_data.SetDatabase(selection.selected().first().hid().database());
    try {
        build(selection);
    } catch (const StackStepFailure &failure) {
        logStackFailure(failure);
    }
}

void UnStackCommand::build(const SelectionList &selection)
{
    AutoUser user;
    QMap<DbID, AssetPtr<ContainerAsset>> left;
    for (const SelectionRecord &record : selection.selected()) {
        StackCheckedEntry entry = checkStackEntry(record, kUnstackTexts, user);
        if (!entry.parent->isStack())
            continue;
        const AssetPtr<ContainerAsset> folder = entry.parent->parentContainer();
        if (!ready(folder, user))
            stopStacking(kUnstackTexts.parent);
        entry.row.setUserOrder(0);
        moveStackEntry(m_data, entry.row, entry.parent, folder);
        // Named loose in its folder, so that a roll right after leaves the stack it left alone.
        list()->setParentId(entry.row.hid(), folder->ID());
        if (entry.parent->children().size() <= 1)
            left.insert(entry.parent->ID(), entry.parent);
    }
    for (const AssetPtr<ContainerAsset> &stack : std::as_const(left))
        dissolveStack(m_data, stack, true, user);
}

ToggleStackCommand::ToggleStackCommand(const SelectionList &selection) : SelectionCommand(selection)
{
    if (selection.selected().isEmpty()) {
        qDebug().noquote() << "ToggleStackCommand called with an empty selection";
        throw 1;
    }
    const DbSelectionRecordMap byCatalog(selection);
    try {
        for (const quint64 db : byCatalog.uniqueKeys()) {
            QList<SelectionRecord> records = byCatalog.values(db);
            toggleIn(db, records);
        }
    } catch (const StackStepFailure &failure) {
        logStackFailure(failure);
    }
}

ToggleStackCommand::~ToggleStackCommand() = default;

void ToggleStackCommand::toggleIn(quint64 db, const QList<SelectionRecord> &records)
{
    AutoUser user;
    std::set<DbID> stackIds;
    for (const SelectionRecord &record : records) {
        if (!record.stackId().isValid())
            continue;
        const AssetPtr<ContainerAsset> container = waited<ContainerAsset>(record.stackId(), user);
        if (container.isNull()) {
            qDebug().noquote() << "Couldn't get/validate container during roll/unroll stack: "
                                      + QString::number(record.stackId().id());
            stopStacking();
        }
        if (container->isStack())
            stackIds.insert(record.stackId());
    }
    QList<AssetPtr<ContainerAsset>> stacks;
    for (const DbID &id : stackIds) {
        const AssetPtr<ContainerAsset> stack = waited<ContainerAsset>(id, user);
        if (stack.isNull())
            stopStacking();
        stacks << stack;
        if (!stack->open())
            continue;
        // It closes: of its members only the top item stays selected.
        const ContainerChildItem top = stack->getTopItem();
        bool topSelected = false;
        for (const SelectionRecord &record : records) {
            if (record.stackId() != id)
                continue;
            if (record.hid() == top.hid())
                topSelected = true;
            else
                list()->removeItem(record.hid());
        }
        if (!topSelected && top.hid().isValid()) {
            qDebug().noquote() << "Adding top of stack to selection: " + QString::number(top.hid().id());
            list()->addItem(SelectionRecord(top.hid(), id, top.id()));
        }
    }
    if (stacks.isEmpty())
        return;

    {
        MSqlQuery query(DbIndex(db), true);
        if (!query.transaction(false))
            stopStacking("ToggleStackCommand could not begin its transaction");
        for (const AssetPtr<ContainerAsset> &stack : std::as_const(stacks)) {
            if (!stack->valid() || !stack->setOpen(!stack->open(), false, true)) {
                query.rollback();
                stopStacking("ToggleStackCommand could not write a stack's open state");
            }
        }
        if (!query.commit())
            stopStacking("ToggleStackCommand could not commit the stacks' open states");
    }
    MUndoData &data = m_data[db];
    data.SetDatabase(db);
    for (const AssetPtr<ContainerAsset> &stack : std::as_const(stacks)) {
        const bool open = !stack->open();
        stack->setOpen(open, true, false);
        data.m_toggledStacks << stack->ID();
        stack->sendAssetChanged();
        SnooperHub::the()->postStackStateChanged(stack->ID(), open);
    }
}

bool ToggleStackCommand::redo()
{
    bool ok = true;
    for (MUndoData &data : m_data)
        ok = data.redo() && ok;
    return SelectionCommand::redo() && ok;
}

bool ToggleStackCommand::undo()
{
    bool ok = true;
    for (MUndoData &data : m_data)
        ok = data.undo() && ok;
    return SelectionCommand::undo() && ok;
}

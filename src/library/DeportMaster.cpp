#include "DeportMaster.h"

#include "AssetManager.h"
#include "BrowseTable.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterTable.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"
#include "VersionTable.h"

#include <QDebug>
#include <QFile>

#include <map>

namespace {

// The container of the id, ready; empty when there is none or it did not become valid.
AssetPtr<ContainerAsset> readyContainer(const DbID &id, AutoUser &user)
{
    if (!id.isValid())
        return {};
    const AssetRef found = AssetManager::instance().getAsset(id, "");
    auto *container = dynamic_cast<ContainerAsset *>(found.asset());
    if (!container)
        return {};
    user.use(container);
    if (container->waitBlock(user) != 0 || !container->valid())
        return {};
    return AssetPtr<ContainerAsset>(container);
}

AssetPtr<VersionAsset> versionAsset(const DbID &id, AutoUser &user)
{
    const BaseAssetPtr found = VersionAllocator::instance()->findAsset(id);
    auto *version = dynamic_cast<VersionAsset *>(found.asset());
    user.use(version);
    return AssetPtr<VersionAsset>(version);
}

// The entry's parent and, for a stack, the folder that shows the stack.
struct Placement {
    AssetPtr<ContainerAsset> parent;
    AssetPtr<ContainerAsset> folder;
};

// What the removal of an entry does to the stack that held it, once the rows are flagged.
struct StackChange {
    AssetPtr<ContainerAsset> stack;
    AssetPtr<ContainerAsset> folder;
    ContainerChildItem stackEntry;
    bool dissolve = false;
    bool moveMember = false;
    ContainerChildItem member;
};

// Deletes the preview files of the entries' versions; false (logged) when a folder of one of them
// cannot be had, the catalog then untouched.
bool deletePreviews(const std::map<HID, ContainerChildItem> &entries, std::map<HID, Placement> &placements,
                    AutoUser &user)
{
    for (const auto &[hid, entry] : entries) {
        const AssetPtr<VersionAsset> version = versionAsset(entry.id(), user);
        Placement placement;
        placement.parent = readyContainer(entry.parentID(), user);
        if (placement.parent.isNull()) {
            qDebug() << "Deport master failed to get parent container" << hid;
            return false;
        }
        AssetPtr<ContainerAsset> shown = placement.parent;
        if (placement.parent->isStack()) {
            placement.folder = readyContainer(placement.parent->containerItem().parentItemID(), user);
            if (placement.folder.isNull()) {
                qDebug() << "Deport master failed to get stack's parent" << hid;
                return false;
            }
            shown = placement.folder;
        }
        const AssetPtr<PathAsset> path = shown->pathAsset();
        user.use(path);
        if (path.isNull() || path->waitBlock(user) != 0 || !path->valid()) {
            qDebug() << "Deport master failed to validate parent container's path asset" << hid;
            return false;
        }
        placements[hid] = placement;
        if (version.isNull())
            continue;
        PathReadLocker read(PathAsset::rwLock());
        const QString file = version->getPreviewFileName(path).qstring();
        if (!file.isEmpty())
            QFile::remove(file);
    }
    return true;
}

// Flags the rows of a stack that the entry's removal leaves with at most one member: the stack's
// own entry and its ContainerInfo row go, and a last member moves into the folder in the stack's
// place. Inside the entry's transaction; false when a row could not be changed.
bool flagStackRows(const Placement &placement, const ContainerChildItem &entry, StackChange &change)
{
    change.stack = placement.parent;
    change.folder = placement.folder;
    QList<ContainerChildItem> remaining;
    for (const HID &hid : change.stack->children()) {
        ContainerChildItem child;
        child.setHid(hid);
        if (hid != entry.hid() && change.stack->getChildByHid(child))
            remaining << child;
    }
    if (remaining.size() > 1)
        return true;
    change.stackEntry.setHid(change.stack->hid());
    if (!change.folder->getChildByHid(change.stackEntry))
        return true; // the folder does not show the stack: nothing to dissolve
    change.stackEntry.setIsStack(true);
    CatalogTables &tables = CatalogTables::instance();
    if (remaining.size() == 1) {
        change.member = remaining.first();
        change.member.setParentID(change.folder->ID());
        change.member.setUserOrder(change.stackEntry.userOrder());
        if (!tables.containerTable()->updateChildItem(change.member))
            return false;
        change.moveMember = true;
    }
    change.dissolve = true;
    return tables.containerTable()->removeHID(change.stackEntry.hid())
           && tables.containerInfoTable()->removeID(change.stack->ID());
}

// The live objects follow the rows once the entry's transaction is committed.
void applyStackChange(const StackChange &change)
{
    if (!change.dissolve)
        return;
    if (change.moveMember) {
        ContainerChildItem old = change.member;
        old.setParentID(change.stack->ID());
        change.stack->removeChildrenRefs({old}, false, true);
        change.folder->addChildrenRefs({change.member}, true);
    }
    change.folder->removeChildrenRefs({change.stackEntry}, false, true);
}

// Removes one entry, and with its version's last entry the version, in one transaction. An entry
// that a dissolved stack moved into its folder is removed from there; moved records the entries
// this entry's removal moves.
bool removeEntry(ImageMasterAsset &master, ContainerChildItem entry, Placement placement,
                 std::map<HID, AssetPtr<ContainerAsset>> &moved, AutoUser &user)
{
    const auto wasMoved = moved.find(entry.hid());
    if (wasMoved != moved.end()) {
        placement = Placement{wasMoved->second, AssetPtr<ContainerAsset>()};
        entry.setParentID(wasMoved->second->ID());
    }
    CatalogTables &tables = CatalogTables::instance();
    MSqlQuery query(entry.hid().database(), true);
    if (!query.transaction(false))
        return false;
    versionAsset(entry.id(), user);
    bool ok = true;
    const bool lastEntry = tables.containerTable()->countVersionRefs(entry.id()) < 2;
    if (lastEntry) {
        QList<HID> rows;
        if (!tables.browseTable()->getVersionData(entry.id(), rows)) {
            qDebug() << "Problem getting version's meta data" << entry.id();
            ok = false;
        } else if (!rows.isEmpty() && !tables.browseTable()->setDataRemoved(rows, true)) {
            qDebug() << "Problem removing version's meta data" << entry.id();
            ok = false;
        } else if (!tables.versionTable()->removeID(entry.id())) {
            qDebug() << "Problem removing version id from the version table" << entry.id();
            ok = false;
        }
    }
    if (ok && !tables.containerTable()->removeHID(entry.hid())) {
        qDebug() << "Problem removing version from parent container" << entry.hid();
        ok = false;
    }
    StackChange change;
    if (ok && placement.parent->isStack()) {
        qDebug() << "Found a stack" << placement.parent->ID();
        if (!flagStackRows(placement, entry, change)) {
            qDebug() << "Problem dissolving the stack" << placement.parent->ID();
            ok = false;
        }
    }
    if (!ok) {
        query.rollback();
        return false;
    }
    if (!query.commit())
        return false;
    if (lastEntry)
        master.removeVersion(entry.id());
    placement.parent->removeChildrenRefs({entry}, false, true);
    qDebug() << "Removed child refs" << entry.hid();
    applyStackChange(change);
    if (change.moveMember)
        moved[change.member.hid()] = change.folder;
    return true;
}

} // namespace

bool deportMaster(const AssetPtr<ImageMasterAsset> &master)
{
    if (master.isNull())
        return false;
    AutoUser user;
    user.use(master);
    CatalogTables &tables = CatalogTables::instance();

    std::map<HID, ContainerChildItem> entries;
    const QList<DbID> versions = master->versions();
    for (const ContainerChildItem &entry : tables.containerTable()->getCCIsByID(versions))
        entries.emplace(entry.hid(), entry);

    std::map<HID, Placement> placements;
    if (!deletePreviews(entries, placements, user))
        return false;

    bool result = true;
    std::map<HID, AssetPtr<ContainerAsset>> moved;
    for (const auto &[hid, entry] : entries)
        result = removeEntry(*master.get(), entry, placements[hid], moved, user) && result;
    // A version whose entry stayed would point at a master that is gone.
    if (!result)
        return false;

    const DbID id = master->getID();
    result = tables.masterTable()->removeID(id);
    result = tables.masterFileTable()->removeID(id) && result;
    master->dissociate();
    return result;
}

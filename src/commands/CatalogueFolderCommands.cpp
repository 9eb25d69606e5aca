/*
 * Creates, removes and renames catalogue folders, keeping the database rows, the loaded assets and
 * the directories on disk in step. Creating and removing do their first work in the constructor,
 * inside one transaction, and change the parent's loaded child map after the commit; their later
 * undo and redo flag the same rows removed or live. Renaming does nothing until redo, which
 * changes the disk first and the Paths row second, so that a failed row can be answered by
 * renaming back. Node names and paths are read and changed under the path lock shared by the path
 * assets.
 */
#include "CatalogueFolderCommands.h"

#include "CatalogTables.h"
#include "CommanderNeighbours.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "FolderNames.h"
#include "MSqlQuery.h"
#include "PathAsset.h"
#include "PathTable.h"
#include "PosixFileCalls.h"
#include "Prompter.h"
#include "WaitedAssets.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>

namespace {

// The entry type that folderEntry writes and nameTaken looks for. The two have to agree, or an
// existing folder of the same name would go unnoticed.
constexpr int kContainerChild = 4;

CatalogTables &tables()
{
    return CatalogTables::instance();
}

// A folder path below another: one "/" between them, none added after a root "/".
MString below(const MString &parent, const MString &name)
{
    const QString text = parent.qstring();
    return MString(text.endsWith(u'/') ? text + name.qstring() : text + u'/' + name.qstring());
}

QString expanded(DbIndex db, const MString &stored)
{
    return DbManager::instance()->expandFilesystemPath(db, stored).qstring();
}

// The whole path of a node, read under the path lock.
MString pathOf(const AssetPtr<PathAsset> &node)
{
    PathReadLocker read(PathAsset::rwLock());
    return node->getPath();
}

// The hid is empty for a folder not yet placed; addChildItem fills it in.
ContainerChildItem folderEntry(const DbID &container, const HID &hid, const DbID &parent)
{
    ContainerChildItem entry;
    entry.setID(container);
    entry.setHid(hid);
    entry.setType(kContainerChild);
    entry.setParentID(parent);
    return entry;
}

// Whether a folder beside the new one has the name exactly; folders whose rows do not load take
// no part.
bool nameTaken(const AssetPtr<ContainerAsset> &parent, const MString &name, AutoUser &user)
{
    QMap<HID, ContainerChildItem> children;
    {
        // The lock is held just long enough to copy the map, so the waits for each child's assets
        // below run without it.
        QMutexLocker<AssetMutex> locker(parent->assetMutex());
        children = parent->childItemMap();
    }
    for (const ContainerChildItem &child : std::as_const(children)) {
        if (child.type() != kContainerChild || !child.id().isValid())
            continue;
        const AssetPtr<ContainerAsset> folder = commandassets::waited<ContainerAsset>(child.id(), user);
        if (folder.isNull() || !folder->pathID().isValid())
            continue;
        const AssetPtr<PathAsset> node = commandassets::waited<PathAsset>(folder->pathID(), user);
        if (node.isNull())
            continue;
        PathReadLocker read(PathAsset::rwLock());
        if (node->getLastNameInPath() == name)
            return true;
    }
    return false;
}

// A rename of a directory that never replaces anything, tried again after a pause while it fails
// for a passing reason.
bool renameDirectory(const QString &from, const QString &to)
{
    // With kAttempts at 10, a directory that stays busy costs ten tries and nine pauses of 100 ms,
    // about 0.9 seconds in all. renameTo calls this with the path write lock held, so readers of
    // paths wait that long too.
    for (int attempt = 1;; ++attempt) {
        if (posixfile::renameNoReplace(from, to))
            return true;
        // errno is read straight after the failed call, before anything else can overwrite it.
        // Other errors, such as a target that exists already, end the loop at once.
        const bool passing = errno == EBUSY || errno == EAGAIN || errno == EINTR;
        if (!passing || attempt == DBRenameFolderCommand::kAttempts)
            return false;
        QThread::msleep(100);
    }
}

} // namespace

// Everything that can be refused is checked before the transaction opens, so a throw up to that
// point leaves nothing to take back. The order of the writes follows the ids: the path row gives
// the container its path id, the container row gives the placement its child id, and the placement
// gives the hid that undo needs.
DBNewFolderCommand::DBNewFolderCommand(const DbID &parent, const MString &name) : m_name(name), m_parent(parent)
{
    // A name that is not one folder's would make the directory outside its parent, or a hidden one.
    if (!foldernames::accept(name.qstring(), QCoreApplication::translate("DBView", "New Library Folder")))
        throw 1;
    AutoUser user;
    const AssetPtr<ContainerAsset> parentFolder = commandassets::waited<ContainerAsset>(parent, user);
    if (parentFolder.isNull()) {
        qDebug("Failed to get container  in new folder cmd");
        throw 1;
    }
    const AssetPtr<PathAsset> parentNode = commandassets::waited<PathAsset>(parentFolder->pathID(), user);
    if (parentNode.isNull()) {
        qDebug().noquote() << QStringLiteral("Failed to get path %1:%2 in new folder cmd")
                                  .arg(parentFolder->pathID().database())
                                  .arg(parentFolder->pathID().id());
        throw 1;
    }
    const MString path = below(pathOf(parentNode), name);
    MString referencedPath;
    // A reference folder has a second path, below the folder it refers to. For an ordinary folder
    // referencedPath stays empty, and the later steps take that as the sign to skip the second
    // path row, the reference id and the second directory.
    if (parentFolder->isReference()) {
        const DbID target = parentFolder->referenceID();
        // A plain mark (row part 1) names no folder.
        if (target.id() <= 1) {
            qDebug("New DB Folder failed to get referenced target's path id");
            throw 1;
        }
        AssetPtr<PathAsset> targetNode(AssetManager::instance().getAsset(target, "", false));
        if (targetNode.isNull()) {
            qDebug("New DB Folder failed to get path asset %lld:%lld", qint64(target.database()), qint64(target.id()));
            throw 1;
        }
        if (!commandassets::ready(targetNode, user)) {
            qDebug("New DB Folder failed to validate target's path asset");
            throw 1;
        }
        referencedPath = below(pathOf(targetNode), name);
    }
    if (nameTaken(parentFolder, name, user)) {
        qDebug("Invalid duplicate name when creating new folder");
        Prompter::current()->tellWarning(QCoreApplication::translate("DBView", "New Library Folder"),
                                         QCoreApplication::translate("DBView", "This folder already holds a folder named \"%1\".")
                                             .arg(name.qstring()));
        throw 1;
    }

    const DbIndex db = parent.database();
    MSqlQuery query(db, true);
    query.transaction();
    // Rolls back and throws, so the code after a call to it runs only when the step succeeded.
    const auto fail = [&query](const char *message) {
        qDebug("%s", message);
        query.rollback();
        throw 1;
    };
    PathTableItem node;
    // A path row that exists already is reused, so a folder can be made for a path the catalogue
    // knows from before.
    if (!tables().pathTable()->getItemOrAdd(node, db, path) || !node.getID().isValid())
        fail("Failed to add path in new folder");
    PathTableItem referencedNode;
    if (!referencedPath.isEmpty()
        && (!tables().pathTable()->getItemOrAdd(referencedNode, db, referencedPath) || !referencedNode.getID().isValid()))
        fail("Failed to add path in new folder");
    ContainerItem info;
    info.setParentItemID(parent);
    info.setPathID(node.getID());
    if (!referencedPath.isEmpty())
        info.setReferenceID(referencedNode.getID());
    info.setOpen(false);
    if (!tables().containerInfoTable()->addItem(info, db))
        fail("New Folder Command failed to add new  cotainer");
    ContainerItem parentRows;
    parentRows.setID(parent);
    ContainerChildItem entry = folderEntry(info.getID(), HID(), parent);
    if (!tables().containerTable()->addChildItem(parentRows, entry, false))
        fail("New Folder Command failed to add the new folder to its parent");
    if (!query.commit()) {
        qDebug("New Folder Command could not commit the new folder");
        throw 1;
    }
    // The ids are kept only after the commit; show flags exactly these two rows on undo and redo.
    m_container = info.getID();
    m_childHid = entry.hid();
    // The parent's viewers hear of the folder once its rows are there.
    parentFolder->addChildrenRefs({entry}, true);

    // A directory that cannot be made leaves the catalogue folder without one, as a folder whose
    // drive is away.
    for (const MString &stored : {path, referencedPath}) {
        if (stored.isEmpty())
            continue;
        const QString directory = expanded(db, stored);
        if (!QFileInfo(directory).isDir() && !QDir().mkpath(directory))
            qDebug().noquote() << "New Folder Command could not make the directory" << directory;
    }
}

bool DBNewFolderCommand::redo()
{
    // The constructor has already made the folder, so the first redo, run when the command is
    // pushed, has nothing left to do.
    if (m_firstRedo) {
        m_firstRedo = false;
        return true;
    }
    return show(true);
}

bool DBNewFolderCommand::undo()
{
    return show(false);
}

bool DBNewFolderCommand::show(bool shown)
{
    AutoUser user;
    const AssetPtr<ContainerAsset> parentFolder = commandassets::waited<ContainerAsset>(m_parent, user);
    if (parentFolder.isNull()) {
        qDebug("Failed to get container  in new fodler cmd undo");
        return false;
    }
    MSqlQuery query(m_parent.database(), true);
    query.transaction();
    ContainerInfoTable &infos = *tables().containerInfoTable();
    ContainerTable &placements = *tables().containerTable();
    bool written = shown ? infos.unRemoveID(m_container) : infos.removeID(m_container);
    // The call stands before "&& written", so the placement is flagged even when the container row
    // failed. Either failure then rolls back both.
    written = (shown ? placements.unRemoveHID(m_childHid) : placements.removeHID(m_childHid)) && written;
    if (!written) {
        query.rollback();
        return false;
    }
    if (!query.commit())
        return false;
    // The entry is rebuilt from the stored ids, and the parent's loaded map changes only once the
    // rows are committed, so a failed commit leaves the tree as it was.
    const ContainerChildItem entry = folderEntry(m_container, m_childHid, m_parent);
    if (shown)
        parentFolder->addChildrenRefs({entry}, true);
    else
        parentFolder->removeChildrenRefs({entry}, true, true);
    return true;
}

// Checks that the folder is empty and really placed in its parent, then flags its three rows
// removed. The directory is left for redo, so a constructor that throws has not touched the disk.
DBRemoveEmptyFolderCommand::DBRemoveEmptyFolderCommand(const DbID &container, const HID &childHid, const MString &)
    : m_container(container)
{
    AutoUser user;
    const AssetPtr<ContainerAsset> folder = commandassets::waited<ContainerAsset>(container, user);
    if (folder.isNull()) {
        qDebug("Failed to get container  in remove folder cmd");
        throw 1;
    }
    const AssetPtr<PathAsset> node = commandassets::waited<PathAsset>(folder->pathID(), user);
    if (node.isNull()) {
        qDebug().noquote() << QStringLiteral("Failed to get path %1:%2 in remove folder cmd")
                                  .arg(folder->pathID().database())
                                  .arg(folder->pathID().id());
        throw 1;
    }
    const AssetPtr<ContainerAsset> parent = folder->parentContainer();
    if (parent.isNull() || !commandassets::ready(parent, user))
        throw 1;
    QMap<HID, ContainerChildItem> children;
    {
        QMutexLocker<AssetMutex> locker(folder->assetMutex());
        children = folder->childItemMap();
    }
    // Taking the rows of a folder that holds versions or folders out of the catalogue would lose
    // them with it.
    if (!children.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Remove empty folder refused: the folder holds %1 entries")
                                  .arg(children.size());
        throw 1;
    }
    const DbIndex db = container.database();
    const MString path = pathOf(node);
    PathTableItem row;
    // The row is looked up by its path, and its node name and parent id are used again after the
    // commit to drop the node from the loaded paths.
    if (!tables().pathTable()->doesPathExist(row, db, path))
        throw 1;
    m_pathID = row.getID();
    m_directory = expanded(db, path);
    m_record.SetDatabase(db);

    // A tree row shows before its container is read, so a menu over it may not know the
    // placement yet: the read container names it then.
    m_childHid = childHid.isValid() ? childHid : folder->hid();
    // Only the hid is set before the look-up; getChildByHid fills in the rest. Comparing the id
    // with the container catches a hid that belongs to another folder's placement.
    ContainerChildItem entry;
    entry.setHid(m_childHid);
    if (!parent->getChildByHid(entry) || entry.id() != container) {
        // Pushed, a step that took nothing away would stand in the undo list as a removal.
        qDebug("Remove empty folder refused: its placement is not in its parent");
        throw 1;
    }
    MSqlQuery query(db, true);
    query.transaction();
    // The chain stops at the first row that cannot be flagged, and the rollback takes back those
    // flagged before it.
    const bool written = tables().containerTable()->removeHID(m_childHid)
                         && tables().containerInfoTable()->removeID(container)
                         && tables().pathTable()->removeID(m_pathID);
    if (!written) {
        query.rollback();
        qDebug("Remove empty folder could not flag the folder's rows removed");
        throw 1;
    }
    if (!query.commit()) {
        qDebug("Remove empty folder could not commit");
        throw 1;
    }
    // The next look-up of the folder's path makes a new node rather than this removed one.
    PathAsset::remove(row.nodeName(), row.parentID());
    parent->removeChildrenRefs({entry}, true, true);
    // Recorded last, once the removal is committed, so that m_record can replay it for undo and
    // redo. The path row is not part of the record, which is why redo and undo flag it themselves.
    m_record.m_containersRemoved.insert(entry.id(), {parent->ID(), m_childHid});
}

bool DBRemoveEmptyFolderCommand::redo()
{
    // On the first run the constructor has already flagged the path row and dropped its node. On
    // later runs undo has brought the row back, so both are done again here.
    if (!m_firstRedo) {
        AutoUser user;
        const AssetPtr<ContainerAsset> folder = commandassets::waited<ContainerAsset>(m_container, user, true);
        const AssetPtr<PathAsset> node =
                folder.isNull() ? AssetPtr<PathAsset>() : commandassets::waited<PathAsset>(folder->pathID(), user, true);
        if (!node.isNull()) {
            PathReadLocker read(PathAsset::rwLock());
            PathAsset::remove(node->nodeName(), node->parentID());
        }
        tables().pathTable()->removeID(m_pathID);
    }
    m_firstRedo = false;
    const bool replayed = m_record.redo();
    // rmdir removes only an empty directory, so one that holds files the catalogue does not know
    // stays on disk. The result of the command does not depend on it.
    if (QFileInfo(m_directory).isDir())
        QDir().rmdir(m_directory);
    return replayed;
}

bool DBRemoveEmptyFolderCommand::undo()
{
    const bool replayed = m_record.undo();
    tables().pathTable()->unRemoveID(m_pathID);
    // mkpath also makes parent directories that have gone missing since. Anything that already
    // stands at the path is left alone.
    if (!QFileInfo::exists(m_directory))
        QDir().mkpath(m_directory);
    return replayed;
}

// Only checks the name and sets the text; the old name is not known until the first redo reads it.
DBRenameFolderCommand::DBRenameFolderCommand(const DbID &container, const MString &newName)
    : m_newName(newName), m_container(container)
{
    if (!foldernames::accept(newName.qstring(), QObject::tr("Rename catalog folder")))
        throw 1;
    setText(QObject::tr("Rename catalog folder to: ") + newName.qstring());
}

bool DBRenameFolderCommand::redo()
{
    return renameTo(m_newName, true);
}

bool DBRenameFolderCommand::undo()
{
    return renameTo(m_oldName, false);
}

// Renames the directory, then the loaded node, then its Paths row. The write lock covers all three
// and the way back, so the name a reader gets is either the old or the new one.
bool DBRenameFolderCommand::renameTo(const MString &name, bool storeOldName)
{
    AutoUser user;
    const AssetPtr<ContainerAsset> folder = commandassets::waited<ContainerAsset>(m_container, user);
    if (folder.isNull())
        return false;
    const AssetPtr<PathAsset> node = commandassets::waited<PathAsset>(folder->pathID(), user);
    if (node.isNull())
        return false;
    {
        // No reader sees the folder's path half changed.
        PathWriteLocker write(PathAsset::rwLock());
        const QString source = expanded(m_container.database(), node->getPath());
        const MString previous = node->nodeName();
        // Stored on redo only: on undo the directory carries the new name, which would overwrite
        // the one to go back to. It is taken from the directory on disk, since undo builds its
        // target path from it.
        if (storeOldName)
            m_oldName = MString(QDir(source).dirName());
        // Only the last part of the path changes: "/photos/trip" renamed to "alps" gives
        // "/photos/alps". For a folder directly below the root, absolutePath is "/" already, so no
        // second slash is added.
        QString target = QFileInfo(source).absolutePath();
        if (!target.endsWith(u'/'))
            target += u'/';
        target += name.qstring();
        if (!renameDirectory(source, target))
            return false;
        node->setNodeName(name);
        if (!node->updatePTI(DbID())) {
            // The catalogue keeps the old name: so does the disk.
            node->setNodeName(previous);
            if (!renameDirectory(target, source))
                qWarning().noquote() << "The folder" << target << "could not be renamed back to" << source;
            return false;
        }
    }
    // The path lock is released by now, so a view that reads the folder's path while it updates
    // its label does not wait on this thread. Without an installed tree, or with none open, the
    // rename still counts as done.
    const auto &tree = CommanderNeighbours::installed().catalogueTree;
    if (CatalogueTreeView *view = tree ? tree() : nullptr)
        view->folderRenamed(m_container);
    return true;
}

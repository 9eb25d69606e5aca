// The replay steps of a catalogue change record that change masters, their files, versions,
// settings rows and metadata. Rows are written (and master files moved) in the write pass; the
// master, version and metadata node assets follow once the transaction committed.

#include "UndoSteps.h"

#include "BrowseTable.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerTable.h"
#include "CopyMoveDRUdozuze.h"
#include "FileMover.h"
#include "ImageMasterAsset.h"
#include "MasterGroups.h"
#include "MUndoData.h"
#include "MasterFileTable.h"
#include "MasterTable.h"
#include "MetaDataAsset.h"
#include "MetaDataTable.h"
#include "NewSettingsTable.h"
#include "PathAsset.h"
#include "Prompter.h"
#include "UndoReplay.h"
#include "VersionAsset.h"
#include "VersionTable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cstring>

#include <mutex>

namespace {

CatalogTables &tables()
{
    return CatalogTables::instance();
}

// Waits for every ancestor of a metadata node in the lookup pass (the write pass only asks
// whether it was); false when one could not be had.
bool waitForAncestors(UndoReplay &replay, const AssetPtr<MetaDataAsset> &node)
{
    for (AssetPtr<MetaDataAsset> up = node->parentNode(); !up.isNull(); up = up->parentNode()) {
        if (!replay.waitFor(BaseAssetPtr(up)))
            return false;
    }
    return true;
}

// The node, waited for with its ancestors; null when it does not resolve.
AssetPtr<MetaDataAsset> metaNode(UndoReplay &replay, const DbID &id)
{
    const AssetPtr<MetaDataAsset> node = replay.lookupAs<MetaDataAsset>(id);
    if (node.isNull() || !waitForAncestors(replay, node))
        return AssetPtr<MetaDataAsset>();
    return node;
}

MetaChildItem childEntry(const AssetPtr<MetaDataAsset> &node, const DbID &id)
{
    MetaChildItem entry;
    entry.setID(id);
    entry.setName(node->name());
    entry.setType(node->type());
    entry.setVersionCount(node->versionCount());
    return entry;
}

// Flags the Browse rows of every node removed or live again and tells the nodes afterwards.
bool replayAssociations(const QMap<DbID, MetaVersionList> &associations, UndoReplay &replay, bool removed,
                        const char *failure, const char *missingNode)
{
    if (replay.writing()) {
        for (const MetaVersionList &list : associations) {
            if (!tables().browseTable()->setVersionsRemoved(list, removed))
                return UndoReplay::fail(failure);
        }
    }
    for (const auto &[id, list] : associations.asKeyValueRange()) {
        const AssetPtr<MetaDataAsset> node = metaNode(replay, id);
        if (node.isNull()) {
            if (missingNode)
                qDebug().noquote() << missingNode;
            continue;
        }
        if (!replay.writing() || !node->valid())
            continue;
        const QList<BrowseTableItem> rows = list.m_items;
        replay.afterCommit([node, rows, removed] {
            if (removed)
                node->notifyVersionsRemoved(rows);
            else
                node->notifyVersionsAdded(rows);
        });
    }
    return true;
}

// A replay refused by a file that cannot go where its rows say: the user is told which file and
// why; the replay then rolls back, moving back what it moved.
bool replayRefused(const UndoReplay &replay, const QString &from, const QString &to, const QString &reason)
{
    qDebug().noquote() << "MUndoData: the replay could not move" << from << "to" << to << "-" << reason;
    Prompter::current()->tellWarning(
        replay.forward() ? QCoreApplication::translate("MUndoData", "Redo failed")
                         : QCoreApplication::translate("MUndoData", "Undo failed"),
        QCoreApplication::translate("MUndoData", "%1 could not be moved to %2: %3. Nothing was changed.")
            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), reason));
    return false;
}

} // namespace

namespace undosteps {

// The master's key and its camera reader's file follow a file that moved or was renamed.
void followFile(const AssetPtr<ImageMasterAsset> &master, const MString &fileName, const DbID &folder,
                const MString &filePath)
{
    master->rekey(fileName, folder);
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (readerAsset.isNull())
        return;
    std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
    if (CameraReader *reader = readerAsset->cameraReader())
        reader->setFileName(filePath.isEmpty() ? master->filePathName() : filePath);
}


bool mastersMoved(MUndoData &record, UndoReplay &replay)
{
    struct Planned
    {
        DbID id;
        AssetPtr<ImageMasterAsset> master;
        DbID toFolder;
        MString toPath;
        // The group's index in the replay's mover; -1 when there was no file to move.
        int group = -1;
    };
    QList<Planned> planned;
    for (const auto &[id, move] : record.m_mastersMoved.asKeyValueRange()) {
        const AssetPtr<ImageMasterAsset> master = replay.lookupAs<ImageMasterAsset>(id);
        if (master.isNull())
            return UndoReplay::fail("Could get/validate master during undo master move");
        if (replay.writing())
            planned.append({id, master, (replay.forward() ? move.second : move.first).first,
                            (replay.forward() ? move.second : move.first).second});
    }
    if (planned.isEmpty())
        return true;

    // Every group planned first, each source folder read once, then journaled in one commit and
    // moved side by side, as the command's own move does: one master at a time, each with its
    // folder listing, journal commit and syncs, made the undo of a large move many times slower.
    FileMover &mover = replay.mover();
    {
        QSet<QString> claimed;
        QHash<DbID, mastergroups::FolderFiles> folders;
        for (Planned &entry : planned) {
            const auto &move = record.m_mastersMoved[entry.id];
            const auto &source = replay.forward() ? move.first : move.second;
            const QString from = source.second.qstring();
            if (!folders.contains(source.first))
                folders.insert(source.first, mastergroups::folderFiles(QFileInfo(from).absolutePath(), source.first));
            const QList<FileMover::Move> moves =
                mastergroups::plan(from, entry.toPath.qstring(), folders.value(source.first), claimed);
            if (moves.isEmpty()) {
                // Already in place: the row follows. A file that is in neither place cannot
                // follow its row; the row would name a file that is not there.
                if (FileMover::taken(entry.toPath.qstring()))
                    continue;
                return replayRefused(replay, from, entry.toPath.qstring(),
                                     QCoreApplication::translate("MUndoData", "the file is no longer there"));
            }
            for (const FileMover::Move &file : moves)
                claimed.insert(file.to);
            entry.group = mover.addMasterGroup(entry.id.database(), entry.id, 0, moves);
        }
    }
    const bool anyFiles = std::any_of(planned.cbegin(), planned.cend(), [](const Planned &entry) { return entry.group >= 0; });
    if (anyFiles) {
        if (!mover.record()) {
            const FileMover::Move &first = mover.moves(0).first();
            return replayRefused(replay, first.from, first.to,
                                 QCoreApplication::translate("MUndoData", "the moves could not be recorded"));
        }
        mover.moveAll();
    }

    // A replay moves every file of every group or nothing: a file kept where it is (Ignore) would
    // leave it apart from the rows the replay writes around it.
    bool asked = false;
    for (const Planned &entry : std::as_const(planned)) {
        if (entry.group < 0)
            continue;
        const int answer = mastergroups::settle(mover, entry.group, asked);
        const QList<FileMover::Move> &moves = mover.moves(entry.group);
        int refused = -1;
        for (int i = 0; i < moves.size(); ++i) {
            if (answer == 0 && mover.state(entry.group, i) == FileMover::State::Done)
                continue;
            // The file that failed names the refusal, not one taken back because of it.
            if (refused < 0 || (mover.error(entry.group, refused) == 0 && mover.error(entry.group, i) != 0))
                refused = i;
        }
        if (refused >= 0) {
            const int error = mover.error(entry.group, refused);
            return replayRefused(replay, moves[refused].from, moves[refused].to,
                                 error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                            : QCoreApplication::translate("MUndoData", "the move was cancelled"));
        }
    }

    for (const Planned &entry : std::as_const(planned)) {
        MString filePath = entry.toPath;
        // A name taken meanwhile gave the group a counter: the row and the record follow it.
        if (entry.group >= 0)
            filePath = MString(mover.moves(entry.group).first().to);
        MasterFileTableItem row;
        {
            QMutexLocker<AssetMutex> locker(entry.master->assetMutex());
            row = tables().masterFileTable()->getItem(entry.id);
            if (!row.id().isValid())
                return UndoReplay::fail("Could not read the master file row during master move");
            row.setPathID(entry.toFolder, true);
            row.setFilename(MString(QFileInfo(filePath.qstring()).fileName()));
            if (!tables().masterFileTable()->updateItem(row))
                return UndoReplay::fail("Could not write the master file row during master move");
        }
        const MString fileName = row.filename();
        const DbID folder = entry.toFolder;
        const AssetPtr<ImageMasterAsset> master = entry.master;
        const DbID masterId = entry.id;
        MUndoData *changed = &record;
        const bool forward = replay.forward();
        replay.afterCommit([master, fileName, folder, filePath, changed, forward, masterId] {
            auto &moved = changed->m_mastersMoved[masterId];
            (forward ? moved.second : moved.first).second = filePath;
            followFile(master, fileName, folder, filePath);
        });
    }
    return true;
}

bool masterFileRows(MUndoData &record, UndoReplay &replay)
{
    for (const auto &[id, rows] : record.m_masterFileRows.asKeyValueRange()) {
        const AssetPtr<ImageMasterAsset> master = replay.lookupAs<ImageMasterAsset>(id);
        if (master.isNull())
            continue;
        const AssetPtr<PathAsset> folder = master->pathAsset();
        if (folder.isNull() || !replay.waitFor(BaseAssetPtr(folder)) || !replay.writing())
            continue;
        const MasterFileTableItem &row = replay.forward() ? rows.second : rows.first;
        const DbID folderID = folder->getID();
        {
            QMutexLocker<AssetMutex> locker(master->assetMutex());
            if (!tables().masterFileTable()->updateItem(row))
                return UndoReplay::fail("Could not write a master file row");
        }
        const MString fileName = row.filename();
        replay.afterCommit([master, fileName, folderID] { followFile(master, fileName, folderID, MString()); });
    }
    return true;
}

bool versionRows(MUndoData &record, UndoReplay &replay)
{
    for (const auto &[id, rows] : record.m_versionRows.asKeyValueRange()) {
        const AssetPtr<VersionAsset> version = replay.lookupAs<VersionAsset>(id);
        if (version.isNull() || !replay.writing())
            continue;
        VersionTableItem row = replay.forward() ? rows.second : rows.first;
        if (!tables().versionTable()->updateItem(row))
            return UndoReplay::fail("Could not write a version row");
        replay.afterCommit([version, row] {
            version->setVTI(row);
            version->sendAssetChanged();
        });
    }
    return true;
}

bool versionsRemoved(MUndoData &record, UndoReplay &replay)
{
    VersionTable &versions = *tables().versionTable();
    for (const auto &[version, owners] : record.m_versionsRemoved.asKeyValueRange()) {
        const AssetPtr<ImageMasterAsset> master = replay.lookupAs<ImageMasterAsset>(owners.first);
        if (master.isNull())
            return UndoReplay::fail("Undo remove version can't get image master asset");
        const AssetPtr<ContainerAsset> container = replay.lookupAs<ContainerAsset>(owners.second);
        if (container.isNull())
            return UndoReplay::fail("Undo remove version can't get container asset");
        if (!replay.writing())
            continue;
        const DbID versionID = version.first;
        ContainerChildItem child;
        child.setHid(version.second);
        // An entry names one placement: the version itself goes with its last placement and comes
        // back with its first, so a version still shown in another container keeps its rows.
        if (replay.forward()) {
            // Read while the row is live, so the child map loses exactly that entry.
            tables().containerTable()->getItemByHid(child);
            if (!tables().containerTable()->removeHID(version.second))
                return UndoReplay::fail("Redo remove version could not flag its rows");
            const bool last = tables().containerTable()->countVersionRefs(versionID) == 0;
            if (last && !versions.removeID(versionID))
                return UndoReplay::fail("Redo remove version could not flag its rows");
            replay.afterCommit([master, container, child, versionID, last] {
                container->removeChildrenRefs({child}, true, true);
                if (last)
                    master->removeVersion(versionID);
            });
        } else {
            VersionTableItem row;
            row.setID(versionID);
            const bool gone = !versions.getItem(row);
            if ((gone && !versions.unRemoveID(versionID)) || !tables().containerTable()->unRemoveHID(version.second))
                return UndoReplay::fail("Undo remove version could not clear its rows");
            tables().containerTable()->getItemByHid(child);
            replay.afterCommit([master, container, child, versionID, gone] {
                container->addChildrenRefs({child}, true);
                if (gone)
                    master->appendVersion(versionID);
            });
        }
    }
    return true;
}

bool mastersRemoved(MUndoData &record, UndoReplay &replay)
{
    if (!replay.writing())
        return true;
    for (const DbID &id : std::as_const(record.m_mastersRemoved)) {
        const bool done = replay.forward()
                              ? tables().masterTable()->removeID(id) && tables().masterFileTable()->removeID(id)
                              : tables().masterTable()->unRemoveID(id) && tables().masterFileTable()->unRemoveID(id);
        if (!done)
            return UndoReplay::fail(replay.said("Problems redoing remove master", "Problems undoing remove master"));
    }
    return true;
}

bool settingsRemoved(MUndoData &record, UndoReplay &replay)
{
    if (!replay.writing())
        return true;
    for (const DbID &id : std::as_const(record.m_settingsRemoved)) {
        const bool done = replay.forward() ? tables().newSettingsTable()->removeID(id)
                                           : tables().newSettingsTable()->unRemoveID(id);
        if (!done)
            return false;
    }
    return true;
}

bool versionDataRemoved(MUndoData &record, UndoReplay &replay)
{
    if (!replay.writing() || record.m_versionDataRemoved.isEmpty())
        return true;
    if (!tables().browseTable()->setDataRemoved(record.m_versionDataRemoved, replay.forward()))
        return UndoReplay::fail("Problem removing version's meta data");
    return true;
}

bool pathsAdded(MUndoData &record, UndoReplay &replay)
{
    if (record.m_pathsAdded.isEmpty())
        return true;
    MetaDataTable &nodes = *tables().metaDataTable();
    if (replay.forward()) {
        qDebug().noquote() << "KeywordCommand: Unremoving Paths";
        if (replay.writing()) {
            for (const DbID &id : std::as_const(record.m_pathsAdded)) {
                if (!nodes.setRemoved(id, false)) {
                    qDebug().noquote() << QStringLiteral("Problem unremoving: %d %1").arg(id.id());
                    return UndoReplay::fail("Rolling back transaction");
                }
            }
        }
    }
    for (const DbID &id : std::as_const(record.m_pathsAdded)) {
        const AssetPtr<MetaDataAsset> node = metaNode(replay, id);
        if (node.isNull())
            continue;
        const AssetPtr<MetaDataAsset> parent = node->parentNode();
        if (parent.isNull() || !replay.waitFor(BaseAssetPtr(parent)) || !replay.writing())
            continue;
        const MetaChildItem entry = childEntry(node, id);
        const bool adding = replay.forward();
        replay.afterCommit([parent, entry, adding] {
            if (adding)
                parent->addChild(entry, true);
            else
                parent->removeChild(entry, true);
        });
    }
    if (!replay.forward() && replay.writing()) {
        for (const DbID &id : std::as_const(record.m_pathsAdded)) {
            if (!nodes.setRemoved(id, true))
                return UndoReplay::fail("Problem undoing pathsAdded");
        }
    }
    return true;
}

bool associationsAdded(MUndoData &record, UndoReplay &replay)
{
    if (record.m_associationsAdded.isEmpty())
        return true;
    if (replay.forward()) {
        qDebug().noquote() << "Redoing associations added";
        return replayAssociations(record.m_associationsAdded, replay, false, "Rolling back transaction", nullptr);
    }
    return replayAssociations(record.m_associationsAdded, replay, true, "Problem undoing associationsAdded",
                              "MDA is null during undo");
}

bool associationsRemoved(MUndoData &record, UndoReplay &replay)
{
    if (record.m_associationsRemoved.isEmpty())
        return true;
    if (replay.forward())
        qDebug().noquote() << "redoing associations removed";
    return replayAssociations(record.m_associationsRemoved, replay, replay.forward(), "Rolling back transaction",
                              nullptr);
}

} // namespace undosteps

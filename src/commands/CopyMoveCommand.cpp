// The construction of the catalogue copy and move: the rows, the stacks, and the batch of master
// files that follows the moved rows.

#include "CopyMoveDRUdozuze.h"

#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "DurableFiles.h"
#include "FileMover.h"
#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterGroups.h"
#include "PathAsset.h"
#include "Prompter.h"
#include "SelectionList.h"
#include "SyncedCommit.h"
#include "UndoSteps.h"
#include "VersionAsset.h"
#include "WaitedAssets.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <chrono>
#include <thread>

using commandassets::ready;
using commandassets::waited;

namespace {

CatalogTables &catalogTables()
{
    return CatalogTables::instance();
}

// One hook shared by all copy and move commands. While it is empty, movePreview sleeps between its
// attempts instead of calling it.
std::function<void()> &previewPause()
{
    static std::function<void()> s_pause;
    return s_pause;
}

// The container whose folder a container lies in: itself for a folder, the parent for a stack.
AssetPtr<ContainerAsset> folderOwner(const AssetPtr<ContainerAsset> &container, AutoUser &user)
{
    // A null container comes back as null, so callers have to check the result before they use it.
    if (container.isNull() || !container->isStack())
        return container;
    const AssetPtr<ContainerAsset> parent = container->parentContainer();
    return ready(parent, user) ? parent : AssetPtr<ContainerAsset>();
}

// The folder node where a container's master files lie: the real folder a container of the
// temporary catalogue refers to, the container's own folder otherwise.
DbID masterFolderOf(const AssetPtr<ContainerAsset> &owner)
{
    // The owner must not be null. The reference wins when it is valid, because a browsed
    // container's own path is not where its files lie.
    return owner->referenceID().isValid() ? owner->referenceID() : owner->pathID();
}

} // namespace

// Applies to every later preview retry in the process until it is set again; an empty function
// brings the sleep back.
void CopyMoveDRUdozuze::setPreviewPause(std::function<void()> pause)
{
    previewPause() = std::move(pause);
}

CopyMoveDRUdozuze::CopyMoveDRUdozuze(const SelectionList &selection, const DbID &target, bool move)
    : SelectionCommand(selection), m_target(target), m_move(move)
{
    // The working copy only mirrors the selection: this command never changes it.
    list()->setList(selection.selected());
    finalize();
    m_data.SetDatabase(target.database());
    // The result is not needed here: a build that stops halfway may already have moved rows of
    // earlier containers, and m_data and m_relocations hold what was done up to then.
    build(selection);
    // Whatever moved of the rows, their master files follow in one batch.
    relocateMasters();
}

CopyMoveDRUdozuze::~CopyMoveDRUdozuze() = default;

bool CopyMoveDRUdozuze::changedAnything() const
{
    // Moved stacks and moved previews need no test of their own. A whole stack's row is entered in
    // m_childrenMoved by doMoveStuff, and a preview is moved only after its master has been
    // entered in m_mastersMoved.
    return !m_data.m_childrenAdded.isEmpty() || !m_data.m_containersAdded.isEmpty()
           || !m_data.m_childrenMoved.isEmpty() || !m_data.m_containersRemoved.isEmpty()
           || !m_data.m_mastersMoved.isEmpty();
}

bool CopyMoveDRUdozuze::build(const SelectionList &selection)
{
    // Works through the selection one source container at a time. A failure returns at once and
    // does not take back what earlier containers changed; that stays recorded in m_data.
    AutoUser user;
    const AssetPtr<ContainerAsset> target = waited<ContainerAsset>(m_target, user);
    if (target.isNull()) {
        qDebug().noquote() << "Invalid target container in DB Copy/Move: " << m_target.id();
        return false;
    }
    const AssetPtr<ContainerAsset> targetFolder = folderOwner(target, user);

    // The selected rows by the container that holds them, each container's in selection order.
    // The container is the row's own: a drag's records need not name it.
    QMap<DbID, QList<HID>> bySource;
    for (const SelectionRecord &record : selection.selected()) {
        // Rows of another database are passed over; a selection made up of nothing else ends at
        // the empty check below.
        if (record.versionId().database() != m_target.database())
            continue;
        ContainerChildItem row;
        row.setHid(record.hid());
        // A record whose row is gone, or whose row has no parent, is skipped without failing the
        // command.
        if (!catalogTables().containerTable()->getItemByHid(row) || !row.parentID().isValid())
            continue;
        QList<HID> &rows = bySource[row.parentID()];
        // Each hid is kept once. The size of this list is later compared with the stack's child
        // count, so a repeated record would make a partial selection look like the whole stack.
        if (!rows.contains(record.hid()))
            rows << record.hid();
    }
    if (bySource.isEmpty()) {
        qDebug().noquote() << "CopyMoveDRUdozuze - target database doesn't match any of the selection list items";
        return false;
    }

    for (auto entry = bySource.cbegin(); entry != bySource.cend(); ++entry) {
        const DbID sourceId = entry.key();
        AssetPtr<ContainerAsset> source = waited<ContainerAsset>(sourceId, user);
        if (source.isNull()) {
            qDebug().noquote() << "Couldn't get/validate container during copy/move: " << sourceId.id();
            return false;
        }
        const AssetPtr<ContainerAsset> sourceFolder = folderOwner(source, user);
        if (sourceFolder.isNull()) {
            qDebug().noquote() << "Could get/validate parent container  during copy/move";
            return false;
        }
        // Versions dropped on the folder they lie in (loose or in a stack of it) stay.
        if (sourceFolder->ID() == m_target || sourceId == m_target)
            continue;

        QList<ContainerChildItem> moves;
        QList<ContainerChildItem> copies;
        // Rows go straight into the target unless the stack case below puts a new stack in its
        // place.
        AssetPtr<ContainerAsset> destination = target;
        // A single row taken from a stack lands loose in the target. For a stack of five: moving
        // all five moves the stack itself; moving three makes a new stack of three and leaves two;
        // moving four leaves one member, which doMoveStuff then takes out of the stack; copying
        // all five makes a new stack, since the original has to stay.
        if (source->isStack() && entry.value().size() > 1) {
            if (m_move && entry.value().size() == source->children().size()) {
                // The whole stack moves: its own row leaves its folder for the target, and the
                // stack's parent follows, so that its folder is the target's.
                ContainerChildItem stackRow;
                stackRow.setHid(source->hid());
                if (!sourceFolder->getChildByHid(stackRow)) {
                    qDebug().noquote() << "Could get/validate parent container  during copy/move";
                    return false;
                }
                QList<ContainerChildItem> rows{stackRow};
                // The source given here is the folder, not the stack, because it is the folder
                // that loses a row. The masters of the stack's members are queued inside this
                // call.
                if (!doMoveStuff(rows, sourceFolder, target, user))
                    return false;
                // The stack's parent is kept in its own info record besides the child row just
                // moved, so both have to change. The old parent is read first, for the entry in
                // m_stacksMoved.
                ContainerItem info = source->containerItem();
                const DbID before = info.parentItemID();
                info.setParentItemID(m_target);
                if (!catalogTables().containerInfoTable()->updateItem(info)) {
                    qDebug().noquote() << "Could not set the moved stack's parent during copy/move";
                    return false;
                }
                // The loaded asset follows only once the table has accepted the new parent, so the
                // two do not part when the update fails.
                source->setParent(target);
                m_stacksMoved.insert(source->ID(), {before, m_target});
                continue;
            }
            // Some members of a stack (or a copy of them) land in a new open stack of the target.
            ContainerItem stack;
            stack.setOpen(true);
            stack.setParentItemID(m_target);
            // The info record comes first because the stack's child row needs the id it is given.
            if (!catalogTables().containerInfoTable()->addItem(stack, m_target.database()) || !stack.getID().isValid()) {
                qDebug().noquote() << "Could not create new stack in copy/move";
                return false;
            }
            ContainerChildItem stackRow;
            stackRow.setID(stack.getID());
            // Type 4 is the type by which doMoveStuff recognises a stack's row.
            stackRow.setType(4);
            stackRow.setIsStack(true);
            QList<ContainerChildItem> rows{stackRow};
            if (!target->addChildren(rows, false, true)) {
                qDebug().noquote() << "Could not create new stack in copy/move";
                return false;
            }
            // Recorded before the wait for the new asset, so the added stack is known even if that
            // wait fails. The hid is read from the list after addChildren has run, as the row had
            // none before.
            m_data.m_containersAdded.insert(stack.getID(), {m_target, rows.first().hid()});
            destination = waited<ContainerAsset>(stack.getID(), user);
            if (destination.isNull()) {
                qDebug().noquote() << "Couldn't get/validate dst container during copy/move: " << stack.getID().id();
                return false;
            }
        }
        for (const HID &hid : entry.value()) {
            // The grouping kept only hids, so the full row is read here; one that has vanished is
            // skipped.
            ContainerChildItem row;
            row.setHid(hid);
            if (!catalogTables().containerTable()->getItemByHid(row) || !row.parentID().isValid())
                continue;
            if (m_move) {
                moves << row;
            } else {
                // A copy keeps the row's other fields, its version among them, and drops the hid,
                // so that it becomes a new row beside the original.
                row.setHid(HID());
                copies << row;
            }
        }
        // Only one of the two lists can hold rows, depending on m_move; the call with the empty
        // list returns true and does nothing.
        if (!flushCopies(copies, destination) || !doMoveStuff(moves, source, destination, user))
            return false;
    }
    return true;
}

bool CopyMoveDRUdozuze::flushCopies(QList<ContainerChildItem> &copies, const AssetPtr<ContainerAsset> &destination)
{
    if (copies.isEmpty())
        return true;
    if (!destination->addChildren(copies, false, true)) {
        qDebug().noquote() << "Could not add the copied rows during copy/move";
        return false;
    }
    // The hids are those of the rows after addChildren, which is what identifies the copies later
    // on.
    for (const ContainerChildItem &copy : std::as_const(copies))
        m_data.m_childrenAdded.append({copy.hid(), destination->ID()});
    copies.clear();
    return true;
}

bool CopyMoveDRUdozuze::doMoveStuff(QList<ContainerChildItem> &rows, const AssetPtr<ContainerAsset> &source,
                                    const AssetPtr<ContainerAsset> &destination, AutoUser &user)
{
    if (rows.isEmpty())
        return true;
    // Taken before addChildren, which gets the list by mutable reference; the source needs the
    // rows as they were when it held them.
    const QList<ContainerChildItem> leaving = rows;
    // Adding comes before removing, so when the add fails the source still has its rows.
    if (!destination->addChildren(rows, false, true)) {
        qDebug().noquote() << "Could not move the rows during copy/move";
        return false;
    }
    source->removeChildrenRefs(leaving, false, true);
    for (const ContainerChildItem &row : std::as_const(rows)) {
        m_data.m_childrenMoved.insert(row.hid(), {source->ID(), destination->ID()});
        // A stack's row has no single master to follow, so its members are visited one by one
        // instead.
        if (row.type() == 4) {
            const AssetPtr<ContainerAsset> stack = waited<ContainerAsset>(row.id(), user);
            if (stack.isNull()) {
                qDebug().noquote() << "Could get/validate ca during copy/move";
                return false;
            }
            QList<ContainerChildItem> members;
            {
                // The lock is held only to copy the members out. takeMaster waits for other
                // assets, which must not happen under this mutex.
                QMutexLocker<AssetMutex> locker(stack->assetMutex());
                members = stack->childItemMap().values();
            }
            for (const ContainerChildItem &member : std::as_const(members)) {
                if (member.type() == 2 && !takeMaster(member, source, destination, user,
                                                      "Could get/validate master c during copy/move"))
                    return false;
            }
        } else if (!takeMaster(row, source, destination, user, "Could get/validate master during copy/move")) {
            return false;
        }
    }

    // A source stack left with one member is dissolved: the member goes up into its folder.
    if (!source->isStack() || source->children().size() != 1)
        return true;
    // Reached, for example, when two rows leave a stack of three.
    const AssetPtr<ContainerAsset> parent = source->parentContainer();
    if (!ready(parent, user)) {
        qDebug().noquote() << "Error getting/validating parent continaer";
        return false;
    }
    QList<ContainerChildItem> member;
    {
        QMutexLocker<AssetMutex> locker(source->assetMutex());
        // The child count was tested above, so there is a first entry to take.
        member << source->childItemMap().first();
    }
    const QList<ContainerChildItem> left = member;
    if (!parent->addChildren(member, false, true)) {
        qDebug().noquote() << "Could not move the last member of a stack during copy/move";
        return false;
    }
    source->removeChildrenRefs(left, false, true);
    // The member is recorded like any other moved row. takeMaster is not called for it, because
    // going from a stack up to its folder leaves its file in the same folder.
    m_data.m_childrenMoved.insert(member.first().hid(), {source->ID(), parent->ID()});
    ContainerChildItem stackRow;
    stackRow.setHid(source->hid());
    if (!parent->getChildByHid(stackRow))
        return true;
    stackRow.setIsStack(true);
    parent->removeChildrenRefs({stackRow}, false, true);
    // The info record is removed only if the child row could be removed, because || stops at the
    // first failure.
    if (!catalogTables().containerTable()->removeHID(stackRow.hid()) || !catalogTables().containerInfoTable()->removeID(source->ID())) {
        qDebug().noquote() << "Could not dissolve a stack during copy/move";
        return false;
    }
    // Written only after both removals, with the folder and the row's hid that the stack had
    // there.
    m_data.m_containersRemoved.insert(source->ID(), {parent->ID(), stackRow.hid()});
    return true;
}

bool CopyMoveDRUdozuze::takeMaster(const ContainerChildItem &row, const AssetPtr<ContainerAsset> &source,
                                   const AssetPtr<ContainerAsset> &destination, AutoUser &user,
                                   const char *masterMessage)
{
    // Only queues the work: no file is touched until relocateMasters. True also covers the cases
    // where nothing has to move, so false means an asset could not be had. The caller supplies the
    // message so that the log tells a stack member from a loose row.
    const AssetPtr<ImageMasterAsset> master = waited<ImageMasterAsset>(row.master(), user);
    if (master.isNull()) {
        qDebug().noquote() << masterMessage;
        return false;
    }
    // The temporary catalogue's masters are the browsed folders' own files, all kept where they
    // are (references): a move in the folder tree moves them. A catalogue's references stay.
    const bool browsed = m_target.database() == DbManager::tmpDb();
    // Several rows can share one master, but the file goes along only with the row the master
    // names as its own. Moving another of its versions leaves the file where it is.
    if ((master->isRef() && !browsed) || master->masterVersionHID() != row.hid())
        return true;
    Relocation relocation;
    relocation.master = master;
    relocation.version = waited<VersionAsset>(row.id(), user);
    if (relocation.version.isNull()) {
        qDebug().noquote() << "Could get/validate version during copy/move";
        return false;
    }
    const AssetPtr<ContainerAsset> from = folderOwner(source, user);
    const AssetPtr<ContainerAsset> to = folderOwner(destination, user);
    if (from.isNull() || to.isNull()) {
        qDebug().noquote() << "Could get/validate parent container  during copy/move";
        return false;
    }
    // The file's folder comes from the master itself, while the preview folders come from the
    // containers. They can differ in the temporary catalogue, where a container refers to a real
    // folder elsewhere.
    relocation.fromFolder = master->pathAsset();
    relocation.toFolder = waited<PathAsset>(masterFolderOf(to), user);
    relocation.fromPreviews = from->pathAsset();
    relocation.toPreviews = to->pathAsset();
    if (!ready(relocation.fromFolder, user) || relocation.toFolder.isNull()) {
        qDebug().noquote() << "Could get/validate the folders of a master during copy/move";
        return false;
    }
    // Both ends are the same folder node, so neither the file nor the preview is queued.
    if (relocation.fromFolder->ID() == relocation.toFolder->ID())
        return true;
    m_relocations << relocation;
    return true;
}

void CopyMoveDRUdozuze::relocateMasters()
{
    // The steps depend on their order: plan every move, journal them, move the files, commit the
    // rows, then close the journal entries. A failure before the commit can still be answered by
    // moving the files back, as the rows name the old places until then.
    if (m_relocations.isEmpty())
        return;
    const DbIndex db = m_target.database();
    struct Planned
    {
        // The index into m_relocations is stored because masters without a file are left out, so
        // positions in the two lists drift apart.
        qsizetype relocation;
        int group;
    };
    QList<Planned> planned;
    FileMover mover;
    {
        // Held for the planning alone, while paths are read and expanded; it is released before
        // any file moves.
        PathReadLocker lock(PathAsset::rwLock());
        // Destinations already given to earlier masters of this batch. Nothing has been moved yet,
        // so the disk alone would not show that two files of the same name are heading for one
        // folder.
        QSet<QString> claimed;
        QHash<DbID, mastergroups::FolderFiles> folders;
        for (qsizetype i = 0; i < m_relocations.size(); ++i) {
            const Relocation &relocation = m_relocations[i];
            const QString from = relocation.master->filePathName().qstring();
            const QString folder =
                DbManager::instance()->expandFilesystemPath(db, relocation.toFolder->getPath()).qstring();
            const QString fileName = relocation.master->fileName().qstring();
            const DbID node = relocation.fromFolder->ID();
            // A source folder is listed once and the listing is reused for its other masters.
            if (!folders.contains(node))
                folders.insert(node, mastergroups::folderFiles(QFileInfo(from).absolutePath(), node));
            const QList<FileMover::Move> moves =
                mastergroups::plan(from, folder + u'/' + fileName, folders.value(node), claimed);
            if (moves.isEmpty()) {
                // Its file is not there (an offline volume): the master stays where its row says.
                qDebug().noquote() << "Copy/Move: no file to move for" << from;
                continue;
            }
            for (const FileMover::Move &move : moves)
                claimed.insert(move.to);
            planned.append({i, mover.addMasterGroup(db, relocation.master->getID(), 0, moves)});
        }
    }
    if (planned.isEmpty())
        return;
    // Must succeed before moveAll; if it fails, no file has been touched and the masters stay at
    // their old places although the catalogue rows have moved.
    if (!mover.record()) {
        qDebug().noquote() << "Failure to move original file: the moves could not be journaled";
        return;
    }
    // The whole batch side by side, each folder synced once; what failed is asked about in the
    // order of the rows.
    mover.moveAll();
    QList<Planned> moved;
    bool asked = false;
    for (qsizetype p = 0; p < planned.size(); ++p) {
        const int answer = mastergroups::settle(mover, planned[p].group, asked);
        // With four groups and a stop at the second, groups four and three are moved back in that
        // order. The first is already in "moved" and still gets its row written below.
        if (answer == kAbort) {
            qDebug().noquote() << "Failure to move original file";
            // The user stopped the work: the masters after this one stay too.
            for (qsizetype later = planned.size() - 1; later > p; --later)
                mover.moveBack(planned[later].group);
            break;
        }
        // An ignored master is left out of "moved", so its row goes on naming the old folder.
        if (answer != int(ProblemAnswer::Ignore))
            moved << planned[p];
    }
    if (moved.isEmpty())
        return;

    // The rows naming the new places, in one synced commit; only then may the journal let go.
    bool written = false;
    QList<MasterFileTableItem> rows;
    {
        // Let go before anything below waits for an asset.
        MSqlQuery query(db, true);
        SyncedCommit synced(query);
        // If either call fails, "written" stays false and the files are moved back below.
        if (synced.ok() && query.transaction()) {
            written = true;
            for (const Planned &entry : std::as_const(moved)) {
                const Relocation &relocation = m_relocations[entry.relocation];
                MasterFileTableItem row = catalogTables().masterFileTable()->getItem(relocation.master->getID());
                row.setPathID(relocation.toFolder->ID(), true);
                // The name is taken from the planned move, not from the master, since the file may
                // have been given another name at its destination.
                row.setFilename(MString(QFileInfo(mover.moves(entry.group).first().to).fileName()));
                if (!row.id().isValid() || !catalogTables().masterFileTable()->updateItem(row)) {
                    written = false;
                    break;
                }
                rows << row;
            }
            // The commit is tried only when every row was updated; if it fails too, everything is
            // rolled back, so the rows change together or not at all.
            written = written && query.commit();
            if (!written)
                query.rollback();
        }
    }
    if (!written) {
        qDebug().noquote() << "Failure to move original file: the master file rows could not be written";
        // The rows still name the old places, so the files have to return there. m_mastersMoved
        // stays empty and no preview is moved.
        mover.moveBackAll();
        return;
    }
    // rows[m] belongs to moved[m]: a committed batch has added exactly one row for each entry, in
    // the same order.
    for (qsizetype m = 0; m < moved.size(); ++m) {
        const Planned &entry = moved[m];
        const Relocation &relocation = m_relocations[entry.relocation];
        // The group's journal entry is closed only now that its row is committed. The first move
        // of the group is the one whose name went into that row.
        mover.finish(entry.group);
        const QString from = mover.moves(entry.group).first().from;
        const QString to = mover.moves(entry.group).first().to;
        undosteps::followFile(relocation.master, rows[m].filename(), relocation.toFolder->ID(), MString(to));
        m_data.m_mastersMoved.insert(relocation.master->getID(),
                                     {{relocation.fromFolder->ID(), MString(from)}, {relocation.toFolder->ID(), MString(to)}});
        movePreview(relocation);
    }
}

void CopyMoveDRUdozuze::movePreview(const Relocation &relocation)
{
    AutoUser user;
    // A preview that cannot be moved does not undo the master's move; this method returns nothing
    // and at worst writes a log line.
    if (!ready(relocation.fromPreviews, user) || !ready(relocation.toPreviews, user))
        return;
    PathReadLocker lock(PathAsset::rwLock());
    const QString from = relocation.version->getPreviewFileName(relocation.fromPreviews).qstring();
    const QString to = relocation.version->getPreviewFileName(relocation.toPreviews).qstring();
    // Having no preview on disk is a normal case and ends here without a message.
    if (from.isEmpty() || to.isEmpty() || from == to || !QFileInfo::exists(from))
        return;
    constexpr int kAttempts = 5;
    // Five attempts have at most four pauses between them, about four seconds with the default
    // sleep. The last failure leaves the loop without waiting.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (marlet::moveFileDurably(from, to)) {
            // Only a move that succeeded is recorded, so m_fileMoves holds no entry for a preview
            // that stayed behind.
            m_data.m_fileMoves.append({MString(from), MString(to)});
            return;
        }
        if (attempt + 1 == kAttempts)
            break;
        if (previewPause())
            previewPause()();
        else
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    qDebug().noquote() << QStringLiteral("Failed to rename preview file %1 to %2").arg(from, to);
}

// The copy and move of versions: planned whole before anything is written, then written in one
// synced transaction while the files move through the journaled mover.

#include "CopyMoveVersionCommand.h"

#include "BrowseTable.h"
#include "BulkSettingsSteps.h"
#include "CatalogTables.h"
#include "CommandProgress.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "ExifTable.h"
#include "FileUtils.h"
#include "FileMover.h"
#include "ImageMasterAsset.h"
#include "ImportPreviewTable.h"
#include "MasterGroups.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "MasterTable.h"
#include "MasterTableItem.h"
#include "MetaCountingAsset.h"
#include "NewVersionSteps.h"
#include "PathAsset.h"
#include "PathTable.h"
#include "Prompter.h"
#include "SelectionList.h"
#include "ThumbTable.h"
#include "UndoReplay.h"
#include "UndoSteps.h"
#include "VersionAsset.h"
#include "VersionTable.h"
#include "VersionTableItem.h"
#include "WaitedAssets.h"
#include "XmpExportTable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QUuid>

#include <cstring>
#include <chrono>
#include <memory>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using commandassets::ready;
using commandassets::waited;

constexpr int kStackChild = 4;
// Masters whose files are journaled and moved together: each folder is synced once a batch,
// and the progress dialog (and its Cancel) is heard between two batches.
constexpr int kMastersPerBatch = 32;

// One complete, synced copy at exactly the planned name: a name taken meanwhile (which the copy
// would move past) fails, and the copy made under the next name goes again. The errno of a
// failure, 0 when copied.
int copyExactly(const QString &from, const QString &to)
{
    if (FileMover::taken(to))
        return EEXIST;
    MString placed;
    if (!marlet::copyAndRename(MString(from), MString(to), placed))
        return errno ? errno : EIO;
    if (placed.qstring() != to) {
        QFile::remove(placed.qstring());
        return EEXIST;
    }
    return 0;
}

// A file's modification time in nanoseconds since the epoch; 0 when it cannot be read.
qint64 modifiedAt(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Gives the file the modification time (0: leaves it); false when it cannot be set.
bool setModifiedAt(const QString &path, qint64 time)
{
    if (time == 0)
        return true;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(time / 1000000000), long(time % 1000000000)}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A file operation of a replay or a rollback: up to five tries, a second apart.
bool tried(const std::function<bool()> &operation)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        if (operation())
            return true;
    }
    return false;
}

bool removeCopy(const QString &path)
{
    return tried([&path] {
        qDebug().noquote() << "trying to remove" << path;
        return QFile::remove(path) || !QFileInfo::exists(path);
    });
}

struct CopyMoveFailure
{
    int code;
    // The box's text when the code's own does not say it.
    QString told = {};
};

[[noreturn]] void failWith(int code, const QString &log)
{
    qDebug().noquote() << log;
    throw CopyMoveFailure{code};
}

QString copyMoveText(const char *source)
{
    return QCoreApplication::translate("CopyMoveVersionCommand", source);
}

// The folder of a Paths row, as a path of the file system.
QString fileSystemFolder(const DbID &node)
{
    const MString stored = CatalogTables::instance().pathTable()->getNameRecursive(node);
    return QDir::cleanPath(DbManager::instance()->expandFilesystemPath(node.database(), stored).qstring());
}

// The folder must be there, be a folder and take new files. Asked of the system rather than
// tried with a probe file, which a kill between its making and its removal would leave behind.
void checkDestination(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        failWith(CopyMoveVersionCommand::kNoDestination, QStringLiteral("destination doesn't exist: ") + folder);
    if (!info.isDir())
        failWith(CopyMoveVersionCommand::kNotAFolder, QStringLiteral("destination is not a folder ") + folder);
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        failWith(CopyMoveVersionCommand::kReadOnly, QStringLiteral("destination is read-only ") + folder);
}

bool beginsWithNoCase(const QString &name, const QString &prefix)
{
    return name.startsWith(prefix, Qt::CaseInsensitive);
}

// The part of a name before its first dot, in lower case: every name that begins with a base
// name and a dot shares it with that base name.
QString stemOf(const QString &name)
{
    return name.section(u'.', 0, 0).toLower();
}

// A source folder read once for the whole command: its files (as plainNames lists them) and its
// catalogued masters' file names, each by stem, so that finding a master's group does not read
// the folder (and its rows) again for every master.
struct SourceFolder
{
    QHash<QString, QStringList> files;
    QHash<QString, QStringList> catalogued;

    SourceFolder(const QString &folder, const DbID &node)
    {
        for (const QString &name : mastergroups::plainNames(folder))
            files[stemOf(name)] << name;
        for (const QString &name : CatalogTables::instance().masterFileTable()->liveNamesIn(node))
            catalogued[stemOf(name)] << name;
    }
};

// A master whose files the command moves, and where they go.
struct MasterMove
{
    AssetPtr<ImageMasterAsset> master;
    DbID fromNode;
    DbID toNode;
    QString fromPath;
    QString toPath;
    QList<FileMover::Move> moves;
};

// A master a copy into a reference folder duplicates: its files' copies (the master's first),
// the new master once its rows are written, and the placement its principal version's copy got.
struct MasterCopy
{
    AssetPtr<ImageMasterAsset> master;
    QList<FileMover::Move> files;
    DbID made;
    HID principal;
};

// The master's file first, then the files of its folder that go with it by the mover's group
// rule: those beginning with its base name and a dot, but another catalogued master's own files,
// which stay, and a side file it shares with one ("IMG_1.xmp" beside "IMG_1.CR2" and
// "IMG_1.JPG"), which is copied. When any new name is taken (or planned by this command), the
// whole group takes the first counter that frees every name, after the master's base name:
// IMG_1_1.CR2 with IMG_1_1.CR2.xmp and IMG_1_1.xmp.
QList<FileMover::Move> planGroup(const QString &source, const SourceFolder &contents, const QString &destination,
                                 QSet<QString> &planned)
{
    const QFileInfo file(source);
    const QString folder = QDir::cleanPath(file.absolutePath());
    const QString base = file.completeBaseName();
    QStringList others = contents.catalogued.value(stemOf(base));
    others.removeAll(file.fileName());
    QStringList names{file.fileName()};
    QList<bool> copies{false};
    QStringList candidates = contents.files.value(stemOf(base));
    candidates.sort(Qt::CaseInsensitive);
    for (const QString &name : std::as_const(candidates)) {
        if (name == file.fileName() || !beginsWithNoCase(name, base + u'.'))
            continue;
        bool kept = false;
        bool shared = false;
        if (!beginsWithNoCase(name, file.fileName() + u'.')) {
            for (const QString &other : std::as_const(others)) {
                if (name.compare(other, Qt::CaseInsensitive) == 0 || beginsWithNoCase(name, other + u'.'))
                    kept = true;
                else if (beginsWithNoCase(name, QFileInfo(other).completeBaseName() + u'.'))
                    shared = true;
            }
        }
        if (!kept) {
            names << name;
            copies << shared;
        }
    }
    const auto named = [&](const QString &name, int counter) {
        return counter == 0 ? name : base + u'_' + QString::number(counter) + name.mid(base.size());
    };
    for (int counter = 0;; ++counter) {
        bool free = true;
        for (const QString &name : std::as_const(names)) {
            const QString to = destination + u'/' + named(name, counter);
            if (FileMover::taken(to) || planned.contains(to.toLower())) {
                free = false;
                break;
            }
        }
        if (!free)
            continue;
        QList<FileMover::Move> moves;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString to = destination + u'/' + named(names[i], counter);
            planned.insert(to.toLower());
            moves.append({folder + u'/' + names[i], to, copies[i], false});
        }
        return moves;
    }
}

} // namespace

// The construction's work: the plan (nothing written), then the writing.
class CopyMoveVersionCommand::Planner
{
public:
    Planner(CopyMoveVersionCommand &command, const DbID &target, bool keepStacks, bool isMove)
        : m_command(command), m_keepStacks(keepStacks), m_move(isMove), m_targetId(target)
    {
    }

    // Step one: the target and its kind; a failure here shows nothing.
    void findTarget();
    // Step two: what moves where.
    void plan(const QList<SelectionRecord> &selected, CommandProgress *progress);
    // Step three: rows and files, all or nothing.
    void write(CommandProgress *progress);

private:
    void planReference(const AssetPtr<ImageMasterAsset> &master);
    void planPlain(const SelectionRecord &record, const ContainerChildItem &entry,
                   const AssetPtr<ImageMasterAsset> &master);
    void planMasterMove(const AssetPtr<ImageMasterAsset> &master, const DbID &toNode, const QString &destination);
    void planMasterCopy(const AssetPtr<ImageMasterAsset> &master);
    const SourceFolder &sourceFolder(const DbID &node, const QString &file);
    void makeMasters();
    ContainerChildItem copyVersion(const ContainerChildItem &entry);
    void copyFiles(UndoReplay &transaction, CommandProgress *progress);
    void addEntry(const ContainerChildItem &entry);
    AssetPtr<ContainerAsset> container(const DbID &id, const char *failure);
    void tellAlreadyThere();
    void writeGroup(const DbID &parentId, const QList<ContainerChildItem> &group, MUndoData &main);
    void moveFiles(UndoReplay &transaction, CommandProgress *progress);

    CopyMoveVersionCommand &m_command;
    const bool m_keepStacks;
    const bool m_move;
    const DbID m_targetId;
    AutoUser m_user;
    DbIndex m_db = 0;
    AssetPtr<ContainerAsset> m_target;
    bool m_reference = false;
    DbID m_referenceId;
    // The placements the target holds now, by hid.
    QMap<HID, ContainerChildItem> m_present;
    // The placements to work on, by the container that holds them, each once.
    QMap<DbID, QList<ContainerChildItem>> m_entries;
    QSet<HID> m_listed;
    QSet<DbID> m_handledMasters;
    // The target's own placements of moved master versions, which give way.
    QList<ContainerChildItem> m_giveWay;
    QList<MasterMove> m_masterMoves;
    QList<MasterCopy> m_masterCopies;
    // The copy of each version's master, by the version.
    QHash<DbID, qsizetype> m_copyOfVersion;
    QSet<QString> m_plannedNames;
    QHash<DbID, std::shared_ptr<SourceFolder>> m_sourceFolders;
    QString m_referencedFolder;
    int m_skipped = 0;
    // The containers that hold the entries and, for stacks, their parents.
    QMap<DbID, AssetPtr<ContainerAsset>> m_containers;
    QSet<DbID> m_stackSources;
    // The child map changes the commit brings.
    QMap<DbID, QList<ContainerChildItem>> m_leaving;
    QMap<DbID, QList<ContainerChildItem>> m_arriving;
    // Copies' placements by the container they were added to.
    QMap<DbID, QList<QPair<HID, DbID>>> m_added;
};

AssetPtr<ContainerAsset> CopyMoveVersionCommand::Planner::container(const DbID &id, const char *failure)
{
    if (const auto found = m_containers.constFind(id); found != m_containers.constEnd())
        return *found;
    const AssetPtr<ContainerAsset> asset = waited<ContainerAsset>(id, m_user);
    if (asset.isNull())
        failWith(kFailed, QString::fromLatin1(failure));
    m_containers.insert(id, asset);
    return asset;
}

void CopyMoveVersionCommand::Planner::findTarget()
{
    m_target = waited<ContainerAsset>(m_targetId, m_user);
    if (m_target.isNull())
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to validate target container"));
    m_containers.insert(m_targetId, m_target);
    m_db = m_targetId.database();
    AssetPtr<ContainerAsset> kind = m_target;
    if (m_target->isStack()) {
        kind = m_target->parentContainer();
        if (!ready(kind, m_user))
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get stack's parent"));
    }
    m_reference = kind->isReference();
    m_referenceId = kind->referenceID();
    QMutexLocker<AssetMutex> locker(m_target->assetMutex());
    m_present = m_target->childItemMap();
}

void CopyMoveVersionCommand::Planner::addEntry(const ContainerChildItem &entry)
{
    if (m_listed.contains(entry.hid()) || entry.parentID() == m_targetId)
        return;
    m_listed.insert(entry.hid());
    m_entries[entry.parentID()].append(entry);
}

void CopyMoveVersionCommand::Planner::planMasterMove(const AssetPtr<ImageMasterAsset> &master, const DbID &toNode,
                                                     const QString &destination)
{
    const MasterFileTableItem row = CatalogTables::instance().masterFileTable()->getItem(master->getID());
    if (!row.id().isValid() || !row.pathID().isValid())
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to validate master's path asset"));
    if (row.pathID() == toNode)
        return;
    MasterMove move;
    move.master = master;
    move.fromNode = row.pathID();
    move.toNode = toNode;
    move.fromPath = master->filePathName().qstring();
    move.moves = planGroup(move.fromPath, sourceFolder(move.fromNode, move.fromPath), destination, m_plannedNames);
    move.toPath = move.moves.first().to;
    m_masterMoves.append(move);
}

const SourceFolder &CopyMoveVersionCommand::Planner::sourceFolder(const DbID &node, const QString &file)
{
    auto contents = m_sourceFolders.find(node);
    if (contents == m_sourceFolders.end())
        contents = m_sourceFolders.insert(node, std::make_shared<SourceFolder>(QFileInfo(file).absolutePath(), node));
    return **contents;
}

// The copy's names are chosen as a move's, and never a name the referenced folder's rows hold
// already, even for a file that is missing: the copy gets a master of its own, never one of
// those.
void CopyMoveVersionCommand::Planner::planMasterCopy(const AssetPtr<ImageMasterAsset> &master)
{
    if (m_masterCopies.isEmpty()) {
        for (const QString &name : CatalogTables::instance().masterFileTable()->liveNamesIn(m_referenceId))
            m_plannedNames.insert((m_referencedFolder + u'/' + name).toLower());
    }
    const MasterFileTableItem row = CatalogTables::instance().masterFileTable()->getItem(master->getID());
    if (!row.id().isValid() || !row.pathID().isValid())
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to validate master's path asset"));
    const QString from = master->filePathName().qstring();
    MasterCopy copy;
    copy.master = master;
    copy.files = planGroup(from, sourceFolder(row.pathID(), from), m_referencedFolder, m_plannedNames);
    for (const DbID &version : master->versions())
        m_copyOfVersion.insert(version, m_masterCopies.size());
    m_masterCopies.append(copy);
}

void CopyMoveVersionCommand::Planner::planReference(const AssetPtr<ImageMasterAsset> &master)
{
    if (m_handledMasters.contains(master->getID()) || !master->fileExists())
        return;
    m_handledMasters.insert(master->getID());
    for (const ContainerChildItem &entry : CatalogTables::instance().containerTable()->getCCIsByID(master->versions()))
        addEntry(entry);
    if (!m_referenceId.isValid())
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get referenced target's path id"));
    if (m_referencedFolder.isEmpty()) {
        m_referencedFolder = fileSystemFolder(m_referenceId);
        checkDestination(m_referencedFolder);
    }
    if (m_move)
        planMasterMove(master, m_referenceId, m_referencedFolder);
    else
        planMasterCopy(master);
}

void CopyMoveVersionCommand::Planner::planPlain(const SelectionRecord &record, const ContainerChildItem &entry,
                                                const AssetPtr<ImageMasterAsset> &master)
{
    const bool principal = record.hid() == master->masterVersionHID();
    const bool hasFile = master->isRef() || master->fileExists();
    if (!principal || hasFile)
        addEntry(entry);
    if (!m_move || !principal || !hasFile)
        return;
    for (const ContainerChildItem &present : std::as_const(m_present)) {
        if (present.id() == record.versionId() && present.hid() != entry.hid())
            m_giveWay.append(present);
    }
    if (master->isRef())
        return;
    if (!m_target->pathID().isValid())
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get referenced target's path id"));
    const QString destination = fileSystemFolder(m_target->pathID());
    checkDestination(destination);
    planMasterMove(master, m_target->pathID(), destination);
}

void CopyMoveVersionCommand::Planner::plan(const QList<SelectionRecord> &selected, CommandProgress *progress)
{
    ContainerTable &containers = *CatalogTables::instance().containerTable();
    for (const SelectionRecord &record : selected) {
        if (progress)
            progress->advance();
        if (record.versionId().database() != m_db)
            continue;
        const AssetPtr<VersionAsset> version = waited<VersionAsset>(record.versionId(), m_user);
        if (version.isNull())
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get version"));
        ContainerChildItem entry;
        entry.setHid(record.hid());
        if (!containers.getItemByHid(entry) || !entry.parentID().isValid() || entry.id() != record.versionId())
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get container child by hid"));
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        if (!ready(master, m_user) || !ready(master->pathAsset(), m_user))
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get master"));
        if (entry.parentID() == m_targetId) {
            ++m_skipped;
            continue;
        }
        if (m_reference)
            planReference(master);
        else
            planPlain(record, entry, master);
    }
    m_command.m_alreadyInTarget = m_skipped + int(m_giveWay.size());
    tellAlreadyThere();

    // Every container the work touches, waited for now: nothing waits once the rows are open.
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        const AssetPtr<ContainerAsset> parent = container(it.key(), "CopyMoveVersionCommand failed to get parent container");
        if (!parent->isStack())
            continue;
        if (m_keepStacks)
            m_stackSources.insert(it.key());
        const AssetPtr<ContainerAsset> above = parent->parentContainer();
        if (!ready(above, m_user))
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get stack's parent"));
        m_containers.insert(above->ID(), above);
    }
}

void CopyMoveVersionCommand::Planner::tellAlreadyThere()
{
    const int counted = m_command.m_alreadyInTarget;
    if (m_entries.isEmpty()) {
        if (counted > 0)
            Prompter::current()->tellInformationBox(
                m_move ? copyMoveText("No files to move") : copyMoveText("No files to copy"),
                m_move ? copyMoveText("All of the versions in the selection are already in the target folder. No move required.")
                       : copyMoveText("All of the versions in the selection are already in the target folder. No copying required."),
                QStringLiteral("CopyingAllDuplicates"), nullptr);
        throw CopyMoveFailure{kNothingToDo};
    }
    if (counted > 0)
        Prompter::current()->tellInformationBox(
            m_move ? copyMoveText("Some versions don't need to be moved") : copyMoveText("Some versions don't need to be copied"),
            copyMoveText("%1 versions were already in the target folder, so these will be skipped.").arg(counted),
            QStringLiteral("CopyingSomeDuplicates"), nullptr);
}

void CopyMoveVersionCommand::Planner::writeGroup(const DbID &parentId, const QList<ContainerChildItem> &group,
                                                 MUndoData &main)
{
    ContainerTable &containers = *CatalogTables::instance().containerTable();
    ContainerInfoTable &infos = *CatalogTables::instance().containerInfoTable();
    DbID destination = m_targetId;
    if (m_stackSources.contains(parentId) && group.size() > 1) {
        ContainerItem stack;
        stack.setOpen(true);
        stack.setParentItemID(m_targetId);
        if (!infos.addItem(stack, m_db))
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to add new stack"));
        ContainerChildItem placed;
        placed.setID(stack.getID());
        placed.setType(kStackChild);
        placed.setIsStack(true);
        placed.setParentID(m_targetId);
        ContainerItem target;
        target.setID(m_targetId);
        if (!containers.addChildItem(target, placed, false))
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to add new stack"));
        main.m_containersAdded.insert(stack.getID(), {m_targetId, placed.hid()});
        m_arriving[m_targetId].append(placed);
        destination = stack.getID();
    }
    ContainerItem into;
    into.setID(destination);
    for (const ContainerChildItem &entry : group) {
        ContainerChildItem placed = entry;
        placed.setParentID(destination);
        if (!m_move) {
            if (m_reference)
                placed = copyVersion(placed);
            placed.setHid(HID());
            if (!containers.addChildItem(into, placed, false))
                failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to add a copied version"));
            m_added[destination].append({placed.hid(), destination});
            if (m_reference) {
                // The copy of the principal placement is the new master's principal version.
                MasterCopy &copy = m_masterCopies[m_copyOfVersion.value(entry.id())];
                if (copy.principal.isNull() || entry.hid() == copy.master->masterVersionHID())
                    copy.principal = placed.hid();
            }
        } else {
            if (!containers.updateChildItem(placed))
                failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to move a version"));
            main.m_childrenMoved.insert(entry.hid(), {parentId, destination});
            m_leaving[parentId].append(entry);
        }
        m_arriving[destination].append(placed);
    }
    if (!m_move)
        return;

    // A stack the move leaves with one placement hands it to the stack's parent; one left empty
    // goes.
    const AssetPtr<ContainerAsset> parent = m_containers.value(parentId);
    if (!parent->isStack())
        return;
    QMap<HID, ContainerChildItem> left;
    {
        QMutexLocker<AssetMutex> locker(parent->assetMutex());
        left = parent->childItemMap();
    }
    for (const ContainerChildItem &entry : group)
        left.remove(entry.hid());
    if (left.size() > 1)
        return;
    const AssetPtr<ContainerAsset> above = parent->parentContainer();
    const DbID aboveId = above->ID();
    if (left.size() == 1) {
        ContainerChildItem last = left.first();
        ContainerChildItem placed = last;
        placed.setParentID(aboveId);
        if (!containers.updateChildItem(placed))
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to move a version"));
        main.m_childrenMoved.insert(last.hid(), {parentId, aboveId});
        m_leaving[parentId].append(last);
        m_arriving[aboveId].append(placed);
    }
    ContainerChildItem placement;
    {
        QMutexLocker<AssetMutex> locker(above->assetMutex());
        for (const ContainerChildItem &child : std::as_const(above->childItemMap())) {
            if (child.id() == parentId)
                placement = child;
        }
    }
    if (placement.hid().isNull() || !containers.removeHID(placement.hid()) || !infos.removeID(parentId))
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to remove an emptied stack"));
    placement.setIsStack(true);
    main.m_containersRemoved.insert(parentId, {aboveId, placement.hid()});
    m_leaving[aboveId].append(placement);
}

// Each copied master's rows, before its versions': the MasterFile and Master rows of the file at
// its copy's name, which no row held (the plan saw to it), then the source's Master row with the
// new id and copies of its EXIF and thumbnail.
void CopyMoveVersionCommand::Planner::makeMasters()
{
    MasterTable &masters = *CatalogTables::instance().masterTable();
    ExifTable &exif = *CatalogTables::instance().exifTable();
    ThumbTable &thumbs = *CatalogTables::instance().thumbTable();
    for (MasterCopy &copy : m_masterCopies) {
        const QString name = QFileInfo(copy.files.first().to).fileName();
        const MasterTableItem made =
            masters.getItemOrAdd(MString(name), MString(m_referencedFolder), MString(), m_referenceId, HID());
        if (!made.getID().isValid() || !made.fresh())
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to make the copied file's master ") + name);
        copy.made = made.getID();
        MasterTableItem row = masters.getItem(copy.master->getID());
        if (!row.getID().isValid())
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get master"));
        row.setID(copy.made);
        row.setMasterVersionHID(HID());
        DbID exifId;
        if (const QString text = row.getExifID().isValid() ? exif.getExif(row.getExifID()) : QString(); !text.isEmpty()) {
            exifId = exif.addExif(text, m_db);
            if (!exifId.isValid())
                failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to copy a master's EXIF"));
        }
        row.setExifID(exifId);
        DbID thumbId;
        if (row.getThumbID().isValid()) {
            if (const ThumbTable::ThumbTableData thumb = thumbs.getThumb(row.getThumbID()); !thumb.isEmpty()) {
                thumbId = thumbs.addThumb(thumb, m_db);
                if (!thumbId.isValid())
                    failWith(kFailed, QStringLiteral("Failure to make new thumbnail"));
            }
        }
        row.setThumbID(thumbId);
        if (!masters.updateItem(row))
            failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to write the copied file's master"));
    }
}

// A new version under the copied master for one placement: the source version's row (name,
// rating, label, tag, date) with two duplicates of its settings, a copy of its thumbnail and of
// its Browse rows. The placement names it.
ContainerChildItem CopyMoveVersionCommand::Planner::copyVersion(const ContainerChildItem &entry)
{
    const MasterCopy &copy = m_masterCopies[m_copyOfVersion.value(entry.id(), -1)];
    VersionTableItem row;
    row.setID(entry.id());
    if (!CatalogTables::instance().versionTable()->getItem(row))
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to get version"));
    const DbID source = row.getID();
    DbID settings;
    DbID importSettings;
    if (row.getSettingsID().isValid()
        && !newversion::duplicateSettingsSets(row.getSettingsID(), m_db, settings, importSettings))
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to duplicate settings"));
    row.setID(DbID());
    row.setMasterID(copy.made);
    row.setSettingsID(settings);
    row.setImportSettingsID(importSettings);
    row.setUUID(MString(QUuid::createUuid().toString(QUuid::WithBraces)));
    // The marks the settings hold; a set without a main layer (a version never edited) leaves
    // the source row's.
    if (settings.isValid() && !newversion::takeMarks(settings, row))
        qDebug().noquote() << "CopyMoveVersionCommand: the copied settings have no main layer; the row keeps its marks";
    DbID thumbId;
    if (row.getThumbID().isValid()) {
        ThumbTable &thumbs = *CatalogTables::instance().thumbTable();
        if (const ThumbTable::ThumbTableData thumb = thumbs.getThumb(row.getThumbID()); !thumb.isEmpty()) {
            thumbId = thumbs.addThumb(thumb, m_db);
            if (!thumbId.isValid())
                failWith(kFailed, QStringLiteral("Failure to make new thumbnail"));
        }
    }
    row.setThumbID(thumbId);
    if (!CatalogTables::instance().versionTable()->addItem(row, m_db) || !row.getID().isValid())
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to create a version"));
    if (!CatalogTables::instance().browseTable()->copyRowsToVersion(source, row.getID()))
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to copy the Browse rows of a version"));
    m_command.m_createdVersions.append(row.getID());
    ContainerChildItem placed = entry;
    placed.setID(row.getID());
    placed.setMaster(copy.made);
    return placed;
}

// The copies, journaled as each new master's group (a kill before the commit finds no row of
// the master and deletes them beside their identical sources; after it, keeps them) and made
// side by side, complete and synced, at their planned names, in batches of masters; then each
// new master's principal version and the file dates read from its copy.
void CopyMoveVersionCommand::Planner::copyFiles(UndoReplay &transaction, CommandProgress *progress)
{
    int files = 0;
    for (MasterCopy &copy : m_masterCopies) {
        files += int(copy.files.size());
        for (FileMover::Move &file : copy.files)
            file.copy = true;
    }
    if (progress && files > 0) {
        progress->setMaximum(files);
        progress->setValue(0);
    }
    MasterTable &masters = *CatalogTables::instance().masterTable();
    MasterFileTable &rows = *CatalogTables::instance().masterFileTable();
    FileMover &mover = transaction.mover();
    for (qsizetype first = 0; first < m_masterCopies.size(); first += kMastersPerBatch) {
        const qsizetype end = std::min(m_masterCopies.size(), first + kMastersPerBatch);
        QList<int> groups;
        for (qsizetype i = first; i < end; ++i)
            groups << mover.addMasterGroup(m_db, m_masterCopies[i].made, 0, m_masterCopies[i].files);
        if (!mover.record())
            failWith(kFileFailed, QStringLiteral("CopyMoveVersionCommand could not journal its copies"));
        mover.moveAll();
        for (int k = 0; k < groups.size(); ++k) {
            const MasterCopy &copy = m_masterCopies[first + k];
            for (int f = 0; f < copy.files.size(); ++f) {
                const FileMover::Move &file = copy.files[f];
                if (mover.state(groups[k], f) != FileMover::State::Done) {
                    const int error = mover.error(groups[k], f);
                    failWith(kFileFailed, QStringLiteral("File error %1 : %2 (%3 to %4)")
                                              .arg(error)
                                              .arg(QString::fromLocal8Bit(std::strerror(error)), file.from, file.to));
                }
                m_command.m_fileCopies.append({file.from, file.to});
                m_command.m_copyTimes.append(modifiedAt(file.to));
                qDebug().noquote() << "Successfully copied" << file.from << "to" << file.to;
            }
            MasterTableItem master = masters.getItem(copy.made);
            master.setMasterVersionHID(copy.principal);
            MasterFileTableItem row = rows.getItem(copy.made);
            const MString path(copy.files.first().to);
            row.setFileDate(MasterFileTable::readFileDate(path));
            row.setXmpDate(MasterFileTable::readXmpDate(path));
            if (!master.getID().isValid() || !masters.updateItem(master) || !row.id().isValid() || !rows.updateItem(row))
                failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to write the copied file's master"));
            if (progress) {
                progress->setValue(progress->value() + int(copy.files.size()));
                if (progress->cancelled())
                    failWith(kFileFailed, QStringLiteral("CopyMoveVersionCommand was cancelled"));
            }
        }
    }
}

void CopyMoveVersionCommand::Planner::moveFiles(UndoReplay &transaction, CommandProgress *progress)
{
    int files = 0;
    for (const MasterMove &move : std::as_const(m_masterMoves))
        files += int(move.moves.size());
    if (progress) {
        progress->setMaximum(files);
        progress->setValue(0);
    }
    FileMover &mover = transaction.mover();
    for (qsizetype first = 0; first < m_masterMoves.size(); first += kMastersPerBatch) {
        const qsizetype end = std::min(m_masterMoves.size(), first + kMastersPerBatch);
        QList<int> groups;
        for (qsizetype i = first; i < end; ++i) {
            const MasterMove &move = m_masterMoves[i];
            groups << mover.addMasterGroup(m_db, move.master->getID(), 0, move.moves);
        }
        if (!mover.record())
            failWith(kFileFailed, QStringLiteral("CopyMoveVersionCommand could not journal its moves"));
        mover.moveAll();
        for (int k = 0; k < groups.size(); ++k) {
            const QList<FileMover::Move> &moves = m_masterMoves[first + k].moves;
            for (int f = 0; f < moves.size(); ++f) {
                if (mover.state(groups[k], f) != FileMover::State::Done) {
                    const int error = mover.error(groups[k], f);
                    failWith(kFileFailed, QStringLiteral("File error %1 : %2 (%3 to %4)")
                                          .arg(error)
                                          .arg(QString::fromLocal8Bit(std::strerror(error)), moves[f].from, moves[f].to));
                }
                qDebug().noquote() << "Successfully moved" << moves[f].from << "to" << moves[f].to;
            }
            if (progress) {
                progress->setValue(progress->value() + int(moves.size()));
                if (progress->cancelled())
                    failWith(kFileFailed, QStringLiteral("CopyMoveVersionCommand was cancelled"));
            }
        }
    }
}

void CopyMoveVersionCommand::Planner::write(CommandProgress *progress)
{
    MUndoData main;
    main.SetDatabase(m_db);
    UndoReplay transaction(true, m_db);
    transaction.beginWrite();
    try {
        makeMasters();
        for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
            writeGroup(it.key(), it.value(), main);
        ContainerTable &containers = *CatalogTables::instance().containerTable();
        for (const ContainerChildItem &entry : std::as_const(m_giveWay)) {
            if (!containers.removeHID(entry.hid()))
                failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to remove the target's own placement"));
            main.m_versionsRemoved.insert({entry.id(), entry.hid()}, {entry.master(), m_targetId});
            m_leaving[m_targetId].append(entry);
        }
        // The masters' rows name their final places inside the transaction; the files move
        // before it commits, journaled, so a kill in between is settled by these rows.
        MasterFileTable &files = *CatalogTables::instance().masterFileTable();
        for (const MasterMove &move : std::as_const(m_masterMoves)) {
            QMutexLocker<AssetMutex> locker(move.master->assetMutex());
            MasterFileTableItem row = files.getItem(move.master->getID());
            row.setPathID(move.toNode, true);
            row.setFilename(MString(QFileInfo(move.toPath).fileName()));
            if (!row.id().isValid() || !files.updateItem(row))
                failWith(kFailed, QStringLiteral("CopyMoveVersionCommand failed to write a master's file row"));
            main.m_mastersMoved.insert(move.master->getID(),
                                       {{move.fromNode, MString(move.fromPath)}, {move.toNode, MString(move.toPath)}});
        }
        moveFiles(transaction, progress);
        copyFiles(transaction, progress);
    } catch (...) {
        transaction.rollBack();
        throw;
    }

    for (const MasterMove &move : std::as_const(m_masterMoves)) {
        const AssetPtr<ImageMasterAsset> master = move.master;
        const MString name(QFileInfo(move.toPath).fileName());
        const DbID node = move.toNode;
        const MString path(move.toPath);
        transaction.afterCommit([master, name, node, path] { undosteps::followFile(master, name, node, path); });
    }
    QMap<DbID, AssetPtr<ContainerAsset>> assets = m_containers;
    const QMap<DbID, QList<ContainerChildItem>> leaving = m_leaving;
    const QMap<DbID, QList<ContainerChildItem>> arriving = m_arriving;
    transaction.afterCommit([assets, leaving, arriving] {
        AutoUser user;
        for (auto it = leaving.constBegin(); it != leaving.constEnd(); ++it)
            assets.value(it.key())->removeChildrenRefs(it.value(), true, true);
        for (auto it = arriving.constBegin(); it != arriving.constEnd(); ++it) {
            // A stack the command made is loaded from its committed rows; its map gets the same.
            AssetPtr<ContainerAsset> into = assets.value(it.key());
            if (into.isNull())
                into = waited<ContainerAsset>(it.key(), user);
            if (!into.isNull())
                into->addChildrenRefs(it.value(), true);
        }
    });
    if (!transaction.commit())
        failWith(kFailed, QStringLiteral("CopyMoveVersionCommand: its rows did not commit"));
    if (!m_command.m_createdVersions.isEmpty()) {
        // The preview queue lives in the root database, outside the rows' transaction: the
        // versions are queued once their rows are there for good.
        if (!CatalogTables::instance().importPreviewTable()->addVersions(m_command.m_createdVersions, false))
            qDebug().noquote() << "CopyMoveVersionCommand could not queue the copied versions' previews";
        MetaCountingAsset::recount(m_command.m_createdVersions);
    }
    // The copied sidecars hold the sources' versions; the writer gives each copy its own.
    for (const MasterCopy &copy : std::as_const(m_masterCopies))
        m_command.m_copiedMasters.append(copy.made);
    m_command.m_copiedDb = m_db;
    bulksettings::queueOwnSidecars(m_db, m_command.m_copiedMasters);

    // The work is done: every later replay of the records writes all of it.
    main.m_firstRedo = false;
    m_command.m_records.append(main);
    for (auto it = m_added.constBegin(); it != m_added.constEnd(); ++it) {
        MUndoData copies;
        copies.SetDatabase(m_db);
        copies.m_firstRedo = false;
        copies.m_childrenAdded = it.value();
        m_command.m_records.append(copies);
    }
}

CopyMoveVersionCommand::CopyMoveVersionCommand(const SelectionList &selection, const DbID &target, bool keepStacks,
                                               bool isMove, unsigned count)
    : SelectionCommand(selection)
{
    Q_UNUSED(count)
    const QList<SelectionRecord> selected = selection.selected();
    if (selected.isEmpty()) {
        qDebug().noquote() << "CopyMoveVersionCommand called with no selection list";
        throw kFailed;
    }
    Planner planner(*this, target, keepStacks, isMove);
    try {
        planner.findTarget();
    } catch (const CopyMoveFailure &failure) {
        throw failure.code;
    }
    const std::unique_ptr<CommandProgress> progress =
        CommandProgress::showSteps(isMove ? copyMoveText("Moving files") : copyMoveText("Copying files"), int(selected.size()), true);
    try {
        planner.plan(selected, progress.get());
        if (SelectionList *working = list()) {
            for (const SelectionRecord &record : selected)
                working->removeItem(record.hid());
        }
        planner.write(progress.get());
    } catch (const CopyMoveFailure &failure) {
        m_records.clear();
        m_fileCopies.clear();
        m_copyTimes.clear();
        m_createdVersions.clear();
        if (failure.code != kNothingToDo)
            Prompter::current()->tellCritical(copyMoveText("Lumora Pro"),
                                              failure.told.isEmpty() ? failureText(failure.code) : failure.told);
        throw failure.code;
    }
}

CopyMoveVersionCommand::~CopyMoveVersionCommand() = default;

QString CopyMoveVersionCommand::failureText(int code)
{
    switch (code) {
    case kReadOnly:
        return copyMoveText("Unable to complete the action.  The destination folder is read-only.");
    case kNotAFolder:
        return copyMoveText("Unable to complete the action.  The destination was not a valid folder.");
    case kNoDestination:
        return copyMoveText("Unable to complete the action.  The destination folder does not exist.");
    default:
        return copyMoveText("Unable to complete the action. The versions were not moved or copied.");
    }
}

bool CopyMoveVersionCommand::copyAgain()
{
    for (const auto &[from, to] : std::as_const(m_fileCopies)) {
        if (FileMover::taken(to)) {
            qDebug().noquote() << "Redo CopyMoveVersionCommand: the copy's name is taken" << to;
            return false;
        }
    }
    for (qsizetype i = 0; i < m_fileCopies.size(); ++i) {
        // Plain references, not a structured binding: clang before 16 cannot capture those.
        const QString &from = m_fileCopies[i].first;
        const QString &to = m_fileCopies[i].second;
        const qint64 time = m_copyTimes.value(i);
        const bool copied = tried([&from, &to, time] {
            qDebug().noquote() << "trying to re-copy" << from << "  to:" << to;
            if (!QFileInfo::exists(to) && copyExactly(from, to) != 0)
                return false;
            return setModifiedAt(to, time);
        });
        if (!copied) {
            qDebug().noquote() << "Redo CopyMoveVersionCommand failed to copy" << from << "\n to:" << to;
            for (qsizetype k = i - 1; k >= 0; --k)
                removeCopy(m_fileCopies[k].second);
            return false;
        }
    }
    return true;
}

bool CopyMoveVersionCommand::restoreCopy(qsizetype index)
{
    const auto &[from, to] = m_fileCopies[index];
    return copyExactly(from, to) == 0 && setModifiedAt(to, m_copyTimes.value(index));
}

bool CopyMoveVersionCommand::deleteCopies()
{
    for (qsizetype i = m_fileCopies.size() - 1; i >= 0; --i) {
        if (!removeCopy(m_fileCopies[i].second)) {
            qDebug().noquote() << "Undo CopyMoveVersionCommand failed to remove" << m_fileCopies[i].second;
            for (qsizetype k = i + 1; k < m_fileCopies.size(); ++k)
                restoreCopy(k);
            return false;
        }
    }
    return true;
}

bool CopyMoveVersionCommand::redo()
{
    const bool first = std::exchange(m_firstRedo, false);
    if (first)
        return SelectionCommand::redo();
    const std::unique_ptr<CommandProgress> progress =
        CommandProgress::showSteps(copyMoveText("Redo moving files"), int(m_records.size()), false);
    if (!copyAgain())
        return false;
    for (MUndoData &record : m_records) {
        if (!record.redo()) {
            qDebug().noquote() << "CopyMoveVersionCommand::redo() error. Aborting";
            for (const auto &[from, to] : std::as_const(m_fileCopies))
                removeCopy(to);
            return false;
        }
        if (progress)
            progress->advance();
    }
    if (!m_createdVersions.isEmpty()) {
        if (!CatalogTables::instance().browseTable()->setVersionRowsRemoved(m_createdVersions, false))
            return false;
        MetaCountingAsset::recount(m_createdVersions);
    }
    bulksettings::queueOwnSidecars(m_copiedDb, m_copiedMasters);
    return SelectionCommand::redo();
}

bool CopyMoveVersionCommand::undo()
{
    const std::unique_ptr<CommandProgress> progress =
        CommandProgress::showSteps(copyMoveText("Undo moving files"), int(m_records.size()), false);
    if (!deleteCopies())
        return false;
    // A copy's sidecar still waiting to be written would be made again beside the deleted copy.
    for (const DbID &master : std::as_const(m_copiedMasters))
        CatalogTables::instance().mxmpExportTable()->removeMaster(master);
    // Last written first: the copies' placements, then the moves, stacks and masters.
    for (qsizetype i = m_records.size() - 1; i >= 0; --i) {
        if (!m_records[i].undo()) {
            qDebug().noquote() << "CopyMoveVersionCommand::undo error. Aborting";
            for (qsizetype k = 0; k < m_fileCopies.size(); ++k)
                restoreCopy(k);
            return false;
        }
        if (progress)
            progress->advance();
    }
    // The created versions leave the counts and the metadata browser; their other rows stay.
    if (!m_createdVersions.isEmpty()) {
        MetaCountingAsset::uncount(m_createdVersions);
        if (!CatalogTables::instance().browseTable()->setVersionRowsRemoved(m_createdVersions, true))
            return false;
    }
    return SelectionCommand::undo();
}

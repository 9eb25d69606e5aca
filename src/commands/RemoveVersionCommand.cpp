// The remove-version command: the placements' rows, then the masters and the stacks, one
// transaction per placement in each pass, then the files of the versions whose rows all committed.

#include "RemoveVersionCommand.h"

#include "AssetManager.h"
#include "BrowseTable.h"
#include "BulkSettingsSteps.h"
#include "CatalogTables.h"
#include "CommandProgress.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "FileUtils.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "ImportPreviewTable.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterTable.h"
#include "MetaCountingAsset.h"
#include "NewSettingsTable.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "Prompter.h"
#include "SelectionList.h"
#include "VersionAsset.h"
#include "VersionTable.h"
#include "VersionTableItem.h"
#include "WaitedAssets.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

namespace {

// Carries out a removal of image versions and replays it for undo and redo. The constructor drives
// a short-lived Remover through a fixed order: collect turns the targets into placement rows,
// previews loads their assets and works out the preview paths, askAboutTrash settles how files may
// go, and run does the work. The steps before run write no row and touch no file, so a failure
// there only needs the counts restored. Inside run, firstPass and secondPass commit rows, giveBack
// reverses a version that failed part way, and moveFiles touches the disk last. A version enters
// m_undoData only after a commit, and later undo and redo work from the command's own maps, since
// the Remover is gone by then.
QString trRemove(const char *text)
{
    return QCoreApplication::translate("RemoveVersionCommand", text);
}

using commandassets::ready;
using commandassets::waited;

// Holds the replaceable check in a function-local static, built on first use, and returns it by
// reference so that setTrashCheck can assign to it and hasTrash can call it.
std::function<bool(const QString &)> &trashCheck()
{
    static std::function<bool(const QString &)> check;
    return check;
}

// An empty std::function tests as false, so without a replacement the question goes to
// marlet::canMoveToTrash.
bool hasTrash(const QString &path)
{
    return trashCheck() ? trashCheck()(path) : marlet::canMoveToTrash(MString(path));
}

// Ends the preparation steps, collect and previews, before a row has been written. The int it
// throws is caught by the command's constructor, which counts the versions again and passes it on.
[[noreturn]] void failRemoval(const char *message)
{
    qDebug().noquote() << message;
    throw int(RemoveVersionCommand::kFailed);
}

// The files that go with a master: the file and the side files under its full and its base name.
QStringList masterFiles(const QString &path)
{
    // completeBaseName cuts at the last dot only. For /p/a.b.jpg the base is /p/a.b, so the list
    // holds /p/a.b.jpg.xmp as well as /p/a.b.xmp. The names are candidates, not files known to
    // exist; callers check for existence. Both letter cases are listed because a case-sensitive
    // file system treats them as different files.
    const QFileInfo file(path);
    const QString base = file.absolutePath() + u'/' + file.completeBaseName();
    return {path,
            path + QStringLiteral(".xmp"),
            path + QStringLiteral(".mib"),
            base + QStringLiteral(".xmp"),
            base + QStringLiteral(".thm"),
            base + QStringLiteral(".wav"),
            path + QStringLiteral(".MIB"),
            base + QStringLiteral(".XMP"),
            base + QStringLiteral(".THM"),
            base + QStringLiteral(".WAV")};
}

// Deletes the preview cache files of the versions. A cache file that stays only takes room: it is
// logged, and nothing else depends on it.
void deletePreviews(const QList<DbID> &versions, const QMap<DbID, QStringList> &previews)
{
    for (const DbID &version : versions) {
        for (const QString &path : previews.value(version)) {
            QFile file(path);
            // The existence test comes first so that a preview that is already gone is not logged
            // as a failed deletion.
            if (file.exists() && !file.remove())
                qDebug().noquote() << "RemoveVersionCommand: the preview" << path << "could not be deleted:" << file.errorString();
        }
    }
}

// Queues previews for the versions brought back, whose preview cache files the removal deleted.
void queuePreviews(const QList<DbID> &versions)
{
    if (versions.isEmpty())
        return;
    if (!CatalogTables::instance().importPreviewTable()->addVersions(versions, true)) {
        qWarning("RemoveVersionCommand: the versions brought back could not be queued for previews");
        return;
    }
    bulksettings::wakePreviews();
}

// The pairs of the records' files that are in the trash, as two parallel lists.
void trashedPairs(const MUndoData &record, QStringList &sources, QStringList &trashPaths)
{
    for (const auto &[source, trash] : record.m_fileMoves) {
        // An empty trash path means the file has no known place in the trash, as after an
        // immediate deletion, so there is nothing to fetch back. Skipping the pair in both lists
        // keeps their indexes matched.
        if (trash.isEmpty())
            continue;
        sources << source.qstring();
        trashPaths << trash.qstring();
    }
}

} // namespace

// The construction's working data and passes.
class RemoveVersionCommand::Remover
{
public:
    Remover(RemoveVersionCommand &command, bool keepMasters, bool deleteMasterFiles)
        : m_command(command), m_keepMasters(keepMasters), m_deleteMasterFiles(deleteMasterFiles)
    {
    }

    void collect(const QList<SelectionRecord> &targets);
    void previews();
    void askAboutTrash();
    void run();
    // The versions withdrawn from the counts whose Version rows stayed live.
    QList<DbID> staying() const;
    const QList<DbID> &withdrawn() const { return m_withdrawn; }

private:
    struct RowAssets
    {
        AssetPtr<VersionAsset> version;
        AssetPtr<ImageMasterAsset> master;
        AssetPtr<ContainerAsset> container;
    };

    // Removes one placement and, when it is the last one, the version with it. Returns false when
    // its transaction was rolled back or did not commit, and the caller must then give the version
    // back. A version that failed earlier returns true without work, so its other placements are
    // passed over.
    bool firstPass(const ContainerChildItem &row, const CommandProgress *progress);
    // Flags the master's rows for a master version and dissolves a stack left with one member or
    // none. It relies on firstPass having finished for the rows, because only then do the stacks'
    // child maps show what is left.
    bool secondPass(const ContainerChildItem &row);
    void moveFiles();
    // Takes a version whose rows did not all commit back out of the command: its committed rows
    // are put back, so that its files and rows keep agreeing.
    void giveBack(const DbID &version);

    RemoveVersionCommand &m_command;
    const bool m_keepMasters;
    const bool m_deleteMasterFiles;
    AutoUser m_user;

    // Keyed by placement, so a version shown in three containers has three rows here but a single
    // entry in m_withdrawn. Both passes walk this map in the same key order.
    QMap<HID, ContainerChildItem> m_rows;
    // Filled by previews for each entry of m_rows. The passes read it without a null check, so
    // previews must have succeeded before run starts.
    QMap<HID, RowAssets> m_assets;
    // Master version id to its master.
    QMap<DbID, DbID> m_mastersToRemove;
    // Placement to the stack that held it.
    QMap<HID, DbID> m_stacksTouched;
    // The user's files of each version, which go to the trash.
    QMultiMap<DbID, QString> m_files;
    // The program's own preview cache files of each version, which are deleted: the preview
    // queue makes them again for the versions an undo brings back.
    QMultiMap<DbID, QString> m_previews;
    // Versions to leave the counts, without duplicates. The constructor uses this list both to
    // uncount them and, on failure, to count them again.
    QList<DbID> m_withdrawn;
    // Versions whose Version row this command flagged removed.
    QSet<DbID> m_gone;
    // Versions of which a row failed; none of their work stays.
    QSet<DbID> m_failed;
    // Set once the user agrees to immediate deletion; it then applies to the whole command, not
    // only to the file that raised the question.
    bool m_deleteNow = false;
    // True from the first committed placement on. Until then a failure can simply throw;
    // afterwards the run has to continue and put back what failed.
    bool m_committed = false;
    bool m_partial = false;
};

void RemoveVersionCommand::Remover::collect(const QList<SelectionRecord> &targets)
{
    // This is the command's own list, from which placements are dropped as they are entered, so
    // the selection it holds no longer names rows about to go.
    SelectionList *working = m_command.list();
    auto enter = [&](const ContainerChildItem &row) {
        // A derived version selected beside its master version comes in twice: once itself and
        // once with its master's placements. It leaves the selection once.
        if (m_rows.contains(row.hid()))
            return;
        m_rows.insert(row.hid(), row);
        if (!m_withdrawn.contains(row.id()))
            m_withdrawn << row.id();
        if (working && working->hidSelected(row.hid()))
            working->removeItem(row.hid());
    };
    for (const SelectionRecord &target : targets) {
        const AssetPtr<VersionAsset> version = waited<VersionAsset>(target.versionId(), m_user);
        if (version.isNull())
            failRemoval("Remove Version Command failed to get version");
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        if (!ready(master, m_user))
            failRemoval("Remove Version Command failed to get master");
        ContainerChildItem row;
        row.setHid(target.hid());
        if (!CatalogTables::instance().containerTable()->getItemByHid(row) || !row.parentID().isValid())
            failRemoval("Remove Version failed to get container child by hid");
        // The comparison is by placement, not by version: only the row recorded as the master
        // version's own brings the whole master into the command. Another target enters just its
        // own row.
        if (target.hid() != master->masterVersionHID()) {
            enter(row);
            continue;
        }
        // Skipping here can leave nothing to remove. If the selection holds only master versions,
        // m_withdrawn stays empty and the constructor throws kNothingToRemove.
        if (m_keepMasters)
            continue;
        m_mastersToRemove.insert(target.versionId(), master->getID());
        if (m_deleteMasterFiles) {
            if (!ready(master->pathAsset(), m_user))
                failRemoval("Remove Version command failed to validate masters path asset");
            // The files are filed under the master version's id, not the master's. They therefore
            // travel in that version's change record and stay on disk if that version is given
            // back.
            for (const QString &name : masterFiles(master->filePathName().qstring()))
                m_files.insert(target.versionId(), name);
        }
        for (const ContainerChildItem &placement : CatalogTables::instance().containerTable()->getCCIsByID(master->versions())) {
            if (waited<VersionAsset>(placement.id(), m_user).isNull())
                failRemoval("Remove Version Command failed to get version in remove master loop");
            enter(placement);
        }
    }
}

void RemoveVersionCommand::Remover::previews()
{
    for (const ContainerChildItem &row : std::as_const(m_rows)) {
        RowAssets assets;
        assets.version = waited<VersionAsset>(row.id(), m_user);
        assets.container = waited<ContainerAsset>(row.parentID(), m_user);
        if (assets.version.isNull() || assets.container.isNull())
            failRemoval("Remove Version Command failed to get parent container");
        assets.master = assets.version->imageMaster();
        if (!ready(assets.master, m_user))
            failRemoval("Remove Version Command failed to get master");
        AssetPtr<ContainerAsset> folderOwner = assets.container;
        // A stack is not asked for a folder of its own: the preview name is made from the path
        // asset of the container that holds the stack.
        if (assets.container->isStack()) {
            folderOwner = assets.container->parentContainer();
            if (!ready(folderOwner, m_user))
                failRemoval("Remove Version Command failed to get stack's parent");
        }
        const AssetPtr<PathAsset> folder = folderOwner->pathAsset();
        if (!ready(folder, m_user))
            failRemoval("Remove Version command failed to validate parent container's path asset");
        QString preview;
        {
            // The block limits the lock to the making of the name. The path asset has already been
            // waited for, so no wait happens while the lock is held.
            PathLocker<false> lock(PathAsset::rwLock());
            preview = assets.version->getPreviewFileName(folder).qstring();
        }
        // A version with several placements can yield the same preview path more than once; the
        // check keeps one copy of each pair.
        if (!preview.isEmpty() && !m_previews.contains(row.id(), preview))
            m_previews.insert(row.id(), preview);
        m_assets.insert(row.hid(), assets);
    }
}

void RemoveVersionCommand::Remover::askAboutTrash()
{
    for (const QString &path : std::as_const(m_files)) {
        // Most candidate side files do not exist, and a missing file must not raise the question.
        // One existing file without a trash is enough to ask, and the question is asked at most
        // once.
        if (!QFileInfo::exists(path) || hasTrash(path))
            continue;
        const std::optional<bool> answer = Prompter::current()->askDestructive(
            trRemove("Delete Immediately"), trRemove("Delete all versions immediately?\n\nThis command cannot be undone."),
            trRemove("Some of the selected files are located on a volume that does not support a %1. ").arg(trRemove("Trash Can"))
                + trRemove("The files must be deleted immediately. This action cannot be undone.\n\n")
                + trRemove("Please note that this will clear your Undo history."),
            QStringLiteral("Delete"));
        // A prompt that returns no answer counts as a refusal. The MError reaches the constructor,
        // which counts the versions again and rethrows its type as an int.
        if (!answer.value_or(false))
            THROW_MERROR(QStringLiteral("Remove version cancelled"), MError::eRemoveVersionCancelled);
        m_deleteNow = true;
        return;
    }
}

bool RemoveVersionCommand::Remover::firstPass(const ContainerChildItem &row, const CommandProgress *progress)
{
    const DbID versionId = row.id();
    if (m_failed.contains(versionId))
        return true;
    const RowAssets &assets = m_assets[row.hid()];
    // Works on a copy, which starts from what earlier placements of the same version recorded. It
    // replaces the stored record only after the commit, so m_undoData never describes rows that
    // were rolled back.
    MUndoData record = m_command.m_undoData.value(versionId);
    record.SetDatabase(versionId.database());
    const DbID masterId = assets.master->getID();
    bool last = false;
    auto failed = [&](const char *message) {
        qDebug().noquote() << message;
        return false;
    };
    auto work = [&]() -> bool {
        // Cancel is looked at before the placement's first write, so a cancelled placement has
        // nothing of its own to reverse.
        if (progress && progress->cancelled())
            return failed("RemoveVersionCommand: cancelled");
        // The row being removed still counts here, so fewer than two means it is the last. With
        // two placements, the first call sees 2 and removes only the row; the second sees 1 and
        // flags the version and its data as well.
        last = CatalogTables::instance().containerTable()->countVersionRefs(versionId) < 2;
        if (last) {
            QList<HID> data;
            if (!CatalogTables::instance().browseTable()->getVersionData(versionId, data))
                return failed("Problem getting version's meta data");
            if (!data.isEmpty() && !CatalogTables::instance().browseTable()->setDataRemoved(data, true))
                return failed("Problem removing version's meta data");
            record.m_versionDataRemoved += data;
            if (!CatalogTables::instance().versionTable()->removeID(versionId))
                return failed("Problem removing version id from the version table");
        }
        if (assets.container->isStack())
            m_stacksTouched.insert(row.hid(), assets.container->ID());
        if (!CatalogTables::instance().containerTable()->removeHID(row.hid()))
            return failed("Problem removing version from parent container");
        record.m_versionsRemoved.insert({versionId, row.hid()}, {masterId, assets.container->ID()});
        // Sidecars are rewritten only for a master that stays. One that is leaving is left out, as
        // is one already queued by an earlier placement of this version.
        const bool sidecars = versionId.database() == DbManager::tmpDb()
                              || (globals && globals->preferences().allowCatalogXMPCreation);
        if (sidecars && !m_mastersToRemove.values().contains(masterId) && !record.m_xmpExport.contains(masterId))
            record.m_xmpExport << masterId;
        // The list is rebuilt rather than extended: the copied record may already hold these files
        // from an earlier placement, and adding them again would duplicate the moves.
        record.m_fileMoves.clear();
        for (const QString &path : m_files.values(versionId)) {
            qDebug().noquote() << "trashing" << path;
            if (QFileInfo::exists(path))
                record.m_fileMoves.append({MString(path), MString()});
        }
        return true;
    };

    MSqlQuery query(versionId.database(), true);
    query.transaction(false);
    if (!work()) {
        query.rollback();
        // The rollback covers only the database. This entry was made in memory inside work, so it
        // is taken back by hand, here and after a failed commit.
        m_stacksTouched.remove(row.hid());
        return false;
    }
    if (!query.commit()) {
        m_stacksTouched.remove(row.hid());
        return failed("RemoveVersionCommand: the removal did not commit");
    }
    m_committed = true;
    m_command.m_undoData.insert(versionId, record);
    if (last)
        m_gone.insert(versionId);
    // The loaded assets change only after the commit, so they never run ahead of the rows.
    // secondPass depends on this step, as it counts a stack's members from the asset and not from
    // the table.
    assets.container->removeChildrenRefs({row}, true, true);
    if (last)
        assets.master->removeVersion(versionId);
    return true;
}

bool RemoveVersionCommand::Remover::secondPass(const ContainerChildItem &row)
{
    const DbID versionId = row.id();
    // A version has no record when its first placement was never reached because of a cancel, so
    // the second pass leaves it alone.
    if (m_failed.contains(versionId) || !m_command.m_undoData.contains(versionId))
        return true;
    MUndoData &record = m_command.m_undoData[versionId];
    // A master version with several placements comes through here once for each of them. The check
    // against the record makes sure its master is flagged only once.
    const bool master = m_mastersToRemove.contains(versionId) && !record.m_mastersRemoved.contains(m_mastersToRemove[versionId]);
    AssetPtr<ContainerAsset> stack;
    AssetPtr<ContainerAsset> parent;
    if (m_stacksTouched.contains(row.hid())) {
        stack = waited<ContainerAsset>(m_stacksTouched[row.hid()], m_user);
        parent = stack.isNull() ? AssetPtr<ContainerAsset>() : stack->parentContainer();
        // Without a usable parent there is nowhere to move a last member, so the stack step is
        // dropped while the master step can still run.
        if (!ready(parent, m_user))
            stack = AssetPtr<ContainerAsset>();
    }
    if (!master && stack.isNull())
        return true;

    // Changes gather in a copy until the commit. If this transaction fails, the stored record
    // still lists exactly what was committed before, which is what giveBack needs to undo.
    MUndoData changed = record;
    AssetPtr<ImageMasterAsset> removedMaster;
    QList<ContainerChildItem> leaving;
    ContainerChildItem stackRow;
    bool stackGoes = false;
    auto work = [&]() -> bool {
        if (master) {
            // A version without import settings (an older catalogue's) has none to flag.
            const DbID settings = m_assets[row.hid()].version->vti().getImportSettingsID();
            if (!settings.isNull()) {
                if (!CatalogTables::instance().newSettingsTable()->removeID(settings)) {
                    qDebug().noquote() << "Problem removing import settings";
                    return false;
                }
                changed.m_settingsRemoved << settings;
            }
            const DbID masterId = m_mastersToRemove[versionId];
            if (!CatalogTables::instance().masterTable()->removeID(masterId)
                || !CatalogTables::instance().masterFileTable()->removeID(masterId)) {
                qDebug().noquote() << "RemoveVersionCommand: the master's rows could not be flagged removed";
                return false;
            }
            changed.m_mastersRemoved << masterId;
            changed.m_xmpExport.removeAll(masterId);
            removedMaster = m_assets[row.hid()].master;
        }
        if (stack.isNull())
            return true;
        QMap<HID, ContainerChildItem> children;
        {
            // The map is copied under the asset's mutex and used after its release, so the lock is
            // not held during the table updates below.
            QMutexLocker<AssetMutex> locker(stack->assetMutex());
            children = stack->childItemMap();
        }
        // Take a stack of three that loses two. The first of those rows finds one child left,
        // moves it to the parent and clears the local map, so the stack itself goes too. The
        // second row finds the stack already empty and no longer among the parent's children, and
        // returns with nothing to do.
        if (children.size() == 1) {
            ContainerChildItem child = children.first();
            child.setParentID(parent->ID());
            if (!CatalogTables::instance().containerTable()->updateChildItem(child)) {
                qDebug().noquote() << "RemoveVersionCommand: the stack's last member could not leave it";
                return false;
            }
            changed.m_childrenMoved.insert(child.hid(), {stack->ID(), parent->ID()});
            // The unchanged copy, still naming the stack as its parent, is what is later taken out
            // of the stack; the copy for the new parent is made after the commit.
            leaving << children.first();
            children.clear();
        }
        if (!children.isEmpty())
            return true;
        stackRow.setHid(stack->hid());
        if (!parent->getChildByHid(stackRow))
            return true;
        stackRow.setIsStack(true);
        if (!CatalogTables::instance().containerTable()->removeHID(stackRow.hid()) || !CatalogTables::instance().containerInfoTable()->removeID(stack->ID())) {
            qDebug().noquote() << "RemoveVersionCommand: the empty stack could not be removed";
            return false;
        }
        changed.m_containersRemoved.insert(stack->ID(), {parent->ID(), stackRow.hid()});
        stackGoes = true;
        return true;
    };

    MSqlQuery query(versionId.database(), true);
    query.transaction(false);
    if (!work()) {
        query.rollback();
        return false;
    }
    if (!query.commit())
        return false;
    record = changed;
    if (!removedMaster.isNull())
        m_command.m_removedMasters << removedMaster;
    if (!leaving.isEmpty()) {
        stack->removeChildrenRefs(leaving, true, true);
        QList<ContainerChildItem> arriving = leaving;
        for (ContainerChildItem &child : arriving)
            child.setParentID(parent->ID());
        parent->addChildrenRefs(arriving, true);
    }
    if (stackGoes)
        parent->removeChildrenRefs({stackRow}, true, true);
    return true;
}

// Must run before moveFiles. At that point no file has moved, so the record's file list is emptied
// and undoing it only puts rows back. Taking the record out of m_undoData also keeps the version
// out of moveFiles and of later undo and redo.
void RemoveVersionCommand::Remover::giveBack(const DbID &version)
{
    m_failed.insert(version);
    m_partial = true;
    if (!m_command.m_undoData.contains(version))
        return;
    MUndoData record = m_command.m_undoData.take(version);
    record.m_fileMoves.clear();
    // Only a successful undo takes the version out of m_gone. That makes staying report it, and
    // the constructor then counts it again.
    if (record.undo())
        m_gone.remove(version);
    else
        qDebug().noquote() << "RemoveVersionCommand: the rows of a version that failed could not be put back";
}

void RemoveVersionCommand::Remover::moveFiles()
{
    // Previews are handed over only for versions that still have a record, so those given back or
    // never reached keep their preview files.
    for (auto it = m_command.m_undoData.cbegin(); it != m_command.m_undoData.cend(); ++it) {
        const QStringList previews = m_previews.values(it.key());
        if (!previews.isEmpty())
            m_command.m_previews.insert(it.key(), previews);
    }
    deletePreviews(m_command.m_previews.keys(), m_command.m_previews);
    QStringList paths;
    for (const MUndoData &record : std::as_const(m_command.m_undoData)) {
        for (const auto &[source, trash] : record.m_fileMoves) {
            if (!paths.contains(source.qstring()))
                paths << source.qstring();
        }
    }
    if (paths.isEmpty())
        return;
    QStringList trashPaths;
    bool moved = false;
    if (m_deleteNow) {
        moved = marlet::deleteImmediately(paths);
        m_command.m_clearUndoStack = true;
    } else {
        moved = marlet::moveToTrash(paths, trashPaths);
    }
    if (!moved)
        Prompter::current()->tellCritical(trRemove("Lumora Pro"), QStringLiteral("Error Deleting files"));
    // moveToTrash fills a list parallel to paths, so a file's index there finds its place in the
    // trash. After an immediate deletion trashPaths is empty, the index test fails, and the trash
    // path stays empty.
    for (MUndoData &record : m_command.m_undoData) {
        for (auto &[source, trash] : record.m_fileMoves) {
            const qsizetype at = paths.indexOf(source.qstring());
            if (at >= 0 && at < trashPaths.size())
                trash = MString(trashPaths.at(at));
        }
    }
}

void RemoveVersionCommand::Remover::run()
{
    // Three steps per row: one for each pass and one for the files. With 4 rows the range is 12,
    // full passes reach 8, and the final setValue goes to 12 after the files. The pointer may be
    // null, hence the tests before each use.
    const std::unique_ptr<CommandProgress> progress =
        CommandProgress::showSteps(trRemove("Removing versions"), int(m_rows.size()) * 3, true);
    bool cancelled = false;
    for (const ContainerChildItem &row : std::as_const(m_rows)) {
        if (cancelled)
            break;
        if (!firstPass(row, progress.get())) {
            // A cancel ends the loop, but what has committed is still carried through the second
            // pass and the file moves. The version at hand is given back because an earlier
            // placement of it may have committed. A plain failure gives back that version and goes
            // on to the next row.
            cancelled = progress && progress->cancelled();
            if (!m_committed)
                throw int(kFailed);
            giveBack(row.id());
        }
        if (progress)
            progress->advance();
    }
    for (const ContainerChildItem &row : std::as_const(m_rows)) {
        if (!secondPass(row))
            giveBack(row.id());
        if (progress)
            progress->advance();
    }
    // Reached with no records when every version that had committed was given back. No file has
    // moved yet, so the command can fail as a whole.
    if (m_command.m_undoData.isEmpty())
        throw int(kFailed);
    moveFiles();
    if (progress)
        progress->setValue(int(m_rows.size()) * 3);
    if (m_partial)
        Prompter::current()->tellInformation(trRemove("Lumora Pro"), trRemove("This operation was only partially completed."));
}

QList<DbID> RemoveVersionCommand::Remover::staying() const
{
    QList<DbID> versions;
    // For example, a version shown in two folders and removed from one was withdrawn, but its
    // Version row was never flagged, so it is returned here to be counted again.
    for (const DbID &version : m_withdrawn)
        if (!m_gone.contains(version))
            versions << version;
    return versions;
}

RemoveVersionCommand::RemoveVersionCommand(const SelectionList &selection, bool keepMasterVersions,
                                           bool deleteMasterFiles, const SelectionList &targets)
    : SelectionCommand(selection)
{
    // Declared outside the try block so that the handlers can still read the withdrawn versions.
    Remover remover(*this, keepMasterVersions, deleteMasterFiles);
    try {
        remover.collect(targets.selected().isEmpty() ? selection.selected() : targets.selected());
        MetaCountingAsset::uncount(remover.withdrawn());
        if (remover.withdrawn().isEmpty())
            throw int(kNothingToRemove);
        remover.previews();
        remover.askAboutTrash();
        remover.run();
    } catch (const MError &error) {
        error.printMessage();
        // Nothing of this was removed: the versions count again.
        MetaCountingAsset::recount(remover.withdrawn());
        // An exception thrown from a handler is not caught by the other handlers of the same try
        // block, so the recount below does not run a second time.
        throw int(error.type());
    } catch (int) {
        MetaCountingAsset::recount(remover.withdrawn());
        throw;
    }
    if (const QList<DbID> staying = remover.staying(); !staying.isEmpty())
        MetaCountingAsset::recount(staying);
}

RemoveVersionCommand::~RemoveVersionCommand() = default;

void RemoveVersionCommand::setTrashCheck(std::function<bool(const QString &path)> check)
{
    trashCheck() = std::move(check);
}

bool RemoveVersionCommand::redo()
{
    // On the first redo the constructor has already uncounted the versions, deleted the previews
    // and moved the files, so those steps are left out and only the records are replayed.
    const bool first = m_firstRedo;
    m_firstRedo = false;
    if (!first)
        MetaCountingAsset::uncount(m_undoData.keys());
    std::unique_ptr<CommandProgress> progress;
    if (!first)
        progress = CommandProgress::showSteps(trRemove("Redo remove versions"), int(m_undoData.size()), false);
    bool ok = true;
    // Collects the versions whose rows were redone. If a record fails, only the files of the
    // versions before it go to the trash.
    QList<DbID> redone;
    for (auto it = m_undoData.begin(); it != m_undoData.end(); ++it) {
        if (!it->redo()) {
            qDebug().noquote() << "RemoveVersionCommand::redo() error. Aborting";
            ok = false;
            break;
        }
        redone << it.key();
        if (progress)
            progress->advance();
    }
    if (!first) {
        deletePreviews(redone, m_previews);
        QStringList sources;
        for (const DbID &id : std::as_const(redone))
            for (const auto &[source, trash] : m_undoData[id].m_fileMoves)
                sources << source.qstring();
        if (!sources.isEmpty()) {
            QStringList trashPaths;
            if (marlet::moveToTrash(sources, trashPaths))
                qDebug().noquote() << "successfully moved" << sources << "to the trash at" << trashPaths;
            else
                Prompter::current()->tellCritical(trRemove("Lumora Pro"), trRemove("Error during redo removing versions"));
            for (const DbID &id : std::as_const(redone)) {
                for (auto &[source, trash] : m_undoData[id].m_fileMoves) {
                    const qsizetype at = sources.indexOf(source.qstring());
                    // The place in the trash can differ from the last time, so the old path is
                    // replaced. It is cleared when no new one came back, and a later undo then
                    // skips that file.
                    trash = at >= 0 && at < trashPaths.size() ? MString(trashPaths.at(at)) : MString();
                }
            }
        }
    }
    if (ok)
        ok = SelectionCommand::redo();
    return ok;
}

bool RemoveVersionCommand::undo()
{
    const std::unique_ptr<CommandProgress> progress =
        CommandProgress::showSteps(trRemove("Undo remove versions"), int(m_undoData.size()), false);
    bool ok = true;
    // Filled across the records as two lists with matching indexes, so one call brings the files
    // back after the rows. Records after a failed one add nothing.
    QStringList sources;
    QStringList trashPaths;
    QList<DbID> undone;
    for (auto it = m_undoData.begin(); it != m_undoData.end(); ++it) {
        if (!it->undo()) {
            qDebug().noquote() << "RemoveVersionCommand::undo() error. Aborting";
            ok = false;
            break;
        }
        if (m_previews.contains(it.key()))
            undone << it.key();
        trashedPairs(*it, sources, trashPaths);
        if (progress)
            progress->advance();
    }
    if (!sources.isEmpty()) {
        if (marlet::removeFromTrash(sources, trashPaths))
            qDebug().noquote() << "successfully retrieved" << sources << "from the trash at" << trashPaths;
        else
            Prompter::current()->tellCritical(trRemove("Lumora Pro"), trRemove("Error undo Deleting files"));
    }
    // Queued after the files have been fetched from the trash, since new previews are made from
    // the images.
    queuePreviews(undone);
    if (ok)
        ok = SelectionCommand::undo();
    MetaCountingAsset::recount(m_undoData.keys());
    return ok;
}

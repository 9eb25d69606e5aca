// The new-version command's undo and redo: the records' rows flagged removed and back, one
// transaction per record, the assets in memory following once a record committed.

#include "NewVersionCommand.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "CommandProgress.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "MetaCountingAsset.h"
#include "NewVersionSteps.h"
#include "VersionAsset.h"
#include "VersionTable.h"
#include "WaitedAssets.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

using commandassets::ready;
using commandassets::waited;

// The assets a record's replay touches, found and waited for before its transaction opens.
struct Touched
{
    AssetPtr<ImageMasterAsset> master;
    AssetPtr<ContainerAsset> parent;
    AssetPtr<ContainerAsset> stack;
};

// Fills touched and returns false as soon as one asset cannot be had. Both callers run it before
// writeRecord, so a false here leaves the record's rows untouched.
bool find(const NvRecord &record, bool withStack, AutoUser &user, Touched &touched)
{
    // The selected version is the way to the image master because it exists in both directions,
    // while on redo the new version's row is still flagged removed.
    const AssetPtr<VersionAsset> selected = waited<VersionAsset>(record.oldEntry.id(), user);
    if (selected.isNull())
        return false;
    touched.master = selected->imageMaster();
    if (!ready(touched.master, user))
        return false;
    touched.parent = waited<ContainerAsset>(record.parentId, user);
    if (touched.parent.isNull())
        return false;
    // Undo passes withStack true because the stack is about to be withdrawn. A record whose
    // version joined an existing stack has an invalid stackId, and touched.stack stays null.
    if (withStack && record.stackId.isValid()) {
        touched.stack = waited<ContainerAsset>(record.stackId, user);
        if (touched.stack.isNull())
            return false;
    }
    return true;
}

// Flags the record's rows removed (undo) or present again (redo) in one transaction of the
// version's catalogue; false, nothing changed, when a write failed. The flags reach the
// version's thumbnail and both settings sets, so a redone version is the one first made.
bool writeRecord(const NvRecord &record, bool present)
{
    const DbID made = record.newEntry.id();
    MSqlQuery query(made.database(), true);
    query.transaction();
    ContainerTable &containers = *CatalogTables::instance().containerTable();
    VersionTable &versions = *CatalogTables::instance().versionTable();
    // The && chain stops at the first failed write, and written then also keeps the stack's block
    // from running.
    bool written = present ? versions.unRemoveID(made) && containers.unRemoveHID(record.newEntry.hid())
                           : versions.removeID(made) && containers.removeHID(record.newEntry.hid());
    // Only a record that made its own stack gets here. Say version A lay in folder F and stack S
    // was made for it: movedEntry has S as its parent and oldEntry has F. Redo therefore puts A
    // back into S, and undo returns it to F while S and its entry in F are flagged removed.
    if (written && record.stackId.isValid()) {
        ContainerInfoTable &stacks = *CatalogTables::instance().containerInfoTable();
        written = present ? stacks.unRemoveID(record.stackId) && containers.unRemoveHID(record.stackHid)
                              && containers.updateChildItem(record.movedEntry)
                          : stacks.removeID(record.stackId) && containers.removeHID(record.stackHid)
                              && containers.updateChildItem(record.oldEntry);
    }
    if (!written) {
        query.rollback();
        return false;
    }
    return query.commit();
}

} // namespace

bool NewVersionCommand::redo()
{
    if (m_firstRedo) {
        // The construction did the work: the record only queues the sidecars again.
        m_firstRedo = false;
        // With no records there are no rows or sidecars to replay, but the selection below is
        // still replayed.
        if (!m_records.isEmpty() && !m_undoData.redo())
            return false;
        return SelectionCommand::redo();
    }
    const std::unique_ptr<CommandProgress> progress = CommandProgress::showSteps(
        QCoreApplication::translate("NewVersionCommand", "Recreating new versions"), int(m_records.size()), false);
    QList<DbID> made;
    // Unlike the construction's loop, this one does not look for a cancel; it ends early only when
    // a record fails.
    for (const NvRecord &record : std::as_const(m_records)) {
        if (!redoRecord(record))
            return false;
        made << record.newEntry.id();
        if (progress)
            progress->advance();
    }
    if (!m_records.isEmpty()) {
        if (!m_undoData.redo())
            return false;
        // The recount waits until every record and the shared undo data are back, and takes all
        // the versions in one call.
        MetaCountingAsset::recount(made);
    }
    return SelectionCommand::redo();
}

bool NewVersionCommand::redoRecord(const NvRecord &record)
{
    AutoUser user;
    Touched touched;
    // The stack is not asked for: undo flagged its row removed, and writeRecord has yet to bring
    // it back.
    if (!find(record, false, user, touched)) {
        qDebug().noquote() << "NewVersionCommand::redo: the version's assets could not be had";
        return false;
    }
    if (!writeRecord(record, true)) {
        qDebug().noquote() << "NewVersionCommand::redo: the new version's rows could not be restored";
        return false;
    }
    // The same call the construction makes after its commit, so memory is updated one way for a
    // first run and a redo.
    newversion::showInMemory(record, touched.parent, touched.master);
    return true;
}

bool NewVersionCommand::undo()
{
    const std::unique_ptr<CommandProgress> progress = CommandProgress::showSteps(
        QCoreApplication::translate("NewVersionCommand", "Undo new versions"), int(m_records.size()), false);
    // The records hold the last made version first, so this takes the versions back in the reverse
    // of the order they were made.
    for (const NvRecord &record : std::as_const(m_records)) {
        if (!undoRecord(record))
            return false;
        if (progress)
            progress->advance();
    }
    // The data shared by all records, such as the Browse rows added for the new versions, is
    // undone once, after the last record.
    if (!m_records.isEmpty() && !m_undoData.undo())
        return false;
    return SelectionCommand::undo();
}

bool NewVersionCommand::undoRecord(const NvRecord &record)
{
    AutoUser user;
    Touched touched;
    if (!find(record, true, user, touched)) {
        qDebug().noquote() << "NewVersionCommand::undo: the version's assets could not be had";
        return false;
    }
    // The version is uncounted while its rows are still present. If the write then fails, the
    // recount below restores the counts, since the version stays.
    MetaCountingAsset::uncount({record.newEntry.id()});
    if (!writeRecord(record, false)) {
        qDebug().noquote() << "NewVersionCommand::undo: the new version's rows could not be flagged removed";
        MetaCountingAsset::recount({record.newEntry.id()});
        return false;
    }
    newversion::withdrawFromMemory(record, touched.parent, touched.stack, touched.master);
    return true;
}

/*
 * Moves catalogue folders under another container, both in the database and on the disk, after a
 * question asked in the constructor. redo() first waits for every asset it needs, then takes the
 * path lock for writing and moves the folders one by one, each in its own transaction: rows,
 * parents in memory, journal, directory, commit, and last the children lists. A folder whose move
 * fails is taken back and ends the batch unless the user chose to ignore it; folders moved before
 * it stay moved. The delete command asks its question in the same way.
 */
#include "MoveContainerCommand.h"

#include "CatalogTables.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "FileMover.h"
#include "MSqlQuery.h"
#include "PathAsset.h"
#include "Prompter.h"
#include "SyncedCommit.h"
#include "WaitedAssets.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QWidget>

#include <cerrno>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MoveContainerCommand", text);
}

// What runs between two attempts; empty means the 200 ms sleep in tryMove().
std::function<void()> &retryPause()
{
    static std::function<void()> pause;
    return pause;
}

// The window the confirmation stands over.
QWidget *window()
{
    const auto &host = CommanderNeighbours::installed().messageHost;
    auto *widget = qobject_cast<QWidget *>(host ? host() : nullptr);
    return widget ? widget->window() : nullptr;
}

// Asks; a refusal (or no answer) is told for 2 seconds and abandons the command.
void confirm(const char *heading, const char *key, const char *message, const char *accept, const char *declined)
{
    // An empty answer, when nobody could be asked, counts as a refusal.
    const std::optional<bool> answer = Prompter::current()->askRememberedWarning(
            tr(heading), tr(message), QString::fromLatin1(key), tr(accept), window());
    if (answer.value_or(false))
        return;
    Commander::the()->showMessage(tr(declined), 2, true);
    // Leaves the constructor that called confirm(), so a refused command never exists and cannot
    // be pushed.
    throw 1;
}

QString expanded(DbIndex db, const MString &stored)
{
    return DbManager::instance()->expandFilesystemPath(db, stored).qstring();
}

// Whether the folder is the container or one of its ancestors: a folder moved there would hang
// below itself.
bool isAncestorOf(const AssetPtr<ContainerAsset> &folder, AssetPtr<ContainerAsset> container)
{
    // A catalogue whose parent links run in a circle must not hang the move.
    for (int depth = 0; !container.isNull() && depth < 4096; ++depth) {
        // The container itself is compared first, then its parents upwards. For a move of A into
        // A/B/C the walk sees C, B and then A, and answers true.
        if (container->ID() == folder->ID())
            return true;
        container = container->parentContainer();
    }
    return false;
}

// One folder to move, with its path node and its present parent, all loaded before the path lock
// is taken.
struct Folder
{
    AssetPtr<ContainerAsset> folder;
    AssetPtr<PathAsset> node;
    AssetPtr<ContainerAsset> parent;
};

// Left means the user ignored this folder's failure, and the batch goes on; Stopped ends it.
enum class Outcome { Moved, Left, Stopped };

// Busy, try again and interrupted can clear up without anyone's help. Any other error, such as a
// refused permission, goes to the user at once.
bool passing(int error)
{
    return error == EBUSY || error == EAGAIN || error == EINTR;
}

// The directory's move, tried again after a pause while it fails for a passing reason.
bool tryMove(FileMover &mover, int group)
{
    // Counted from 1, so a move that keeps failing for a passing reason gets kAttempts tries with
    // one pause fewer between them.
    for (int attempt = 1;; ++attempt) {
        if (mover.moveOne(group, 0))
            return true;
        if (!passing(mover.error(group, 0)) || attempt == MoveContainerCommand::kAttempts)
            return false;
        if (retryPause())
            retryPause()();
        else
            QThread::msleep(200);
    }
}

ProblemAnswer ask(const QString &from, const QString &to)
{
    const QString text = tr("Cannot Move Catalog Folder:\n") + tr("From: ") + from + QStringLiteral("\n") + tr("  To: ")
                         + to + QStringLiteral("\n")
                         + tr("\n*** Stopping will not affect the folders that have already been moved.**");
    // A question closed without a button, or no one to ask, stops the move.
    return Prompter::current()->askAbortRetryIgnore(tr("Unable to move folder."), text).value_or(ProblemAnswer::Abort);
}

// Moves one folder under the target; the path lock is held for writing.
Outcome moveFolder(const Folder &one, const AssetPtr<ContainerAsset> &target, const AssetPtr<PathAsset> &targetNode)
{
    CatalogTables &tables = CatalogTables::instance();
    const DbIndex db = one.folder->ID().database();
    MSqlQuery query(db, true);
    // The rows that name the folder's new place are on the disk before the journal row goes.
    SyncedCommit synced(query);
    query.transaction();

    ContainerChildItem row;
    bool found = false;
    {
        // The mutex is held only for the search; the row is copied out, so the map may change
        // afterwards.
        QMutexLocker<AssetMutex> locker(one.parent->assetMutex());
        for (const ContainerChildItem &child : std::as_const(one.parent->childItemMap())) {
            if (child.id() == one.folder->ID()) {
                row = child;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        qDebug("MoveContainerCommand: the folder is not among its parent's children");
        query.rollback();
        return Outcome::Stopped;
    }
    // Keeps everything of the old row but the parent. Both are needed after the commit: the old
    // one to take the child from its former parent, the new one to give it to the target.
    ContainerChildItem moved = row;
    moved.setParentID(target->ID());
    ContainerItem info = one.folder->containerItem();
    info.setParentItemID(target->ID());
    // The parent is named in two rows, the child row and the folder's own info row. Both are
    // written in the one transaction, so they cannot disagree.
    if (!tables.containerTable()->updateChildItem(moved) || !tables.containerInfoTable()->updateItem(info)) {
        qDebug("MoveContainerCommand: the folder's rows could not be written");
        query.rollback();
        return Outcome::Stopped;
    }
    // Read before the node gets its new parent; the same call after setParent() gives the
    // destination. Swapping the order would make both paths the same.
    const QString from = expanded(db, one.node->getPath());
    // Kept for the way back, because the node itself no longer knows its old parent after the next
    // steps.
    const AssetPtr<PathAsset> oldParentNode = one.node->parentNode();
    const DbID oldParentID = one.node->parentID();
    if (!one.node->updatePTI(targetNode->ID())) {
        qDebug("MoveContainerCommand: the folder's Paths row could not be written");
        query.rollback();
        return Outcome::Stopped;
    }
    one.node->setParent(targetNode);
    one.folder->setParent(target);
    const QString to = expanded(db, one.node->getPath());
    // The folder stays: memory and its Paths row as they were.
    const auto stay = [&] {
        one.node->setParent(oldParentNode);
        one.folder->setParent(one.parent);
        one.node->updatePTI(oldParentID);
        query.rollback();
    };

    FileMover mover;
    const int group = mover.addFolderGroup(db, one.node->ID(), {from, to});
    // The move is journaled before the directory is touched; without a journal entry nothing is
    // moved on the disk.
    if (!mover.record()) {
        qDebug().noquote() << "MoveContainerCommand: the move of" << from << "could not be journaled";
        stay();
        return Outcome::Stopped;
    }
    // Retry starts a full new round of attempts, with the transaction still open and the parents
    // in memory still changed.
    while (!tryMove(mover, group)) {
        const ProblemAnswer answer = ask(from, to);
        if (answer == ProblemAnswer::Retry)
            continue;
        // Ignore and Abort both take this folder back; they differ only in whether the next
        // folders are tried.
        stay();
        mover.moveBack(group);
        return answer == ProblemAnswer::Ignore ? Outcome::Left : Outcome::Stopped;
    }
    // The directory is already at its new place here, so a failed commit must move it back as well
    // as restore the parents in memory.
    if (!query.commit()) {
        qDebug().noquote() << "MoveContainerCommand: the move of" << from << "could not be committed; it is taken back";
        one.node->setParent(oldParentNode);
        one.folder->setParent(one.parent);
        one.node->updatePTI(oldParentID);
        mover.moveBack(group);
        return Outcome::Stopped;
    }
    synced.restore();
    // The mover's group is finished only after the commit, since until then the directory may have
    // to go back. The children lists change last, so no failed move shows in them.
    mover.finish(group);
    one.parent->removeChildrenRefs({row}, true, true);
    target->addChildrenRefs({moved}, true);
    return Outcome::Moved;
}

} // namespace

void MoveContainerCommand::setRetryPause(std::function<void()> pause)
{
    // An empty function brings back the 200 ms sleep.
    retryPause() = std::move(pause);
}

MoveContainerCommand::MoveContainerCommand(const DbID &target, const QList<DbID> &folders)
    : m_folders(folders), m_target(target)
{
    // Asked while the command is being built, so redo() can rely on a yes.
    confirm("Are you sure you want to move the selected folder?", "MoveContainer",
            "Moving a folder in your catalog will also move the associated files on your drive/computer. <br><b>This "
            "action is cannot be undone and will clear your undo history.</b>",
            "Move", "Cancelling move catalog folder");
}

bool MoveContainerCommand::redo()
{
    AutoUser user;
    const AssetPtr<ContainerAsset> target = commandassets::waited<ContainerAsset>(m_target, user);
    if (target.isNull())
        return false;
    const AssetPtr<PathAsset> targetNode = commandassets::waited<PathAsset>(target->pathID(), user);
    if (targetNode.isNull()) {
        qDebug("MoveContainerCommand unable to get the target's path asset");
        return false;
    }
    // All folders are gathered before the first one moves: one that cannot be loaded, or that has
    // no parent container, makes the command fail with nothing changed.
    QList<Folder> folders;
    for (const DbID &id : std::as_const(m_folders)) {
        Folder one;
        one.folder = commandassets::waited<ContainerAsset>(id, user);
        if (one.folder.isNull()) {
            qDebug("MoveContainerCommand unable to get container asset");
            return false;
        }
        one.node = commandassets::waited<PathAsset>(one.folder->pathID(), user);
        one.parent = one.folder->parentContainer();
        if (one.node.isNull() || one.parent.isNull() || !commandassets::ready(one.parent, user))
            return false;
        folders << one;
    }

    // Held over the whole loop, so that the ancestor check and the paths read in moveFolder()
    // still hold when the directory moves.
    PathWriteLocker write(PathAsset::rwLock());
    for (const Folder &one : std::as_const(folders)) {
        // A folder already in the target, or the target itself, needs no move and does not count
        // as a failure.
        if (one.parent->ID() == m_target || one.folder->ID() == m_target)
            continue;
        if (isAncestorOf(one.folder, target)) {
            qDebug().noquote() << "MoveContainerCommand: a folder is not moved into its own subfolder;"
                               << one.node->getPath().qstring() << "stays";
            continue;
        }
        if (moveFolder(one, target, targetNode) == Outcome::Stopped)
            return false;
    }
    // Also the answer when folders were skipped or ignored; only a stopped move gives false.
    return true;
}

DeleteContainerCommand::DeleteContainerCommand(const QList<DbID> &folders)
{
    confirm("Are you sure you want to delete the selected folder?", "DeleteContainer",
            "Deleting a folder from your catalog will also delete the associated files on your "
            "drive/computer.<br><b>This action is cannot be undone and will clear your undo history.</b>",
            "Delete", "Delete catalog folder cancelled");
    // Reached only after a yes, as a refusal throws out of confirm().
    m_folders = folders;
}

bool DeleteContainerCommand::redo()
{
    AutoUser user;
    for (const DbID &id : std::as_const(m_folders)) {
        const AssetPtr<ContainerAsset> folder = commandassets::waited<ContainerAsset>(id, user);
        if (folder.isNull()) {
            qDebug("DeleteContainerCommand unable to get container asset");
            return false;
        }
        if (folder->pathID().isValid() && commandassets::waited<PathAsset>(folder->pathID(), user).isNull())
            return false;
    }
    return true;
}

// The catalogue tree's drags and drops: versions from the browser and folders of the tree itself.

#include "CatalogTables.h"
#include "Commander.h"
#include "ContainerDbIDMime.h"
#include "ContainerTable.h"
#include "CopyMoveVersionCommand.h"
#include "DBItem.h"
#include "DBModel.h"
#include "DBView.h"
#include "MoveContainerCommand.h"
#include "Prompter.h"
#include "SelectionMime.h"
#include "WaitedAssets.h"

#include <QDebug>
#include <QDragMoveEvent>
#include <QDropEvent>

#include <memory>

namespace {

// Goes by the object's class, not by a format name, so only data built by this program's own drag
// matches; anything else gives null.
const SelectionMime *versionsOf(const QMimeData *data)
{
    return dynamic_cast<const SelectionMime *>(data);
}

const ContainerDbIDMime *foldersOf(const QMimeData *data)
{
    return dynamic_cast<const ContainerDbIDMime *>(data);
}

// A link action is neither and is turned down by the callers.
bool copyOrMove(Qt::DropAction action)
{
    return action == Qt::CopyAction || action == Qt::MoveAction;
}

// Where a version's placement is judged: its folder, or the folder of the stack it lies in. Null,
// with the log line, when a look-up fails.
AssetPtr<ContainerAsset> folderOfRecord(const SelectionRecord &record, AutoUser &user)
{
    ContainerChildItem placement;
    placement.setHid(record.hid());
    // The parent id comes from the version's placement in the container table, so a missing row
    // and an invalid parent both end the look-up.
    if (!CatalogTables::instance().containerTable()->getItemByHid(placement) || !placement.parentID().isValid()) {
        qDebug("DbView failed to get container child by hid");
        return {};
    }
    AssetPtr<ContainerAsset> parent(AssetManager::instance().getAsset(placement.parentID(), "", false));
    if (!parent) {
        qDebug("DbView failed to get parent");
        return {};
    }
    // Whether the parent is a stack may be asked only once its data has been read. A version
    // directly in folder May gives May, and one in a stack inside May also gives May, by one step
    // up from the stack.
    if (!commandassets::ready(parent, user)) {
        qDebug("DbView failed to get parent container");
        return {};
    }
    if (!parent->isStack())
        return parent;
    AssetPtr<ContainerAsset> folder = DBView::parentOf(parent, user);
    if (!folder) {
        qDebug("DbView Couldn't get the parent of one of the dragged versions stacks");
        return {};
    }
    return folder;
}

} // namespace

// Looks at the first entry only. For versions that is enough during the move and the drop, because
// dragEnterEvent has already compared all the others with it.
DbIndex DBView::firstDraggedDatabase(const QMimeData *data)
{
    if (const SelectionMime *versions = versionsOf(data)) {
        const QList<SelectionRecord> &records = versions->selectionList().selected();
        return records.isEmpty() ? 0 : records.first().versionId().database();
    }
    if (const ContainerDbIDMime *folders = foldersOf(data))
        return folders->dbidList().isEmpty() ? 0 : folders->dbidList().first().database();
    return 0;
}

void DBView::tellMultipleCatalogues()
{
    Prompter::current()->tellInformationBox(tr("Selections from more than one database can't be dragged and dropped"),
                                            tr("Copying or moving between databases requires an export or import action"),
                                            QStringLiteral("DragDropMultiDB"), this);
}

void DBView::clearDropHighlight()
{
    // paintEvent draws no outline for a null rectangle, so the repaint wipes the old one.
    m_dropHighlight = QRect();
    viewport()->update();
}

void DBView::refuseRow(QDragMoveEvent *event, const QModelIndex &index)
{
    // The refusal is given for the whole row, so Qt need not ask again while the cursor stays
    // inside it.
    event->ignore(visualRect(index));
}

// The target must not be null; both callers have tested it.
bool DBView::folderDropAllowed(DBItem *target, const QList<DbID> &folders) const
{
    // Onto a dragged folder or anything below one the move would have to put a folder inside
    // itself.
    if (folders.contains(target->getID()))
        return false;
    AutoUser user;
    // Climbs from the target through containers rather than rows, so folders that the tree folds
    // away are compared too. With 40 dragged onto 63, which lies in 57 in 40, the walk passes 63
    // and 57 and refuses at 40.
    AssetPtr<ContainerAsset> up = target->containerAsset();
    // parentOf uses the container unchecked, so it has to be read first. If it cannot be had, the
    // drop is refused.
    if (!commandassets::ready(up, user))
        return false;
    for (; up; up = parentOf(up, user))
        if (folders.contains(up->ID()))
            return false;
    return true;
}

void DBView::dragEnterEvent(QDragEnterEvent *event)
{
    // Both flags describe one drag and are read by later events, so what the previous drag left is
    // reset before anything is judged.
    m_referenceSource = false;
    m_foldersRefused = false;
    const QMimeData *data = event->mimeData();
    const ContainerDbIDMime *folders = foldersOf(data);
    const SelectionMime *versions = versionsOf(data);
    // Folders can only be moved, so a folder drag proposing another action does not enter this
    // branch.
    if (folders && event->proposedAction() == Qt::MoveAction) {
        const DbIndex first = firstDraggedDatabase(data);
        for (const DbID &id : folders->dbidList()) {
            if (id.database() != first) {
                // Refused before the box appears, so the drag is already turned down while the
                // user reads it.
                event->ignore();
                tellMultipleCatalogues();
                return;
            }
            // A catalogue's top row is the catalogue itself: it has nowhere to move to.
            if (id.id() == 1)
                m_foldersRefused = true;
        }
        // One top row among the folders refuses the whole drag, and the flag stays set for the
        // move and drop handlers.
        if (m_foldersRefused) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        return;
    }
    if (versions) {
        if (!copyOrMove(event->proposedAction())) {
            event->ignore();
            qDebug("Invalid drag drop action");
            return;
        }
        const DbIndex first = firstDraggedDatabase(data);
        AutoUser user;
        for (const SelectionRecord &record : versions->selectionList().selected()) {
            if (record.versionId().database() != first) {
                event->ignore();
                tellMultipleCatalogues();
                return;
            }
            // May wait for a container for each version, so this costs most with a large
            // selection. It is done on entry, and later moves only read the resulting flag.
            const AssetPtr<ContainerAsset> folder = folderOfRecord(record, user);
            if (!folder) {
                // The drag cannot be judged: nothing is accepted.
                event->ignore();
                return;
            }
            // One version from a reference folder marks the whole drag, mixed selections included.
            if (folder->isReference())
                m_referenceSource = true;
        }
        event->acceptProposedAction();
        return;
    }
    // Nothing of ours: only the item views' own format is taken there, and the model makes no
    // move of it.
    QAbstractItemView::dragEnterEvent(event);
}

void DBView::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    const ContainerDbIDMime *folders = foldersOf(data);
    if (!folders && !versionsOf(data))
        return;
    // Checked on each move, because the proposed action can change during the drag as the user
    // presses or lets go of a modifier key.
    if (!copyOrMove(event->proposedAction())) {
        qDebug("Invalid action proposed");
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    DBItem *target = itemAt(index);
    if (!target) {
        QTreeView::dragMoveEvent(event);
        return;
    }
    // Concerns moves only: copying versions of a reference folder onto an ordinary folder passes,
    // and moving them onto another reference folder passes too.
    if (m_referenceSource && event->proposedAction() == Qt::MoveAction && !target->isReference()) {
        refuseRow(event, index);
        return;
    }
    if (target->getID().database() != firstDraggedDatabase(data) || target->isCatalogRoot()) {
        refuseRow(event, index);
        return;
    }
    // Left for last because folderDropAllowed may wait for containers, while the tests above need
    // only the row and the flags.
    if (folders && (m_foldersRefused || !folderDropAllowed(target, folders->dbidList()))) {
        refuseRow(event, index);
        return;
    }
    event->acceptProposedAction();
    // Kept for paintEvent, which draws the outline around the row that accepted.
    m_dropHighlight = visualRect(index);
    viewport()->update();
}

void DBView::dragLeaveEvent(QDragLeaveEvent *)
{
    clearDropHighlight();
}

void DBView::dropEvent(QDropEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        DBItem *target = itemAt(index);
        if (!target) {
            QAbstractItemView::dropEvent(event);
            return;
        }
        const QMimeData *data = event->mimeData();
        // Judged anew from the drop's own row and data rather than carried over from the last move
        // event.
        const bool sameCatalogue = target->getID().database() == firstDraggedDatabase(data);
        if (versionsOf(data)) {
            if (!sameCatalogue || target->isCatalogRoot()) {
                event->ignore();
            } else {
                event->acceptProposedAction();
                dropVersions(event, target);
            }
        } else if (const ContainerDbIDMime *folders = foldersOf(data)) {
            // Repeats the tests of the move handler, so dropFolders runs only for a target that
            // passes them at the moment of the drop.
            if (sameCatalogue && !target->isCatalogRoot() && !m_foldersRefused &&
                folderDropAllowed(target, folders->dbidList()))
                dropFolders(target, folders->dbidList());
        }
    }
    clearDropHighlight();
}

// The payload is used unchecked, so this is called only after versionsOf has matched.
void DBView::dropVersions(QDropEvent *event, DBItem *target)
{
    const SelectionMime *versions = versionsOf(event->mimeData());
    const bool move = event->dropAction() == Qt::MoveAction;
    try {
        // The pointer owns the command until finalize has passed, so a thrown code frees it and
        // nothing reaches the history. Only then is it released and pushed as a raw pointer.
        auto command = std::make_unique<CopyMoveVersionCommand>(versions->selectionList(), target->getID(), true, move, 0);
        command->setText(move ? tr("Move Versions") : tr("Copy Versions"));
        command->finalize();
        CopyMoveVersionCommand *pushed = command.release();
        Commander::the()->push(pushed);
        Commander::the()->showMessage(move ? tr("Moving versions") : tr("Copying versions"), 1, false);
    } catch (int code) {
        // Nothing to do is an ordinary outcome and is told to the user; other codes are only
        // logged.
        if (code == CopyMoveVersionCommand::kNothingToDo)
            Commander::the()->showMessage(tr("No copy or move action required."), 2, true);
        else
            qDebug("Copy/Move command failed");
    }
}

void DBView::dropFolders(DBItem *target, const QList<DbID> &folders)
{
    try {
        // Lives on the stack and is run by calling redo directly, so it never enters the undo
        // history.
        MoveContainerCommand command(target->getID(), folders);
        command.setText(tr("Move catalog folder"));
        const bool moved = command.redo();
        // Shown whatever redo returned. On false the history is still emptied and the failure
        // message follows; if the command throws, only the failure message appears and the history
        // stays.
        Commander::the()->showMessage(tr("Moving catalog folder"), 1, false);
        // A folder move cannot be undone, and the steps before it may name its old place.
        Commander::the()->clear();
        if (!moved)
            Commander::the()->showMessage(tr("Unable to move the catalog folder"), 2, true);
    } catch (int) {
        Commander::the()->showMessage(tr("Unable to move the catalog folder"), 2, true);
    }
}

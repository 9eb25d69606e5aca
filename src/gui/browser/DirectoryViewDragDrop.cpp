// The folder tree's drag and drop: versions dropped on a folder are copied or moved there by an
// undoable command; folders dragged inside the tree are moved on disk. Both make the target
// folder known to the temporary catalog first, as browsing it would.

#include "DirectoryView.h"

#include "AssetManager.h"
#include "BaseDirectory.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "DbManager.h"
#include "FileUtils.h"
#include "FolderImportAsset.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "MUndoCommand.h"
#include "PathAllocator.h"
#include "PathTable.h"
#include "Prompter.h"
#include "SelectionMime.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// A static local is built at its first use, so the maker can be installed whatever order the
// program starts up in. All trees share it, and it is empty until set, which dropVersions checks.
DirectoryView::VersionDropCommandMaker &versionDropMaker()
{
    static DirectoryView::VersionDropCommandMaker maker;
    return maker;
}

// The error a version command throws when the versions are where they are to go already.
constexpr int kNothingToDo = 2;

// Within one process Qt delivers the very object the drag was started with, so the cast finds the
// selection. Data from another program, or of another kind, gives null.
const SelectionMime *versionsOf(const QDropEvent *event)
{
    return qobject_cast<const SelectionMime *>(event->mimeData());
}

void tellUseCopyQueue(const QString &text)
{
    Prompter::current()->tellInformationBox(DirectoryView::tr("Use the Copy Queue"), text,
                                            QStringLiteral("DirViewCopyFolder"), nullptr);
}

// The folder mirror of a path of the temporary catalog: its folder container, validated; null
// when the path has no node or the container cannot be had.
AssetPtr<ContainerAsset> mirrorContainer(const MString &mirror, DbIndex db, AutoUser &user)
{
    // The result is null at the first thing missing: the allocator, the path's node, or a node
    // whose waitBlock does not return 0. The node's id is read only after that wait.
    PathAllocator *allocator = PathAllocator::instance();
    const BaseAssetPtr node = allocator ? allocator->findAsset(mirror, db) : BaseAssetPtr();
    if (!node || node->waitBlock(user) != 0)
        return {};
    return AssetPtr<ContainerAsset>(
        AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node->id()));
}

// The temporary catalog's two names of a folder: its own path, and the mirror under the
// catalog's data home that the folder's container hangs on.
struct TemporaryPaths
{
    MString own;
    MString mirror;
};

TemporaryPaths temporaryPaths(const QString &folder)
{
    // absoluteFilePath works on the text and does not need the folder to exist, so moveFolders can
    // still ask for the names of the old place after the rename. If own is "/photos/a" and the
    // data home "/tmp/db", the mirror is "/tmp/db/photos/a".
    const MString own = makeTmpDBPath(MString(QFileInfo(folder).absoluteFilePath()));
    return {own, MString(Globals::getDBTmpDataHome().qstring() + own.qstring())};
}

} // namespace

void DirectoryView::setVersionDropCommandMaker(VersionDropCommandMaker maker)
{
    versionDropMaker() = std::move(maker);
}

const DirectoryView::VersionDropCommandMaker &DirectoryView::versionDropCommandMaker()
{
    return versionDropMaker();
}

QObject *DirectoryView::dragSourceOf(const QDropEvent *event) const
{
    return event->source();
}

void DirectoryView::runFolderDrag(QDrag &drag)
{
    drag.exec(Qt::CopyAction | Qt::MoveAction);
}

QTreeWidgetItem *DirectoryView::dropItem() const
{
    // The index turns invalid when its row is removed, so a tree rebuilt under the drag gives null
    // here, not a deleted item.
    return m_dropIndex.isValid() ? itemFromIndex(m_dropIndex) : nullptr;
}

bool DirectoryView::carriesVersions(const QDropEvent *event) const
{
    return versionsOf(event) != nullptr;
}

bool DirectoryView::carriesOwnFolders(const QDropEvent *event) const
{
    // mouseMoveEvent makes its drags with the viewport as source, so urls from a file manager or
    // another view do not count.
    return event->mimeData() && event->mimeData()->hasUrls() && dragSourceOf(event) == viewport();
}

void DirectoryView::setDropItem(QTreeWidgetItem *item)
{
    const bool selecting = m_selecting;
    // The flag keeps onSelectionChanged from taking the highlight for a choice. setSelected(true)
    // adds to the selection and removes nothing from it, so the previous folder is deselected by
    // hand.
    m_selecting = true;
    if (QTreeWidgetItem *previous = dropItem(); previous && previous != item)
        previous->setSelected(false);
    m_dropIndex = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
    if (item)
        item->setSelected(true);
    m_selecting = selecting;
}

void DirectoryView::mousePressEvent(QMouseEvent *event)
{
    // The right button belongs to the folder menu alone.
    if (event->button() == Qt::RightButton)
        return;
    // Looked up before the base class handles the press, which may choose the folder and scroll
    // another row under the pointer.
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
    if (!item)
        return;
    int depth = 0;
    for (QTreeWidgetItem *above = item->parent(); above; above = above->parent())
        ++depth;
    // A press on the expand mark opens or closes the folder and never drags it.
    const int left = header()->sectionViewportPosition(0);
    // The mark lies in the indentation left of the text. With left 0, an indentation of 20 and a
    // decorated root, an item two levels down has 20 * (2 + 1) + 1 = 61, so a press from 0 to 61
    // starts no drag. When the tree is scrolled sideways, left is negative and the range moves
    // along.
    const int branch = left + indentation() * (depth + (rootIsDecorated() ? 1 : 0)) + 1;
    if (event->position().x() >= left && event->position().x() <= branch)
        return;
    m_pressPos = event->position().toPoint();
    m_pressIndex = QPersistentModelIndex(indexFromItem(item));
    m_mousePressed = true;
}

void DirectoryView::mouseReleaseEvent(QMouseEvent *)
{
    // The press chose the folder already; the list's own handling of the release would activate
    // it a second time under a single-click style. Its press state ends all the same.
    m_mousePressed = false;
    setState(QAbstractItemView::NoState);
}

void DirectoryView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_mousePressed) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // The base class does not see moves during a press, so they cannot change the selection. The
    // drag starts only beyond the platform's distance: if that is 10, a move by 6 and 4 still
    // waits, and one by 7 and 4 starts it.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() <= QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, so the same press cannot start a second one.
    m_mousePressed = false;
    auto *folder = m_pressIndex.isValid() ? dynamic_cast<BaseDirectory *>(itemFromIndex(m_pressIndex)) : nullptr;
    if (!folder)
        return;
    qDebug().noquote() << "Trying to drag " + folder->fullName();
    if (!mayDrag(folder)) {
        qDebug() << "DirectoryView::contentsMouseMoveEvent() - Item is not a folder that can be dragged";
        return;
    }
    QPointer<QDrag> drag = new QDrag(viewport());
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(folder->fullName())});
    drag->setMimeData(data);
    drag->setPixmap(folder->icon(0).pixmap(16));
    // Returns only when the drag has ended. A drop on this tree may have rebuilt it by then, so
    // the folder item must not be used after this call; the drag itself is held by a QPointer and
    // checked for the same reason.
    runFolderDrag(*drag);
    if (drag)
        drag->deleteLater();
}

bool DirectoryView::mayDrag(BaseDirectory *item) const
{
    // Favourites, volumes, homes and the folders right under them are the tree's landmarks.
    const QString path = item->fullName();
    // The item needs two levels above it: under a drive "/", the folder "/home" stays put, while
    // "/home/anna" can be dragged.
    return !path.isEmpty() && !item->isFavorite() && !QDir(path).isRoot() && item->parent()
        && item->parent()->parent();
}

void DirectoryView::dragEnterEvent(QDragEnterEvent *event)
{
    qDebug() << "DirectoryView::contentsDragEnterEvent()";
    const QMimeData *data = event->mimeData();
    if (!data) {
        QTreeWidget::dragEnterEvent(event);
        return;
    }
    const Qt::DropAction proposed = event->proposedAction();
    const SelectionMime *versions = versionsOf(event);
    if (versions && (proposed == Qt::CopyAction || proposed == Qt::MoveAction)) {
        const DbIndex temporary = DbManager::tmpDb();
        for (const SelectionRecord &record : versions->selectionList().selected()) {
            // One record of another catalog refuses the whole drag; the others are not carried on
            // without it.
            if (record.versionId().database() != temporary) {
                qDebug() << "Tried to drag files from a catalog to the File System View";
                event->ignore();
                return;
            }
        }
        acceptDrag(event);
        return;
    }
    if (carriesOwnFolders(event)) {
        if (proposed == Qt::CopyAction) {
            tellUseCopyQueue(tr("Please use a batch copy job to copy folders."));
            return;
        }
        const QList<QUrl> urls = data->urls();
        qDebug().noquote() << "DirectoryView processing drag of " + QString::number(urls.size()) + " folders.";
        for (const QUrl &url : urls) {
            if (!QFileInfo(url.toLocalFile()).isDir()) {
                qDebug().noquote() << "Directory View only handles dragging folders" << url.toLocalFile();
                QTreeWidget::dragEnterEvent(event);
                return;
            }
        }
        acceptDrag(event);
        return;
    }
    qDebug() << "Not my mime type";
    QTreeWidget::dragEnterEvent(event);
}

void DirectoryView::acceptDrag(QDragEnterEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    setFocus();
    // The extended mode doubles as the sign that a drag is over the tree: onSelectionChanged and
    // the click handler look for it and then choose nothing. It is therefore set before the first
    // highlight, and dragLeaveEvent and dropEvent must both set the single mode again.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    qDebug() << "Accepting enter event";
    event->accept();
    if (item) {
        setDropItem(item);
        m_autoOpenTimer->start(kAutoOpenMs);
    }
}

void DirectoryView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!carriesVersions(event) && !carriesOwnFolders(event)) {
        event->ignore();
        m_autoOpenTimer->stop();
        setDropItem(nullptr);
        return;
    }
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (!item)
        return;
    event->accept();
    // The timer starts anew only when the pointer reaches another folder. Small moves within one
    // row let it run on, otherwise a hand that is not quite still would never open the folder.
    if (item != dropItem()) {
        m_autoOpenTimer->stop();
        setDropItem(item);
        m_autoOpenTimer->start(kAutoOpenMs);
    }
}

void DirectoryView::openFolder()
{
    m_autoOpenTimer->stop();
    auto *folder = dynamic_cast<BaseDirectory *>(dropItem());
    if (folder && !folder->isExpanded()) {
        folder->setOpen(true);
        viewport()->update(visualItemRect(folder));
    }
}

void DirectoryView::dragLeaveEvent(QDragLeaveEvent *)
{
    qDebug() << "DirectoryView::contentsDragLeaveEvent()";
    setDropItem(nullptr);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_autoOpenTimer->stop();
    clearFocus();
}

// Ends the drag's state, makes sure the temporary catalog has a container for the folder under the
// pointer, and then hands over to dropVersions or moveFolders. The target comes from the event's
// position, since the highlighted item has been forgotten by then.
void DirectoryView::dropEvent(QDropEvent *event)
{
    m_autoOpenTimer->stop();
    // The highlight goes with the drag; a drop chooses no folder.
    setDropItem(nullptr);
    setSelectionMode(QAbstractItemView::SingleSelection);
    qDebug() << "DirectoryView::contentsDropEvent()";
    const SelectionMime *versions = versionsOf(event);
    const bool folders = !versions && carriesOwnFolders(event);
    if (!versions && !folders) {
        event->ignore();
        return;
    }
    auto *item = dynamic_cast<BaseDirectory *>(itemAt(event->position().toPoint()));
    if (!item)
        return;
    const QString target = item->fullName();
    qDebug().noquote() << "DirectoryView::contentsDropEvent()- Looking for target folder " + target;

    // The target folder becomes known to the temporary catalog as browsing it would make it: its
    // mirror chain of containers, its own path node, and the mirror's container referring to it.
    const DbIndex temporary = DbManager::tmpDb();
    const TemporaryPaths paths = temporaryPaths(target);
    const MString absolute(QFileInfo(target).absoluteFilePath());
    PathTable &pathTable = *CatalogTables::instance().pathTable();
    AutoUser user;
    PathTableItem known;
    // A mirror path the catalog knows already skips all of this. Otherwise the order matters: the
    // container hangs on the mirror, so the mirror chain is made first, and the folder's own node
    // must exist before its ID can be stored as the container's reference.
    if (!pathTable.doesPathExist(known, temporary, paths.mirror)) {
        qDebug().noquote() << "DirectoryView::contentsDropEvent() - Adding path " + paths.mirror.qstring();
        if (!FolderImportAsset::DBmkdirRecursive(BaseAssetPtr(), paths.mirror, true, temporary, true)) {
            qDebug() << "...failed";
            event->ignore();
            return;
        }
        qDebug().noquote() << "DirectoryView::contentsDropEvent() - Adding path " + absolute.qstring();
        PathTableItem own;
        if (!pathTable.getItemOrAdd(own, temporary, absolute)) {
            qDebug() << "...failed";
            event->ignore();
            return;
        }
        if (const AssetPtr<ContainerAsset> made = mirrorContainer(paths.mirror, temporary, user);
            made && made->waitBlock(user) == 0) {
            made->setReferenceID(own.getID());
            CatalogTables::instance().containerInfoTable()->updateItem(made->containerItem());
        }
    }
    // Fetched for a folder known before as well as for one just added, so both pass the same
    // checks before anything is copied or moved.
    const AssetPtr<ContainerAsset> container = mirrorContainer(paths.mirror, temporary, user);
    if (!container) {
        qDebug() << "DirectoryView::contentsDropEvent() - can't get a container to use";
        event->ignore();
        return;
    }
    if (container->waitBlock(user) != 0) {
        qDebug() << "DirectoryView::contentsDropEvent() - can't validate " << container->ID().id();
        event->ignore();
        return;
    }

    if (versions) {
        dropVersions(event, versions->selectionList(), container->ID());
        return;
    }
    // Asked again although dragEnterEvent turns folder copies away, because the proposed action
    // can change during the drag, for instance when a modifier key is pressed.
    if (event->proposedAction() == Qt::CopyAction) {
        tellUseCopyQueue(tr("Please use a copy queue output for copying folders."));
        return;
    }
    // The node read above exists only in the branch for a new folder, so it is fetched here for
    // both cases. The move needs two parents: this node for the folder's own path and the
    // container's path for its mirror.
    PathTableItem own;
    pathTable.getItemOrAdd(own, temporary, absolute);
    moveFolders(event->mimeData()->urls(), target, own.getID(), container->pathID());
}

void DirectoryView::dropVersions(QDropEvent *event, const SelectionList &versions, const DbID &container)
{
    const QList<SelectionRecord> &records = versions.selected();
    // Looking at the first record is enough here, as dragEnterEvent checks each one before it
    // accepts the drag.
    if (records.isEmpty() || records.first().versionId().database() != DbManager::tmpDb()) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return;
    const VersionDropCommandMaker &maker = versionDropMaker();
    if (!maker) {
        qDebug() << "DirectoryView::contentsDropEvent() - no command copies or moves versions";
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const bool move = action == Qt::MoveAction;
    try {
        // The pointer owns the command until release() passes it to push, so it is deleted if
        // anything throws before that. The text is set first because the command is out of this
        // method's hands afterwards.
        std::unique_ptr<MUndoCommand> command(maker(versions, container, move));
        if (!command)
            return;
        command->setText(move ? tr("Move Versions") : tr("Copy Versions"));
        // A command whose first run failed never reached the history; no message says it did.
        if (!Commander::the()->push(command.release())) {
            qDebug() << "Copy/Move command failed";
            return;
        }
        Commander::the()->showMessage(move ? tr("Moving versions") : tr("Copying versions"), 1.0, false);
    } catch (int error) {
        if (error == kNothingToDo)
            Commander::the()->showMessage(tr("No copy or move action required."), 2.0, true);
        else
            qDebug() << "Copy/Move command failed";
    }
}

void DirectoryView::moveFolders(const QList<QUrl> &urls, const QString &target, const DbID &targetPath,
                                const DbID &targetMirrorPath)
{
    const DbIndex temporary = DbManager::tmpDb();
    PathTable &pathTable = *CatalogTables::instance().pathTable();
    QStringList stayed;
    for (const QUrl &url : urls) {
        const QFileInfo folder(url.toLocalFile());
        // A url without a local path, or a folder that has gone since the drag began, is passed
        // over without being listed as not moved.
        if (!folder.isDir())
            continue;
        const QString from = folder.absoluteFilePath();
        // A "/" is added only where the target lacks one: "anna" goes to "/anna" under "/" and to
        // "/home/anna" under "/home". A folder dropped on the parent it is already in gets its own
        // path here, which exists, so it stays and is listed in the warning.
        const QString to = target + (target.endsWith(u'/') ? QString() : QStringLiteral("/")) + folder.fileName();
        // A folder of that name in the target is never replaced, even an empty one.
        if (QFileInfo::exists(to) || !QDir().rename(from, to)) {
            stayed << QDir::toNativeSeparators(from);
            continue;
        }
        // The catalog's nodes of the folder follow it: its own path under the target's, its
        // mirror under the target's mirror, so what the catalog knows of the folder's contents
        // stays with them.
        const TemporaryPaths old = temporaryPaths(from);
        // Each folder has its own transaction: its two nodes change together or not at all, and
        // the records of folders moved earlier in the loop are kept.
        MSqlTransaction transaction(temporary, true);
        transaction.transaction();
        bool written = true;
        for (const auto &[path, parent] : {std::pair{old.own, targetPath}, std::pair{old.mirror, targetMirrorPath}}) {
            PathTableItem node;
            // A path the catalog has never heard of is no error: it is skipped, written stays true
            // and the other node is still moved.
            if (!parent.isValid() || !pathTable.doesPathExist(node, temporary, path)) {
                qDebug().noquote() << "Couldn't get path table item for " + path.qstring();
                continue;
            }
            // Only the folder's own node gets a new parent; the nodes below it hang on it and need
            // no change.
            node.setParentID(parent);
            written = written && pathTable.updateItem(node);
        }
        // The commit is tried only when the updates went through, and a failed update or a failed
        // commit ends in the same rollback.
        if (!written || !transaction.commit()) {
            transaction.rollback();
            qDebug().noquote() << "The catalog's paths of " + from + " were not moved with it";
        }
    }
    // Folders are listed only at their first opening, so the tree is rebuilt to show the move.
    // This deletes the items, which is why the target is passed as text, and it comes before the
    // warning so that the tree is up to date while the message shows.
    refresh();
    if (!stayed.isEmpty())
        Prompter::current()->tellWarning(tr("Folder not moved"),
                                         tr("These folders could not be moved into %1:\n%2")
                                             .arg(QDir::toNativeSeparators(target), stayed.join(u'\n')));
}

// The catalogue tree's context menu and the catalogue commands behind it and behind the main
// window's shared catalogue actions.

#include "DBView.h"

#include "AssetRequestor.h"
#include "BatchQueue.h"
#include "CatalogPathRemapDialog.h"
#include "CatalogTables.h"
#include "CatalogueFolderCommands.h"
#include "CatalogueTreeHooks.h"
#include "Commander.h"
#include "DBItem.h"
#include "DBModel.h"
#include "DbManager.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "NContainerAsset.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "XmpExportTable.h"
#include "XmpManager.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QSqlError>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QUrl>

#include <memory>

namespace {

// These numbers are the keys for CatalogueTreeHooks::action. The slots also compare them with the
// "Action" property of the sender, so the property on a shared action has to hold the same number.
constexpr int kCloseCatalog = 3;
constexpr int kNewLibraryFolder = CatalogueTreeHooks::kNewLibraryFolder;
constexpr int kWriteStandardXmp = 109;
constexpr int kWriteLumoraXmp = 110;

// The user's own queues: neither the program's internal ones nor those an import made.
bool offeredQueue(RegisteredQueue *registered)
{
    // The cast gives null for a registered queue of another class, so it is tested before
    // importJobUid is called on it.
    auto *queue = dynamic_cast<BatchQueue *>(registered);
    return queue && !BatchQueue::isExcluded(registered) && queue->importJobUid().isNull();
}

} // namespace

// Builds the actions once, with the view as their parent. makeContextMenu adds these same objects
// to each new menu, so deleting a menu leaves them alive. It is meant to run once per view: a
// second run would connect the shared actions again and each command would then run twice.
void DBView::makeMenuActions()
{
    m_removeEmptyFolderAction = new QAction(tr("Remove Empty Folder"), this);
    m_movablePathsAction = new QAction(tr("Set Movable Paths..."), this);
    m_showLocationAction = new QAction(tr("Open in file manager"), this);
    m_sendToBatchMenu = new QMenu(tr("Send to batch"), this);
    connect(m_removeEmptyFolderAction, &QAction::triggered, this, &DBView::removeEmptyFolder);
    connect(m_movablePathsAction, &QAction::triggered, this, &DBView::pathRemapPropertiesDialog);
    connect(m_showLocationAction, &QAction::triggered, this, &DBView::showLocation);
    // The signal of the submenu covers its entries, so those that makeContextMenu fills in later
    // need no connection of their own.
    connect(m_sendToBatchMenu, &QMenu::triggered, this, &DBView::doSendToBatch);
    // unmountDatabase only emits the signal; the closing itself is done by DbManager through this
    // connection.
    connect(this, &DBView::unmountRequested, DbManager::instance(), &DbManager::unmount);
    connectMainWindowActions();
}

// The shared actions are looked up by number and an absent one is skipped. The same action object
// reaches every view that connects here, which is why actionTriggered and unmountDatabase first
// test theOne().
void DBView::connectMainWindowActions()
{
    if (QAction *newFolder = CatalogueTreeHooks::action(kNewLibraryFolder))
        connect(newFolder, &QAction::triggered, this, &DBView::actionTriggered);
    if (QAction *close = CatalogueTreeHooks::action(kCloseCatalog))
        connect(close, &QAction::triggered, this, &DBView::unmountDatabase);
    for (int number : {kWriteStandardXmp, kWriteLumoraXmp})
        if (QAction *xmp = CatalogueTreeHooks::action(number))
            connect(xmp, &QAction::triggered, this, &DBView::outputXMPs);
}

// Builds the menu for the row under position and records that row in m_contextID, m_contextHID and
// m_contextIndex for the commands. The caller deletes the menu and must call endContextMenu
// afterwards; otherwise later main menu commands would still act on this row.
QMenu *DBView::makeContextMenu(const QPoint &position)
{
    beOne();
    clearContext();
    const QModelIndex index = indexAt(position);
    auto *menu = new QMenu(this);
    bool topRow = false;
    // The row entries appear only when the click hit the current row. Elsewhere the context stays
    // cleared and the menu holds just the Catalog submenu.
    if (selectionModel() && index == selectionModel()->currentIndex()) {
        if (DBItem *item = itemAt(index)) {
            bool removable = item->isEmpty();
            item->setupMenu(*menu);
            m_contextID = item->getID();
            // A row shows before its container is read: until then the remove command finds the
            // placement itself.
            const AssetPtr<ContainerAsset> &read = item->containerAsset();
            m_contextHID = read && read->valid() ? read->hid() : HID();
            // The index is persistent: it follows its row when others are inserted or removed, and
            // turns invalid when the row itself goes. The commands can therefore test it again
            // after they have changed the tree.
            m_contextIndex = index;
            topRow = item->isCatalogRoot();
            // A catalogue's top row is never offered for removal, even when the catalogue holds
            // nothing.
            if (topRow)
                removable = false;
            m_removeEmptyFolderAction->setEnabled(removable);
            menu->addAction(m_removeEmptyFolderAction);
            if (topRow)
                menu->addAction(m_movablePathsAction);
            const AssetPtr<ContainerAsset> &container = item->containerAsset();
            // showLocation refuses a reference whose id is 1, as the root has no location, so the
            // entry is left out for it here.
            if (container && container->isReference() && container->referenceID().id() != 1) {
                m_showLocationAction->setEnabled(bool(CatalogueTreeHooks::installed().openUrl));
                menu->addAction(m_showLocationAction);
            }
            menu->addMenu(m_sendToBatchMenu);
            m_sendToBatchMenu->setEnabled(false);
            // A row without a parent keeps the submenu disabled; rows below it get the queue list.
            if (index.parent().isValid()) {
                m_sendToBatchMenu->setEnabled(true);
                // The submenu outlives the menu it is shown in, so the entries of the previous
                // showing are dropped before the present queues are listed.
                m_sendToBatchMenu->clear();
                if (globals) {
                    for (RegisteredQueue *registered : globals->getBatchList()) {
                        if (!offeredQueue(registered))
                            continue;
                        QAction *entry = m_sendToBatchMenu->addAction(QString());
                        // The icon text carries the queue's exact name for doSendToBatch. If it
                        // were left unset, Qt would derive it from the text without its mnemonic
                        // marks: a queue "R&D" would come back as "RD" and not be found.
                        entry->setIconText(dynamic_cast<BatchQueue *>(registered)->name());
                        entry->setText(entry->iconText());
                    }
                }
                // Without the queue pane nothing could be queued.
                if (!CatalogueTreeHooks::installed().sendToBatch || m_sendToBatchMenu->isEmpty())
                    m_sendToBatchMenu->setEnabled(false);
            }
        }
        menu->addSeparator();
    }
    QMenu *catalog = menu->addMenu(tr("Catalog"));
    // These are the main window's own action objects, so enabling them here changes the main menu
    // too, until endContextMenu sets them by the selection again.
    for (int number : {kWriteStandardXmp, kWriteLumoraXmp})
        if (QAction *xmp = CatalogueTreeHooks::action(number))
            xmp->setEnabled(topRow);
    // Close Catalog closes the catalogue of the row clicked, whatever the selection was when
    // the main menu last showed.
    if (QAction *close = CatalogueTreeHooks::action(kCloseCatalog))
        close->setEnabled(m_contextID.isValid());
    const CatalogueTreeHooks &hooks = CatalogueTreeHooks::installed();
    // The submenu only borrows the shared actions; without the hook it stays empty.
    if (hooks.catalogueActions)
        catalog->addActions(hooks.catalogueActions());
    return menu;
}

// Must follow each makeContextMenu once its command has run.
void DBView::endContextMenu()
{
    clearContext();
    // The main menu's XMP entries follow the selection again.
    updateCatalogueActions();
}

void DBView::contextMenuEvent(QContextMenuEvent *event)
{
    // The pointer deletes the menu on return. A QObject destroyed early leaves its parent's child
    // list, so the view does not delete it a second time.
    const std::unique_ptr<QMenu> menu(makeContextMenu(event->pos()));
    // The menu's command runs inside exec; the context lives only until then, so that a later
    // command of the main menu acts on the selection rather than on this row.
    menu->exec(viewport()->mapToGlobal(event->pos()));
    endContextMenu();
}

// An invalid m_contextID means that no row was clicked: targetCatalogue and writeXmps then go by
// the selection, and doSendToBatch by m_lastSelectedID.
void DBView::clearContext()
{
    m_contextID = DbID();
    m_contextHID = HID();
    m_contextIndex = QPersistentModelIndex();
}

// Slot of the shared New Library Folder action. It depends on sender(), so it works only when
// reached through a signal; a direct call finds no action and returns.
void DBView::actionTriggered(bool)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!theOne() || !action)
        return;
    if (action->property("Action").toInt() == kNewLibraryFolder) {
        // The tree's window is the main window in the program.
        QWidget *parent = window();
        bool accepted = false;
        const QString name = QInputDialog::getText(parent, tr("New Library Folder"), tr("New Folder:"),
                                                   QLineEdit::Normal, tr("New Folder"), &accepted);
        // Cancelling the box or confirming an empty name creates nothing.
        if (accepted && !name.isEmpty()) {
            // Building or pushing the command can throw an int code, which is logged here so that
            // it does not escape into Qt's event loop.
            try {
                // The command checks the name and tells the user why it refuses one.
                auto *command = new DBNewFolderCommand(m_contextID, MString(name));
                command->setText(tr("Create Folder (") + name + u')');
                Commander::the()->push(command);
                // Delivers the events already posted before the row is touched, so that changes
                // arriving that way are in the tree when it is expanded.
                QCoreApplication::sendPostedEvents();
                if (m_contextIndex.isValid() && !isExpanded(m_contextIndex))
                    expand(m_contextIndex);
                updateGeometry();
            } catch (int code) {
                qDebug().noquote() << QString::asprintf("New Folder command failed %d", code);
            }
        }
    }
    m_contextID = DbID();
    m_contextHID = HID();
}

// Works on the context row alone and never looks at the selection. The index is tested after the
// push because the command may have taken the row away; a row that is still there is collapsed.
void DBView::removeEmptyFolder()
{
    try {
        auto *command = new DBRemoveEmptyFolderCommand(m_contextID, m_contextHID);
        command->setText(tr("Remove Empty Folder"));
        Commander::the()->push(command);
        QCoreApplication::sendPostedEvents();
        if (m_contextIndex.isValid())
            setExpanded(m_contextIndex, false);
        updateGeometry();
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("remove empty Folder command failed %d", code);
    }
}

// Finds the catalogue a command is meant for: the clicked row if there is one, else the single
// selected row. On any refusal it logs the reason and returns an invalid DbID, which callers must
// test. The two texts are logged for an empty and for a multiple selection.
DbID DBView::targetCatalogue(const char *noSelection, const char *multiSelection) const
{
    DbID target = m_contextID;
    if (!target.isValid()) {
        const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        if (selected.isEmpty()) {
            qDebug().noquote() << noSelection;
            return DbID();
        }
        if (selected.size() > 1) {
            qDebug().noquote() << multiSelection;
            return DbID();
        }
        DBItem *item = itemAt(selected.first());
        target = item ? item->getID() : DbID();
    }
    // A catalogue's own item has id 1. For a folder with id 57 the test fails and no catalogue is
    // returned, rather than the one containing the folder.
    if (target.id() != 1) {
        qDebug().noquote() << "unmount on item that isn't a catalog item";
        return DbID();
    }
    // The catalogue must still be a child of the model's root item. The view shows a proxy, so the
    // item is looked for in the source model behind it.
    auto *model = m_proxy ? qobject_cast<DBModel *>(m_proxy->sourceModel()) : nullptr;
    if (!model || !model->rootItem()->childItem(target)) {
        qDebug().noquote() << "unmount can't find child item for db";
        return DbID();
    }
    return target;
}

void DBView::pathRemapPropertiesDialog()
{
    const DbID target = targetCatalogue("Set movable paths with no selection", "Set movable paths with multi select");
    if (!target.isValid())
        return;
    QWidget *parent = window();
    CatalogPathRemapDialog dialog(target.database(), parent);
    dialog.exec();
}

// Goes from the clicked row to its container, from there to the path asset it refers to, and opens
// that folder through the openUrl hook. Each step may fail. Most failures are only logged, but a
// path asset that cannot be read is also reported to the user.
void DBView::showLocation()
{
    DBItem *item = m_contextIndex.isValid() ? itemAt(m_contextIndex) : nullptr;
    const AssetPtr<ContainerAsset> container = item ? item->containerAsset() : AssetPtr<ContainerAsset>();
    if (!container) {
        qDebug().noquote() << "ShowLocation - invalid target item";
        return;
    }
    const DbID reference = container->referenceID();
    if (reference.id() == 1) {
        qDebug().noquote() << "Trying to show location of the root, and it doesn't have a location.";
        return;
    }
    // path is a plain pointer taken from found, so found stays in scope for as long as path is
    // used.
    const BaseAssetPtr found = PathAllocator::instance()->findAsset(reference);
    auto *path = dynamic_cast<PathAsset *>(found.asset());
    if (!path) {
        qDebug().noquote() << "ShowLocation - couldn't get path asset for " << reference.database() << reference.id();
        return;
    }
    AutoUser user;
    // The path may be read only after waitBlock returned 0 and the asset is valid.
    if (path->waitBlock(user) != 0 || !path->valid()) {
        qDebug().noquote() << "ShowLocation - problems validating path asset";
        Commander::the()->showMessage(tr("There was a problem with the path."), 2, true);
        return;
    }
    QString folder;
    {
        // The lock covers just the copying of the path, so it is not held while the path is
        // expanded or the file manager is called.
        PathReadLocker lock(PathAsset::rwLock());
        folder = path->getPath().qstring();
    }
    // A catalogue's paths may be stored relative to its movable roots.
    folder = DbManager::instance()->expandFilesystemPath(reference.database(), MString(folder)).qstring();
    // The closing slash marks the address as a folder: /photos/2021 is opened as /photos/2021/.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath() + u'/');
    qDebug().noquote() << "Opening " << url.toLocalFile();
    const CatalogueTreeHooks &hooks = CatalogueTreeHooks::installed();
    // A hook that is not set counts as a failure to open.
    const bool opened = hooks.openUrl && hooks.openUrl(url);
    if (!opened)
        qDebug().noquote() << "Failed to open path " << url.toLocalFile();
}

// Finds the queue again by its name instead of keeping a pointer in the entry, so a queue that
// went away since the menu was filled is simply not found and nothing is sent.
void DBView::doSendToBatch(QAction *entry)
{
    if (!entry || !m_sendToBatchMenu->actions().contains(entry) || !globals)
        return;
    const QString name = entry->iconText();
    BatchQueue *target = nullptr;
    for (RegisteredQueue *registered : globals->getBatchList()) {
        auto *queue = dynamic_cast<BatchQueue *>(registered);
        // The later of two queues of one name, as the queue pane lists them.
        if (queue && !BatchQueue::isExcluded(registered) && queue->name() == name)
            target = queue;
    }
    const CatalogueTreeHooks &hooks = CatalogueTreeHooks::installed();
    if (!target || !hooks.sendToBatch)
        return;
    // The folder of the menu, else the one last selected.
    const DbID folder = m_contextID.isValid() ? m_contextID : m_lastSelectedID;
    if (!folder.isValid())
        return;
    AutoUser user;
    AssetPtr<NContainerAsset> contents(new NContainerAsset);
    contents->initialize(folder);
    // The contents are loaded on request; locations() is read only after the request returned 0.
    if (GuiRequestor::block(BaseAssetPtr(contents.get()), user, nullptr) != 0)
        return;
    // A version may lie in the folder at several places, but is sent once. With entries A, A and B
    // the loop gives two HIDs, and for A value() returns the one inserted last.
    const QMultiMap<DbID, HID> locations = contents->locations();
    QList<HID> versions;
    for (const DbID &version : locations.uniqueKeys())
        versions << locations.value(version);
    if (!versions.isEmpty())
        hooks.sendToBatch(target, versions);
}

// Only the view for which theOne() holds answers the shared action, so one click does not ask for
// the unmount several times.
void DBView::unmountDatabase(bool)
{
    if (!theOne())
        return;
    const DbID target = targetCatalogue("Warning...trying to unmount db with no selection and wasn't contex",
                                        "Warning...trying to unmount db with multi select");
    if (target.isValid())
        emit unmountRequested(target.database());
}

void DBView::outputXMPs()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // Both XMP actions share this slot; the number in the property tells them apart, and any
    // number but kWriteLumoraXmp means the standard files.
    writeXmps(action->property("Action").toInt() == kWriteLumoraXmp);
}

// Marks all masters of the chosen catalogues for export and notifies the matching writer. A
// clicked row takes precedence over the selection. A clicked folder gives no catalogue at all and
// does not fall back on the selection.
void DBView::writeXmps(bool lumora)
{
    QList<DbIndex> databases;
    if (!m_contextID.isValid()) {
        const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        if (selected.isEmpty()) {
            qDebug().noquote() << "Warning...trying to output xmps with no selection and wasn't contex";
            return;
        }
        // Selected rows that are not catalogues are passed over: two top rows and a folder give
        // two databases.
        for (const QModelIndex &index : selected)
            if (DBItem *item = itemAt(index); item && item->isCatalogRoot())
                databases << item->getID().database();
    } else if (m_contextID.id() == 1) {
        databases << m_contextID.database();
    }
    if (databases.isEmpty()) {
        qDebug().noquote() << "No catalogs to output XMPs for... Did you select any?";
        return;
    }
    CatalogTables &tables = CatalogTables::instance();
    // Table and writer are chosen by the same flag and must stay a pair, since the writer is
    // notified about what was put in the table.
    XmpExportTable *table = lumora ? tables.mxmpExportTable() : tables.xmpExportTable();
    XmpManager *writer = lumora ? XmpManager::instanceMarlet() : XmpManager::instanceStandard();
    const QString message = lumora ? tr("Write Lumora XMP File") : tr("Write Standard XMP Files");
    for (DbIndex db : databases) {
        MSqlQuery query(db, true);
        if (!query.exec(QStringLiteral("SELECT id from Master where remove = 0"))) {
            qDebug().noquote() << query.lastQuery() << query.lastError().text();
            // A failure ends the work for this catalogue only; the others are still handled.
            continue;
        }
        QList<DbID> masters;
        while (query.next())
            masters << DbID(db, query.value(0).toLongLong());
        // The masters stay dirty until the writer wrote each one's sidecar: a write that fails
        // keeps its mark, and the next run writes it again.
        if (!table || !table->addMasters(masters, db == DbManager::tmpDb())) {
            qDebug().noquote() << "Could not queue the XMP files of catalog" << db;
            continue;
        }
        // Called after addMasters succeeded, so the masters are already in the table when the
        // writer hears of them.
        if (writer)
            writer->itemAdded();
        Commander::the()->showMessage(message, 1, false);
    }
}

// Looks through all widgets for the view whose theOne() holds, so callers need no pointer to it.
// Without such a view the actions keep their state.
void DBView::updateCatalogueActions()
{
    DBView *one = nullptr;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *view = qobject_cast<DBView *>(widget); view && view->theOne())
            one = view;
    if (one)
        one->updateActionsFromSelection();
}

// One catalogue among the selected rows is enough for the XMP actions, as writeXmps skips the
// rest, while Close Catalog needs exactly one row, as targetCatalogue refuses more. With a
// catalogue and a folder selected, the XMP actions are enabled and Close Catalog is not.
void DBView::updateActionsFromSelection()
{
    bool topRow = false;
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    for (const QModelIndex &index : selected)
        if (DBItem *item = itemAt(index); item && item->isCatalogRoot())
            topRow = true;
    for (int number : {kWriteStandardXmp, kWriteLumoraXmp})
        if (QAction *xmp = CatalogueTreeHooks::action(number))
            xmp->setEnabled(topRow);
    // Close Catalog closes the catalogue of the one selected row.
    if (QAction *close = CatalogueTreeHooks::action(kCloseCatalog))
        close->setEnabled(selected.size() == 1);
}

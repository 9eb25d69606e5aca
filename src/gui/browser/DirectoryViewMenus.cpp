/*
 * Fills and runs the context menus of the folder tree. A right click hands the item under the
 * cursor to openMenu(), which picks the folder menu or the panel menu, brings it up to date and
 * shows it. In the folder menu, a handler does nothing without the current item; those that change
 * folders or favourites turn the answers of a prompt into an undo command, taken from the
 * installed hooks or built here, and pass it to push(). Sending goes straight to the browser
 * window, and an import becomes a job record in a catalogue table.
 */
#include "DirectoryViewMenus.h"

#include "BaseDirectory.h"
#include "BatchQueue.h"
#include "BrowserWindow.h"
#include "CatalogTables.h"
#include "CommandAvailability.h"
#include "Commander.h"
#include "DbManager.h"
#include "DirectoryView.h"
#include "DirViewCommands.h"
#include "FavouriteFolder.h"
#include "FolderNames.h"
#include "FolderQueue.h"
#include "Globals.h"
#include "HotkeyDialog.h"
#include "ImportDialog.h"
#include "ImportJobTable.h"
#include "MarletMainWindow.h"
#include "MCommand.h"
#include "MUuid.h"
#include "Prompter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QPointer>

namespace {

QWidget *mainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

// Null without globals, without a main window, or when the main window's uberWindow() is not a
// BrowserWindow, so callers test the result at each use.
BrowserWindow *browserWindow()
{
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    return window ? dynamic_cast<BrowserWindow *>(window->uberWindow()) : nullptr;
}

std::optional<FolderMenuHooks::ImportChoice> runImportDialog(QWidget *parent, const QString &folder)
{
    ImportDialog dialog(parent, folder);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The answers are copied out here because the dialog lives on the stack and is gone once the
    // function returns. The target is reported as a flag rather than a refusal, which leaves
    // doImport() to treat an accepted dialog without a catalogue as a cancelled import.
    return FolderMenuHooks::ImportChoice{dialog.importSettings(), dialog.m_libraryId.isValid()};
}

std::optional<QKeySequence> runHotkeyDialog(QWidget *parent)
{
    HotkeyDialog dialog(parent, "hotkey", true);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.sequence();
}

// The single way from this menu to the command stack. A null command, which a hook may return,
// ends here without a trace in the undo history. The text is set before the push so that the
// command is already labelled when it reaches the stack.
void push(MUndoCommand *command, const QString &text)
{
    if (!command)
        return;
    command->setText(text);
    Commander::the()->push(command);
}

// The print queue made at start-up ("Print") is the only print queue not made on the heap.
bool isBuiltInPrintQueue(const Queue *queue)
{
    return !queue->isOnHeap();
}

// Gives updateMenu() and sendFolder() the same view of the queues, so an entry shown in a submenu
// is looked up again under the same exclusions. Entries that are not a Queue are skipped; without
// globals the list is empty.
QList<Queue *> offeredQueues(bool batch)
{
    QList<Queue *> queues;
    if (!globals)
        return queues;
    // Copies: a queue command may change the lists while the menu is built.
    const QList<RegisteredQueue *> list = batch ? globals->getBatchList() : globals->getPrintList();
    for (RegisteredQueue *entry : list) {
        auto *queue = dynamic_cast<Queue *>(entry);
        if (!queue)
            continue;
        if (batch ? BatchQueue::isExcluded(entry) : isBuiltInPrintQueue(queue))
            continue;
        queues << queue;
    }
    return queues;
}

} // namespace

FolderMenuHooks &FolderMenuHooks::installed()
{
    // Built on the first call and shared from then on. The reference is mutable, so a hook
    // replaced at run time applies from the next handler that reads it. The maker hooks are left
    // empty, and an empty one makes the handlers fall back to the tree's own commands.
    static FolderMenuHooks hooks = [] {
        FolderMenuHooks made;
        made.importDialog = runImportDialog;
        made.hotkeyDialog = runHotkeyDialog;
        return made;
    }();
    return hooks;
}

DirectoryViewPopupMenu::DirectoryViewPopupMenu(QWidget *parent, const char *name) : QMenu(parent)
{
    setTitle(QString::fromUtf8(name ? name : ""));
    // A refresh of the tree (the folder commands make one) deletes its items: the menu forgets
    // its item rather than keep a pointer to a deleted one until its next opening.
    if (auto *view = qobject_cast<QTreeWidget *>(parent)) {
        // The lambda ignores which rows go: removal of any row, even one unrelated to the menu's
        // folder, clears the item. Both signals are emitted before the removal, so the pointer is
        // dropped while the item still exists.
        const auto forget = [this] { m_item = nullptr; };
        connect(view->model(), &QAbstractItemModel::modelAboutToBeReset, this, forget);
        connect(view->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
    }
}

DirectoryViewPopupMenu::~DirectoryViewPopupMenu()
{
    // The actions are also children of this menu. Deleting them here takes them out of the child
    // list first, so the QObject destructor does not delete them a second time.
    qDeleteAll(m_actions);
    m_actions.clear();
}

// The key is what updateMenu() uses to find the action again. It dereferences the result of the
// lookup unchecked, so a key changed in initMenu() must be changed there too.
QAction *DirectoryViewPopupMenu::addEntry(const QString &key, const QString &text,
                                          void (DirectoryViewPopupMenu::*slot)())
{
    auto *action = new QAction(text, this);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    m_actions.insert(key, action);
    return action;
}

void DirectoryViewPopupMenu::initMenu()
{
    auto *refresh = new QAction(tr("Refresh"), this);
    // Refresh is wired to the tree itself instead of a slot of this menu, so it works without a
    // current item. With a parent that is not a DirectoryView the entry is present but does
    // nothing.
    if (auto *view = tree())
        connect(refresh, &QAction::triggered, view, &DirectoryView::refresh);
    addAction(refresh);
    m_actions.insert(QStringLiteral("Refresh"), refresh);
    addEntry(QStringLiteral("Import"), tr("Import Folder..."), &DirectoryViewPopupMenu::doImport);

    m_batchMenu = new QMenu(tr("Send to batch (include subfolders)"), this);
    m_batchMenu->menuAction()->setStatusTip(tr("Add all images in this folder (including subfolders) to a batch."));
    // One connection on the submenu serves whatever queue entries it holds. updateMenu() can
    // therefore clear and refill it at each opening without connecting anything again.
    connect(m_batchMenu, &QMenu::triggered, this, &DirectoryViewPopupMenu::doSendToBatch);
    addMenu(m_batchMenu);
    addSeparator();

    addEntry(QStringLiteral("NewFolder"), tr("New folder..."), &DirectoryViewPopupMenu::doNewDir);
    addEntry(QStringLiteral("RenFolder"), tr("Rename folder..."), &DirectoryViewPopupMenu::doRenameDir);
    addEntry(QStringLiteral("DelFolder"), tr("Remove empty folder"), &DirectoryViewPopupMenu::doRemoveDir);
    addSeparator();

    addEntry(QStringLiteral("Bookmark"), tr("Bookmark this folder"), &DirectoryViewPopupMenu::doFavorite);
    addEntry(QStringLiteral("Shortcut"), tr("Create shortcut..."), &DirectoryViewPopupMenu::doHotKey);
    addSeparator();

    m_printMenu = new QMenu(tr("Send to print (include subfolders)"), this);
    m_printMenu->menuAction()->setStatusTip(tr("Add all images in this folder (including subfolders) to a print."));
    connect(m_printMenu, &QMenu::triggered, this, &DirectoryViewPopupMenu::doSendToPrint);
    addMenu(m_printMenu);
}

DirectoryView *DirectoryViewPopupMenu::tree() const
{
    return qobject_cast<DirectoryView *>(parentWidget());
}

// Compares the path as a plain string: a record named "/a/b/" does not match an item at "/a/b".
// Entries of the folder list that are not a FavouriteFolder are passed over.
FavouriteFolder *DirectoryViewPopupMenu::favouriteRecord() const
{
    if (!m_item || !globals)
        return nullptr;
    const QString path = m_item->fullName();
    for (RegisteredQueue *entry : std::as_const(globals->getFolderList())) {
        auto *favourite = dynamic_cast<FavouriteFolder *>(entry);
        if (favourite && favourite->name() == path)
            return favourite;
    }
    return nullptr;
}

void DirectoryViewPopupMenu::updateMenu()
{
    // The submenus are made by initMenu(); before that there is nothing to update.
    if (!m_batchMenu)
        return;
    m_batchMenu->clear();
    m_printMenu->clear();
    if (!m_item) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // Shift is read once, here, and the answer is stored in each queue entry. Opening with Shift
    // held gives entries with data false, which sendFolder() turns into flags 0, so releasing the
    // key while the menu is open changes nothing.
    const bool include = !(QApplication::keyboardModifiers() & Qt::ShiftModifier);

    m_batchMenu->setTitle(include ? tr("Send to batch (include subfolders)") : tr("Send to batch (no subfolders)"));
    m_batchMenu->menuAction()->setStatusTip(include ? tr("Send all images in this folder and its sub-folders to a batch queue.")
                                                    : tr("Send all images in this folder to a batch queue."));
    const auto addQueue = [include](QMenu *menu, Queue *queue) {
        // No text: the menu shows the icon text as it is, an ampersand included.
        QAction *entry = menu->addAction(QString());
        entry->setIconText(queue->name());
        entry->setData(include);
    };
    for (Queue *queue : offeredQueues(true)) {
        // A queue tied to an import job is left out of the batch submenu; a null uid means it has
        // none.
        if (queue->importJobUid().isNull())
            addQueue(m_batchMenu, queue);
    }
    m_printMenu->setTitle(include ? tr("Send to print (include subfolders)") : tr("Send to print (no subfolders)"));
    m_printMenu->menuAction()->setStatusTip(include ? tr("Send all images in this folder and its sub-folders to print.")
                                                    : tr("Send all images in this folder to print."));
    for (Queue *queue : offeredQueues(false))
        addQueue(m_printMenu, queue);
    const BrowserWindow *browser = browserWindow();
    // False when there is no browser window as well as when the window does not send folders.
    const bool sends = browser && browser->sendsFolders();
    CommandAvailability::offerQueues(*m_batchMenu, sends, tr("There is no batch queue to send to."));
    CommandAvailability::offerQueues(*m_printMenu, sends, tr("There is no print queue to send to."));

    QAction *bookmark = m_actions.value(QStringLiteral("Bookmark"));
    QAction *shortcut = m_actions.value(QStringLiteral("Shortcut"));
    QAction *newFolder = m_actions.value(QStringLiteral("NewFolder"));
    QAction *renameFolder = m_actions.value(QStringLiteral("RenFolder"));
    QAction *removeFolder = m_actions.value(QStringLiteral("DelFolder"));
    // The menu is reused for one item after another, so the states left by the previous item are
    // reset before the tests below change them. Removal starts disabled because just the emptiness
    // check at the end may allow it.
    bookmark->setEnabled(true);
    shortcut->setEnabled(true);
    newFolder->setEnabled(true);
    renameFolder->setEnabled(true);
    removeFolder->setEnabled(false);
    const QString path = m_item->fullName();
    // With an empty path doNewDir() would build "/" plus the name, a folder at the root, and there
    // would be no folder to rename.
    if (path.isEmpty()) {
        newFolder->setEnabled(false);
        renameFolder->setEnabled(false);
    }
    // An item that is itself a favourite keeps its hot key entry enabled and leaves here, so
    // "Remove empty folder" stays disabled for it, whatever the folder holds.
    if (m_item->isFavorite()) {
        bookmark->setText(tr("Remove Bookmark"));
        newFolder->setEnabled(false);
        renameFolder->setEnabled(false);
        return;
    }
    const bool favourite = favouriteRecord() != nullptr;
    bookmark->setText(favourite ? tr("Remove Bookmark") : tr("Bookmark this folder"));
    shortcut->setEnabled(favourite);
    // Only a folder with nothing in it, hidden entries included: rmdir would leave any other in
    // place and the command would still be recorded.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        // One hit is enough, so the iterator stops at the first entry instead of listing a large
        // folder while the user waits for the menu.
        QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        removeFolder->setEnabled(!entries.hasNext());
    }
}

void DirectoryViewPopupMenu::doSendToBatch(QAction *entry)
{
    sendFolder(entry, true);
}

void DirectoryViewPopupMenu::doSendToPrint(QAction *entry)
{
    sendFolder(entry, false);
}

// Works from the entry alone: the icon text gives the queue name and the data gives the subfolder
// choice. Both must stay in step with what updateMenu() stores.
void DirectoryViewPopupMenu::sendFolder(QAction *entry, bool batch)
{
    if (!m_item || !entry || !globals)
        return;
    const QString name = entry->iconText();
    const int flags = entry->data().toBool() ? BrowserWindow::kIncludeSubfolders : 0;
    // The queue found again by its name: it may have gone since the menu opened.
    for (Queue *queue : offeredQueues(batch)) {
        if (queue->name() != name)
            continue;
        BrowserWindow *browser = browserWindow();
        if (!browser)
            return;
        if (!batch)
            browser->sendFolderToPrintQueue(m_item->fullName(), queue, flags);
        else if (auto *batchQueue = dynamic_cast<BatchQueue *>(queue))
            browser->sendFolderToBatchQueue(m_item->fullName(), batchQueue, flags);
        return;
    }
    // Reached when no offered queue has the name any more; the folder is not sent and just the log
    // tells of it.
    qDebug().noquote() << QStringLiteral("DirectoryViewPopupMenu::sendFolder() - no queue ") + name;
}

void DirectoryViewPopupMenu::doNewDir()
{
    if (!m_item)
        return;
    const QString title = tr("Create new folder");
    const std::optional<QString> name =
            Prompter::current()->askText(title, tr("Please enter a name for the new folder."), QString(), mainWindow());
    // An empty name would name the folder itself, which exists: nothing to record.
    if (!name || name->isEmpty() || !foldernames::accept(*name, title))
        return;
    const QString path = m_item->fullName() + QLatin1Char('/') + *name;
    FolderMenuHooks &hooks = FolderMenuHooks::installed();
    // For an item at "/photos" and the name "2020" the command gets "/photos/2020". The installed
    // maker takes precedence over the built-in command, as in the other handlers.
    push(hooks.newFolder ? hooks.newFolder(path) : new DirViewNewFolderCommand(path, tree()), tr("New Folder '%1'").arg(path));
}

void DirectoryViewPopupMenu::doRenameDir()
{
    if (!m_item)
        return;
    const QString old = QDir::cleanPath(m_item->fullName());
    QStringList parts = old.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // For "/photos/2020/may" the prompt offers "may". With fewer than two parts the whole path is
    // offered: "/photos" gives "/photos". The same value serves below to recognise an unchanged
    // answer, which records nothing.
    const QString suggestion = parts.size() >= 2 ? parts.last() : old;
    const QString title = tr("Rename folder");
    const std::optional<QString> name =
            Prompter::current()->askText(title, tr("Please enter a new name for the folder."), suggestion, mainWindow());
    if (!name || *name == suggestion || name->isEmpty() || !foldernames::accept(*name, title))
        return;
    // The last part is swapped for the new name and the path is joined again from the root:
    // "/photos/2020/may" with "june" becomes "/photos/2020/june". The guard covers the root, whose
    // split leaves no parts to remove.
    if (!parts.isEmpty())
        parts.removeLast();
    QString renamed;
    for (const QString &part : std::as_const(parts))
        renamed += QLatin1Char('/') + part;
    renamed += QLatin1Char('/') + *name;
    FolderMenuHooks &hooks = FolderMenuHooks::installed();
    push(hooks.renameFolder ? hooks.renameFolder(old, renamed)
                              : new DirViewRenameFolderCommand(old, renamed, tree()),
         tr("Rename Folder '%1'").arg(old));
}

void DirectoryViewPopupMenu::doRemoveDir()
{
    if (!m_item)
        return;
    const std::optional<bool> confirmed =
            Prompter::current()->askOkCancel(tr("Confirm delete"), tr("Are you sure you want to delete this folder?"));
    // A prompt that returns no answer counts as a refusal.
    if (!confirmed.value_or(false))
        return;
    const QString path = m_item->fullName();
    FolderMenuHooks &hooks = FolderMenuHooks::installed();
    push(hooks.removeEmptyFolder ? hooks.removeEmptyFolder(path)
                                   : new DirViewRemoveEmptyFolderCommand(path, tree()),
         tr("Remove Folder '%1'").arg(path));
}

// A toggle: it looks for the favourite first, either the item's own queue or the record with the
// same path, and removes it if found. Otherwise it adds the item's folder.
void DirectoryViewPopupMenu::doFavorite()
{
    if (!m_item)
        return;
    FolderMenuHooks &hooks = FolderMenuHooks::installed();
    FavouriteFolder *favourite = m_item->isFavorite() ? m_item->queue() : favouriteRecord();
    if (favourite) {
        const QString name = m_item->isFavorite() ? m_item->fullName() : favourite->name();
        MUndoCommand *command = nullptr;
        if (hooks.removeFavourite) {
            // The hook accepts any FavouriteFolder, but the built-in command needs a FolderQueue.
            // A favourite of another class is logged and left as it is.
            command = hooks.removeFavourite(favourite);
        } else if (auto *stored = dynamic_cast<FolderQueue *>(favourite)) {
            command = new DirViewRemoveFavoriteCommand(stored);
        } else {
            qDebug("DirectoryViewPopupMenu::doFavorite() - the favourite is not one of the favourites file");
            return;
        }
        push(command, tr("Remove Favorite '%1'").arg(name));
        return;
    }
    push(hooks.addFavourite ? hooks.addFavourite(m_item) : new DirViewAddFavoriteCommand(m_item),
         tr("New Favorite '%1'").arg(m_item->fullName()));
}

void DirectoryViewPopupMenu::doHotKey()
{
    if (!m_item)
        return;
    FolderMenuHooks &hooks = FolderMenuHooks::installed();
    const std::optional<QKeySequence> key = hooks.hotkeyDialog ? hooks.hotkeyDialog(mainWindow()) : std::nullopt;
    // Tests whether the dialog gave an answer, not whether the key is empty. An accepted but empty
    // sequence goes on to setQueueHotkey().
    if (!key)
        return;
    FavouriteFolder *favourite = m_item->isFavorite() ? m_item->queue() : favouriteRecord();
    // Only a favourite that is a queue carries a hot key.
    auto *queue = dynamic_cast<Queue *>(favourite);
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    if (queue && window)
        window->setQueueHotkey(*key, queue, true);
}

// Turns the dialog's answer into a stored import job; no images are read here. A rejected dialog,
// a missing hook, an invalid target and a catalogue without an index all end in the same "Import
// cancelled" message.
void DirectoryViewPopupMenu::doImport()
{
    if (!m_item)
        return;
    FolderMenuHooks &hooks = FolderMenuHooks::installed();
    const std::optional<FolderMenuHooks::ImportChoice> choice =
            hooks.importDialog ? hooks.importDialog(mainWindow(), m_item->fullName()) : std::nullopt;
    DbManager *manager = DbManager::instance();
    const QUuid catalog = choice ? QUuid(choice->settings.LibraryUuid) : QUuid();
    // Index 0 stands for no usable catalogue. The tests before the lookup keep it from running
    // with a null id or without a manager.
    const DbIndex index = catalog.isNull() || !manager ? 0 : DbManager::indexOf(catalog);
    if (!choice || !choice->catalogValid || index == 0) {
        Commander::the()->showMessage(tr("Import cancelled"), 2, true);
        return;
    }
    ImportSettings settings = choice->settings;
    Commander::the()->showMessage(tr("Importing from ") + settings.ImportPath, 3, false);
    // Must follow the status message, which shows the path as chosen, and precede toString(), so
    // that the job stores the compressed form. The change is made on a local copy of the settings.
    settings.ImportPath = manager->compressFilesystemPath(index, MString(settings.ImportPath)).qstring();
    const ImportJobTable::ImportJob job(catalog, false, MString(settings.toString()));
    // A null uid in the returned job is the sign that it was not recorded, and the user is told.
    if (CatalogTables::instance().importJobTable()->createJob(job, MUuid::createUuid()).uid().isNull())
        Prompter::current()->tellWarning(tr("Import Folder"), tr("The import of %1 could not be recorded.")
                                                                      .arg(m_item->fullName()));
}

DirectoryViewUberPopupMenu::DirectoryViewUberPopupMenu(BrowserWindow *window, QWidget *parent, const char *name)
    : UberPopupMenu(window, parent, name)
{
    // Added ahead of initMenu() so that Refresh is already in place when that call runs.
    QAction *refresh = addAction(tr("Refresh"));
    if (auto *view = qobject_cast<DirectoryView *>(parent))
        connect(refresh, &QAction::triggered, view, &DirectoryView::refresh);
    addSeparator();
    initMenu();
}

// --- The tree's side: making the menus and opening them -----------------------------------------

void DirectoryView::setupMenus()
{
    m_folderMenu = new DirectoryViewPopupMenu(this, "");
    m_folderMenu->initMenu();
    m_layoutMenu = new DirectoryViewUberPopupMenu(browserWindow(), this, "");
}

// An item that is not a BaseDirectory, or no item at all, gets the panel menu. For a folder the
// order matters: updateMenu() reads the item that setItem() has just stored, and popup() returns
// at once, so the handlers run later and depend on the item still being set then.
void DirectoryView::openMenu(QTreeWidgetItem *item, const QPoint &globalPos)
{
    if (auto *folder = dynamic_cast<BaseDirectory *>(item)) {
        m_folderMenu->setItem(folder);
        m_folderMenu->updateMenu();
        m_folderMenu->popup(globalPos);
        return;
    }
    m_layoutMenu->updateMenu();
    m_layoutMenu->popup(globalPos);
}

void DirectoryView::contextMenuEvent(QContextMenuEvent *event)
{
    // Delivered through the viewport: the position is the viewport's.
    openMenu(itemAt(event->pos()), event->globalPos());
    // Accepting keeps the event from travelling on to the parent widget, which could open a menu
    // of its own.
    event->accept();
}

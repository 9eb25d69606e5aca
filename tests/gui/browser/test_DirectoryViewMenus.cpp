/*
 * Opens the folder tree's context menus on real temporary folders, triggers their entries and
 * checks what comes out: entry texts and states, undo steps, folders on disk, queue calls and the
 * stored import job. One fixture gives the menus a main window, a recording browser window and
 * global queue lists; the other works on a test catalog and its job table. Dialogs and favourite
 * commands are replaced through the installed FolderMenuHooks, which are global, so both fixtures
 * save them and put them back. A scripted prompter has its answers queued before the entry that
 * asks for them is triggered.
 */
#include "DirectoryViewMenus.h"

#include "BatchQueue.h"
#include "BrowserWindow.h"
#include "CEHandler.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "DbManager.h"
#include "Directory.h"
#include "DirectoryView.h"
#include "FolderTreeTestSupport.h"
#include "KeyedFavourite.h"
#include "ImportJobTable.h"
#include "ImportManager.h"
#include "MCommand.h"
#include "MarletMainWindow.h"
#include "MessageCapture.h"
#include "QueueSendingBrowser.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "CatalogTestSupport.h"
#include "VersionTestSupport.h"

#include <QAction>
#include <QTest>

using namespace lumoratest;

namespace {

// A batch queue of the lists, internal or not, for an import job or not.
class ListedBatchQueue : public BatchQueue
{
public:
    explicit ListedBatchQueue(const char *name, bool internal = false) : BatchQueue(MString(name)), m_internal(internal)
    {
    }
    bool isInternal() const override { return m_internal; }
    // The tests make these queues as local variables, so they are truthfully not on the heap.
    bool isOnHeap() const override { return false; }
    bool saveQueue() override { return true; }

private:
    bool m_internal;
};

// A print queue; the built-in one is not on the heap.
class ListedPrintQueue : public Queue
{
public:
    ListedPrintQueue(const QString &name, bool builtIn = false) : m_name(name), m_builtIn(builtIn) {}
    QString name() const override { return m_name; }
    bool saveQueue() override { return true; }
    int totalCount() const override { return 0; }
    int activeCount() const override { return 0; }
    int completedCount() const override { return 0; }
    // A built-in queue is told apart by this answer: the menu offers "Contact sheet", which claims
    // to be on the heap, and leaves out "Print", which does not.
    bool isOnHeap() const override { return !m_builtIn; }

private:
    QString m_name;
    bool m_builtIn;
};

// A favourite command double: records its redo and undo.
class FavouriteStep : public MCommand
{
public:
    FavouriteStep(QStringList &log, const QString &what) : m_log(log), m_what(what) {}
    bool redo() override
    {
        // The step is logged when it is done and not when it is made, so a line in the log shows
        // that the command was really run.
        m_log << m_what;
        return true;
    }
    // Succeeds without a line, so the log holds the redone steps alone.
    bool undo() override { return true; }

private:
    QStringList &m_log;
    QString m_what;
};

// Lists the entries in the menu's order without the separators. A submenu counts as one entry
// under its title, which is how the two send menus appear among the others.
QStringList entryTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

class FolderMenuTest : public FolderTreeTest
{
protected:
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        (*m_globals)->setStartingUp(false);
        m_window.emplace();
        // The window lives inside an optional, which destroys it itself; deleting it on close
        // would free memory that was not allocated on its own.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The menu's send entries end in this browser window, which writes the calls down instead
        // of filling a queue.
        m_window->setUberWindow(&m_browser);
        Commander::the()->clear();
        m_savedHooks = FolderMenuHooks::installed();
    }
    void TearDown() override
    {
        // The hooks hold references to a test's local variables, which are gone by now, so they
        // are replaced before anything else is taken down.
        FolderMenuHooks::installed() = m_savedHooks;
        Commander::the()->clear();
        (*m_globals)->getBatchList().clear();
        (*m_globals)->getPrintList().clear();
        // The window goes before the CEHandler does, so it cannot find the handler deleted while
        // it is closing down; the global pointer is then set to null for the next test.
        m_window.reset();
        delete (*m_globals)->getCEHandler();
        (*m_globals)->setCEHandler(nullptr);
        FolderTreeTest::TearDown();
    }

    // The menu, prepared for the folder's item as opening it does (with or without Shift held).
    DirectoryViewPopupMenu &menuFor(DirectoryView &view, BaseDirectory *item, bool shift = false)
    {
        // The key is really pressed, so that the menu finds Shift held at its opening, and
        // released straight after, so that later openings are not affected.
        if (shift)
            QTest::keyPress(&view, Qt::Key_Shift, Qt::ShiftModifier);
        view.openMenu(item, QPoint(40, 40));
        if (shift)
            QTest::keyRelease(&view, Qt::Key_Shift, Qt::NoModifier);
        // The menu is hidden at once, as its entries can be read and triggered without being on
        // screen. The view keeps one folder menu, so preparing it for another item changes what an
        // earlier reference shows.
        view.folderMenu()->hide();
        return *view.folderMenu();
    }
    QString undoText() const { return Commander::the()->undoText(); }

    // Declared before the window that points to it, and therefore destroyed after it.
    mainwindowtest::QueueSendingBrowser m_browser;
    std::optional<MarletMainWindow> m_window;
    FolderMenuHooks m_savedHooks;
};

// The entries' texts and states for each kind of item, and the queues offered.
TEST_F(FolderMenuTest, EntriesFollowTheItemAndTheKeys)
{
    makeFolders({QStringLiteral("shots/full/inner"), QStringLiteral("shots/empty"),
                                      QStringLiteral("shots/hidden"), QStringLiteral("shots/marked")});
    // The entry is hidden, so the folder looks empty in a listing without hidden files. Removing
    // must still be greyed, because the folder is not empty on disk.
    writeBytes(path(QStringLiteral("shots/hidden/.directory")), "[Desktop Entry]\n");
    const QString full = path(QStringLiteral("shots/full"));
    // This record and the next give two favourites: "marked" is reached below as an ordinary
    // folder that has a record, and "shots" as the favourite's own item at the top of the tree.
    addFavourite(path(QStringLiteral("shots/marked")), path(QStringLiteral("shots/marked")));
    TestFavourite *starred = addFavourite(path(QStringLiteral("shots")), path(QStringLiteral("shots")));

    ListedBatchQueue web("Web");
    ListedBatchQueue amp("Prints & Proofs");
    ListedBatchQueue internal("Save As", true);
    ListedBatchQueue forJob("Web ^^^copy");
    // A set import job id is what makes this a job's queue and keeps it off the menu.
    forJob.m_importJobId = QUuid::createUuid();
    ListedPrintQueue builtIn(QStringLiteral("Print"), true);
    ListedPrintQueue sheet(QStringLiteral("Contact sheet"));
    // The internal queue stands between the two that are offered, so the expected list also shows
    // that leaving one out keeps the order of the rest.
    for (Queue *queue : std::initializer_list<Queue *>{&web, &internal, &amp, &forJob})
        (*m_globals)->getBatchList() << queue;
    (*m_globals)->getPrintList() << &builtIn << &sheet;

    DirectoryView view(nullptr, "Directory View", true);
    view.setup();
    BaseDirectory *favouriteItem = nullptr;
    // Both favourites have items at the top level, so the wanted one is known by its queue and not
    // just by being a favourite.
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        auto *item = dynamic_cast<BaseDirectory *>(view.topLevelItem(i));
        if (item && item->isFavorite() && item->queue() == starred)
            favouriteItem = item;
    }
    ASSERT_NE(favouriteItem, nullptr);
    BaseDirectory *fullItem = view.getItem(full);
    BaseDirectory *emptyItem = view.getItem(path(QStringLiteral("shots/empty")));
    BaseDirectory *hiddenItem = view.getItem(path(QStringLiteral("shots/hidden")));
    BaseDirectory *markedItem = view.getItem(path(QStringLiteral("shots/marked")));
    // Made last: a top-level item without a name stands before every path the tree looks up.
    auto *unnamed = new Directory(&view, QString());
    view.addTopLevelItem(unnamed);

    // The expected bookmark text and the enabled state of four entries. A row such as "an empty
    // folder" reads: no favourite yet, so no shortcut; new, rename and remove are possible.
    struct Row {
        const char *what;
        BaseDirectory *item;
        QString bookmark;
        bool shortcut, newFolder, renameFolder, removeFolder;
    };
    const QString add = QStringLiteral("Bookmark this folder");
    const QString remove = QStringLiteral("Remove Bookmark");
    // Three rules show in the table: the shortcut needs a favourite record, removing needs a
    // folder with nothing in it, and a favourite's own item can be neither renamed nor removed nor
    // given a new folder, although its path is a real one.
    const QList<Row> rows = {
        {"a folder with a sub-folder", fullItem, add, false, true, true, false},
        {"an empty folder", emptyItem, add, false, true, true, true},
        {"a folder of hidden entries only", hiddenItem, add, false, true, true, false},
        {"a folder with a favourite record", markedItem, remove, true, true, true, true},
        {"a favourite item", favouriteItem, remove, true, false, false, false},
        {"an item without a path", unnamed, add, false, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.item, nullptr);
        DirectoryViewPopupMenu &menu = menuFor(view, row.item);
        EXPECT_TRUE(menu.isEnabled());
        EXPECT_EQ(menu.entry(QStringLiteral("Bookmark"))->text(), row.bookmark);
        EXPECT_EQ(menu.entry(QStringLiteral("Shortcut"))->isEnabled(), row.shortcut);
        EXPECT_EQ(menu.entry(QStringLiteral("NewFolder"))->isEnabled(), row.newFolder);
        EXPECT_EQ(menu.entry(QStringLiteral("RenFolder"))->isEnabled(), row.renameFolder);
        EXPECT_EQ(menu.entry(QStringLiteral("DelFolder"))->isEnabled(), row.removeFolder);
    }

    // The loop left the menu on the item without a path, so it is prepared again for the folder
    // the sends below expect.
    DirectoryViewPopupMenu &menu = menuFor(view, fullItem);
    EXPECT_EQ(entryTexts(&menu), (QStringList{"Refresh", "Import Folder...", "Send to batch (include subfolders)",
                                              "New folder...", "Rename folder...", "Remove empty folder",
                                              "Bookmark this folder", "Create shortcut...",
                                              "Send to print (include subfolders)"}));
    // Internal and import-job batch queues and the built-in print queue are not offered; the
    // ampersand shows as it is.
    EXPECT_EQ(entryTexts(menu.batchMenu()), (QStringList{"Web", "Prints && Proofs"}));
    // An action's text doubles an ampersand to keep it from marking a shortcut letter; iconText
    // has the markers resolved and gives the queue's real name back.
    EXPECT_EQ(menu.batchMenu()->actions().at(1)->iconText(), QStringLiteral("Prints & Proofs"));
    EXPECT_EQ(entryTexts(menu.printMenu()), QStringList{"Contact sheet"});
    EXPECT_EQ(menu.batchMenu()->menuAction()->statusTip(),
              QStringLiteral("Send all images in this folder and its sub-folders to a batch queue."));

    // Sending: the queue by its name, the sub-folders unless Shift was held at the opening.
    menu.batchMenu()->actions().at(1)->trigger();
    menu.printMenu()->actions().at(0)->trigger();
    DirectoryViewPopupMenu &shifted = menuFor(view, fullItem, true);
    EXPECT_EQ(shifted.batchMenu()->title(), QStringLiteral("Send to batch (no subfolders)"));
    EXPECT_EQ(shifted.printMenu()->title(), QStringLiteral("Send to print (no subfolders)"));
    EXPECT_EQ(shifted.printMenu()->menuAction()->statusTip(), QStringLiteral("Send all images in this folder to print."));
    shifted.batchMenu()->actions().at(0)->trigger();
    // A queue gone since the opening: nothing.
    QAction *stale = shifted.printMenu()->actions().at(0);
    (*m_globals)->getPrintList().removeAll(&sheet);
    // The entry outlives its queue's place in the list. It must be looked up again on triggering,
    // so this adds no fourth call below.
    stale->trigger();
    // Each call reads kind, queue, folder and a final 1 or 0 for with or without sub-folders. The
    // 0 belongs to the menu opened with Shift.
    EXPECT_EQ(m_browser.calls, (QStringList{QStringLiteral("batch Prints & Proofs %1 1").arg(full),
                                           QStringLiteral("print Contact sheet %1 1").arg(full),
                                           QStringLiteral("batch Web %1 0").arg(full)}));

    // A browser window that sends no folders yet: both send menus are greyed as not available.
    m_browser.sends = false;
    DirectoryViewPopupMenu &waiting = menuFor(view, fullItem);
    for (QMenu *queues : {waiting.batchMenu(), waiting.printMenu()}) {
        EXPECT_FALSE(queues->menuAction()->isEnabled());
        EXPECT_EQ(queues->menuAction()->toolTip(), QStringLiteral("Not available yet"));
    }
    m_browser.sends = true;

    // Without an item the menu is off.
    view.folderMenu()->setItem(nullptr);
    view.folderMenu()->updateMenu();
    EXPECT_FALSE(view.folderMenu()->isEnabled());
}

// New, rename and remove change the temporary tree through undoable steps with their texts.
TEST_F(FolderMenuTest, FolderCommandsPushTheirUndoTexts)
{
    ScriptedPrompter prompter;
    makeFolders({QStringLiteral("shots/keep")});
    const QString shots = path(QStringLiteral("shots"));
    writeBytes(path(QStringLiteral("shots/keep/a.jpg")), "x");
    DirectoryView view(nullptr, "Directory View", true);
    view.setup();
    DirectoryViewPopupMenu &menu = menuFor(view, view.getItem(shots));

    // New folder: cancelled, empty and unsafe names record nothing.
    prompter.scriptText(std::nullopt);
    prompter.scriptText(QString());
    prompter.scriptText(QStringLiteral("../out"));
    prompter.scriptText(QStringLiteral(".."));
    // Each trigger takes the next scripted answer. The cancelled and the empty one pass in
    // silence, while "../out" and ".." would leave the folder and bring a warning each, which
    // makes two.
    for (int i = 0; i < 4; ++i)
        menu.entry(QStringLiteral("NewFolder"))->trigger();
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(prompter.warnings().size(), 2);
    prompter.scriptText(QStringLiteral("day 2"));
    menu.entry(QStringLiteral("NewFolder"))->trigger();
    const QString day2 = shots + QStringLiteral("/day 2");
    EXPECT_TRUE(QFileInfo(day2).isDir());
    // The step is named after the folder made, with its full path, and not after the folder the
    // menu was opened on.
    EXPECT_EQ(undoText(), QStringLiteral("New Folder '%1'").arg(day2));
    EXPECT_EQ(prompter.textQuestions().last(),
              QStringLiteral("Create new folder: Please enter a name for the new folder. []"));
    // The new folder's refresh rebuilt the tree: the menu forgot its item and does nothing.
    menu.entry(QStringLiteral("NewFolder"))->trigger();
    // Four refused names and "day 2" make five questions; a sixth would mean that the menu still
    // had its item.
    EXPECT_EQ(prompter.textQuestions().size(), 5);
    // A folder that exists already: the step fails and is dropped.
    prompter.scriptText(QStringLiteral("keep"));
    // The menu is prepared again, since it forgot its item when the tree was rebuilt. The question
    // is asked this time, the sixth, but the count stays at the one step from before.
    menuFor(view, view.getItem(shots)).entry(QStringLiteral("NewFolder"))->trigger();
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(prompter.textQuestions().size(), 6);

    // Rename: the last part is offered; the same name does nothing.
    DirectoryViewPopupMenu &dayMenu = menuFor(view, view.getItem(day2));
    prompter.scriptText(QStringLiteral("day 2"));
    dayMenu.entry(QStringLiteral("RenFolder"))->trigger();
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(prompter.textQuestions().last(),
              QStringLiteral("Rename folder: Please enter a new name for the folder. [day 2]"));
    prompter.scriptText(QStringLiteral("day two"));
    dayMenu.entry(QStringLiteral("RenFolder"))->trigger();
    // The text names the folder by its old path, the one the user chose the entry for.
    EXPECT_EQ(undoText(), QStringLiteral("Rename Folder '%1'").arg(day2));
    EXPECT_TRUE(QFileInfo(shots + QStringLiteral("/day two")).isDir());
    EXPECT_FALSE(QFileInfo::exists(day2));
    Commander::the()->undo();
    EXPECT_TRUE(QFileInfo(day2).isDir());
    // Onto a folder that is there: refused, dropped, the disk unchanged.
    prompter.scriptText(QStringLiteral("keep"));
    DirectoryViewPopupMenu &again = menuFor(view, view.getItem(day2));
    again.entry(QStringLiteral("RenFolder"))->trigger();
    EXPECT_TRUE(QFileInfo(day2).isDir());
    // The file inside "keep" proves that the refused rename did not replace the folder that was
    // there.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("shots/keep/a.jpg"))));

    // A folder directly below the root is offered its whole path.
    DirectoryViewPopupMenu &usr = menuFor(view, view.getItem(QStringLiteral("/usr")));
    // The answer is a cancel and has to stay one: this is the machine's real /usr, and only the
    // question's text is wanted.
    prompter.scriptText(std::nullopt);
    usr.entry(QStringLiteral("RenFolder"))->trigger();
    EXPECT_EQ(prompter.textQuestions().last(), QStringLiteral("Rename folder: Please enter a new name for the folder. [/usr]"));

    // Remove: asks first; Cancel keeps the folder.
    DirectoryViewPopupMenu &removal = menuFor(view, view.getItem(day2));
    // The entry is enabled because the folder is empty; a disabled action would ignore the trigger
    // and the checks after it would mean nothing.
    ASSERT_TRUE(removal.entry(QStringLiteral("DelFolder"))->isEnabled());
    prompter.scriptOkCancel(false);
    removal.entry(QStringLiteral("DelFolder"))->trigger();
    EXPECT_TRUE(QFileInfo(day2).isDir());
    prompter.scriptOkCancel(true);
    // The same menu still works, as a cancelled removal changes nothing and so does not rebuild
    // the tree.
    removal.entry(QStringLiteral("DelFolder"))->trigger();
    EXPECT_EQ(prompter.okCancelQuestions().last(), QStringLiteral("Confirm delete: Are you sure you want to delete this folder?"));
    EXPECT_FALSE(QFileInfo::exists(day2));
    EXPECT_EQ(undoText(), QStringLiteral("Remove Folder '%1'").arg(day2));
    Commander::the()->undo();
    EXPECT_TRUE(QFileInfo(day2).isDir());
}

// Favourites come and go through the installed commands; a favourite that is a queue gets the
// captured key.
TEST_F(FolderMenuTest, FavouritesAndTheirHotKeys)
{
    ScriptedPrompter prompter;
    const QString plain = makeFolders({QStringLiteral("plain"), QStringLiteral("keyed")});
    const QString keyedPath = path(QStringLiteral("keyed"));
    // Registered before the tree is set up, so the folder already has its favourite when the menu
    // looks for one.
    auto *keyed = new KeyedFavourite(keyedPath);
    (*m_globals)->addFolderQueue(keyed);
    QStringList log;
    FolderMenuHooks &hooks = FolderMenuHooks::installed();
    hooks.addFavourite = [&](BaseDirectory *item) { return new FavouriteStep(log, QStringLiteral("add ") + item->fullName()); };
    hooks.removeFavourite = [&](FavouriteFolder *favourite) {
        return new FavouriteStep(log, QStringLiteral("remove ") + favourite->name());
    };
    // The hook reads this variable when the dialog is asked for, so the test changes the answer
    // between two triggers by assigning to it. Empty stands for a cancelled dialog.
    std::optional<QKeySequence> captured;
    hooks.hotkeyDialog = [&](QWidget *) { return captured; };

    DirectoryView view(nullptr, "Directory View", true);
    view.setup();
    menuFor(view, view.getItem(plain)).entry(QStringLiteral("Bookmark"))->trigger();
    EXPECT_EQ(undoText(), QStringLiteral("New Favorite '%1'").arg(plain));
    DirectoryViewPopupMenu &keyedMenu = menuFor(view, view.getItem(keyedPath));
    // This folder has a favourite, so the same entry that added one above now removes it. The
    // double only logs the removal, which leaves the favourite in place for the hot key checks
    // below.
    keyedMenu.entry(QStringLiteral("Bookmark"))->trigger();
    EXPECT_EQ(undoText(), QStringLiteral("Remove Favorite '%1'").arg(keyedPath));
    EXPECT_EQ(log, (QStringList{QStringLiteral("add ") + plain, QStringLiteral("remove ") + keyedPath}));

    // The dialog cancelled: nothing; accepted: the favourite has the key and its shortcut.
    keyedMenu.entry(QStringLiteral("Shortcut"))->trigger();
    EXPECT_TRUE(keyed->m_hotkey.isEmpty());
    captured = QKeySequence(QStringLiteral("Ctrl+9"));
    keyedMenu.entry(QStringLiteral("Shortcut"))->trigger();
    EXPECT_EQ(keyed->m_hotkey, QKeySequence(QStringLiteral("Ctrl+9")));
    // The window knows the queue by "Folder|" and the path, so a key set on the favourite alone
    // would not be enough to pass.
    EXPECT_EQ(m_window->queueNameForHotkey(*captured), QStringLiteral("Folder|") + keyedPath);
    EXPECT_TRUE(prompter.informationBoxes().isEmpty());
    // An empty sequence takes the key from the window again before the test ends.
    m_window->setQueueHotkey(QKeySequence(), keyed, false);
}

// The layout menu holds "Refresh" alone; the screenshot shows the folder menu with two queues.
TEST_F(FolderMenuTest, LayoutMenuAndScreenshot)
{
    const QString shots = makeFolders({QStringLiteral("shots")});
    ListedBatchQueue web("Web");
    ListedBatchQueue proofs("Prints & Proofs");
    (*m_globals)->getBatchList() << &web << &proofs;
    DirectoryView view(nullptr, "Directory View", true);
    view.setup();
    // Without an item, as on a click beside the rows, the layout menu opens in place of the folder
    // menu.
    view.openMenu(nullptr, QPoint(10, 10));
    EXPECT_EQ(entryTexts(view.layoutMenu()), QStringList{"Refresh"});
    view.layoutMenu()->hide();

    view.resize(260, 300);
    view.show();
    DirectoryViewPopupMenu &menu = *view.folderMenu();
    view.openMenu(view.getItem(shots), view.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Highlights the batch entry as hovering would. The submenu is then opened by hand at the
    // menu's right edge, since no pointer is there to open it.
    menu.setActiveAction(menu.batchMenu()->menuAction());
    menu.batchMenu()->popup(menu.mapToGlobal(QPoint(menu.width(), 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.batchMenu()));
    // The returned path is empty when no picture was saved.
    EXPECT_FALSE(saveScreenshot(&menu, QStringLiteral("DirectoryViewPopupMenu")).isEmpty());
    EXPECT_FALSE(saveScreenshot(menu.batchMenu(), QStringLiteral("DirectoryViewPopupMenu-batch")).isEmpty());
    menu.batchMenu()->hide();
    menu.hide();
}

// Importing the folder records one job for the catalog chosen, its folder in the stored form.
class FolderMenuImportTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        librarytest::VersionTest::SetUp();
        // A skip or a fatal failure in the base class returns from its own SetUp alone; without
        // this check the lines below would run on a catalog that was not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::the()->clear();
        // With no job object made, triggering the entry leaves just the recorded row, which is
        // what the test reads.
        ImportManager::setJobMaker([](const QUuid &) -> Asset * { return nullptr; });
        m_savedHooks = FolderMenuHooks::installed();
        dropJobs();
    }
    void TearDown() override
    {
        FolderMenuHooks::installed() = m_savedHooks;
        ImportManager::setJobMaker(ImportManager::JobMaker());
        dropJobs();
        librarytest::VersionTest::TearDown();
    }
    // Called before and after the test, so that the single row expected below can come from no
    // other test's import.
    void dropJobs()
    {
        for (const ImportJobTable::ImportJob &job : CatalogTables::instance().importJobTable()->jobs(-1))
            CatalogTables::instance().importJobTable()->removeJob(job);
    }

    FolderMenuHooks m_savedHooks;
};

TEST_F(FolderMenuImportTest, ImportRecordsOneJob)
{
    // The folder has to exist before the tree looks it up.
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("trip"))));
    const QString folder = pathOf(QStringLiteral("trip"));
    const QString uuid = DbManager::instance()->spec(db()).guid().toString();
    // Read by the hook at each call: empty plays a rejected dialog, and an assigned choice an
    // accepted one.
    std::optional<FolderMenuHooks::ImportChoice> answer;
    QStringList asked;
    FolderMenuHooks::installed().importDialog = [&](QWidget *, const QString &path) {
        asked << path;
        return answer;
    };
    DirectoryView view(nullptr, "Directory View", true);
    view.setup();
    BaseDirectory *item = view.getItem(folder);
    ASSERT_NE(item, nullptr);
    view.openMenu(item, QPoint(5, 5));
    view.folderMenu()->hide();

    // Rejected, or without a catalogue: "Import cancelled", nothing recorded.
    lumoratest::MessageCapture log;
    // First trigger: the answer is still empty. The second has settings but a false flag, and
    // neither may leave a job.
    view.folderMenu()->entry(QStringLiteral("Import"))->trigger();
    ImportSettings settings;
    settings.ImportPath = folder;
    settings.LibraryUuid = uuid;
    answer = FolderMenuHooks::ImportChoice{settings, false};
    view.folderMenu()->entry(QStringLiteral("Import"))->trigger();
    EXPECT_TRUE(log.contains(QStringLiteral("Import cancelled")));
    EXPECT_TRUE(CatalogTables::instance().importJobTable()->jobs(-1).isEmpty());

    answer = FolderMenuHooks::ImportChoice{settings, true};
    view.folderMenu()->entry(QStringLiteral("Import"))->trigger();
    // The dialog is asked on all three triggers and is given the plain path; the stored form comes
    // in when the job is recorded.
    EXPECT_EQ(asked, QStringList(3, folder));
    EXPECT_TRUE(log.contains(QStringLiteral("Importing from ") + folder));
    // The path as this catalog stores it, computed here by the same call so that the check does
    // not depend on what that form looks like.
    const QString stored = DbManager::instance()->compressFilesystemPath(db(), MString(folder)).qstring();

    // The row as the database holds it.
    const QString root = DbManager::rootDb().path();
    // The settings are read as hex because their text may hold line breaks or bars, either of
    // which would upset the splitting into rows and fields below.
    const QStringList lines =
            cliLines(root, QStringLiteral("SELECT db, tmp, hex(CAST(data AS BLOB)) FROM ImportJob;"));
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    const QStringList fields = lines.first().split(QLatin1Char('|'));
    ASSERT_EQ(fields.size(), 3);
    // Both sides are compared as ids, so a difference in braces or letter case between the two
    // spellings does not matter.
    EXPECT_EQ(QUuid(fields.at(0)), QUuid(uuid));
    EXPECT_EQ(fields.at(1), QStringLiteral("0"));
    ImportSettings readBack;
    // Undoes the query's encoding step by step: hex to bytes, bytes as UTF-8 to text, and text to
    // settings.
    ASSERT_TRUE(readBack.fromString(QString::fromUtf8(QByteArray::fromHex(fields.at(2).toLatin1()))));
    EXPECT_EQ(readBack.ImportPath, stored);
    EXPECT_EQ(readBack.LibraryUuid, uuid);
}

} // namespace

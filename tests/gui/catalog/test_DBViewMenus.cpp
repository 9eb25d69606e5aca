// The catalogue tree's context menu and its commands on small temporary catalogues: the menu's
// shape over each kind of row, the new and removed folder as undo steps (sqlite3), the movable
// paths dialog, the file manager's URL, sending a folder to a batch queue, and the main menu's
// commands acting on the selection once a menu has closed.

#include "CatalogTreeTestSupport.h"
#include "VersionCommandTestSupport.h"

#include "BatchQueue.h"
#include "CatalogPathRemapDialog.h"
#include "CatalogueTreeHooks.h"
#include "DBView.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "TMMangler.h"
#include "XmpManager.h"
#include "ModalAnswer.h"
#include "Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace cattreetest;

namespace {

// A queue the program keeps for itself, never offered to the user.
class InternalQueue : public BatchQueue
{
public:
    explicit InternalQueue(const MString &name) : BatchQueue(name) {}
    bool isInternal() const override { return true; }
};

// The menu as text: "entry", "entry (off)", "--" for a separator, "name >" and its entries
// indented for a submenu.
QStringList describe(const QMenu &menu, const QString &indent = QString())
{
    QStringList lines;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            lines << indent + QStringLiteral("--");
            continue;
        }
        QString line = indent + action->text() + (action->menu() ? QStringLiteral(" >") : QString());
        if (!action->isEnabled())
            line += QStringLiteral(" (off)");
        lines << line;
        if (action->menu() && action->menu()->title() != QStringLiteral("Catalog"))
            lines << describe(*action->menu(), indent + QStringLiteral("  "));
    }
    return lines;
}

class DBViewMenusTest : public CatalogTreeTest
{
protected:
    void SetUp() override
    {
        CatalogTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The main window's catalogue actions, as its action table makes them.
        for (const auto &[number, text] : std::initializer_list<std::pair<int, const char *>>{
                     {1, "New Catalog..."}, {2, "Open Catalog..."}, {3, "Close Catalog"}, {0, nullptr},
                     {109, "Write standard XMP for entire catalog"}, {110, "Write Lumora XMP for entire catalog"},
                     {28, "New Library Folder..."}}) {
            auto *action = new QAction(text ? QString::fromLatin1(text) : QString(), &m_owner);
            if (!text)
                action->setSeparator(true);
            action->setProperty("Action", number);
            m_actions[number] = action;
            if (number != 28)
                m_group << action;
        }
        CatalogueTreeHooks &hooks = CatalogueTreeHooks::installed();
        hooks.mainWindowAction = [this](int number) { return m_actions.value(number); };
        hooks.catalogueActions = [this] { return m_group; };
        hooks.sendToBatch = [this](BatchQueue *queue, const QList<HID> &versions) { m_sent << qMakePair(queue, versions); };
        hooks.openUrl = [this](const QUrl &url) {
            m_opened << url.toString();
            return true;
        };
    }
    void TearDown() override
    {
        CatalogueTreeHooks::installed() = CatalogueTreeHooks();
        CatalogTreeTest::TearDown();
    }

    // A shown tree with the row current, opened down to it.
    struct ShownTree : ViewTree
    {
        ShownTree()
        {
            view.resize(300, 400);
            view.show();
        }
        QPoint current(const DbID &id)
        {
            view.openToID(id, DBView::OpenOnly);
            settle();
            const QModelIndex index = row(id);
            view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            return view.visualRect(index).center();
        }
    };
    // The menu, and whether the XMP actions were enabled while it was open.
    QStringList menuAt(ShownTree &tree, const QPoint &at, bool *xmpEnabled = nullptr)
    {
        const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(at));
        const QStringList lines = describe(*menu);
        EXPECT_EQ(m_actions[109]->isEnabled(), m_actions[110]->isEnabled());
        if (xmpEnabled)
            *xmpEnabled = m_actions[109]->isEnabled();
        tree.view.endContextMenu();
        return lines;
    }

    QObject m_owner;
    QHash<int, QAction *> m_actions;
    QList<QAction *> m_group;
    QList<QPair<BatchQueue *, QList<HID>>> m_sent;
    QStringList m_opened;
};

// Which entries each kind of row gets, and which of them are enabled.
TEST_F(DBViewMenusTest, TheMenuOverEachKindOfRow)
{
    const DbID empty = m_main->folder(m_main->root(), QStringLiteral("Empty"));
    const DbID full = m_main->folder(m_main->root(), QStringLiteral("Full"));
    m_main->folder(full, QStringLiteral("Full/Inner"));
    const QStringList catalog{QStringLiteral("--"), QStringLiteral("Catalog >")};
    const QStringList folderRows{QStringLiteral("Send to batch > (off)"), QStringLiteral("--"),
                                 QStringLiteral("Catalog >")};

    ShownTree tree;
    struct Case
    {
        const char *name;
        DbID current;
        bool onRow;
        QStringList menu;
        bool xmpEnabled;
    };
    const Case cases[] = {
            {"top row", m_main->root(), true,
             QStringList{QStringLiteral("Remove Empty Folder (off)"), QStringLiteral("Set Movable Paths..."),
                         QStringLiteral("Send to batch > (off)")} + catalog,
             true},
            {"empty folder", empty, true, QStringList{QStringLiteral("Remove Empty Folder")} + folderRows, false},
            {"folder with a sub-folder", full, true, QStringList{QStringLiteral("Remove Empty Folder (off)")} + folderRows,
             false},
            {"empty area, a row current", m_main->root(), false, QStringList{QStringLiteral("Catalog >")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = c.onRow ? tree.current(c.current) : (tree.current(c.current), QPoint(150, 390));
        bool xmpEnabled = false;
        EXPECT_EQ(menuAt(tree, at, &xmpEnabled), c.menu);
        EXPECT_EQ(xmpEnabled, c.xmpEnabled);
    }
    // No current row: the separator stands alone above the submenu.
    tree.view.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(menuAt(tree, QPoint(150, 390)), catalog);
    // The submenu holds the main window's catalogue actions in their order.
    tree.current(m_main->root());
    const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(tree.view.visualRect(tree.row(m_main->root())).center()));
    QMenu *submenu = menu->actions().last()->menu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->actions(), m_group);
    tree.view.endContextMenu();
}

// "New Library Folder..." makes the folder as one undo step; "Remove Empty Folder" takes it away
// as another; the rows sqlite3 reads follow both and their undo.
TEST_F(DBViewMenusTest, NewAndRemovedFolderAreUndoSteps)
{
    const DbID parent = m_main->folder(m_main->root(), QStringLiteral("Shoots"));
    ShownTree tree;
    const QString liveFolders = QStringLiteral(
            "SELECT count(*) FROM ContainerInfo WHERE remove = 0 AND parentID = %1;").arg(parent.id());
    const QPoint at = tree.current(parent);
    {
        const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(at));
        const lumoratest::ModalAnswer<QInputDialog> answer([](QInputDialog *input) {
            EXPECT_EQ(input->labelText(), QStringLiteral("New Folder:"));
            input->setTextValue(QStringLiteral("Beach"));
            input->accept();
        });
        m_actions[28]->trigger();
        EXPECT_TRUE(answer.answered());
        tree.view.endContextMenu();
    }
    EXPECT_EQ(m_main->sql(liveFolders), QStringLiteral("1"));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Create Folder (Beach)"));
    EXPECT_FALSE(tree.view.contextID().isValid());

    // The new folder, empty, is removed from its own menu.
    ASSERT_TRUE(settleUntil([&] { return tree.view.model()->rowCount(tree.row(parent)) == 1; }));
    const QModelIndex beach = tree.proxy.index(0, 0, tree.row(parent));
    tree.view.selectionModel()->setCurrentIndex(beach, QItemSelectionModel::NoUpdate);
    {
        const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(tree.view.visualRect(beach).center()));
        ASSERT_TRUE(tree.view.removeEmptyFolderAction()->isEnabled());
        tree.view.removeEmptyFolderAction()->trigger();
        tree.view.endContextMenu();
    }
    EXPECT_EQ(m_main->sql(liveFolders), QStringLiteral("0"));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Remove Empty Folder"));
    Commander::the()->undo();
    EXPECT_EQ(m_main->sql(liveFolders), QStringLiteral("1"));
    Commander::the()->undo();
    EXPECT_EQ(m_main->sql(liveFolders), QStringLiteral("0"));
}

// "New Library Folder..." heads the menu of a folder imported by reference below the
// catalogue's own top folders, and nowhere else; chosen there, it makes the folder, which the
// tree shows at once.
TEST_F(DBViewMenusTest, NewLibraryFolderIsOfferedOnReferenceFoldersBelowTheTop)
{
    const DbID plain = m_main->folder(m_main->root(), QStringLiteral("Plain"));
    const DbID trip = m_main->folder(m_main->root(), QStringLiteral("Trip"), true);
    const DbID day1 = m_main->folder(trip, QStringLiteral("Trip/Day1"), true);
    m_main->folder(trip, QStringLiteral("Trip/Day2"), true);
    const DbID inner = m_main->folder(plain, QStringLiteral("Plain/Inner"));
    ShownTree tree;
    struct Case
    {
        const char *name;
        DbID row;
        bool offered;
    };
    for (const Case &c : {Case{"the top row", m_main->root(), false}, Case{"a plain folder", plain, false},
                          Case{"a plain folder below it", inner, false},
                          Case{"a reference folder below the top row", trip, false},
                          Case{"a reference folder below that", day1, true}}) {
        SCOPED_TRACE(c.name);
        const QStringList menu = menuAt(tree, tree.current(c.row));
        EXPECT_EQ(menu.contains(QStringLiteral("New Library Folder...")), c.offered) << menu.join(u',').toStdString();
        if (c.offered) {
            EXPECT_EQ(menu.value(0), QStringLiteral("New Library Folder..."));
        }
    }
    const QString live = QStringLiteral("SELECT count(*) FROM ContainerInfo WHERE remove = 0 AND parentID = %1;").arg(day1.id());
    {
        const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(tree.current(day1)));
        QAction *entry = menu->actions().value(0);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->text(), QStringLiteral("New Library Folder..."));
        menu->adjustSize();
        EXPECT_FALSE(lumoratest::saveScreenshot(menu.get(), QStringLiteral("CatalogueTreeMenuOnAReferenceFolder")).isEmpty());
        const lumoratest::ModalAnswer<QInputDialog> answer([](QInputDialog *input) {
            input->setTextValue(QStringLiteral("Morning"));
            input->accept();
        });
        entry->trigger();
        EXPECT_TRUE(answer.answered());
        tree.view.endContextMenu();
    }
    EXPECT_EQ(m_main->sql(live), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo(m_main->files() + QStringLiteral("/Trip/Day1/Morning")).isDir());
    EXPECT_TRUE(settleUntil([&] { return tree.view.model()->rowCount(tree.row(day1)) == 1; }));
}

// A cancelled or empty name makes nothing and still ends the menu's context.
TEST_F(DBViewMenusTest, NoNameMakesNoFolder)
{
    const DbID parent = m_main->folder(m_main->root(), QStringLiteral("Shoots"));
    ShownTree tree;
    const QPoint at = tree.current(parent);
    for (const bool cancel : {true, false}) {
        const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(at));
        const lumoratest::ModalAnswer<QInputDialog> answer([cancel](QInputDialog *input) {
            input->setTextValue(QString());
            cancel ? input->reject() : input->accept();
        });
        m_actions[28]->trigger();
        EXPECT_TRUE(answer.answered());
        EXPECT_FALSE(tree.view.contextID().isValid());
        tree.view.endContextMenu();
    }
    EXPECT_EQ(m_main->sql(QStringLiteral("SELECT count(*) FROM ContainerInfo WHERE parentID = %1;").arg(parent.id())),
              QStringLiteral("0"));
    EXPECT_EQ(Commander::the()->undoText(), QString());
}

// "Set Movable Paths..." opens the catalogue's remap dialog; "Open in file manager" hands the
// reference folder's URL to the file manager.
TEST_F(DBViewMenusTest, MovablePathsAndTheFileManager)
{
    const DbID reference = m_main->folder(m_main->root(), QStringLiteral("Trip"), true);
    ShownTree tree;
    {
        const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(tree.current(m_main->root())));
        const lumoratest::ModalAnswer<CatalogPathRemapDialog> answer(
                [](CatalogPathRemapDialog *dialog) { dialog->reject(); });
        tree.view.movablePathsAction()->trigger();
        EXPECT_TRUE(answer.answered());
        tree.view.endContextMenu();
    }
    {
        const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(tree.current(reference)));
        EXPECT_TRUE(describe(*menu).contains(QStringLiteral("Open in file manager")));
        tree.view.showLocationAction()->trigger();
        tree.view.endContextMenu();
    }
    EXPECT_EQ(m_opened, QStringList{QUrl::fromLocalFile(m_main->files() + QStringLiteral("/Trip/")).toString()});
}

// "Send to batch" offers the user's queues only, in the list's order; the later of two of one
// name takes the folder's versions, one hierarchy id for each version.
TEST_F(DBViewMenusTest, SendToBatchOffersTheUsersQueues)
{
    const DbID folder = m_main->folder(m_main->root(), QStringLiteral("Shoot"));
    const DbID other = m_main->folder(m_main->root(), QStringLiteral("Other"));
    const HID first = m_main->place(folder, DbID(m_main->index(), 501), 2);
    m_main->place(other, DbID(m_main->index(), 501), 2);
    const HID second = m_main->place(folder, DbID(m_main->index(), 502), 2);
    BatchQueue web(MString("Web")), internal(MString("Export")), imported(MString("Import copy")), web2(MString("Web"));
    imported.m_importJobId = QUuid::createUuid();
    InternalQueue hidden(MString("Hidden"));
    QList<RegisteredQueue *> &list = globals->getBatchList();
    const QList<RegisteredQueue *> before = list;
    list = {&web, &hidden, &imported, &internal, &web2};

    ShownTree tree;
    const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(tree.current(folder)));
    EXPECT_EQ(describe(*menu).mid(1, 4), (QStringList{QStringLiteral("Send to batch >"), QStringLiteral("  Web"),
                                                      QStringLiteral("  Export"), QStringLiteral("  Web")}));
    tree.view.sendToBatchMenu()->actions().first()->trigger();
    tree.view.endContextMenu();
    list = before;

    ASSERT_EQ(m_sent.size(), 1);
    EXPECT_EQ(m_sent.first().first, &web2);
    EXPECT_EQ(m_sent.first().second, (QList<HID>{first, second}));
}

// A menu's row is the commands' target only while the menu runs: afterwards the main menu's
// "Close Catalog" closes the selected catalogue, not the one right-clicked before.
TEST_F(DBViewMenusTest, TheMainMenuActsOnTheSelectionAfterAMenu)
{
    ShownTree tree;
    const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(tree.current(m_main->root())));
    EXPECT_EQ(tree.view.contextID(), m_main->root());
    tree.view.endContextMenu();
    EXPECT_FALSE(tree.view.contextID().isValid());

    QSignalSpy closed(&tree.view, &DBView::unmountRequested);
    tree.view.selectionModel()->select(tree.top(m_second->index()),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Two selected catalogues are refused, one is closed.
    tree.view.selectionModel()->select(tree.top(m_main->index()),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Without the File menu opening: the key (Ctrl+W) is enabled exactly when it acts.
    EXPECT_FALSE(m_actions[3]->isEnabled()) << "Close Catalog follows the selection";
    tree.view.unmountDatabase();
    EXPECT_EQ(closed.size(), 0);
    tree.view.selectionModel()->clearSelection();
    EXPECT_FALSE(m_actions[3]->isEnabled()) << "nothing selected: nothing to close";
    tree.view.selectionModel()->select(tree.top(m_second->index()),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(m_actions[3]->isEnabled());
    QObject::disconnect(&tree.view, &DBView::unmountRequested, DbManager::instance(), &DbManager::unmount);
    tree.view.unmountDatabase();
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.first().first().toULongLong(), m_second->index());
}

// The tree's top-row menu as the user sees it.
TEST_F(DBViewMenusTest, Screenshots)
{
    ShownTree tree;
    const QPoint at = tree.current(m_main->root());
    const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(at));
    menu->popup(tree.view.viewport()->mapToGlobal(at));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(menu.get(), QStringLiteral("CatalogTreeMenu")).isEmpty());
    menu->hide();
    tree.view.endContextMenu();
}

// "Write standard XMP for entire catalog" from the top row's menu queues every live master of
// that catalogue; the writer then writes each sidecar, which exiftool reads, and takes the
// master's dirty mark off. A master whose sidecar cannot be written keeps its mark.
class DBViewXmpTest : public versioncmdtest::VersionCommandTest
{
protected:
    void SetUp() override
    {
        VersionCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!lumoratest::haveTool(QStringLiteral("exiftool")))
            GTEST_SKIP() << "exiftool not installed";
        settleWriters();
        m_item = new QAction(QStringLiteral("Write standard XMP for entire catalog"), &m_owner);
        m_item->setProperty("Action", 109);
        CatalogueTreeHooks::installed().mainWindowAction = [this](int number) {
            return number == 109 ? m_item : nullptr;
        };
    }
    void TearDown() override
    {
        settleWriters();
        CatalogueTreeHooks::installed() = CatalogueTreeHooks();
        VersionCommandTest::TearDown();
    }
    // The writers idle and their queues empty, rows in flight included, before and after.
    static void settleWriters()
    {
        const QDeadlineTimer deadline(60000);
        while (!(XmpManager::instanceStandard()->isIdle() && TMMangler::instance().workersIdle()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        MSqlQuery query(DbManager::rootDb(), true);
        EXPECT_TRUE(query.exec(QStringLiteral("DELETE FROM XmpExport")));
    }
    QObject m_owner;
    QAction *m_item = nullptr;
};

TEST_F(DBViewXmpTest, EveryLiveMasterIsQueuedAndStaysDirtyUntilWritten)
{
    using versioncmdtest::Placed;
    const Placed a = principal(QStringLiteral("a.jpg"), m_folder);
    const Placed b = principal(QStringLiteral("b.jpg"), m_folder);
    const Placed blocked = principal(QStringLiteral("c.jpg"), m_folder);
    const Placed gone = principal(QStringLiteral("d.jpg"), m_folder);
    // A folder where c's sidecar goes: no file can be written there.
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("c.xmp"))));
    value("base", QStringLiteral("UPDATE Master SET dirty = 1; UPDATE Master SET remove = 1 WHERE id = %1;")
                          .arg(gone.version->imageMaster()->getID().id()));

    cattreetest::ViewTree tree;
    tree.view.resize(300, 300);
    tree.view.show();
    const QModelIndex top = tree.top(db());
    tree.view.selectionModel()->setCurrentIndex(top, QItemSelectionModel::NoUpdate);
    {
        const std::unique_ptr<QMenu> menu(tree.view.makeContextMenu(tree.view.visualRect(top).center()));
        EXPECT_TRUE(m_item->isEnabled());
        m_item->trigger();
        tree.view.endContextMenu();
    }
    const QStringList written{pathOf(QStringLiteral("a.xmp")), pathOf(QStringLiteral("b.xmp"))};
    const QDeadlineTimer deadline(60000);
    while (!(XmpManager::instanceStandard()->isIdle()
             && std::all_of(written.cbegin(), written.cend(), [](const QString &f) { return QFileInfo::exists(f); }))
           && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (const QString &sidecar : written) {
        SCOPED_TRACE(sidecar.toStdString());
        const QByteArray rdf = lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-X"), sidecar});
        EXPECT_TRUE(rdf.contains("<rdf:RDF")) << rdf.constData();
        EXPECT_FALSE(rdf.contains("<ExifTool:Error")) << rdf.constData();
    }
    settleWriters();
    // The removed master was not queued: no sidecar, and its mark stays.
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("d.xmp"))));
    EXPECT_EQ(value("base", QStringLiteral("SELECT id, dirty FROM Master WHERE id IN (%1, %2, %3) ORDER BY id;")
                                    .arg(a.version->imageMaster()->getID().id())
                                    .arg(b.version->imageMaster()->getID().id())
                                    .arg(blocked.version->imageMaster()->getID().id()))
                      .trimmed(),
              QStringLiteral("%1|0\n%2|0\n%3|1")
                      .arg(a.version->imageMaster()->getID().id())
                      .arg(b.version->imageMaster()->getID().id())
                      .arg(blocked.version->imageMaster()->getID().id()));
    EXPECT_EQ(value("base", QStringLiteral("SELECT dirty FROM Master WHERE id = %1;").arg(gone.version->imageMaster()->getID().id()))
                      .trimmed(),
              QStringLiteral("1"));
}

} // namespace

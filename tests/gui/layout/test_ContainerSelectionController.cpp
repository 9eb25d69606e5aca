// The container selection controller over the four real browsing panels and a real browser
// window: which panels a change clears, the one "Change Container" command per change, undo and
// redo by their keys, the search condition it builds, the folder it browses, and what it tells
// the main window.

#include "BrowseTestSupport.h"
#include "CatalogTreeTestSupport.h"
#include "MetaBrowserTestSupport.h"

#include "BrowseMetaView.h"
#include "BrowseMetaWidget.h"
#include "CSimpleSearchWidget.h"
#include "Commander.h"
#include "ContainerSelectionController.h"
#include "DBModel.h"
#include "DirectoryView.h"
#include "FolderImportAsset.h"
#include "Globals.h"
#include "MUndoAction.h"
#include "MUndoCommand.h"
#include "MUndoStack.h"
#include "MarletMainWindow.h"
#include "MetaDataModel.h"
#include "NContainerAsset.h"
#include "QueueToolBox.h"
#include "Screenshot.h"
#include "ThumbView.h"
#include "UberWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using cattreetest::MountedCatalog;
using cattreetest::ViewTree;
using metabrowsertest::kTop;
using metabrowsertest::table;

class ContainerSelectionControllerTest : public librarytest::MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance();
        Commander::the()->clear();
        m_catalog2 = std::make_unique<MountedCatalog>(QStringLiteral("Main"));
        ASSERT_NE(m_catalog2->index(), 0u);
        m_first = m_catalog2->folder(m_catalog2->root(), QStringLiteral("First"));
        m_second = m_catalog2->folder(m_catalog2->root(), QStringLiteral("Second"));

        m_tree = std::make_unique<ViewTree>();
        m_window = std::make_unique<UberWindow>();
        globals->setTopWindow(m_window.get());
        m_model.updateTree(table({{";Rating", kTop, true, "RATING"}, {";Rating;3", 4}, {";Rating;5", 2}}));
        m_panel.setModel(&m_model);
        metaView()->setSelectionModel(new MetaSelectionModel(&m_model, metaView()));
        m_controller = std::make_unique<ContainerSelectionController>(nullptr, &m_tree->view, &m_panel, &m_search,
                                                                      m_window->dirView());
        ASSERT_TRUE(m_tree->view.openToID(m_first, DBView::OpenOnly));
        ASSERT_TRUE(m_tree->view.openToID(m_second, DBView::OpenOnly));
        m_shoot = QDir(folder()).filePath(QStringLiteral("Shoot"));
        QDir().mkpath(m_shoot);
        m_window->dirView()->refresh();
    }
    void TearDown() override
    {
        m_controller.reset();
        globals->setTopWindow(nullptr);
        // The window's tool box leaves its catalogue tree model for the program's lifetime; one
        // left behind answers the next test's mounts and reads its top folder before the test
        // has placed folders in it.
        const std::unique_ptr<DBModel> catalogues(m_window->toolBox()->dbModel());
        m_window.reset();
        m_tree.reset();
        Commander::the()->clear();
        m_catalog2.reset();
        MasterTest::TearDown();
    }

    BrowseMetaView *metaView() { return m_panel.metaView(); }
    DirectoryView *folders() { return m_window->dirView(); }

    // The user's actions on the panels.
    void pickFolder(const DbID &id, bool adding = false)
    {
        m_tree->view.setAddingSelection(adding);
        m_tree->view.selectionModel()->select(m_tree->row(id), adding ? QItemSelectionModel::Select
                                                                    : QItemSelectionModel::ClearAndSelect);
    }
    void pickValue(const QString &path, bool adding = false)
    {
        metaView()->setAddingSelection(adding);
        metaView()->selectionModel()->select(metaView()->selectionOfPaths({path}), adding
                                                     ? QItemSelectionModel::Select
                                                     : QItemSelectionModel::ClearAndSelect);
    }
    void search(const QString &text)
    {
        m_search.setText(text);
        QTest::keyClick(&m_search, Qt::Key_Return);
    }

    // What each panel selects, in one line: folders, values, search text, folder of the tree.
    QString panels()
    {
        QStringList folderNames;
        for (const DbID &id : m_tree->view.selectedContainerIds())
            folderNames << (id == m_first ? QStringLiteral("First") : id == m_second ? QStringLiteral("Second")
                                                                                      : QStringLiteral("?"));
        auto *values = qobject_cast<MetaSelectionModel *>(metaView()->selectionModel());
        return QStringLiteral("%1 | %2 | %3 | %4")
                .arg(folderNames.join(u','), values->selectedPaths().join(u','), m_search.text(),
                     QFileInfo(folders()->dir()).fileName());
    }
    // Every panel holding something, without a command.
    void fillEveryPanel()
    {
        m_controller->setCommandsEnabled(false);
        pickFolder(m_first);
        pickValue(QStringLiteral(";Rating;3"));
        m_search.setText(QStringLiteral("sky"));
        folders()->setDir(m_shoot);
        m_controller->setCommandsEnabled(true);
        ASSERT_EQ(panels(), QStringLiteral("First | ;Rating;3 | sky | Shoot"));
    }
    int commands() const { return Commander::the()->count(); }

    std::unique_ptr<MountedCatalog> m_catalog2;
    DbID m_first, m_second;
    QString m_shoot;
    std::unique_ptr<UberWindow> m_window;
    std::unique_ptr<ViewTree> m_tree;
    MetaDataModel m_model{nullptr, MetaDataModel::Counting::Scripted};
    BrowseMetaWidget m_panel;
    CSimpleSearchWidget m_search;
    std::unique_ptr<ContainerSelectionController> m_controller;
};

} // namespace

// Each panel's change clears the panels it conflicts with, as one "Change Container" command;
// the clearing itself, which the cleared panels report too, makes none.
TEST_F(ContainerSelectionControllerTest, AChangeClearsTheConflictingPanelsAsOneCommand)
{
    const struct {
        const char *what;
        std::function<void()> act;
        const char *after;
    } cases[] = {
            {"catalogue folder", [&] { pickFolder(m_second); }, "Second |  |  | "},
            {"catalogue folder added", [&] { pickFolder(m_second, true); }, "First,Second | ;Rating;3 |  | "},
            {"metadata value", [&] { pickValue(QStringLiteral(";Rating;5")); }, " | ;Rating;5 |  | "},
            {"metadata value added", [&] { pickValue(QStringLiteral(";Rating;5"), true); },
             "First | ;Rating;3,;Rating;5 | sky | "},
            {"search", [&] { search(QStringLiteral("cloud")); }, " |  | cloud | "},
            {"search cleared", [&] { m_search.clear(); }, " |  |  | "},
            {"file-system folder", [&] { folders()->setDir(m_shoot); }, " |  |  | Shoot"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fillEveryPanel();
        const int before = commands();
        c.act();
        EXPECT_EQ(panels(), QString::fromLatin1(c.after));
        ASSERT_EQ(commands(), before + 1);
        EXPECT_EQ(Commander::the()->command(before)->text(), QStringLiteral("Change Container"));
    }
    // A folder picked is browsed by the window; with counting limited to the chosen catalogue
    // folders a metadata value keeps them.
    EXPECT_EQ(m_window->lastDir(), m_shoot);
    fillEveryPanel();
    m_panel.countCheckBox()->setChecked(true);
    pickValue(QStringLiteral(";Rating;5"));
    EXPECT_EQ(panels(), QStringLiteral("First | ;Rating;5 |  | "));
}

// Ctrl+Z and Ctrl+Y step back and forth through the changes, putting every panel back and
// showing what it then selects.
TEST_F(ContainerSelectionControllerTest, UndoAndRedoByTheirKeysRestoreThePanels)
{
    QWidget host;
    QAction *undo = Commander::the()->createUndoAction(&host, QString());
    undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    QAction *redo = Commander::the()->createRedoAction(&host, QString());
    redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    host.addAction(undo);
    host.addAction(redo);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    pickFolder(m_first);
    search(QStringLiteral("sky"));
    folders()->setDir(m_shoot);
    const QStringList states = {" |  |  | ", "First |  |  | ", " |  | sky | ", " |  |  | Shoot"};
    EXPECT_EQ(panels(), states[3]);
    for (int step = 2; step >= 0; --step) {
        QTest::keyClick(&host, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(panels(), states[step]) << "undo to " << step;
    }
    for (int step = 1; step <= 3; ++step) {
        QTest::keyClick(&host, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(panels(), states[step]) << "redo to " << step;
    }
    EXPECT_EQ(m_window->lastDir(), m_shoot) << "redo browses the folder again";
}

// A change ends with nothing selected in the thumbnail view; its undo gives the selection back.
TEST_F(ContainerSelectionControllerTest, UndoGivesTheThumbnailSelectionBack)
{
    installFolderImportJobMaker();
    ASSERT_TRUE(layouttest::writePictures(m_shoot, 3));
    m_window->resize(900, 600);
    m_window->setView(1, true);
    m_window->show();
    ThumbView *view = m_window->thumbView();
    folders()->setDir(m_shoot);
    ASSERT_TRUE(layouttest::browseAndWait(*m_window, m_shoot, 3, true));
    view->selectNext();
    ASSERT_EQ(view->selected()->selected().size(), 1);
    const HID chosen = view->selected()->selected().first().hid();

    search(QStringLiteral("nothing-matches-this"));
    EXPECT_TRUE(view->selected()->selected().isEmpty());
    Commander::the()->undo();
    EXPECT_EQ(panels(), QStringLiteral(" |  |  | Shoot"));
    ASSERT_EQ(view->selected()->selected().size(), 1);
    EXPECT_EQ(view->selected()->selected().first().hid(), chosen);
}

// The search finds a version by any word, in its name or in a browsable metadata value, the letter
// case of every script aside; "%" and "_" stay wildcards and a quote matches itself. Run by the query container over rows that
// sqlite3 wrote.
TEST_F(ContainerSelectionControllerTest, TheSearchFindsAnyWordInNamesOrMetadata)
{
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO ContainerInfo (id, pathID, remove) VALUES (700, 77, 0);"
                                   "INSERT INTO Container (id, childID, type, remove) VALUES (700, 801, 2, 0), "
                                   "(700, 802, 2, 0), (700, 803, 2, 0), (700, 804, 2, 0), (700, 805, 2, 0);"
                                   "INSERT INTO Version (id, masterID, name, remove) VALUES (801, 1, 'O''Brien at sea', 0), "
                                   "(802, 1, 'OBrien', 0), (803, 1, 'sky_1', 0), (804, 1, 'skyline', 0), "
                                   "(805, 1, 'harbour', 0);"
                                   "INSERT INTO Container (id, childID, type, remove) VALUES (700, 806, 2, 0), "
                                   "(700, 807, 2, 0), (700, 808, 2, 0);"
                                   "INSERT INTO Version (id, masterID, name, remove) VALUES (806, 1, 'IMG_0806', 0), "
                                   "(807, 1, 'IMG_0807', 0), (808, 1, 'Σαντορίνη', 0);"));
    lumoratest::cli(m_catalog.file("meta"),
                    QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (9, 805, 'Cloudy sky', 0), "
                                   "(9, 802, '50% grey', 0), (9, 806, 'Αθήνα', 0), (9, 807, 'Café', 0);"));
    const struct {
        const char *text;
        const char *found;
    } cases[] = {
            {"O'Brien", "801"},
            {"cloud harbour", "805"},
            {"obrien sea", "801,802"},
            {"sky_", "803,804"},
            {"50%", "802"},
            {"sky", "803,804,805"},
            {"nowhere", ""},
            // Every script's case is ignored as ASCII's is; accents still tell letters apart.
            {"αθήνα", "806"},
            {"ΑΘΉΝΑ", "806"},
            {"CAFÉ", "807"},
            {"café αθήνα", "806,807"},
            {"ΣΑΝΤΟΡΊΝΗ", "808"},
            {"ΑΘΗΝΑ", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString condition = ContainerSelectionController::createSearchQuery(QString::fromUtf8(c.text));
        RefinementStrings refinements;
        refinements.setCondition(db(), condition);
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(refinements, QList<DbID>{DbID(db(), 700)}, false);
        ASSERT_EQ(waitFor(BaseAssetPtr(container.asset())), 0);
        EXPECT_TRUE(container->conditionError().isEmpty()) << container->conditionError().toStdString();
        QStringList found;
        for (const DbID &version : container->entries())
            found << QString::number(version.id());
        found.sort();
        EXPECT_EQ(found.join(u','), QString::fromLatin1(c.found));
    }
    for (const char *blank : {"", "   ", " \t "}) {
        SCOPED_TRACE(blank);
        EXPECT_TRUE(ContainerSelectionController::createSearchQuery(QString::fromLatin1(blank)).isEmpty());
    }
}

// With the main window in its image-only layout a change goes back to the last layout; Stack and
// Unstack are offered for one catalogue folder, not for two.
TEST_F(ContainerSelectionControllerTest, TheMainWindowLeavesImageOnlyAndOffersStackingForOneFolder)
{
    auto main = std::make_unique<MarletMainWindow>();
    QAction *stack = main->getAction(MarletMainWindow::eStack);
    QAction *unstack = main->getAction(MarletMainWindow::eUnstack);
    ASSERT_TRUE(stack && unstack);
    // Whether the folder allows stacking, as the actions read with a hot version (whose group is
    // enabled then; an action the folder disabled stays so).
    const auto offered = [&] {
        main->getActionGroup(MarletMainWindow::eStackingGroup)->setEnabled(true);
        // With two versions selected, as a stack takes.
        main->setStackableSelection(2);
        EXPECT_EQ(stack->isEnabled(), unstack->isEnabled());
        return stack->isEnabled();
    };
    main->doBrowseView();
    main->doImageView();
    ASSERT_EQ(main->viewMode(), MarletMainWindow::eImageView);

    pickFolder(m_first);
    EXPECT_EQ(main->viewMode(), MarletMainWindow::eStandardView);
    EXPECT_TRUE(offered());
    pickFolder(m_second, true);
    EXPECT_FALSE(offered());
    pickFolder(m_second);
    EXPECT_TRUE(offered());
}

// The four panels side by side beside the browser window, for the eye.
TEST_F(ContainerSelectionControllerTest, Screenshot)
{
    QWidget box;
    auto *column = new QVBoxLayout;
    m_search.setParent(&box);
    m_tree->view.setParent(&box);
    m_panel.setParent(&box);
    column->addWidget(&m_search);
    column->addWidget(&m_tree->view);
    column->addWidget(&m_panel);
    auto *row = new QHBoxLayout(&box);
    row->addLayout(column);
    m_window->setParent(&box);
    row->addWidget(m_window.get(), 1);
    m_window->setView(1, true);
    box.resize(1100, 650);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    pickFolder(m_first);
    QTest::qWait(50);
    EXPECT_FALSE(lumoratest::saveScreenshot(&box, QStringLiteral("ContainerSelectionController")).isEmpty());
    // The panels go with their own fixture members, not with the box.
    m_window->setParent(nullptr);
    m_panel.setParent(nullptr);
    m_tree->view.setParent(nullptr);
    m_search.setParent(nullptr);
}

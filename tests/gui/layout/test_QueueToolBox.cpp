// The organize tool box: its tabs, panels and names, the container selection controller it makes,
// the program's own drag of thumbnails over it, and the catalogue search it writes, run by the
// query container against what sqlite3 finds; with screenshots of its three pages.

#include "MasterTestSupport.h"

#include "AssetHub.h"
#include "BrowseMetaView.h"
#include "CSimpleSearchWidget.h"
#include "CatalogTestSupport.h"
#include "CatalogsDWidget.h"
#include "ContainerSelectionController.h"
#include "DBView.h"
#include "DirectoryView.h"
#include "Globals.h"
#include "MToolBoxTabBar.h"
#include "NContainerAsset.h"
#include "QueueTableView.h"
#include "QueueDWidgets.h"
#include "QueueToolBox.h"
#include "Screenshot.h"
#include "SelectionMime.h"
#include "UberWindow.h"
#include "WorkProgressWidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSettings>
#include <QTabBar>
#include <QUrl>

#include <gtest/gtest.h>

using librarytest::MasterTest;

namespace {

using QueueToolBoxTest = MasterTest;

QStringList objectNames(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (const QWidget *widget : widgets)
        names << widget->objectName();
    return names;
}

TEST_F(QueueToolBoxTest, ThreeTabsWithTheirPanelsAndTheControllerOverThem)
{
    QueueToolBox box(nullptr, "Organize");
    EXPECT_EQ(box.objectName(), QStringLiteral("QueueToolBox")) << "one name whatever the creator passes";
    EXPECT_EQ(box.tabs(), (QStringList{"Library", "File System", "Output"}));
    EXPECT_EQ(objectNames(box.widgetsOfTab(QStringLiteral("Library"))),
              (QStringList{"Catalogs", "Metadata Browser"}));
    EXPECT_EQ(objectNames(box.widgetsOfTab(QStringLiteral("File System"))), QStringList{"Directory View"});
    ASSERT_NE(box.batchView(), nullptr);
    ASSERT_NE(box.printView(), nullptr);
    EXPECT_EQ(box.batchView()->objectName(), QStringLiteral("batch_output_dwidget"));
    EXPECT_EQ(box.printView()->objectName(), QStringLiteral("print_queue_dwidget"));
    EXPECT_EQ(box.widgetsOfTab(QStringLiteral("Output")),
              (QList<QWidget *>{box.batchView()->widget(), box.printView()->widget()}));
    EXPECT_EQ(box.dbView()->objectName(), QStringLiteral("DBView"));
    EXPECT_TRUE(box.dirView()->showDirsOnly());
    EXPECT_TRUE(box.dirView()->isHeaderHidden());
    EXPECT_EQ(box.dirView()->indentation(), 20);
    // The models outlive the box; the metadata tree keeps the filtering selection model.
    EXPECT_EQ(static_cast<QObject *>(box.dbModel())->parent(), nullptr);
    EXPECT_EQ(static_cast<QObject *>(box.metaModel())->parent(), nullptr);
    EXPECT_NE(qobject_cast<MetaSelectionModel *>(box.metaWidget()->metaView()->selectionModel()), nullptr);

    ContainerSelectionController *controller = box.containerSelectionController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->parent(), &box);
    EXPECT_EQ(controller->dbView(), box.dbView());
    EXPECT_EQ(controller->metaWidget(), box.metaWidget());
    EXPECT_EQ(controller->searchWidget(), box.searchWidget());
    EXPECT_EQ(controller->dirView(), box.dirView());
    EXPECT_EQ(controller->organizeTabs(), &box);

    // A tab chosen by its page is remembered under the box's own name.
    box.setCurrentTab(OrganizeTabs::kFileSystemTab);
    EXPECT_EQ(box.tabStrip()->pageIndexForCurrentTab(), OrganizeTabs::kFileSystemTab);
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("LastRun/QueueToolBox/currentTab")).toInt(),
              OrganizeTabs::kFileSystemTab);

    // The metadata browser counts within the search the field holds.
    box.searchWidget()->setText(QStringLiteral("sky"));
    EXPECT_EQ(box.searchCondition(), QueueToolBox::createSearchQuery(QStringLiteral("sky")));
    box.searchWidget()->clear();
    EXPECT_TRUE(box.searchCondition().isEmpty());
}

// A box that lets its hidden panels wait (the start-up's) makes the Output tab's two queue panels
// when that tab is chosen, at once and in their order; when it shows first or holds a stored pin,
// or when a panel is asked for, they are there at once; makeDeferredPanels makes them once.
TEST_F(QueueToolBoxTest, TheOutputPanelsWaitUntilTheirTabIsChosen)
{
    QSettings *settings = globals->appSettings();
    settings->setValue(QStringLiteral("LastRun/QueueToolBox/currentTab"), 1);
    {
        QueueToolBox box(nullptr, "Organize", {}, true);
        EXPECT_TRUE(box.panelsWait());
        EXPECT_TRUE(box.widgetsOfTab(QStringLiteral("Output")).isEmpty());
        EXPECT_EQ(box.findChild<BatchQueueDWidget *>(), nullptr);
        EXPECT_EQ(box.tabs(), (QStringList{"Library", "File System", "Output"})) << "the tab is there all the same";
        box.setCurrentTab(2);
        EXPECT_FALSE(box.panelsWait());
        const QList<QWidget *> made = box.widgetsOfTab(QStringLiteral("Output"));
        ASSERT_EQ(made.size(), 2);
        EXPECT_EQ(made, (QList<QWidget *>{box.batchView()->widget(), box.printView()->widget()}));
        box.makeDeferredPanels();
        EXPECT_EQ(box.widgetsOfTab(QStringLiteral("Output")), made) << "made once";
    }
    // The box stored the tab chosen: the File System tab again.
    EXPECT_EQ(settings->value(QStringLiteral("LastRun/QueueToolBox/currentTab")).toInt(), 2);
    settings->setValue(QStringLiteral("LastRun/QueueToolBox/currentTab"), 1);
    {
        QueueToolBox box(nullptr, "Organize", {}, true);
        ASSERT_TRUE(box.panelsWait());
        ASSERT_NE(box.printView(), nullptr);
        EXPECT_FALSE(box.panelsWait());
        EXPECT_EQ(box.widgetsOfTab(QStringLiteral("Output")).size(), 2);
    }
    {
        QueueToolBox box(nullptr, "Organize", {}, true);
        box.makeDeferredPanels();
        EXPECT_EQ(box.widgetsOfTab(QStringLiteral("Output")).size(), 2);
    }
    // The Output tab first, or a pin stored on it: nothing waits.
    settings->setValue(QStringLiteral("LastRun/QueueToolBox/currentTab"), 2);
    EXPECT_FALSE(QueueToolBox(nullptr, "Organize", {}, true).panelsWait());
    settings->setValue(QStringLiteral("LastRun/QueueToolBox/currentTab"), 0);
    settings->setValue(QStringLiteral("LastRun/QueueToolBox/Output/print_queue_dwidget/Pinned"), true);
    EXPECT_FALSE(QueueToolBox(nullptr, "Organize", {}, true).panelsWait());
    settings->remove(QStringLiteral("LastRun/QueueToolBox"));
    // A box that does not defer makes them at once whatever is stored.
    EXPECT_FALSE(QueueToolBox(nullptr, "Organize").panelsWait());
}

// In the browser window the tool box is panel 0's upper part, the job status panel below it,
// and the window's folder tree is the tool box's.
TEST_F(QueueToolBoxTest, TheBrowserWindowHoldsItAboveTheJobStatus)
{
    UberWindow window;
    ASSERT_NE(window.toolBox(), nullptr);
    EXPECT_EQ(window.toolBox()->uberWindow(), &window);
    EXPECT_EQ(window.dirView(), window.toolBox()->dirView());
    QWidget *organize = window.getPanel(0);
    ASSERT_NE(window.jobStatus(), nullptr);
    EXPECT_EQ(window.toolBox()->parentWidget(), organize);
    EXPECT_EQ(window.jobStatus()->parentWidget(), organize);
    EXPECT_EQ(window.jobStatus()->objectName(), QStringLiteral("Status"));
}

// The program's own drag of thumbnails discloses a collapsed box and is taken; as it moves over
// the tab strip the tab under the pointer comes up, over the panels the tab stays. Other drags
// (files) are not taken by the box itself.
TEST_F(QueueToolBoxTest, ASelectionDragDisclosesTheBoxAndTurnsItsTabs)
{
    QueueToolBox box(nullptr, "Organize");
    box.resize(320, 600);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.undisclose();
    ASSERT_FALSE(box.isDisclosed());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    QDragEnterEvent fileDrag(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    fileDrag.setAccepted(false);
    QApplication::sendEvent(&box, &fileDrag);
    EXPECT_FALSE(fileDrag.isAccepted());
    EXPECT_FALSE(box.isDisclosed());

    SelectionList none;
    SelectionMime thumbnails(none);
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &thumbnails, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(box.isDisclosed());
    QCoreApplication::processEvents();

    QTabBar *tabs = box.tabBar();
    ASSERT_EQ(tabs->count(), 3);
    tabs->setCurrentIndex(0);
    const auto moveTo = [&](const QPoint &global) {
        QDragMoveEvent move(box.mapFromGlobal(global), Qt::MoveAction, &thumbnails, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&box, &move);
        return box.tabStrip()->pageIndexForCurrentTab();
    };
    EXPECT_EQ(moveTo(tabs->mapToGlobal(tabs->tabRect(2).center())), 2);
    EXPECT_EQ(moveTo(tabs->mapToGlobal(tabs->tabRect(1).center())), OrganizeTabs::kFileSystemTab);
    QWidget *page = box.page(QStringLiteral("File System"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(moveTo(page->mapToGlobal(page->rect().center())), OrganizeTabs::kFileSystemTab);
}

// Each word is tried against the keyword and IPTC values and against the version names; the
// versions found are those sqlite3 finds with LIKE for the same words, written as literals here.
TEST_F(QueueToolBoxTest, TheSearchFindsWhatSqliteFindsForTheWords)
{
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO ContainerInfo (id, pathID, remove) VALUES (700, 77, 0);"
                                   "INSERT INTO Container (id, childID, type, remove) VALUES (700, 801, 2, 0), "
                                   "(700, 802, 2, 0), (700, 803, 2, 0), (700, 804, 2, 0), (700, 805, 2, 0), "
                                   "(700, 806, 2, 0);"
                                   "INSERT INTO Version (id, masterID, name, remove) VALUES (801, 1, 'O''Brien at sea', 0), "
                                   "(802, 1, 'say \"cheese\"', 0), (803, 1, 'sky_1', 0), (804, 1, 'skyline', 0), "
                                   "(805, 1, 'harbour', 0), (806, 1, 'x'') OR 1=1 --', 0);"));
    lumoratest::cli(m_catalog.file("meta"),
                    QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type) VALUES "
                                   "(31, 1, 'Root of All Meta;Keywords;Cloudy', 'Cloudy', 'KW'), "
                                   "(32, 1, 'Root of All Meta;IPTC;City', 'Oslo', 'IPTC'), "
                                   "(33, 1, 'Root of All Meta;EXIF;Model', 'Sky Cam', 'EXIF');"
                                   "INSERT INTO Browse (id, childID, value, remove) VALUES (31, 805, 'Cloudy sky', 0), "
                                   "(32, 802, '50% Oslo', 0), (33, 801, 'Sky Cam', 0);"));
    // sqlite3's own answer: the version rows and the keyword and IPTC rows whose texts hold a word.
    const auto sqlite = [&](const QStringList &words) {
        QStringList names, values;
        for (QString word : words) {
            word.replace(u'\'', QStringLiteral("''"));
            names << QStringLiteral("V.name LIKE '%") + word + QStringLiteral("%'");
            values << QStringLiteral("B.value LIKE '%") + word + QStringLiteral("%'");
        }
        QStringList found = lumoratest::cliLines(
                m_catalog.file("base"),
                QStringLiteral("ATTACH '%1' AS m; SELECT V.id FROM Version V WHERE V.id BETWEEN 801 AND 806 AND (%2) "
                               "UNION SELECT B.childID FROM m.Browse B LEFT JOIN m.MetaData M ON M.id = B.id WHERE "
                               "M.type IN ('KW', 'IPTC') AND (%3);")
                        .arg(m_catalog.file("meta"), names.join(QStringLiteral(" OR ")),
                             values.join(QStringLiteral(" OR "))));
        found.sort();
        return found.join(u',');
    };
    const struct {
        const char *text;
        QStringList words;
        const char *found;
    } cases[] = {
            {"O'Brien", {"O'Brien"}, "801"},
            {"cloud  harbour", {"cloud", "harbour"}, "805"},
            {"sky", {"sky"}, "803,804,805"}, // not 801: its Sky is the camera's EXIF value
            {"sky_", {"sky_"}, "803,804"},
            {"50%", {"50%"}, "802"},
            {"\"cheese\"", {"\"cheese\""}, "802"},
            {"oslo", {"oslo"}, "802"},
            {"x') OR 1=1 --", {"x')", "OR", "1=1", "--"}, "806"},
            {"nowhere", {"nowhere"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString condition = QueueToolBox::createSearchQuery(QString::fromUtf8(c.text));
        RefinementStrings refinements;
        refinements.setCondition(db(), condition);
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(refinements, QList<DbID>{DbID(db(), 700)}, false);
        AutoUser user;
        ASSERT_EQ(BaseAssetPtr(container.asset())->waitBlock(user), 0);
        EXPECT_TRUE(container->conditionError().isEmpty()) << container->conditionError().toStdString();
        QStringList found;
        for (const DbID &version : container->entries())
            found << QString::number(version.id());
        found.sort();
        EXPECT_EQ(found.join(u','), sqlite(c.words));
        EXPECT_EQ(found.join(u','), QString::fromLatin1(c.found));
    }
    for (const char *blank : {"", "   ", " \t "}) {
        SCOPED_TRACE(blank);
        EXPECT_TRUE(QueueToolBox::createSearchQuery(QString::fromLatin1(blank)).isEmpty());
    }
}

// The three pages, for the eye, at scale 1 and (in the "@2x" run) 2.
TEST_F(QueueToolBoxTest, Screenshots)
{
    // The hub brings the models' loaded rows to the GUI thread.
    AssetHub::instance();
    QueueToolBox box(nullptr, "Organize");
    box.resize(320, 640);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.disclose();
    // The catalogue tree draws the catalogue once its row is in (its tool tip is the location).
    const auto loaded = [&] {
        const QAbstractItemView *catalogues = box.dbView();
        const QModelIndex first = catalogues->model()->index(0, 0, catalogues->rootIndex());
        return first.isValid() && !first.data(Qt::ToolTipRole).toString().isEmpty();
    };
    QElapsedTimer clock;
    clock.start();
    while (!loaded() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(loaded());
    const char *pages[] = {"library", "filesystem", "output"};
    for (int page = 0; page < 3; ++page) {
        box.setCurrentTab(page);
        QCoreApplication::processEvents();
        EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&box, QStringLiteral("QueueToolBox-%1").arg(QLatin1String(pages[page])))
                             .isEmpty());
    }
}

} // namespace

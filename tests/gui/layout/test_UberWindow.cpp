// The browser window over a test catalog: its panels and view modes, showing a folder (the
// browse import's job, the same folder again, another spelling of it, a refresh), the drags it
// accepts and the drops it opens; with a screenshot of the browse layout.

#include "MasterTestSupport.h"

#include "BrowseTestSupport.h"
#include "CatalogTables.h"
#include "ContainerItem.h"
#include "ContainerInfoTable.h"
#include "BaseDirectory.h"
#include "DbManager.h"
#include "DirectoryView.h"
#include "FileUtils.h"
#include "FSCleanerAsset.h"
#include "FolderImportAsset.h"
#include "Globals.h"
#include "PathAllocator.h"
#include "SelectionList.h"
#include "ThumbView.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "LumoraStyle.h"
#include "MSqlQuery.h"
#include "CEHandler.h"
#include "MarletMainWindow.h"
#include "ModeSettings.h"
#include "NContainerAsset.h"
#include "Screenshot.h"
#include "SettingsWindow.h"
#include "TestSupport.h"
#include "QueueToolBox.h"
#include "UberWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QApplication>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using librarytest::MasterTest;

namespace {

class UberWindowTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clearJobs();
        // Every test starts from the factory layouts: the records are the process's.
        for (int mode = 0; mode < ModeSettings::kModes; ++mode)
            ModeSettings::modes()[mode].loadDefaultConfig(mode);
        MarletMainWindow::setFileOpening([this](const QStringList &files) { opened << files; });
        m_window = std::make_unique<UberWindow>();
    }
    void TearDown() override
    {
        m_window.reset();
        MarletMainWindow::setFileOpening({});
        clearJobs();
    }
    static void clearJobs()
    {
        MSqlQuery query(DbManager::rootDb(), true);
        query.run(QStringLiteral("DELETE FROM ImportJob"));
    }
    static QList<ImportJobTable::ImportJob> jobs()
    {
        return CatalogTables::instance().importJobTable()->jobs(-1);
    }
    QString subfolder(const QString &name) const
    {
        QDir(folder()).mkpath(name);
        return QDir(folder()).filePath(name);
    }

    std::unique_ptr<UberWindow> m_window;
    QList<QStringList> opened;
};

TEST_F(UberWindowTest, TheBrowseLayoutsHoldTheThreePanels)
{
    m_window->setView(1, false);
    EXPECT_EQ(m_window->viewMode(), 1);
    EXPECT_EQ(m_window->innerSplitter()->orientation(), Qt::Horizontal);
    EXPECT_EQ(m_window->innerSplitter()->indexOf(m_window->getPanel(1)), 0);
    EXPECT_EQ(m_window->innerSplitter()->indexOf(m_window->getPanel(2)), 1);
    EXPECT_EQ(m_window->outerSplitter()->indexOf(m_window->getPanel(0)), 0);
    m_window->toggleOrientation();
    EXPECT_EQ(m_window->viewMode(), 5);
    EXPECT_EQ(m_window->innerSplitter()->orientation(), Qt::Vertical);
    m_window->toggleOrientation();
    EXPECT_EQ(m_window->viewMode(), 1);
    EXPECT_EQ(m_window->getPanel(3), nullptr);
    EXPECT_EQ(m_window->getPanel(-1), nullptr);
    m_window->setView(9, false);
    EXPECT_EQ(m_window->viewMode(), 1);
}

// Made inside a styled window, as the main window makes it, the browser window and its panels
// take that window's sheet: none of its widgets carries a copy (each copy is one more sheet every
// widget under it is matched against, and a tree moved in is styled again). A layout that keeps
// the panels' order moves none of them; one that turns it moves them, and Tab then meets them in
// the new order, the organize panel last.
TEST_F(UberWindowTest, InsideAStyledWindowNoWidgetCarriesASheetAndALayoutMovesAPanelOnlyForANewOrder)
{
    m_window.reset();
    QWidget host;
    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    style->applyTo(&host);
    ASSERT_FALSE(host.styleSheet().isEmpty());
    auto *browser = new UberWindow(&host);
    QList<QWidget *> widgets = browser->findChildren<QWidget *>();
    widgets << browser;
    for (QWidget *widget : std::as_const(widgets))
        EXPECT_NE(widget->styleSheet(), style->styleSheet()) << widget->metaObject()->className() << " "
                                                             << widget->objectName().toStdString();

    struct Moves : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::ParentChange ? 1 : 0;
            return false;
        }
    } moves;
    for (int panel = 0; panel < 3; ++panel)
        browser->getPanel(panel)->installEventFilter(&moves);
    // The start's layouts: its mode, then the turned form.
    browser->setView(1, false);
    browser->toggleOrientation();
    EXPECT_EQ(browser->viewMode(), 5);
    EXPECT_EQ(moves.count, 0);
    EXPECT_EQ(browser->innerSplitter()->indexOf(browser->getPanel(1)), 0);
    EXPECT_EQ(browser->innerSplitter()->indexOf(browser->getPanel(2)), 1);
    EXPECT_EQ(browser->outerSplitter()->indexOf(browser->getPanel(0)), 0);

    // The picture before the thumbnails.
    ModeSettings turned = ModeSettings::modes()[1];
    ModeSettings::modes()[1].positions = {0, 2, 1};
    browser->setView(1, true);
    EXPECT_GT(moves.count, 0);
    EXPECT_EQ(browser->innerSplitter()->indexOf(browser->getPanel(2)), 0);
    EXPECT_EQ(browser->innerSplitter()->indexOf(browser->getPanel(1)), 1);
    EXPECT_EQ(browser->outerSplitter()->indexOf(browser->getPanel(0)), 0);
    QList<QWidget *> met;
    for (QWidget *widget = host.nextInFocusChain(); widget != &host; widget = widget->nextInFocusChain())
        for (int panel : {2, 1, 0})
            if (widget == browser->getPanel(panel))
                met << widget;
    EXPECT_EQ(met, (QList<QWidget *>{browser->getPanel(2), browser->getPanel(1), browser->getPanel(0)}));
    // Back to the order it had: moved again, and Tab follows.
    ModeSettings::modes()[1] = turned;
    moves.count = 0;
    browser->setView(1, true);
    EXPECT_GT(moves.count, 0);
    met.clear();
    for (QWidget *widget = host.nextInFocusChain(); widget != &host; widget = widget->nextInFocusChain())
        for (int panel : {1, 2, 0})
            if (widget == browser->getPanel(panel))
                met << widget;
    EXPECT_EQ(met, (QList<QWidget *>{browser->getPanel(1), browser->getPanel(2), browser->getPanel(0)}));
}

// The folder tree stands on its page of the tool box no higher than its open rows: opening
// folders lets it grow (the page scrolls), closing them makes it shorter again.
TEST_F(UberWindowTest, TheFolderTreeKeepsThePanelsHeightAsFoldersOpenAndClose)
{
    subfolder(QStringLiteral("one/two/three"));
    m_window->resize(900, 600);
    m_window->setView(1, true);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    ASSERT_NE(m_window->toolBox(), nullptr);
    m_window->toolBox()->disclose();
    m_window->toolBox()->setCurrentTab(OrganizeTabs::kFileSystemTab);
    DirectoryView *tree = m_window->dirView();
    const auto height = [&] {
        QCoreApplication::processEvents();
        EXPECT_TRUE(tree->isVisible());
        EXPECT_LE(tree->height(), tree->maximumHeight());
        return tree->maximumHeight();
    };
    const int before = height();
    BaseDirectory *deep = tree->getItem(QDir(folder()).filePath(QStringLiteral("one/two/three")));
    ASSERT_TRUE(deep);
    const int opened = height();
    EXPECT_GT(opened, before);
    deep->parentDirectory()->parentDirectory()->setOpen(false);
    EXPECT_LT(height(), opened);
}

// A small window (a 1600 x 1000 screen at twice the scale leaves about 740 x 440) keeps at least
// half of the browser for the picture along the inner splitter, in both orientations, the folder
// tree at its least width, and its thumbnail grid keeps whole rows.
TEST_F(UberWindowTest, ASmallWindowKeepsHalfForThePicture)
{
    // A window of its own takes its mode's size.
    for (int mode : {5, 1})
        ModeSettings::modes()[mode].size = QSize(740, 440);
    int leastWidth = 0;
    for (int mode : {5, 1}) {
        SCOPED_TRACE(mode);
        m_window->setView(mode, true);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        QWidget *image = m_window->getPanel(2);
        QSplitter *inner = m_window->innerSplitter();
        const bool stacked = inner->orientation() == Qt::Vertical;
        EXPECT_EQ(stacked, mode == 5);
        const int extent = stacked ? inner->height() : inner->width();
        // Half, give or take the pixel the splitter rounds away.
        EXPECT_GE(2 * (stacked ? image->height() : image->width()) + 2, extent - inner->handleWidth());
        QWidget *folders = m_window->getPanel(0);
        EXPECT_LE(folders->width(), std::max(folders->minimumSizeHint().width(), folders->minimumWidth()) + 1);
        leastWidth = folders->width();
        // Its grid, lower than a cell in the stacked layout, keeps whole rows.
        ASSERT_NE(m_window->thumbView(), nullptr);
        EXPECT_TRUE(m_window->thumbView()->keepsWholeRows());
        EXPECT_FALSE(lumoratest::saveScreenshot(m_window.get(), QStringLiteral("UberWindow-small-mode%1").arg(mode)).isEmpty());
    }
    // A large window keeps the layout's own proportions.
    ModeSettings::modes()[1].size = QSize(1500, 900);
    m_window->setView(1, true);
    QCoreApplication::processEvents();
    // (The tool box's least width is near the layout's share, so the panel only grows past it.)
    EXPECT_GT(m_window->getPanel(0)->width(), leastWidth);
    // Its cells are the height their width makes them.
    EXPECT_FALSE(m_window->thumbView()->keepsWholeRows());
    EXPECT_EQ(m_window->thumbView()->rectOfIndex(0).height(), m_window->thumbView()->controller().naturalHeight());
}

TEST_F(UberWindowTest, ShowingAFolderStartsOneBrowseImportAndTheNextFolderReplacesIt)
{
    const QString shoot = subfolder(QStringLiteral("Shoot"));
    m_window->setView(4, false);
    m_window->setBrowseDir(shoot, true);
    EXPECT_EQ(m_window->viewMode(), 5) << "the browse layout keeps the orientation";
    ASSERT_EQ(jobs().size(), 1);
    const ImportJobTable::ImportJob first = m_window->pendingImportJob();
    EXPECT_EQ(first.uid(), jobs().first().uid());
    EXPECT_TRUE(first.tmp());
    EXPECT_EQ(first.db(), DbManager::guidOf(DbManager::tmpDb()));
    ImportSettings settings;
    ASSERT_TRUE(settings.fromString(jobs().first().data().qstring()));
    EXPECT_EQ(settings.MoveCopy, int(ImportSettings::Reference));
    EXPECT_EQ(settings.Organize, 0);
    EXPECT_FALSE(settings.Recurse);
    EXPECT_FALSE(settings.RenameOn);
    EXPECT_NE(settings.LibraryID, 0u);
    EXPECT_EQ(settings.LibraryUuid, DbManager::guidOf(DbManager::tmpDb()).toString());
    EXPECT_EQ(settings.ImportPath, shoot);
    EXPECT_EQ(settings.QueueType, int(ImportSettings::NoQueue));

    // The same text is the same folder; a trailing "/" or another case is another.
    struct Case
    {
        QString path;
        bool newJob;
    };
    const Case cases[] = {{shoot, false}, {shoot + u'/', true}, {folder() + QStringLiteral("/shoot"), true}};
    for (const Case &c : cases) {
        const QUuid before = m_window->pendingImportJob().uid();
        m_window->setBrowseDir(c.path, true);
        EXPECT_EQ(m_window->pendingImportJob().uid() != before, c.newJob) << c.path.toStdString();
        EXPECT_EQ(m_window->lastDir(), c.path);
    }
    // A refresh imports the same folder again.
    const QUuid before = m_window->pendingImportJob().uid();
    m_window->refresh();
    EXPECT_NE(m_window->pendingImportJob().uid(), before);
    m_window->cancelImportJob();
    EXPECT_TRUE(m_window->pendingImportJob().uid().isNull());
}

// The reference and the viewed time of the mirror container of a folder, and the folder's own
// path node.
struct MirrorRow
{
    quint64 folderNode = 0;
    qint64 reference = -1;
    QString viewed;
};

MirrorRow mirrorRow(const QString &folder)
{
    MirrorRow row;
    const DbIndex tmp = DbManager::tmpDb();
    const MString mirror(Globals::getDBTmpDataHome().qstring() + makeTmpDBPath(MString(folder)).qstring());
    const BaseAssetPtr folderNode = PathAllocator::instance()->findAsset(MString(folder), tmp);
    const BaseAssetPtr mirrorNode = PathAllocator::instance()->findAsset(mirror, tmp);
    AutoUser user;
    if (!folderNode || folderNode->waitBlock(user) != 0 || !mirrorNode || mirrorNode->waitBlock(user) != 0)
        return row;
    row.folderNode = folderNode->id().id();
    MSqlQuery query(tmp, false);
    query.run(QStringLiteral("SELECT reference, viewed FROM ContainerInfo WHERE pathID = ? ORDER BY id"),
              {qulonglong(mirrorNode->id().id())});
    if (query.next()) {
        row.reference = query.value(0).toLongLong();
        row.viewed = query.value(1).toString();
    }
    return row;
}

// A catalogue folder the program shows (the end of an import shows the one it filled) is the
// last selection, as a pick in the catalogue tree is, so that the next start shows it again: it
// was not, and the next start showed "0 image(s)". A folder of the temporary catalog is not kept.
TEST_F(UberWindowTest, AShownCatalogueFolderIsTheLastSelection)
{
    QSettings &store = *globals->appSettings();
    globals->setTopWindow(m_window.get());
    const auto container = [](DbIndex db) {
        ContainerItem item;
        item.setParentItemID(DbID(db, 1));
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(item, db));
        return item.getID();
    };
    const DbID catalogueFolder = container(db());
    const DbID temporaryFolder = container(DbManager::tmpDb());
    for (const DbID &shown : {catalogueFolder, temporaryFolder}) {
        SCOPED_TRACE(shown.database() == db() ? "catalogue" : "temporary");
        store.remove(QStringLiteral("LastSelection"));
        UberWindow::showContainer(shown);
        if (shown.database() != db()) {
            EXPECT_FALSE(store.contains(QStringLiteral("LastSelection/DBSelection/size")));
            continue;
        }
        EXPECT_EQ(store.value(QStringLiteral("LastSelection/active")).toString(), QStringLiteral("Library"));
        EXPECT_EQ(store.value(QStringLiteral("LastSelection/DBSelection/size")).toInt(), 1);
        EXPECT_EQ(QUuid(store.value(QStringLiteral("LastSelection/DBSelection/1/database")).toString()), DbManager::guidOf(db()));
        EXPECT_EQ(store.value(QStringLiteral("LastSelection/DBSelection/1/id")).toULongLong(), shown.id());
    }
    globals->setTopWindow(nullptr);
}

TEST_F(UberWindowTest, TheMirrorsPointAtTheirFoldersUpTheChainAndOnlyTheShownOneIsViewed)
{
    const QString shoot = subfolder(QStringLiteral("year/Shoot"));
    m_window->setBrowseDir(shoot, true);
    const MirrorRow shown = mirrorRow(shoot);
    const MirrorRow parent = mirrorRow(QFileInfo(shoot).absolutePath());
    ASSERT_NE(shown.folderNode, 0u);
    EXPECT_EQ(shown.reference, qint64(shown.folderNode));
    EXPECT_EQ(parent.reference, qint64(parent.folderNode)) << "the placeholder is replaced up the chain";
    // Shown again later: only the shown folder's container is stamped anew.
    QTest::qWait(20);
    m_window->refresh();
    EXPECT_NE(mirrorRow(shoot).viewed, shown.viewed);
    EXPECT_EQ(mirrorRow(QFileInfo(shoot).absolutePath()).viewed, parent.viewed);
}

TEST_F(UberWindowTest, AcceptsDragsOfFilesItOpensAndOpensDropsInOrder)
{
    const QString sub = subfolder(QStringLiteral("drag"));
    auto file = [&sub](const QString &name) {
        const QString path = QDir(sub).filePath(name);
        lumoratest::writeBytes(path, "x");
        return path;
    };
    const QString raw = file(QStringLiteral("a.dng"));
    const QString work = file(QStringLiteral("b.WORK"));
    const QString plugin = file(QStringLiteral("c.LMZPLUG"));
    const QString text = file(QStringLiteral("d.txt"));
    struct Case
    {
        QStringList paths;
        bool accepted;
    };
    const Case cases[] = {{{raw}, true},        {{work}, true},       {{plugin}, true}, {{sub}, false},
                          {{text}, false},      {{text, sub, raw}, true}};
    for (const Case &c : cases) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : c.paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(m_window.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.paths.join(u' ').toStdString();
    }

    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(sub), QUrl::fromLocalFile(raw)});
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &event);
    ASSERT_EQ(opened.size(), 1) << "one opener for the drop";
    EXPECT_EQ(opened.first(), (QStringList{text, raw}));

    QMimeData folderOnly;
    folderOnly.setUrls({QUrl::fromLocalFile(sub)});
    QDropEvent folderDrop(QPointF(5, 5), Qt::CopyAction, &folderOnly, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &folderDrop);
    EXPECT_EQ(opened.size(), 1) << "a folder alone opens nothing";
}

// Re-browsing a folder, round after round, while its browse import runs on a worker over the
// same masters and the viewer waits on the GUI thread for the selected versions the thumbnail
// view shows again: no thread waits for an asset while it holds a catalog query (the program's
// assertion would end the test), and each round shows every picture of the folder. A hundred
// rounds in four programs of their own, so that they run side by side.
class UberWindowRoundsTest : public UberWindowTest, public testing::WithParamInterface<int>
{
};

TEST_P(UberWindowRoundsTest, ReBrowsingWhileTheImportRunsAndTheViewerWaits)
{
    installFolderImportJobMaker();
    const QString shoot = subfolder(QStringLiteral("Shoot"));
    const QString other = subfolder(QStringLiteral("Other"));
    constexpr int kShoot = 6;
    constexpr int kOther = 2;
    ASSERT_TRUE(layouttest::writePictures(shoot, kShoot));
    ASSERT_TRUE(layouttest::writePictures(other, kOther));
    m_window->resize(900, 600);
    m_window->setView(1, true);
    m_window->show();
    ThumbView *view = m_window->thumbView();
    ASSERT_TRUE(view);
    const auto browse = [&](const QString &folder, int count) { return layouttest::browseAndWait(*m_window, folder, count); };
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(browse(shoot, kShoot));
        // Selected once: the selection stays while the other folder is shown, out of view, and
        // comes back into view with this folder, when the viewer asks for its version.
        if (round == 0)
            view->selectNext();
        const SelectionRecord hot = view->selected()->hotness();
        EXPECT_TRUE(hot.hid().isValid() && hot.isVisible());
        ASSERT_TRUE(browse(other, kOther));
        EXPECT_FALSE(view->selected()->hotness().isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Quarters, UberWindowRoundsTest, testing::Range(0, 4));

// A file deleted outside the program goes from the folder when it is shown again: the cache
// catalog's cleaner, installed as the start-up installs it, purges its rows before the folder's
// versions are read.
TEST_F(UberWindowTest, AFileDeletedOutsideIsGoneWhenTheFolderIsShownAgain)
{
    installFolderImportJobMaker();
    NContainerAsset::setFsCleanerMaker([](const DbID &container) { return BaseAssetPtr(new FSCleanerAsset(container)); });
    const QString shoot = subfolder(QStringLiteral("Shoot"));
    const QString other = subfolder(QStringLiteral("Other"));
    ASSERT_TRUE(layouttest::writePictures(shoot, 4));
    m_window->resize(900, 600);
    m_window->setView(1, true);
    m_window->show();
    const auto browse = [&](const QString &folder, int count) { layouttest::browseAndWait(*m_window, folder, count); };
    const QString cacheBase =
            QDir(DbManager::instance()->spec(DbManager::tmpDb()).url().qstring()).filePath(QStringLiteral("base"));
    // The cache catalog holds the folders of earlier tests too, with files of the same names: the
    // deleted file's master and version are one fewer of each.
    const auto rowsOfName = [&] {
        return lumoratest::cli(cacheBase, QStringLiteral("SELECT (SELECT count(*) FROM MasterFile WHERE filename = "
                                                         "'IMG_2.JPG') || ' ' || (SELECT count(*) FROM Version WHERE "
                                                         "masterID IN (SELECT id FROM MasterFile WHERE filename = "
                                                         "'IMG_2.JPG'));"))
                .split(u' ');
    };
    browse(shoot, 4);
    browse(other, 0);
    const QStringList before = rowsOfName();
    ASSERT_EQ(before.size(), 2);
    ASSERT_TRUE(QFile::remove(QDir(shoot).filePath(QStringLiteral("IMG_2.JPG"))));
    browse(shoot, 3);
    const QStringList after = rowsOfName();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].toInt(), before[0].toInt() - 1);
    EXPECT_EQ(after[1].toInt(), before[1].toInt() - 1);
    EXPECT_EQ(QDir(shoot).entryList(QDir::Files).size(), 3) << "the other files stay";
    NContainerAsset::setFsCleanerMaker({});
}

TEST_F(UberWindowTest, Screenshot)
{
    ModeSettings::modes()[1].size = QSize(1100, 700);
    m_window->setView(1, true);
    m_window->show();
    m_window->setBrowseDir(subfolder(QStringLiteral("Shown")), true);
    QTest::qWait(100);
    EXPECT_FALSE(lumoratest::saveScreenshot(m_window.get(), QStringLiteral("UberWindow-browse")).isEmpty());
}

// The main window as the program shows it, in the dark style: the menu bar, the top tool bar,
// the browser window in its centre and the tools dock beside it; kept as a screenshot ("@2x" at
// device pixel ratio 2).
TEST_F(UberWindowTest, TheMainWindowWithTheBrowserAndTheToolsDock)
{
    m_window.reset();
    auto *main = new MarletMainWindow();
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    // Made inside the window whose centre it becomes, as the program makes it.
    auto *browser = new UberWindow(main->theWindow());
    main->setCentralBrowser(browser);
    globals->addWindow(browser);
    globals->setTopWindow(browser);
    browser->setView(1, true);
    browser->restoreSettings();
    SettingsWindow::init(QString());
    SettingsWindow *dock = SettingsWindow::defaultSetup();
    ASSERT_NE(dock, nullptr);
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    browser->setBrowseDir(subfolder(QStringLiteral("Shown")), true);
    QTest::qWait(100);
    // No area of the styled window shows the light default palette (an icon may hold a pixel of
    // that grey; an unstyled panel would be thousands of the samples).
    const QImage picture = main->grab().toImage();
    const QRgb light = qRgb(239, 239, 239);
    int lightPixels = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            lightPixels += (picture.pixel(x, y) | 0xff000000) == light ? 1 : 0;
    EXPECT_LT(lightPixels, 20);
    const QString name = main->devicePixelRatioF() > 1.0 ? QStringLiteral("MainWindow-dark@2x") : QStringLiteral("MainWindow-dark");
    EXPECT_FALSE(lumoratest::saveScreenshot(main, name).isEmpty());
    globals->setTopWindow(nullptr);
    delete main;
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
}

} // namespace

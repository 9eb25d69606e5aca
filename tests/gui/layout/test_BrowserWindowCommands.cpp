// The main window's view modes, floating windows and pan override over a real browser window
// (the floating windows as plain doubles), the application's key filter over both, and the
// cursor-mode tool bar under the image view reaching the view.

#include "MasterTestSupport.h"

#include "ApplicationKeyFilter.h"
#include "CEHandler.h"
#include "CursorMode.h"
#include "DBModel.h"
#include "DbManager.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "MarletMainWindow.h"
#include "MarletToolBar.h"
#include "MultiImageView.h"
#include "Screenshot.h"
#include "SlideshowWindow.h"
#include "QueueToolBox.h"
#include "ThumbView.h"
#include "UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using librarytest::MasterTest;
using W = MarletMainWindow;

namespace {

class BrowserWindowCommandsTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clearJobs();
        globals->appSettings()->remove(QStringLiteral("/UberWindow"));
        globals->appSettings()->setValue(QStringLiteral("LastRun/CursorMode"), 1);
        m_main = new MarletMainWindow();
        m_main->setAttribute(Qt::WA_DeleteOnClose, false);
        // As the menu bar's newBrowser installs it, made inside the window it goes into.
        m_browser = new UberWindow(m_main->theWindow());
        m_main->setCentralBrowser(m_browser);
        globals->addWindow(m_browser);
        globals->setTopWindow(m_browser);
        m_browser->setView(1, true);
        // As the start-up does once the window is in place: the main window's view mode applies.
        m_browser->restoreSettings();
        m_main->setHudWindows(&m_magnifier, &m_history, &m_metadata);
        m_main->resize(1000, 700);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        ASSERT_TRUE(m_browser->hasShown());
        qApp->installEventFilter(&m_filter);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&m_filter);
        if (m_main) {
            globals->setTopWindow(nullptr);
            // The tool box's catalogue tree model lives as long as the program, which makes one
            // box; a test makes a box each time, and a model left behind answers the catalogues
            // later tests mount, reading their top folders before the tests place folders in them.
            const std::unique_ptr<DBModel> catalogues(m_browser->toolBox()->dbModel());
            delete m_main;
            delete globals->getCEHandler();
            globals->setCEHandler(nullptr);
        }
        clearJobs();
    }
    static void clearJobs()
    {
        MSqlQuery query(DbManager::rootDb(), true);
        query.run(QStringLiteral("DELETE FROM ImportJob"));
    }
    bool thumbsShown() const { return !m_browser->getPanel(1)->isHidden(); }
    bool imageShown() const { return !m_browser->getPanel(2)->isHidden(); }
    MarletToolBar *bar() const { return m_browser->mToolBar(); }
    QAction *action(W::Actions id) const { return m_main->getAction(id); }

    MarletMainWindow *m_main = nullptr;
    UberWindow *m_browser = nullptr;
    ApplicationKeyFilter m_filter;
    QWidget m_magnifier, m_history, m_metadata;
};

} // namespace

TEST_F(BrowserWindowCommandsTest, TheBrowserWindowCarriesTheCursorBarUnderItsImageView)
{
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(m_browser->cursorModeBar(), bar());
    EXPECT_EQ(bar()->parentWidget(), m_browser->getPanel(2));
    EXPECT_GT(bar()->geometry().top(), m_browser->zoom()->geometry().top()) << "under the image view";
    EXPECT_EQ(action(W::eCursorBarView), bar()->toggleViewAction());
    EXPECT_EQ(action(W::eZoomBarView), m_browser->thumbZoomBar()->toggleViewAction());
    EXPECT_NE(action(W::eFloatTools), nullptr);
    EXPECT_EQ(bar()->cursorMode(), MarletToolBar::ePan) << "every run starts with the pan tool";

    // A mode change reaches the image view's cursor.
    action(W::eStraighten)->trigger();
    EXPECT_EQ(m_browser->cursorMode(), MarletToolBar::eStraighten);
    EXPECT_EQ(CursorMode::current(), MarletToolBar::eStraighten);
    EXPECT_EQ(m_browser->zoom()->cursor().shape(), Qt::UpArrowCursor);
    m_browser->setCursorMode(MarletToolBar::ePan);
    EXPECT_EQ(m_browser->zoom()->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(BrowserWindowCommandsTest, ViewModes)
{
    QSettings &store = *globals->appSettings();
    const QByteArray splitter = m_browser->innerSplitter()->saveState();

    // The standard view's own keys: both, with a strip that is none, change nothing of the view's
    // layout; one alone restores nothing.
    m_browser->thumbView()->setMode(ThumbView::Grid);
    store.setValue(QStringLiteral("/UberWindow/innerGeometryViewStandard"), splitter);
    store.setValue(QStringLiteral("/UberWindow/thumbViewModeViewStandard"), 3);
    action(W::eStandardViewMode)->trigger();
    EXPECT_TRUE(thumbsShown());
    EXPECT_TRUE(imageShown());
    EXPECT_EQ(m_browser->thumbView()->mode(), ThumbView::Grid);
    store.remove(QStringLiteral("/UberWindow/innerGeometryViewStandard"));
    store.setValue(QStringLiteral("/UberWindow/thumbViewModeViewStandard"), 2);
    action(W::eStandardViewMode)->trigger();
    EXPECT_EQ(m_browser->thumbView()->mode(), ThumbView::Grid);
    store.setValue(QStringLiteral("/UberWindow/innerGeometryViewStandard"), splitter);
    action(W::eStandardViewMode)->trigger();
    EXPECT_EQ(m_browser->thumbView()->mode(), ThumbView::VerticalStrip) << "both keys: the strip is restored";
    m_browser->thumbView()->setMode(ThumbView::Grid);

    // F6 then F8: the last view mode is the image view, which restoreLastViewMode brings back.
    action(W::eImageViewMode)->trigger();
    EXPECT_FALSE(thumbsShown());
    EXPECT_TRUE(imageShown());
    action(W::eThumbViewMode)->trigger();
    EXPECT_TRUE(thumbsShown());
    EXPECT_FALSE(imageShown());
    EXPECT_EQ(m_main->viewMode(), W::eThumbView);
    EXPECT_EQ(m_main->lastViewMode(), W::eImageView);
    m_main->restoreLastViewMode();
    EXPECT_EQ(m_main->viewMode(), W::eImageView);
    EXPECT_FALSE(thumbsShown());

    // Image-only mode from the standard view, left twice.
    action(W::eStandardViewMode)->trigger();
    m_main->setImageOnlyMode();
    EXPECT_TRUE(m_main->imageOnlyMode());
    EXPECT_FALSE(thumbsShown());
    EXPECT_TRUE(m_main->clearImageOnlyMode());
    EXPECT_EQ(m_main->viewMode(), W::eStandardView);
    EXPECT_TRUE(thumbsShown());
    EXPECT_FALSE(m_main->clearImageOnlyMode());
    EXPECT_EQ(m_main->viewMode(), W::eStandardView);

    // The browser window records the standard view's keys only while that view is on.
    store.remove(QStringLiteral("/UberWindow/innerGeometryViewStandard"));
    store.remove(QStringLiteral("/UberWindow/thumbViewModeViewStandard"));
    action(W::eThumbViewMode)->trigger();
    m_browser->saveSettings();
    EXPECT_FALSE(store.contains(QStringLiteral("/UberWindow/innerGeometryViewStandard")));
    action(W::eStandardViewMode)->trigger();
    m_browser->saveSettings();
    EXPECT_EQ(store.value(QStringLiteral("/UberWindow/thumbViewModeViewStandard")).toInt(),
              m_browser->thumbView()->mode());
    EXPECT_EQ(store.value(QStringLiteral("/UberWindow/innerGeometryViewStandard")).toByteArray(),
              m_browser->innerSplitter()->saveState());

    // An unknown mode changes nothing.
    EXPECT_FALSE(m_main->setViewMode(W::viewModes(7)));
    EXPECT_EQ(m_main->viewMode(), W::eStandardView);
}

// A metadata viewer given as a maker is made the first time its action shows it, once; the
// magnifier's turn does not make it, and the action is there before it is made.
TEST_F(BrowserWindowCommandsTest, TheMetadataViewerIsMadeWhenFirstShownAndOnce)
{
    int made = 0;
    QPointer<QWidget> viewer;
    m_main->setMetadataHudMaker([&]() -> QWidget * {
        ++made;
        viewer = new QWidget(m_main, Qt::Tool);
        return viewer;
    });
    EXPECT_TRUE(m_main->hasMetadataHud());
    EXPECT_FALSE(m_metadata.isVisible());
    action(W::eMagnifier)->trigger();
    EXPECT_TRUE(m_magnifier.isVisible());
    EXPECT_EQ(made, 0);
    action(W::eExifViewer)->trigger();
    ASSERT_EQ(made, 1);
    ASSERT_FALSE(viewer.isNull());
    EXPECT_EQ(m_main->metadataHud(), viewer.data());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(m_magnifier.isVisible());
    action(W::eExifViewer)->trigger();
    EXPECT_FALSE(viewer->isVisible());
    action(W::eExifViewer)->trigger();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(made, 1);
    // A maker that makes nothing leaves no viewer and shows nothing.
    m_main->setMetadataHudMaker([] { return nullptr; });
    action(W::eExifViewer)->trigger();
    EXPECT_EQ(m_main->metadataHud(), nullptr);
    EXPECT_FALSE(m_main->hasMetadataHud());
}

TEST_F(BrowserWindowCommandsTest, TheMagnifierAndTheMetadataViewerTakeTurns)
{
    m_metadata.show();
    action(W::eMagnifier)->trigger();
    EXPECT_TRUE(m_magnifier.isVisible());
    EXPECT_FALSE(m_metadata.isVisible());
    action(W::eExifViewer)->trigger();
    EXPECT_TRUE(m_metadata.isVisible());
    EXPECT_FALSE(m_magnifier.isVisible());
    action(W::eExifViewer)->trigger();
    EXPECT_FALSE(m_metadata.isVisible());
    action(W::eHistory)->trigger();
    EXPECT_TRUE(m_history.isVisible());
    action(W::eHistory)->trigger();
    EXPECT_FALSE(m_history.isVisible());
}

TEST_F(BrowserWindowCommandsTest, PanOverrideBegunTwiceEndsOnce)
{
    action(W::eCircleRegion)->trigger();
    QSignalSpy changes(bar(), &ImageZoomToolBar::cursorModeChanged);
    m_main->beginPanOverride();
    m_main->beginPanOverride();
    EXPECT_TRUE(m_main->panOverride());
    EXPECT_EQ(bar()->modeStack(), (QList<int>{6, 1}));
    m_main->endPanOverride();
    EXPECT_FALSE(m_main->panOverride());
    EXPECT_EQ(bar()->modeStack(), QList<int>{6});
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes[1][0].toInt(), 6);
    // An end without a begin only clears the flag.
    m_main->endPanOverride();
    EXPECT_EQ(bar()->cursorMode(), 6);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(BrowserWindowCommandsTest, TheKeyFilterDrivesTheBrowserWindowsCursor)
{
    action(W::eClickWhite)->trigger();
    QLineEdit line;
    QComboBox editable;
    editable.setEditable(true);
    QPushButton button(QStringLiteral("Press"));
    QSignalSpy clicks(&button, &QPushButton::clicked);
    QWidget plain;

    // Held on a plain widget: one pan, the repeats ignored, the release restores.
    QTest::keyPress(&plain, Qt::Key_Space);
    EXPECT_EQ(bar()->cursorMode(), MarletToolBar::ePan);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QCoreApplication::sendEvent(&plain, &repeat);
    }
    EXPECT_EQ(bar()->modeStack(), (QList<int>{2, 1}));
    QTest::keyRelease(&plain, Qt::Key_Space);
    EXPECT_EQ(bar()->cursorMode(), MarletToolBar::eClickWhite);
    EXPECT_EQ(bar()->modeStack(), QList<int>{2});

    // Typed into text fields, not panning.
    QTest::keyClick(&line, Qt::Key_Space);
    QTest::keyClick(&editable, Qt::Key_Space);
    EXPECT_EQ(line.text(), QStringLiteral(" "));
    EXPECT_EQ(editable.currentText(), QStringLiteral(" "));
    EXPECT_EQ(bar()->modeStack(), QList<int>{2});

    // Over a push button: pans, the button is not pressed.
    QTest::keyPress(&button, Qt::Key_Space);
    EXPECT_EQ(bar()->cursorMode(), MarletToolBar::ePan);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_EQ(bar()->cursorMode(), MarletToolBar::eClickWhite);
    EXPECT_EQ(clicks.count(), 0);

    // Shift+space is no pan key.
    QTest::keyPress(&plain, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(bar()->modeStack(), QList<int>{2});
    QTest::keyRelease(&plain, Qt::Key_Space, Qt::ShiftModifier);

    // Return in crop mode picks the pan tool; in another mode it passes unchanged.
    QTest::keyClick(&line, Qt::Key_Return);
    EXPECT_EQ(bar()->cursorMode(), MarletToolBar::eClickWhite);
    action(W::eCrop)->trigger();
    QTest::keyClick(&line, Qt::Key_Return);
    EXPECT_EQ(bar()->cursorMode(), MarletToolBar::ePan);
    EXPECT_TRUE(action(W::ePan)->isChecked());

    // Escape at the main window outside image-only mode passes on; in it, it leaves it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(ApplicationKeyFilter::filterKey(m_main, &escape));
    m_main->setImageOnlyMode();
    EXPECT_TRUE(ApplicationKeyFilter::filterKey(m_main, &escape));
    EXPECT_FALSE(m_main->imageOnlyMode());
}

TEST_F(BrowserWindowCommandsTest, Screenshot)
{
    action(W::eBrushRegion)->trigger();
    QTest::qWait(50);
    EXPECT_FALSE(lumoratest::saveScreenshot(m_main, QStringLiteral("BrowserWindow-cursor-bar")).isEmpty());
}

TEST_F(BrowserWindowCommandsTest, SlideshowOpensTheOneSlideshowWindow)
{
    QAction *slideshow = action(W::eSlideshow);
    ASSERT_TRUE(slideshow->isEnabled());
    slideshow->trigger();
    auto *window = m_browser->findChild<SlideshowWindow *>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lumora Pro Slideshow Settings"));
    window->hide();
    slideshow->trigger();
    EXPECT_EQ(m_browser->findChildren<SlideshowWindow *>().size(), 1);
    EXPECT_TRUE(window->isVisible());
    window->hide();
}

// The slideshow window: its title and least size, the slideshow view beside the settings panel,
// one window per browser window, the show's versions taken when it is shown; with a screenshot
// of a slide.

#include "SlideshowTestSupport.h"

#include "CSlideshowSettingsView.h"
#include "Screenshot.h"
#include "SlideshowWindow.h"

#include <QScreen>

namespace {

using namespace slideshowtest;

using WindowTest = SlideshowTest;

TEST_F(WindowTest, ShowsTheSlideBesideItsSettingsOncePerBrowserWindow)
{
    makeVersions(2, QSize(900, 600));
    QWidget browser;
    SlideshowWindow *window = SlideshowWindow::showFor(&browser, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SlideshowWindow::showFor(&browser, nullptr), window);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lumora Pro Slideshow Settings"));
    // 1000 x 650 at least where the screen has the room; on the test's screen of 800 x 600 the
    // window still fits, the slide giving way beside the settings.
    const QSize available = window->screen()->availableGeometry().size();
    const QSize least = window->minimumSize();
    if (available.width() >= 1100 && available.height() >= 750) {
        EXPECT_EQ(least, QSize(1000, 650));
    } else {
        EXPECT_LE(least.width(), available.width());
        EXPECT_LE(least.height(), available.height());
    }
    CSlideshowController *show = window->controller();
    ASSERT_TRUE(show->imageView());
    if (available.width() >= 1100 && available.height() >= 750) {
        EXPECT_EQ(show->imageView()->minimumSize(), QSize(600, 600));
    } else if (available.width() >= 640) {
        // A small screen (not the 400 pixels of the test's screen at ratio 2, where nothing could).
        EXPECT_LE(show->imageView()->minimumWidth() + show->settingsView()->minimumSizeHint().width(), available.width());
    }
    EXPECT_EQ(show->imageView()->parentWidget(), window);
    EXPECT_EQ(show->settingsView()->parentWidget(), window);
    EXPECT_GT(show->settingsView()->x(), show->imageView()->x()) << "the panel stands beside the slide";

    show->setVersionList(m_versions);
    show->settings()->setExifProperties({QStringLiteral("filename"), QStringLiteral("TIFFTAG_ISO")});
    window->resize(1100, 700);
    QTest::qWait(50);
    show->imageView()->repaint();
    lumoratest::saveScreenshotAtRatio(window, QStringLiteral("SlideshowWindow"));
    // Full screen and back by the view's keys; the window stays.
    show->setFullScreen(true);
    show->startShow();
    QTest::keyClick(show->fullScreenView(), Qt::Key_Right);
    EXPECT_EQ(show->currentIndex(), 1);
    QTest::keyClick(show->fullScreenView(), Qt::Key_Left);
    EXPECT_EQ(show->currentIndex(), 0);
    QTest::keyClick(show->fullScreenView(), Qt::Key_Escape);
    EXPECT_FALSE(show->isFullScreen());
    EXPECT_FALSE(show->isPlaying());
    EXPECT_TRUE(window->isVisible());
    show->startShow();
    window->hide();
    EXPECT_FALSE(show->isPlaying()) << "hiding the window stops the show";
}

} // namespace

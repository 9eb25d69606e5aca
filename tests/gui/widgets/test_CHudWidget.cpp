// The HUD frame: its flags, fades, light fade, Escape, dragging and remembered place on a table
// of two screens, and the pop-up that hides when its window is deactivated.

#include "CHudWidget.h"
#include "HudTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using widgetstest::HudFixture;

// Builds the content the HUDs are filled with. The minimum size keeps a HUD large enough for the
// points that the mask and drag tests use.
QWidget *content(const QString &text)
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->addWidget(new QLabel(text));
    layout->addWidget(new QCheckBox(QStringLiteral("Show clipping")));
    widget->setMinimumSize(160, 90);
    return widget;
}

class HudTest : public HudFixture
{
};

TEST_F(HudTest, FlagsChooseTitleBarCloseButtonShapeAndDeactivation)
{
    // Each row gives the flags and what must follow from them. The last row passes 0 yet expects
    // no title bar and hiding on deactivation, so the pop-up has to add those flags itself.
    const struct
    {
        const char *what;
        unsigned int flags;
        bool popup;
        bool titleBar;
        bool closeButton;
        bool circular;
        bool hidesOnDeactivate;
    } cases[] = {
            {"plain", 0, false, true, true, false, false},
            {"no title bar", CHudWidget::HudNoTitleBar, false, false, false, false, false},
            {"no close button", CHudWidget::HudNoCloseButton, false, true, false, false, false},
            {"circular", CHudWidget::HudCircular | CHudWidget::HudNoTitleBar, false, false, false, true, false},
            {"hide on deactivate", CHudWidget::HudHideOnDeactivate, false, true, true, false, true},
            {"pop-up made with 0", 0, true, false, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CHudWidget> hud(c.popup ? new CHudPopup(QStringLiteral("Title"), QStringLiteral("hud"), nullptr, c.flags)
                                                : new CHudWidget(QStringLiteral("Title"), QStringLiteral("hud"), nullptr, c.flags));
        hud->setWidget(content(QStringLiteral("x")));
        hud->show();
        EXPECT_EQ(hud->findChild<IHudTitleBar *>() != nullptr, c.titleBar);
        EXPECT_EQ(hud->findChild<QWidget *>(QStringLiteral("hudClose")) != nullptr, c.closeButton);
        // The title is passed to the constructor in every row, but it becomes the window title
        // only where a title bar shows it.
        EXPECT_EQ(hud->windowTitle(), c.titleBar ? QStringLiteral("Title") : QString());
        EXPECT_TRUE(hud->windowFlags() & Qt::Tool);
        EXPECT_TRUE(hud->windowFlags() & Qt::FramelessWindowHint);
        // The mask: the corner lies outside both shapes; a point on the top edge, a quarter of the
        // way along, lies inside the rounded rectangle but outside the ellipse.
        const QRegion mask = hud->mask();
        const QSize size = hud->size();
        EXPECT_TRUE(mask.contains(QPoint(size.width() / 2, size.height() / 2)));
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        // In an ellipse, the upper edge at a quarter of the width lies about 0.067 of the height
        // down. At a height of 120 that is 8 pixels, so a point at y 1 is outside it, while the
        // rounded rectangle's straight top edge still covers it.
        EXPECT_EQ(mask.contains(QPoint(size.width() / 4, 1)), !c.circular);
        // The event is sent by hand, so the result does not depend on a window manager.
        // sendEvent() returns after delivery, and visibility can be checked at once.
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(hud.get(), &deactivate);
        EXPECT_EQ(hud->isVisible(), !c.hidesOnDeactivate);
    }
}

TEST_F(HudTest, ShowingFadesInOver200MillisecondsAndHidingFadesOutOnlyWithAlphaFades)
{
    for (bool alphaFades : {true, false}) {
        SCOPED_TRACE(alphaFades ? "alpha fades" : "no alpha fades");
        CHudWidget hud(QStringLiteral("History"), QStringLiteral("history"), nullptr,
                       alphaFades ? CHudWidget::HudAlphaFades : 0u);
        hud.setWidget(content(QStringLiteral("History")));
        EXPECT_DOUBLE_EQ(hud.windowOpacity(), 0.0) << "a new HUD is invisible";
        EXPECT_EQ(hud.fadeTimeLine()->duration(), 200);
        EXPECT_EQ(hud.fadeTimeLine()->updateInterval(), 20);
        hud.show();
        EXPECT_EQ(hud.fadeTimeLine()->state(), QTimeLine::Running);
        EXPECT_DOUBLE_EQ(hud.targetAlpha(), 1.0);
        // The opacity sampled along the fade is the share of the way from 0.
        for (double step : {0.0, 0.25, 0.5, 1.0}) {
            // The step is passed in directly instead of waiting for the time line. No event loop
            // runs here, so the running time line cannot tick in between and change the opacity.
            hud.fade(step);
            EXPECT_NEAR(hud.windowOpacity(), step, 0.01) << step;
        }
        // QTimeLine::stop() does not emit finished(), so the end of the fade has to be called by
        // hand. The other tests use the same pair to skip a fade.
        hud.fadeTimeLine()->stop();
        hud.fadeDone();
        // The end of a fade makes the opacity it reached the start of the next one, which is why
        // the fade-out below runs from 1 to 0.
        EXPECT_DOUBLE_EQ(hud.startAlpha(), 1.0);
        // The timer for the light fade is armed by the end of the fade-in, and only when alpha
        // fades were asked for.
        EXPECT_EQ(hud.lightTimer()->isActive(), alphaFades);

        hud.hide();
        if (alphaFades) {
            EXPECT_TRUE(hud.isVisible()) << "it fades out first";
            EXPECT_TRUE(hud.isClosing());
            // Halfway from 1 to 0 is 0.5. The HUD stays visible until fadeDone() sees that it is
            // closing.
            hud.fade(0.5);
            EXPECT_NEAR(hud.windowOpacity(), 0.5, 0.01);
            hud.fadeTimeLine()->stop();
            hud.fadeDone();
            EXPECT_FALSE(hud.isVisible()) << "the finished fade-out closes it";
            EXPECT_FALSE(hud.isClosing());
        } else {
            EXPECT_FALSE(hud.isVisible()) << "hidden at once";
            EXPECT_NEAR(hud.windowOpacity(), 1.0, 0.01) << "the next show does not visibly fade";
        }
    }
}

TEST_F(HudTest, SevenSecondsAfterShowingOrLeavingItFadesToAQuarterAndEnteringBringsItBack)
{
    CHudWidget hud(QStringLiteral("Metadata"), QStringLiteral("metadata"), nullptr, CHudWidget::HudAlphaFades);
    hud.setWidget(content(QStringLiteral("Metadata")));
    EXPECT_EQ(hud.lightTimer()->interval(), 7000);
    EXPECT_TRUE(hud.lightTimer()->isSingleShot());
    // Shortened only after the real interval of 7000 was checked, so that the test need not wait
    // seven seconds.
    hud.lightTimer()->setInterval(1);
    // Away from the pointer, whose entering brings the HUD back to normal.
    QCursor::setPos(5, 5);
    hud.move(700, 500);
    hud.show();
    // Completing the fade-in is what arms the light timer; without it the wait below would depend
    // on the time line running out.
    hud.fadeTimeLine()->stop();
    hud.fadeDone();
    // Lets the event loop run until the timer has fired, for at most 500 waits of 5 milliseconds,
    // about 2.5 seconds. If it never fires, the check below fails instead of the test hanging.
    for (int i = 0; i < 500 && hud.targetAlpha() != 0.25; ++i)
        QTest::qWait(5);
    EXPECT_DOUBLE_EQ(hud.targetAlpha(), 0.25) << "the light fade began";
    // A step of 1.0 means the end of the way to the target, not full opacity, so here it gives
    // 0.25.
    hud.fade(1.0);
    EXPECT_NEAR(hud.windowOpacity(), 0.25, 0.01);
    hud.fadeTimeLine()->stop();
    hud.fadeDone();

    // Entering sets the target back to 1 at once and stops the timer. The opacity itself follows
    // only through the fade, hence the separate step below.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&hud, &enter);
    EXPECT_DOUBLE_EQ(hud.targetAlpha(), 1.0);
    EXPECT_FALSE(hud.lightTimer()->isActive());
    hud.fade(1.0);
    EXPECT_NEAR(hud.windowOpacity(), 1.0, 0.01);
    hud.fadeTimeLine()->stop();
    hud.fadeDone();
    // Leaving arms the timer again, so that the light fade can repeat.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&hud, &leave);
    EXPECT_TRUE(hud.lightTimer()->isActive());
}

TEST_F(HudTest, EscapeHidesEvenWithoutACloseButtonAndTheCloseButtonFadesOut)
{
    CHudWidget bare(QString(), QStringLiteral("bare"), nullptr, CHudWidget::HudNoTitleBar);
    bare.setWidget(content(QStringLiteral("bare")));
    bare.show();
    // Without alpha fades the HUD hides at once, so no fade has to be finished before the check.
    QTest::keyClick(&bare, Qt::Key_Escape);
    EXPECT_FALSE(bare.isVisible());

    // No alpha fades asked for, yet the close button fades out (and closes at the fade's end).
    CHudWidget titled(QStringLiteral("Tool"), QStringLiteral("titled"), nullptr, 0);
    QSignalSpy closed(&titled, &CHudWidget::closed);
    titled.show();
    // The fade-in is finished first, so that the closing state and the target of 0 seen below can
    // only come from the click.
    titled.fadeTimeLine()->stop();
    titled.fadeDone();
    auto *close = titled.findChild<QAbstractButton *>(QStringLiteral("hudClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_TRUE(titled.isClosing());
    EXPECT_DOUBLE_EQ(titled.targetAlpha(), 0.0);
    titled.fadeTimeLine()->stop();
    // The end of the fade-out does the closing, and closed() must come exactly once for it.
    titled.fadeDone();
    EXPECT_FALSE(titled.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(HudTest, RestoredPlaceIsKeptOnAnyScreenElseCentredOnThePrimary)
{
    const QSize size(200, 100);
    // The primary screen is 1920 x 1080, and the second stands to its right with 1280 x 1024,
    // covering x 1920 to 3199 and y 0 to 1023. So (2500, 1050) is on no screen although the
    // primary reaches down to y 1079, and x 3200 is one pixel too far right.
    const struct
    {
        const char *what;
        QVariant stored;
        QPoint expected;
    } cases[] = {
            {"nothing stored", QVariant(), QPoint(960 - 100, 540 - 50)},
            {"the default", QPoint(-100, -100), QPoint(860, 490)},
            {"on the primary", QPoint(300, 400), QPoint(300, 400)},
            {"on the second", QPoint(2500, 700), QPoint(2500, 700)},
            {"below the second", QPoint(2500, 1050), QPoint(860, 490)},
            {"right of everything", QPoint(3200, 10), QPoint(860, 490)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one key. It is cleared first, or the row that stores nothing could read a
        // place left by an earlier run.
        settings().remove(QStringLiteral("HudWidget/placed/pos"));
        if (c.stored.isValid())
            settings().setValue(QStringLiteral("HudWidget/placed/pos"), c.stored);
        CHudWidget hud(QString(), QStringLiteral("placed"), nullptr, CHudWidget::HudNoTitleBar | CHudWidget::HudResizable);
        hud.resize(size);
        hud.restorePosition();
        EXPECT_EQ(hud.pos(), c.expected);
    }
    // The middle of the second screen is (2560, 512); less half of the 100 x 100 size this gives
    // (2510, 462).
    EXPECT_EQ(CHudWidget::centerOnScreen(QSize(100, 100), 1), QPoint(1920 + 640 - 50, 512 - 50));
    EXPECT_EQ(CHudWidget::centerOnScreen(QSize(100, 100), 2), QPoint(910, 490)) << "no third screen: the primary";
}

TEST_F(HudTest, DraggingMovesItAndTheReleaseAndTheCloseKeepThePlace)
{
    CHudWidget hud(QString(), QStringLiteral("dragged"), nullptr, CHudWidget::HudNoTitleBar);
    hud.setWidget(content(QStringLiteral("drag me")));
    hud.move(100, 100);
    hud.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hud));
    const QPoint grab(20, 20);
    QTest::mousePress(&hud, Qt::LeftButton, {}, grab);
    // The move is built by hand to carry the held left button. Its global position is taken while
    // the HUD is still at (100, 100), so the pointer has gone (50, 30) and the HUD must follow by
    // as much.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(50, 30)), hud.mapToGlobal(QPointF(grab + QPoint(50, 30))),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&hud, &move);
    EXPECT_EQ(hud.pos(), QPoint(150, 130));
    // The same local point is right for the release because the HUD moved along under the pointer:
    // 150 + 20 is the global x of 170 that the move event had.
    QTest::mouseRelease(&hud, Qt::LeftButton, {}, grab);
    EXPECT_EQ(settings().value(QStringLiteral("HudWidget/dragged/pos")).toPoint(), QPoint(150, 130));
    // This move is no drag and sees no release, so the new place can reach the settings only
    // through close().
    hud.move(400, 300);
    hud.close();
    EXPECT_EQ(settings().value(QStringLiteral("HudWidget/dragged/pos")).toPoint(), QPoint(400, 300));
}

TEST_F(HudTest, ContentPinningAlphaAndFlagsAfterConstruction)
{
    CHudWidget hud(QStringLiteral("Pins"), QStringLiteral("pins"), nullptr, 0);
    QWidget *inside = content(QStringLiteral("inside"));
    hud.setWidget(inside);
    // Passing null must not delete the content, since the same pointer is set again and used
    // below. Setting it twice must not add it to the layout twice either.
    hud.setWidget(nullptr);
    hud.setWidget(inside);
    EXPECT_EQ(hud.widget(), inside);
    EXPECT_EQ(hud.layout()->count(), 2) << "title bar and content, once";

    hud.setAlpha(0.6);
    EXPECT_DOUBLE_EQ(hud.windowOpacity(), 0.0) << "hidden: only the next show's alpha";
    hud.show();
    EXPECT_DOUBLE_EQ(hud.targetAlpha(), 0.6);

    // Unpinned, the HUD shows its content only while the pointer is over it. isHidden() reads the
    // content's own state, whether or not the HUD around it is visible.
    hud.togglePinState(false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&hud, &leave);
    EXPECT_TRUE(inside->isHidden());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&hud, &enter);
    EXPECT_FALSE(inside->isHidden());

    const QRegion before = hud.mask();
    // Flags set later are stored, but the title bar built by the constructor is not removed.
    hud.setFlags(hud.flags() | CHudWidget::HudNoTitleBar | CHudWidget::HudResizable);
    EXPECT_EQ(hud.mask(), before) << "only the circular bit re-masks";
    EXPECT_NE(hud.findChild<IHudTitleBar *>(), nullptr) << "the title bar stays";
    // Unlike the flags above, this changes the shape at once: the point near the top edge now
    // falls outside the ellipse.
    hud.setCircular(true);
    EXPECT_NE(hud.mask(), before);
    EXPECT_FALSE(hud.mask().contains(QPoint(hud.width() / 4, 1)));
}

TEST_F(HudTest, Screenshots)
{
    CHudWidget square(QStringLiteral("Settings History"), QStringLiteral("shotSquare"), nullptr, 0);
    square.setWidget(content(QStringLiteral("Exposure +0.5")));
    square.show();
    square.fadeTimeLine()->stop();
    // Takes the HUD to its full opacity, as a new one starts at 0 and the stopped fade would leave
    // it there.
    square.fade(1.0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&square));
    EXPECT_FALSE(lumoratest::saveScreenshot(&square, shotName(QStringLiteral("HudSquare"))).isEmpty());

    CHudWidget round(QString(), QStringLiteral("shotRound"), nullptr, CHudWidget::HudNoTitleBar | CHudWidget::HudCircular);
    auto *disc = content(QStringLiteral("    circular HUD"));
    // Equal sides bring the elliptical mask close to a circle.
    disc->setMinimumSize(160, 160);
    round.setWidget(disc);
    round.show();
    round.fadeTimeLine()->stop();
    round.fade(1.0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&round));
    EXPECT_FALSE(lumoratest::saveScreenshot(&round, shotName(QStringLiteral("HudCircular"))).isEmpty());
}

} // namespace

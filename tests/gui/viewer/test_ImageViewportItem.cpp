/*
 * Drives a viewport that scales, places and frames one image item, and checks its state through
 * signals, its transform and painted pixels. Most cases go through one path: an image is handed
 * over, the size is set so that the layout fits it, then zoom calls, wheel, mouse or lock zoom
 * slots change the transform. Zooms that are animated have to be run to their end with
 * runAnimation before their result is read. Zoom indexes are half stops, so index i stands for the
 * scale 2^(i/2), and the fit scale usually lies between two of them. The last fixture paints real
 * versions to check the frame around the hot one, which is state of the shared Commander and is
 * cleared after each test.
 */
#include "ImageViewportItem.h"

#include "Commander.h"
#include "Screenshot.h"
#include "VersionTestSupport.h"
#include "ViewerTestSupport.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <cmath>

using namespace viewertest;

namespace {

// A viewport of 400 × 300 in a scene of its own.
class ImageViewportTest : public ViewerTest
{
protected:
    // The scene takes ownership of the viewport here, so the fixture deletes nothing itself. The
    // viewport has its size but no image yet, which is the state the test without an image relies
    // on.
    void SetUp() override
    {
        ViewerTest::SetUp();
        m_scene.addItem(m_viewport);
        m_viewport->setSize(QSizeF(400, 300));
    }

    // Shows an image of the size, laid out at once.
    PlainImage *show(const QSizeF &size, OpenImageViewport *viewport = nullptr)
    {
        // Without an argument the fixture's own viewport is used; the tests that loop over cases
        // pass a fresh one, so that no zoom state carries over from one case to the next.
        viewport = viewport ? viewport : m_viewport;
        auto *image = new PlainImage(QRectF(QPointF(0, 0), size));
        viewport->setImageItem(image);
        // Set again although the fixture's viewport already has this size: setting the size is
        // what runs the layout, and a viewport made by a test has had no size until now.
        viewport->setSize(QSizeF(400, 300));
        return image;
    }
    // The image's rectangle on the viewport.
    QRectF imageOnScreen(const OpenImageViewport *viewport = nullptr) const
    {
        viewport = viewport ? viewport : m_viewport;
        // The viewport transform maps image coordinates to viewport coordinates. Under quarter
        // turns mapRect gives the exact rectangle, with width and height swapped for the odd
        // orientations.
        return viewport->viewportTransform().mapRect(viewport->imageItem()->boundingRect());
    }
    // Reads the fit index from the first argument of zoomLevelsChanged. The viewport is laid out
    // by show first, then pushZoom makes it tell its levels; the last emission is taken, so
    // earlier ones during the layout do no harm.
    int fitIndexOf(const QSizeF &size)
    {
        OpenImageViewport viewport;
        QSignalSpy levels(&viewport, &ImageViewportItem::zoomLevelsChanged);
        show(size, &viewport);
        viewport.pushZoom();
        return levels.last().at(0).toInt();
    }

    QGraphicsScene m_scene;
    // GoogleTest builds a new fixture for every test, so each test starts with a new viewport in
    // an empty scene.
    OpenImageViewport *m_viewport = new OpenImageViewport();
};

} // namespace

// The expected values are written out rather than computed, so a mistake in the table's formula
// can't be repeated here. Index -10 is the scale 1/32, 0 is 1:1 and 6 is 8.
TEST(ZoomValuesTest, TheTableHoldsSeventeenHalfStops)
{
    // Python: 2 ** (i / 2), and Decimal(100 * 2 ** (i / 2)).quantize(1, ROUND_HALF_UP).
    const double factors[] = {0.03125, 0.04419417382415922, 0.0625, 0.08838834764831845, 0.125, 0.1767766952966369,
                              0.25, 0.3535533905932738, 0.5, 0.7071067811865476, 1.0, 1.4142135623730951, 2.0,
                              2.8284271247461903, 4.0, 5.656854249492381, 8.0};
    // The texts round halves up: index -6 is 12.5% and reads 13%, where rounding to even would
    // give 12%.
    const QStringList texts = {"3%", "4%", "6%", "9%", "13%", "18%", "25%", "35%", "50%", "71%", "100%", "141%", "200%",
                               "283%", "400%", "566%", "800%"};
    const ImageViewportItem::ZoomValues &table = ImageViewportItem::zoomValues();
    // Each call has to return the same table, not a copy, so references to it may be kept.
    EXPECT_EQ(&table, &ImageViewportItem::zoomValues());
    EXPECT_EQ(table.minzoom(), -10);
    EXPECT_EQ(table.maxzoom(), 6);
    // The indexes start at -10 and the arrays at 0, hence the shift by 10.
    for (int i = -10; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(table.value(i), factors[i + 10], 1e-15);
        EXPECT_EQ(table.text(i), texts[i + 10]);
    }
    EXPECT_EQ(table.value(40), 8.0) << "an index past the table takes its last step";
}

TEST_F(ImageViewportTest, TheFitIndexIsTheStepBelowTheFitScale)
{
    struct Case
    {
        const char *name;
        QSizeF image;
        int fitIndex;
    };
    // The step has to lie strictly below the fit scale: 400/2000 is 0.2, between 0.177 at -5 and
    // 0.25 at -4, so -5; 400/800 is 0.5, exactly step -2, so -3. At the ends the table limits the
    // result: 400/40 is 10, above the largest step 8, so 6; 400/12800 is 1/32, with no step below
    // it, so -10.
    const Case cases[] = {
            {"smaller than the viewport at 800%", {40, 30}, 6},
            {"fit scale 0.5 equals a step: the one below", {800, 600}, -3},
            {"fit scale 0.2", {2000, 1500}, -5},
            {"exactly 32 times larger", {12800, 9600}, -10},
            {"over 32 times larger", {13200, 9900}, -10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitIndexOf(c.image), c.fitIndex);
    }
}

TEST_F(ImageViewportTest, TheFirstFitIsAlwaysAnnounced)
{
    // The spies have to exist before show, because the first fit is announced while it lays the
    // image out.
    QSignalSpy indexes(m_viewport, &ImageViewportItem::zoomIndexChanged);
    QSignalSpy levels(m_viewport, &ImageViewportItem::zoomLevelsChanged);
    // A fit index of -10, the index it starts with: announced all the same.
    PlainImage *image = show(QSizeF(13200, 9900));
    ASSERT_EQ(indexes.count(), 1);
    EXPECT_EQ(indexes.at(0).at(0).toInt(), -10);
    EXPECT_EQ(levels.count(), 0);
    // The same size lays the image out once more and finds the same fit, so the count of one must
    // hold.
    m_viewport->setSize(QSizeF(400, 300));
    EXPECT_EQ(indexes.count(), 1) << "an unchanged fit is not announced again";
    EXPECT_TRUE(m_viewport->fitToScreen());
    EXPECT_EQ(m_viewport->zoomValue(), -10);
    EXPECT_EQ(image->viewport, m_viewport);
    EXPECT_EQ(image->told, QStringList()) << "a first item is told nothing before the first layout";

    auto *next = new PlainImage(QRectF(0, 0, 800, 600));
    m_viewport->setImageItem(next);
    // A replacement is told the viewport's size and the zoom still in force, 400/13200 = 0.030303
    // from the image before it, not the 0.5 that would fit the new one.
    EXPECT_EQ(next->told, QStringList{"400x300 zoom 0.030303"});
    // The former image has to leave the private scene; otherwise both would be drawn.
    EXPECT_EQ(m_viewport->privateScene()->items(), QList<QGraphicsItem *>{next});
}

TEST_F(ImageViewportTest, FittingCentresTheImageInEveryOrientation)
{
    // Odd values are quarter turns that swap the sides; 5 and -1 check that values outside 0 to 3
    // are taken as turns too.
    for (int orientation : {0, 1, 2, 3, 5, -1}) {
        SCOPED_TRACE(orientation);
        OpenImageViewport viewport;
        show(QSizeF(600, 200), &viewport);
        viewport.imageOrientationChanged(orientation);
        const QRectF onScreen = imageOnScreen(&viewport);
        const bool upright = std::abs(orientation) % 2 == 0;
        // Upright, the width limits: 400/600 gives 400 × 133.3. Turned, the picture is 200 × 600
        // and the height limits: 300/600 gives 100 × 300.
        const QSizeF expected = upright ? QSizeF(400, 400.0 / 3) : QSizeF(100, 300);
        EXPECT_NEAR(onScreen.center().x(), 200, 0.5);
        EXPECT_NEAR(onScreen.center().y(), 150, 0.5);
        EXPECT_NEAR(onScreen.width(), expected.width(), 1e-9);
        EXPECT_NEAR(onScreen.height(), expected.height(), 1e-9);
    }
}

TEST_F(ImageViewportTest, AZoomedImageIsKeptInView)
{
    struct Case
    {
        const char *name;
        QSizeF image;
        QPointF placedAt; // the image's top-left on the viewport before the layout pass
        bool loupe;
        QPointF keptAt;
    };
    // At 1:1 image units are pixels, so the limits follow from the sizes: centred across is (400 -
    // 300) / 2 = 50, the right edge meets the viewport's at 400 - 2000 = -1600, and the bottom
    // edge at 300 - 1500 = -1200. Gaps of up to half a pixel are left alone, so that rounding
    // doesn't make the picture jump.
    const Case cases[] = {
            {"narrower than the viewport: centred across", {300, 3000}, {-80, -1000}, false, {50, -1000}},
            {"a gap at the left closes", {2000, 1500}, {100, -500}, false, {0, -500}},
            {"a gap at the right closes", {2000, 1500}, {-1700, -500}, false, {-1600, -500}},
            {"a gap at the bottom closes", {2000, 1500}, {-500, -1300}, false, {-500, -1200}},
            {"half a pixel is left", {2000, 1500}, {0.5, -0.5}, false, {0.5, -0.5}},
            {"nothing is kept in loupe mode", {2000, 1500}, {100, 100}, true, {100, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenImageViewport viewport;
        show(c.image, &viewport);
        viewport.setZoomIndex(0, false);
        // In fit mode the layout would place the image itself, and the cases below would say
        // nothing about keeping a zoomed image in view.
        ASSERT_FALSE(viewport.fitToScreen());
        viewport.setAntKillerMode(c.loupe);
        viewport.setTransform(QTransform::fromTranslate(c.placedAt.x(), c.placedAt.y()));
        EXPECT_EQ(shown(viewport.viewportTransform(), QPointF(0, 0)), point(c.keptAt));
    }
}

TEST_F(ImageViewportTest, OneToOneAndFitTogglesReturnToTheSavedIndex)
{
    show(QSizeF(2000, 1500)); // fit index -5
    QStringList log;
    // Writes the index and, when fitted, the word fit. A step that isn't fitted ends in a blank,
    // which is why the expected texts below have one.
    const auto note = [&](const char *step) {
        log << QStringLiteral("%1: %2 %3").arg(step).arg(m_viewport->zoomValue()).arg(m_viewport->fitToScreen() ? "fit" : "");
    };
    m_viewport->setZoomIndex(-3, false);
    note("at -3");
    // Leaving -3 for 1:1 saves -3, and the second toggle returns to it. The toggles are animated,
    // so each one is run to its end before the state is noted.
    m_viewport->toggleZoomOneToOne();
    m_viewport->runAnimation();
    note("toggle 1:1");
    m_viewport->toggleZoomOneToOne();
    m_viewport->runAnimation();
    note("toggle 1:1 again");
    m_viewport->setZoomOneToOne();
    m_viewport->runAnimation();
    note("1:1");
    // Fitting from 1:1 must not save 0 over the -3 from before, or the fit toggle that follows
    // would stay at 1:1 instead of returning to -3.
    m_viewport->setZoomFit();
    m_viewport->runAnimation();
    note("fit at 1:1 keeps the saved index");
    m_viewport->toggleZoomFit();
    m_viewport->runAnimation();
    note("toggle fit");
    // Moves the index from -3 to -2, so the next pair of toggles has to save and restore -2 rather
    // than the older -3.
    m_viewport->incrementZoom();
    m_viewport->runAnimation();
    note("increment");
    m_viewport->toggleZoomFit();
    m_viewport->runAnimation();
    note("toggle fit");
    m_viewport->toggleZoomFit();
    m_viewport->runAnimation();
    note("toggle fit again");
    m_viewport->setZoomIndex(40, false);
    note("past the table");
    EXPECT_EQ(log, (QStringList{"at -3: -3 ", "toggle 1:1: 0 ", "toggle 1:1 again: -3 ", "1:1: 0 ",
                                "fit at 1:1 keeps the saved index: -5 fit", "toggle fit: -3 ", "increment: -2 ",
                                "toggle fit: -5 fit", "toggle fit again: -2 ", "past the table: 6 "}));
    // Index 40 is limited to 6, and the transform has to agree with the index: 2^(6/2) = 8.
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), 8.0);

    // Toggled to 1:1 from the fit and fitted again, the saved index is the fit's own: the fit
    // toggle goes to 1:1 instead of staying.
    // Plain calls rather than a loop over pointers to these members: GCC 12's sanitizer builds
    // read a braced list of them after its scope (AddressSanitizer) and, from a named array,
    // called through a misaligned object (UBSan).
    m_viewport->setZoomFit();
    m_viewport->runAnimation();
    m_viewport->toggleZoomOneToOne();
    m_viewport->runAnimation();
    m_viewport->setZoomFit();
    m_viewport->runAnimation();
    m_viewport->toggleZoomFit();
    m_viewport->runAnimation();
    EXPECT_EQ(m_viewport->zoomValue(), 0);
    EXPECT_FALSE(m_viewport->fitToScreen());
}

TEST_F(ImageViewportTest, WheelingDownFromAboveTheFitSnapsToTheFitScale)
{
    show(QSizeF(2000, 1500)); // fit scale 0.2, fit index -5
    // One step above the fit: 0.25 against 0.2. The next step down, 0.177, would be smaller than
    // the fit, so the wheel has to stop at the fit scale instead.
    m_viewport->setZoomIndex(-4, false);
    // Moves the picture off centre, so that the centring checked below comes from the fit. At 0.25
    // it is 500 × 375 and still covers the viewport after this shift, so the layout has no gap to
    // close.
    m_viewport->setTransform(m_viewport->viewportTransform() * QTransform::fromTranslate(-30, 10));
    sendWheel(m_scene, QPointF(200, 150), -120);
    m_viewport->runAnimation();
    EXPECT_TRUE(m_viewport->fitToScreen());
    EXPECT_EQ(m_viewport->zoomValue(), -5);
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), 0.2);
    EXPECT_NEAR(imageOnScreen().center().x(), 200, 0.5);
    EXPECT_NEAR(imageOnScreen().center().y(), 150, 0.5);

    // Wheeling up, and with the preference flipped, down.
    sendWheel(m_scene, QPointF(200, 150), 120);
    m_viewport->runAnimation();
    // From the fit, whose index is -5, one notch up goes to the next table step, 0.25 at -4, and
    // leaves fit mode.
    EXPECT_EQ(m_viewport->zoomValue(), -4);
    // With the preference off the wheel's sense is reversed, so the same -120 that zoomed out
    // before now goes from -4 to -3.
    globals->appSettings()->setValue(QStringLiteral("/Preferences/wheelUpZoomsIn"), false);
    sendWheel(m_scene, QPointF(200, 150), -120);
    m_viewport->runAnimation();
    EXPECT_EQ(m_viewport->zoomValue(), -3);
}

TEST_F(ImageViewportTest, TheSlidersEchoOfAFitIsNoRequest)
{
    // The tool bar's slider sends back what it is told.
    QStringList moved;
    QObject::connect(m_viewport, &ImageViewportItem::zoomIndexChanged, m_viewport, [&](int index) {
        moved << QString::number(index);
        // Sends back a different index on purpose. Echoing the same one would change nothing even
        // if it were obeyed; here an obeyed echo of -5 would leave the fit for -3. The call comes
        // from inside the signal, so the viewport has to ignore slider moves while it is
        // announcing.
        m_viewport->sliderMoved(index + 2);
    });
    show(QSizeF(2000, 1500));
    EXPECT_EQ(moved, QStringList{"-5"});
    EXPECT_TRUE(m_viewport->fitToScreen());
    EXPECT_EQ(m_viewport->zoomValue(), -5);

    m_viewport->sliderMoved(-1);
    m_viewport->runAnimation();
    EXPECT_EQ(m_viewport->zoomValue(), -1) << "the echo of -1 started no second zoom";
    EXPECT_EQ(moved, (QStringList{"-5", "-1"}));
}

TEST_F(ImageViewportTest, ADoubleClickGoesToOneToOneAtThePointOrBackToFit)
{
    show(QSizeF(2000, 1500));
    m_viewport->setZoomIndex(-2, false);
    // The picture point under the click, taken before the zoom changes the transform. At 1:1 this
    // point has to be the centre of the viewport.
    const QPointF clicked = m_viewport->viewportTransform().inverted().map(QPointF(250, 180));
    QGraphicsSceneMouseEvent doubleClick(QEvent::GraphicsSceneMouseDoubleClick);
    doubleClick.setPos(QPointF(250, 180));
    doubleClick.setButton(Qt::LeftButton);
    m_viewport->sceneEvent(&doubleClick);
    m_viewport->runAnimation();
    EXPECT_EQ(m_viewport->zoomValue(), 0);
    EXPECT_NEAR((m_viewport->center() - clicked).manhattanLength(), 0, 1e-9);

    // The same click at 1:1 goes back to the fit, so the event's position no longer matters.
    m_viewport->sceneEvent(&doubleClick);
    m_viewport->runAnimation();
    EXPECT_TRUE(m_viewport->fitToScreen());
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), 0.2);

    doubleClick.setButton(Qt::RightButton);
    m_viewport->sceneEvent(&doubleClick);
    // An idle timeline shows that no zoom was started; checking the index alone could miss an
    // animation that hasn't run yet.
    EXPECT_EQ(m_viewport->timeLine()->state(), QTimeLine::NotRunning) << "only the left button counts";
}

TEST_F(ImageViewportTest, TheCentrePointStaysThroughZoomStepsAndTurns)
{
    show(QSizeF(4000, 3000));
    m_viewport->setZoomIndex(0, false);
    // Far enough from the picture's edges that keeping it in view never moves it: at 1:1 the
    // viewport needs only 200 and 150 pixels on either side of the centre.
    m_viewport->centerOn(QPointF(1700, 1400));
    const QPointF centre = m_viewport->center();
    m_viewport->setZoomIndex(3, true);
    int steps = 0;
    // The centre is checked after each animation step, since a drift on the way could cancel out
    // by the end.
    m_viewport->runAnimation([&] {
        ++steps;
        EXPECT_NEAR((m_viewport->center() - centre).manhattanLength(), 0, 1e-9) << "step " << steps;
    });
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), std::pow(2.0, 1.5));
    // Turns take effect at once, without an animation, and keep both the centre point and the
    // scale of 2.83. The last one returns to the upright orientation.
    for (int orientation : {1, 2, 3, 0}) {
        SCOPED_TRACE(orientation);
        m_viewport->imageOrientationChanged(orientation);
        EXPECT_NEAR((m_viewport->center() - centre).manhattanLength(), 0, 1e-9);
        EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), std::pow(2.0, 1.5));
    }
}

TEST_F(ImageViewportTest, UnderLockZoomEveryViewportFollowsThePointer)
{
    globals->preferences().lockZoom = true;
    GroupDouble group;
    QList<OpenImageViewport *> viewports;
    for (int orientation = 0; orientation < 4; ++orientation) {
        auto *viewport = new OpenImageViewport();
        m_scene.addItem(viewport);
        // Stacks the viewports below the fixture's own, 400 apart with a height of 300, so that
        // they don't overlap and the mouse events reach only the one meant.
        viewport->setPos(0, 400 * (orientation + 1));
        show(QSizeF(2000, 1500), viewport);
        viewport->imageOrientationChanged(orientation);
        viewport->setZoomIndex(0, false);
        // Joined to the group only after the image, turn and zoom are set, so that the calls
        // counted below come from the drag and not from this preparation.
        viewport->setMultiImageView(&group);
        group.viewports << viewport;
        viewports << viewport;
    }
    // Each viewport shows its picture point under (100, 100) of its own.
    QList<QPointF> grabbed;
    for (OpenImageViewport *viewport : viewports)
        grabbed << viewport->viewportTransform().inverted().map(QPointF(100, 100));

    // Drags in the viewport that is turned upside down. If the movement were passed on in picture
    // coordinates, the others would move the wrong way; it has to be passed on in viewport pixels.
    const QPointF start = viewports[2]->mapToScene(QPointF(100, 100));
    sendMouse(m_scene, QEvent::GraphicsSceneMousePress, start, start);
    sendMouse(m_scene, QEvent::GraphicsSceneMouseMove, start + QPointF(30, -20), start);
    sendMouse(m_scene, QEvent::GraphicsSceneMouseRelease, start + QPointF(30, -20), start + QPointF(30, -20));
    EXPECT_EQ(group.calls.size(), 2);
    EXPECT_EQ(group.calls.value(1), QStringLiteral("moved"));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The point that lay under (100, 100) follows the drag by (30, -20) to (130, 80) in each
        // viewport, whatever its orientation.
        EXPECT_EQ(shown(viewports[i]->viewportTransform(), grabbed[i]), QStringLiteral("130,80"));
    }
}

TEST_F(ImageViewportTest, LockZoomSlotsActOnlyUnderLockZoom)
{
    show(QSizeF(2000, 1500));
    // With the lock off, none of the three slots may move the zoom away from the fit index -5.
    m_viewport->doViewportZoomChanged(0);
    m_viewport->doViewportCenterChanged(QPointF(100, 100), 0);
    m_viewport->doViewportPosChanged(10, 10);
    EXPECT_EQ(m_viewport->zoomValue(), -5) << "lock zoom is off";

    globals->preferences().lockZoom = true;
    m_viewport->doViewportCenterChanged(QPointF(700, 600), 0);
    EXPECT_EQ(m_viewport->zoomValue(), 0);
    EXPECT_EQ(m_viewport->center(), QPointF(700, 600));
    m_viewport->doViewportPosChanged(10, -20);
    // The picture moves by (10, -20), so the centre moves the other way: (700 - 10, 600 + 20). At
    // 1:1 pixels and picture units are the same.
    EXPECT_EQ(m_viewport->center(), QPointF(690, 620));

    // Alt and Control with a button down free the gesture from the lock.
    QWidget surface;
    surface.resize(100, 100);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    const Qt::KeyboardModifiers both = Qt::AltModifier | Qt::ControlModifier;
    // The press goes to the window, not the widget, so that Qt handles it like real input and
    // updates the application's button and modifier state. The window has to be exposed before
    // that, hence the wait above.
    QTest::mousePress(surface.windowHandle(), Qt::LeftButton, both, QPoint(50, 50));
    EXPECT_TRUE(Globals::overrideLockZoom());
    EXPECT_FALSE(globals->doLockZoom());
    // The preference is still on, but the override suspends it: zoom and centre have to keep the
    // values from before the press.
    m_viewport->doViewportZoomChanged(2);
    m_viewport->doViewportPosChanged(10, -20);
    EXPECT_EQ(m_viewport->zoomValue(), 0);
    EXPECT_EQ(m_viewport->center(), QPointF(690, 620));
    QTest::mouseRelease(surface.windowHandle(), Qt::LeftButton, both, QPoint(50, 50));
    EXPECT_FALSE(Globals::overrideLockZoom());
    // After the release the same request is obeyed again. It is animated, unlike the centre change
    // above, so it has to be run to its end.
    m_viewport->doViewportZoomChanged(2);
    m_viewport->runAnimation();
    EXPECT_EQ(m_viewport->zoomValue(), 2);
}

TEST_F(ImageViewportTest, WithoutAnImageNothingZooms)
{
    QSignalSpy indexes(m_viewport, &ImageViewportItem::zoomIndexChanged);
    m_viewport->setZoomIndex(3, false);
    m_viewport->sliderMoved(2);
    m_viewport->showHack();
    // Without an image the index reads 0, not the 3 or 2 just asked for, and the aspect ratio is
    // 1; no signal is sent and no animation starts.
    EXPECT_EQ(m_viewport->zoomValue(), 0);
    EXPECT_EQ(m_viewport->imageAspectRatio(), 1.0);
    EXPECT_EQ(indexes.count(), 0);
    EXPECT_EQ(m_viewport->timeLine()->state(), QTimeLine::NotRunning);
}

// --- The hot version's frame ---------------------------------------------------------------------

namespace {

class HotFrameTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so without
        // this check the set-up would carry on here.
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::installHooks();
    }
    void TearDown() override
    {
        // The commander is shared by all tests, so the hot version is cleared here, before the
        // base class takes down what the version came from.
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        VersionTest::TearDown();
    }

    // The viewport painted into an image of its size, over white.
    static QImage rendered(ImageViewportItem &viewport)
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        // The default option has an empty exposed rectangle, so the whole item is named as the
        // area to paint.
        option.exposedRect = viewport.boundingRect();
        viewport.paint(&painter, &option, nullptr);
        return image;
    }
};

} // namespace

TEST_F(HotFrameTest, TheHotVersionIsFramedAtTheVisibleEdge)
{
    const AssetPtr<VersionAsset> hot = madeVersion("hot.jpg");
    const AssetPtr<VersionAsset> other = madeVersion("other.jpg");
    ASSERT_FALSE(hot.isNull());
    ASSERT_FALSE(other.isNull());
    Commander::the()->setHotness(hot);

    const QRgb gray = QColor(0xa0, 0xa0, 0xa4).rgb();
    const QRgb black = QColor(Qt::black).rgb();
    const QRgb picture = QColor(230, 140, 30).rgb();
    ImageViewportItem viewport;
    // The item carries its version; the frame is drawn when that version is the one set as hot.
    viewport.setImageItem(new PlainImage(QRectF(0, 0, 600, 200), hot));
    viewport.setSize(QSizeF(400, 300));
    // Fitted: the picture covers (0, 83.3) to (400, 216.7), so its visible edges are rows 83 and
    // 216 and columns 0 and 399.
    QImage image = rendered(viewport);
    struct Pixel
    {
        const char *name;
        QPoint at;
        QRgb colour;
    };
    // The frame is two lines, each one pixel wide: gray on the outermost visible row or column,
    // black just inside it. The last two points check that the middle of the picture and the
    // background stay unframed.
    const Pixel pixels[] = {
            {"top edge", {200, 83}, gray},        {"inside the top edge", {200, 84}, black},
            {"left edge", {0, 150}, gray},        {"inside the left edge", {1, 150}, black},
            {"right edge", {399, 150}, gray},     {"inside the right edge", {398, 150}, black},
            {"bottom edge", {200, 216}, gray},    {"inside the bottom edge", {200, 215}, black},
            {"the picture", {200, 150}, picture}, {"above the picture", {200, 40}, QColor(Qt::white).rgb()},
    };
    for (const Pixel &p : pixels) {
        SCOPED_TRACE(p.name);
        // Comparing names shows a mismatch as two colours in the #rrggbb form rather than as two
        // numbers.
        EXPECT_EQ(QColor(image.pixel(p.at)).name(), QColor(p.colour).name());
    }

    // A view to look at: the frame over the picture.
    QGraphicsScene scene;
    auto *shownViewport = new ImageViewportItem();
    scene.addItem(shownViewport);
    shownViewport->setImageItem(new PlainImage(QRectF(0, 0, 600, 200), hot));
    shownViewport->setSize(QSizeF(400, 300));
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setSceneRect(0, 0, 400, 300);
    view.resize(400, 300);
    EXPECT_FALSE(lumoratest::saveScreenshot(&view, QStringLiteral("image_viewport_hot_frame")).isEmpty());

    ImageViewportItem another;
    another.setImageItem(new PlainImage(QRectF(0, 0, 600, 200), other));
    another.setSize(QSizeF(400, 300));
    image = rendered(another);
    // The same layout with a version that isn't hot: the rows that were gray and black above now
    // have to show the picture itself.
    EXPECT_EQ(QColor(image.pixel(200, 83)).name(), QColor(picture).name()) << "no frame for another version";
    EXPECT_EQ(QColor(image.pixel(200, 84)).name(), QColor(picture).name());
}

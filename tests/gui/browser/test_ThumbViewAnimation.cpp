// The thumbnail view's layout animation, its time line driven by hand.

#include "ThumbViewTestSupport.h"

#include "StackItem.h"
#include "ThumbAnimationTweener.h"

#include <QScrollBar>
#include <QSignalSpy>

using namespace thumbviewtest;

namespace {

// Moves the running animation to the time; at its duration the animation has ended.
void animateTo(ThumbView &view, int milliseconds)
{
    // The line is set to the time directly, so a test reaches an exact point of the curve without
    // waiting for it. A time short of the duration returns without running the event loop, and the
    // items stay where that step put them until the caller processes events.
    QTimeLine &line = view.timeLine();
    line.setCurrentTime(milliseconds);
    // Callers rely on the line having stopped when they pass the full duration, so a line that
    // still reports Running gets up to five seconds to leave that state.
    if (milliseconds >= line.duration() && line.state() == QTimeLine::Running)
        waitFor([&] { return line.state() != QTimeLine::Running; }, 5000);
}

void finishAnimation(ThumbView &view)
{
    // An idle time line is left alone, so tests may call this without knowing whether the last
    // change started an animation.
    if (view.timeLine().state() == QTimeLine::Running)
        animateTo(view, view.timeLine().duration());
}

// Another first sort key than the filter's, so that the order changes.
void resort(ThumbView &view)
{
    // Key 3 becomes 2 and any other key becomes 3, so the new key always differs from the current
    // one. Two calls starting from 3 end at 3 again.
    ThumbFilter &filter = *view.filter();
    filter.setSort1(filter.sort1() == 3 ? 2 : 3);
}

bool nearOrWasNear(const ThumbView &view, const HID &hid)
{
    // Both layouts count: a thumbnail sliding out of the near area is near only by its previous
    // rectangle, one sliding in only by its current one.
    return view.rectOf(hid).intersects(view.nearRect()) || view.prevRectOf(hid).intersects(view.nearRect());
}

} // namespace

// Re-sorts a folder of 400 thumbnails and checks which of them get a tweener, where each starts
// and ends, and where the items stand half way and at the end.
TEST_F(ThumbViewTest, ResortSlidesNearThumbnailsAndMakesNoTweenerForFarCells)
{
    ViewCatalog catalog({400, 0, 0});
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(800, 600), ViewCatalog::kShownFolder, true);
    // The positions recorded below serve as expected start points, so the first layout's animation
    // and the placement timer must both have come to rest.
    finishAnimation(*view);
    waitFor([&] { return !view->placementTimer().isActive(); }, 5000);
    QMap<HID, QPointF> before;
    for (auto it = view->items().cbegin(); it != view->items().cend(); ++it)
        before.insert(it.key(), it.value()->pos());

    resort(*view);
    // The new order arrives through the event loop, so the tweeners appear some time after the key
    // is set.
    ASSERT_TRUE(waitFor([&] { return !view->tweeners().isEmpty(); }));
    EXPECT_EQ(view->timeLine().duration(), 500);
    EXPECT_EQ(view->timeLine().state(), QTimeLine::Running);
    EXPECT_EQ(view->timeLine().easingCurve().type(), QEasingCurve::InOutSine);
    EXPECT_LT(view->tweeners().size(), view->positionCount());
    for (const ThumbAnimationTweener *tweener : view->tweeners()) {
        const HID hid = tweener->item()->hid();
        EXPECT_TRUE(nearOrWasNear(*view, hid)) << hid.id();
        EXPECT_EQ(tweener->end(), view->positionOf(hid));
        // An item that existed before the re-sort slides from where it stood. One made for this
        // animation has no such place and starts at its cell in the previous layout.
        const QPointF start = before.contains(hid) ? before.value(hid) : view->prevPositionOf(hid);
        EXPECT_EQ(tweener->start(), start);
        EXPECT_EQ(tweener->endOpacity(), 1.0);
    }

    // Half way the items stand where the curve says; at the end at their cells.
    animateTo(*view, 250);
    // The eased value, not the plain time fraction, scales the path. At 250 of 500 ms InOutSine
    // gives 0.5, so an item going from x = 0 to x = 100 is expected at 50.
    const qreal step = view->timeLine().valueForTime(250);
    for (const ThumbAnimationTweener *tweener : view->tweeners()) {
        const QPointF expected = tweener->start() + (tweener->end() - tweener->start()) * step;
        EXPECT_NEAR(tweener->item()->pos().x(), expected.x(), 1e-6);
        EXPECT_NEAR(tweener->item()->pos().y(), expected.y(), 1e-6);
    }
    animateTo(*view, 500);
    EXPECT_TRUE(view->tweeners().isEmpty());
    for (auto it = view->items().cbegin(); it != view->items().cend(); ++it) {
        EXPECT_EQ(it.value()->pos(), view->positionOf(it.key()));
        EXPECT_EQ(it.value()->alpha(), 1.0);
    }
}

// Interrupts a running animation with a second re-sort. The new tweeners must start at the first
// animation's end points, not at the places the items had reached after 200 ms.
TEST_F(ThumbViewTest, AChangeDuringAnAnimationCompletesItAtOnce)
{
    ViewCatalog catalog({60, 0, 0});
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(800, 600), ViewCatalog::kShownFolder, true);
    finishAnimation(*view);
    const int original = view->filter()->sort1();
    resort(*view);
    ASSERT_TRUE(waitFor([&] { return !view->tweeners().isEmpty(); }));
    animateTo(*view, 200);
    QMap<HID, QPointF> targets;
    // The end points are copied by id because the second layout pass replaces the tweeners.
    for (const ThumbAnimationTweener *tweener : view->tweeners())
        targets.insert(tweener->item()->hid(), tweener->end());

    QSignalSpy passes(view.get(), &ThumbView::thumbPositionsChanged);
    view->filter()->setSort1(original);
    // Tweeners of the first animation are still there, so their presence can't tell that the
    // second pass has run. The spy, connected only after the first pass, can.
    ASSERT_TRUE(waitFor([&] { return passes.count() > 0; }));
    ASSERT_FALSE(view->tweeners().isEmpty());
    EXPECT_EQ(view->timeLine().state(), QTimeLine::Running);
    for (const ThumbAnimationTweener *tweener : view->tweeners()) {
        const HID hid = tweener->item()->hid();
        // A thumbnail that had no tweener in the first animation has no recorded target and is
        // passed over.
        if (targets.contains(hid)) {
            EXPECT_EQ(tweener->start(), targets.value(hid)) << hid.id();
        }
    }
    finishAnimation(*view);

    // Unanimated, the next change is placed at once.
    view->setAnimate(false);
    const QList<HID> order = view->hidList();
    resort(*view);
    // Without tweeners to wait for, the changed order of the ids is the sign that the pass has
    // run.
    ASSERT_TRUE(waitFor([&] { return view->hidList() != order; }));
    EXPECT_TRUE(view->tweeners().isEmpty());
    waitFor([&] { return !view->placementTimer().isActive(); }, 5000);
    // Checked again once the placement timer has stopped, since items placed late must not start
    // an animation either.
    EXPECT_TRUE(view->tweeners().isEmpty());
    EXPECT_NE(view->timeLine().state(), QTimeLine::Running);
    for (auto it = view->items().cbegin(); it != view->items().cend(); ++it)
        EXPECT_EQ(it.value()->pos(), view->positionOf(it.key()));
}

// Closes one stack and opens another, checking that members travel to or from the cell of their
// stack and that the frames are hidden while the closing animation runs.
TEST_F(ThumbViewTest, StacksOpenOutOfTheirCellAndCloseIntoIt)
{
    ViewCatalog catalog;
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(800, 600), ViewCatalog::kShownFolder, true);
    finishAnimation(*view);
    const DbID open = catalog.folder(ViewCatalog::kOpenStack);
    const DbID closed = catalog.folder(ViewCatalog::kClosedStack);
    ASSERT_TRUE(view->filter()->stackIsOpen(open));

    // Closing: the members but the first slide into the stack's cell fading out, and go.
    lumoratest::cli(catalog.file("base"), QStringLiteral("UPDATE ContainerInfo SET open = 0 WHERE id = 20;"));
    // The row was changed from outside the view, so the filter is told of the new state by hand.
    view->filter()->snoopedStackStateChanged(open, false);
    ASSERT_TRUE(waitFor([&] { return !view->tweeners().isEmpty(); }));
    const QPointF stackCell = view->positionOfIndex(view->positionMap().value(catalog.hid(0)));
    int fading = 0;
    // Thumbnails that stay also have tweeners if the closing moves them. Only those ending at
    // opacity 0 are leaving the layout.
    for (const ThumbAnimationTweener *tweener : view->tweeners()) {
        if (tweener->endOpacity() != 0.0)
            continue;
        ++fading;
        EXPECT_EQ(tweener->end(), stackCell);
    }
    EXPECT_EQ(fading, 2);
    // Items that left the layout are kept as dying items so they can still be drawn fading, and
    // are gone once the animation ends.
    EXPECT_EQ(view->dyingItems().size(), 2);
    for (const StackItem *frame : view->stackItems())
        EXPECT_FALSE(frame->isVisible());
    finishAnimation(*view);
    EXPECT_TRUE(view->dyingItems().isEmpty());
    EXPECT_FALSE(view->items().contains(catalog.hid(1)));
    EXPECT_FALSE(view->items().contains(catalog.hid(2)));
    for (const StackItem *frame : view->stackItems())
        EXPECT_TRUE(frame->isVisible());

    // Opening: the new member comes out of the stack's cell, fading in.
    const int stackPosition = view->positionMap().value(catalog.hid(3));
    lumoratest::cli(catalog.file("base"), QStringLiteral("UPDATE ContainerInfo SET open = 1 WHERE id = 21;"));
    view->filter()->snoopedStackStateChanged(closed, true);
    ASSERT_TRUE(waitFor([&] { return !view->tweeners().isEmpty(); }));
    // Without this flag the test would pass even if the new member had no tweener at all.
    bool cameOut = false;
    for (const ThumbAnimationTweener *tweener : view->tweeners()) {
        if (tweener->item()->hid() != catalog.hid(4))
            continue;
        cameOut = true;
        EXPECT_EQ(tweener->start(), view->prevPositionOfIndex(stackPosition));
        EXPECT_EQ(tweener->end(), view->positionOf(catalog.hid(4)));
        EXPECT_EQ(tweener->startOpacity(), 0.0);
        // The z value falls as the position rises, so earlier thumbnails lie above later ones:
        // position 4 gives 999996.
        EXPECT_EQ(tweener->item()->zValue(), 1000000 - view->positionMap().value(catalog.hid(4)));
    }
    EXPECT_TRUE(cameOut);
    finishAnimation(*view);
    EXPECT_EQ(view->items().value(catalog.hid(4))->alpha(), 1.0);
}

TEST_F(ThumbViewTest, AContainerNotReadyFadesOutWithOneDeferredLayoutPass)
{
    ViewCatalog catalog;
    ASSERT_NE(catalog.index(), 0u);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(800, 600), ViewCatalog::kShownFolder, true);
    finishAnimation(*view);
    QSignalSpy passes(view.get(), &ThumbView::thumbPositionsChanged);

    view->setContainer(catalog.container(ViewCatalog::kSubFolder));
    // The fade-out happens only while the new container has no output yet. If the filter delivered
    // it immediately, there is nothing to observe here.
    if (view->positionCount() != 0)
        GTEST_SKIP() << "the filter's output was ready at once";
    EXPECT_TRUE(view->fadingOutAll());
    EXPECT_EQ(view->timeLine().duration(), 250);
    for (const ThumbAnimationTweener *tweener : view->tweeners())
        EXPECT_EQ(tweener->endOpacity(), 0.0);
    const int passesBefore = passes.count();
    // The filter reports its output meanwhile: no pass runs until the fade-out ends.
    ASSERT_TRUE(waitFor([&] { return view->filter()->totalCount() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(passes.count(), passesBefore);
    EXPECT_EQ(view->positionCount(), 0);
    animateTo(*view, 250);
    EXPECT_FALSE(view->fadingOutAll());
    // However many reports the filter made during the fade-out, its end runs exactly one pass,
    // which lays out the 3 thumbnails.
    EXPECT_EQ(passes.count(), passesBefore + 1);
    EXPECT_EQ(view->positionCount(), 3);
    finishAnimation(*view);
    EXPECT_EQ(view->items().size(), 3);
}

// The GUI thread scrolls, switches containers and deletes views while the loaders, the side-file
// scanner and the items' image tasks run on workers; some of them end after their view is gone.
TEST_F(ThumbViewTest, ViewsComeAndGoWhileTheirLoadersRun)
{
    // Declared outside the loop, so the catalog outlives each view and the wait after the last
    // one.
    ViewCatalog catalog({400, 3, 2});
    ASSERT_NE(catalog.index(), 0u);
    for (int round = 0; round < 4; ++round) {
        std::unique_ptr<ThumbView> view =
            shownView(catalog, ThumbView::Grid, QSize(900, 700), ViewCatalog::kShownFolder, round % 2 == 0);
        QScrollBar *bar = view->verticalScrollBar();
        for (int step = 0; step < 12; ++step) {
            // Steps 0 to 11 run from the top to the very end. The maximum is read anew each time
            // because processing events may change it.
            bar->setValue(bar->maximum() * step / 11);
            QCoreApplication::processEvents();
        }
        view->setContainer(catalog.container(ViewCatalog::kSubFolder));
        QCoreApplication::processEvents();
        view->setContainer(catalog.container());
        for (int step = 0; step < 6; ++step) {
            // Runs back from the end to the top: step 0 gives the maximum, step 5 gives 0.
            bar->setValue(bar->maximum() * (5 - step) / 5);
            QCoreApplication::processEvents();
        }
        // Shows that both loaders were really started in this round, so that deleting the view
        // below can meet work in progress.
        EXPECT_GT(view->dataAsset()->restartCount(), 0);
        EXPECT_GT(view->thumbAsset()->restartCount(), 0);
        view.reset();
    }
    // What was still scheduled ends without its view.
    waitFor([] { return false; }, 500);
}

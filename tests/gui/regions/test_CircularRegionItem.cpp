// The circular region item over a version's circle: drawing by cursor mode and hover, the hover
// cursors, the wheel with and without the heal limits, the feather keys, the whole-item drag,
// the item without its region and the context pop-up.

#include "RegionItemTestSupport.h"

#include "CHudWidget.h"
#include "CircularCloneItem.h"
#include "CircularCloneRegion.h"
#include "CircularRegionItem.h"
#include "PolygonCloneRegion.h"
#include "CircularSettingsRegion.h"
#include "Globals.h"
#include "LayerContextViewFactory.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>

namespace {

using namespace regionitemtest;

// A circle in heal mode, as the heal and clone layer holds them.
class HealCircle : public CircularSettingsRegion, public ICloneRegion
{
public:
    // The type is set by hand because the base class is the plain circle, while this one is to
    // count as a circle clone.
    HealCircle() { setType(SettingsRegion::CircleClone); }
    // Copies the radii and centre through the base constructor and the offset here, since the base
    // knows nothing of it.
    explicit HealCircle(const HealCircle *source) : CircularSettingsRegion(source), m_offset(source->m_offset) {}
    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    eCompositionMode compositionMode() const override { return eHeal; }
    // Ignores the mode it is given, so the circle stays in heal mode whatever is set on it.
    void setCompositionMode(eCompositionMode) override {}
    void swapOffset() override {}
    // Must build a HealCircle and not the base type: a plain copy would no longer cast to
    // ICloneRegion, which HealCircleWheelLimits asserts of the live region.
    SettingsRegion *duplicate() const override
    {
        return new HealCircle(this);
    }

private:
    QPoint m_offset{50, 50};
};

// A bare panel for the pop-up test. It records the pointers it was asked to show, in order and
// with repeats, so that the test can compare them with the live region.
class CircleView : public QLabel, public ILayerContextView
{
public:
    CircleView() : QLabel(QStringLiteral("circle panel")) {}
    void update(ILayer *layer) override { shown.append(layer); }
    int contextViewType() const override { return LayerContextViewFactory::eCircleView; }
    QList<ILayer *> shown;
};

// Counts the pixels that are not exactly white, so even a faint antialiased edge counts as ink. It
// suits a canvas filled with white, as paintOnce gives.
int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != qRgb(255, 255, 255);
    return count;
}

class CircleItemTest : public RegionItemTest
{
protected:
    void TearDown() override
    {
        // The item goes while its scene still stands, because a QGraphicsItem takes itself out of
        // its scene when destroyed. The null keeps a stale pointer from being deleted again.
        delete circleItem;
        circleItem = nullptr;
        RegionItemTest::TearDown();
    }

    // The version's main layer given the circle (taken) and its item under a fresh image item.
    void makeCircle(int r1 = 75, int r2 = 200, QPoint centre = QPoint(400, 300), CircularSettingsRegion *circle = nullptr)
    {
        if (!circle)
            circle = new CircularSettingsRegion;
        // Centre and radii are set before the circle is handed over, since putInMainLayer takes
        // it. After that the tests reach the region through live().
        circle->setPoint(centre);
        circle->setRad1(r1);
        circle->setRad2(r2);
        putInMainLayer(circle);
        // A failed ASSERT in a helper returns only from that helper, so the failure has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_NE(live(), nullptr);

        // Assigning a new scene destroys the former one with the items still in it. A test that
        // calls makeCircle again therefore deletes circleItem first.
        scene = std::make_unique<QGraphicsScene>(QRectF(-2000, -2000, 8000, 8000));
        image = new ImageItem;
        scene->addItem(image);
        // Layer 0 at position 0 is the main layer. The cast gives null when the region makes
        // another kind of item, and the next line stops on that.
        circleItem = dynamic_cast<CircularRegionItem *>(
                live()->createGraphicsItem(version, settings, 0, 0, kRegionId, scene.get(), image->regionSurface()));
        ASSERT_NE(circleItem, nullptr);
    }

    // Looks the region up afresh at each call, so a test sees the region the settings hold now and
    // not one from before an edit or an undo.
    CircularSettingsRegion *live() const
    {
        return dynamic_cast<CircularSettingsRegion *>(settings->settings()->mainLayer()->regionByID(kRegionId));
    }
    std::pair<int, int> radii() const { return {live()->radius1(), live()->radius2()}; }

    // Sends the wheel straight to the item, with no hit test by the scene. It thus arrives even at
    // a point outside the circle or when the item's shape is empty.
    void wheelAt(QPointF itemPos, int delta, Qt::KeyboardModifiers modifiers = {})
    {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setPos(itemPos);
        event.setScenePos(circleItem->mapToScene(itemPos));
        event.setDelta(delta);
        event.setModifiers(modifiers);
        scene->sendEvent(circleItem, &event);
    }
    // Whether the item took the hover move.
    bool hoverAt(QEvent::Type type, QPointF itemPos)
    {
        QGraphicsSceneHoverEvent event(type);
        event.setPos(itemPos);
        event.setScenePos(circleItem->mapToScene(itemPos));
        // A QEvent starts out accepted, so the flag is cleared first. Only an item that accepts
        // the event itself then makes hoverAt return true.
        event.setAccepted(false);
        scene->sendEvent(circleItem, &event);
        return event.isAccepted();
    }
    void key(QEvent::Type type, int code)
    {
        QKeyEvent event(type, code, Qt::NoModifier);
        scene->sendEvent(circleItem, &event);
    }
    // Calls paint directly, without a view, so the item's place in the scene has no effect. The
    // origin is moved to the canvas centre: item point (x, y) lands on pixel (300 + x, 300 + y),
    // and an outer radius of 200 leaves 100 px free on each side.
    QImage paintOnce()
    {
        QImage canvas(600, 600, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.translate(300, 300);
        QStyleOptionGraphicsItem option;
        circleItem->paint(&painter, &option, nullptr);
        return canvas;
    }

    CircularRegionItem *circleItem = nullptr;
};

// Drawn only for the region tools; the dotted outer ring only while hovered.
TEST_F(CircleItemTest, DrawsForTheRegionToolsAndTheOuterRingWhileHovered)
{
    makeCircle(75, 200);
    // 5 and 10 are the neighbours of the drawing range 6 to 9, so a bound that is off by one shows
    // up here.
    for (int mode : {1, 5, 6, 7, 8, 9, 10}) {
        cursorMode = mode;
        EXPECT_EQ(inkedPixels(paintOnce()) > 0, mode >= 6 && mode <= 9) << "mode " << mode;
    }
    cursorMode = 6;
    // Painted before any hover, as the measure for both the hovered picture and the one after the
    // leave.
    const QImage plain = paintOnce();
    // Just inside the outer radius, on the x axis.
    EXPECT_EQ(plain.pixel(300 + 199, 300), qRgb(255, 255, 255));
    hoverAt(QEvent::GraphicsSceneHoverEnter, {10, 10});
    EXPECT_TRUE(circleItem->hovered());
    EXPECT_GT(inkedPixels(paintOnce()), inkedPixels(plain));
    hoverAt(QEvent::GraphicsSceneHoverLeave, {10, 10});
    // The same amount of ink as before the hover means that the leave took the outer ring away
    // again.
    EXPECT_EQ(inkedPixels(paintOnce()), inkedPixels(plain));
    // The rectangle reaches exactly the outer radius on each side of the centre, 2 * 200 = 400,
    // with nothing added for the pen.
    EXPECT_EQ(circleItem->boundingRect(), QRectF(-200, -200, 400, 400));
    EXPECT_EQ(circleItem->type(), int(SettingsRegion::Circular));
}

TEST_F(CircleItemTest, HoverCursorsByDistance)
{
    makeCircle(75, 200);
    struct Case {
        double distance;
        bool taken;
        Qt::CursorShape cursor;
    };
    // The order matters, as all cases run on one item. The last move is ignored and keeps the
    // cursor of the case before it, the open hand at 20; placed after the 201 case it would find
    // the diagonal cursor instead.
    const Case cases[] = {
            {77, true, Qt::SizeFDiagCursor},  // 2 px outside the inner ring
            {196, true, Qt::OpenHandCursor},  // 4 px inside the outer ring
            {201, true, Qt::SizeFDiagCursor}, // on the outer ring
            {20, true, Qt::OpenHandCursor},
            {203.5, false, Qt::OpenHandCursor}, // ignored: the cursor stays
    };
    for (const Case &c : cases) {
        // (0.6, 0.8) is a unit vector, so the point lies at the wanted distance off both axes: 77
        // gives (46.2, 61.6).
        EXPECT_EQ(hoverAt(QEvent::GraphicsSceneHoverMove, {c.distance * 0.6, c.distance * 0.8}), c.taken)
                << c.distance;
        EXPECT_EQ(circleItem->cursor().shape(), c.cursor) << c.distance;
    }
}

// One notch (120) over the disc scales both radii by 7.5 (1.875 with Shift), over the band only
// the outer one; the clamps below 0 and at the inner radius; the wheel direction preference.
TEST_F(CircleItemTest, WheelScalesTheCircleOrTheBand)
{
    struct Case {
        int r1, r2;
        QPointF at;
        int delta;
        Qt::KeyboardModifiers modifiers;
        int wantR1, wantR2;
    };
    // The results are cut to whole pixels: 75 + 7.5 = 82.5 gives 82, and with Shift 200 + 1.875
    // gives 201. In the fifth row 3 - 7.5 falls below 0 and the inner radius ends at 5. In the
    // last row 80 - 7.5 = 72.5 would pass the inner ring, so the outer radius ends at 75 + 2 = 77.
    const Case cases[] = {
            {75, 200, {10, 10}, 120, {}, 82, 207},
            {75, 200, {10, 10}, 120, Qt::ShiftModifier, 76, 201},
            {75, 200, {150, 0}, 120, {}, 75, 207},
            {75, 200, {75, 0}, 120, {}, 82, 207}, // the disc's edge counts as the disc
            {3, 20, {0, 0}, -120, {}, 5, 12},
            {75, 80, {150, 0}, -120, {}, 75, 77},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh circle and scene, so no radius carries over from the row
        // before.
        makeCircle(c.r1, c.r2);
        wheelAt(c.at, c.delta, c.modifiers);
        EXPECT_EQ(radii(), std::make_pair(c.wantR1, c.wantR2)) << c.r1 << "/" << c.r2 << " delta " << c.delta;
        EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Scale Circular Region"));
        ASSERT_NE(globals, nullptr);
        // The wheel also stores the new outer radius in the application settings, and it must be
        // the clamped value, not the raw sum.
        EXPECT_EQ(globals->appSettings()->value(QStringLiteral("regions/Circular/rad2")).toInt(), c.wantR2);
        // Deleted before the next makeCircle replaces the scene, which would otherwise destroy the
        // item and leave circleItem dangling.
        delete circleItem;
        circleItem = nullptr;
    }
    // With the preference off the same notch shrinks the circle: 75 - 7.5 = 67.5 gives 67 and 200
    // - 7.5 = 192.5 gives 192.
    globals->appSettings()->setValue(QStringLiteral("/Preferences/wheelUpZoomsIn"), false);
    makeCircle(75, 200);
    wheelAt({10, 10}, 120);
    // The key lives in the settings of the whole application, so it is removed again lest it turn
    // the wheel round for later tests.
    globals->appSettings()->remove(QStringLiteral("/Preferences/wheelUpZoomsIn"));
    EXPECT_EQ(radii(), std::make_pair(67, 192));
}

// A heal circle grows to 100 px across with a band of 75 at most; shrinking always works.
TEST_F(CircleItemTest, HealCircleWheelLimits)
{
    // An inner radius of 50 is already 100 px across, so the disc is at its limit from the start,
    // while the band of 120 - 50 = 70 still has 5 px to grow.
    makeCircle(50, 120, QPoint(400, 300), new HealCircle);
    ASSERT_NE(dynamic_cast<ICloneRegion *>(live()), nullptr);
    const int steps = Commander::the()->count();
    wheelAt({0, 0}, 120);
    EXPECT_EQ(radii(), std::make_pair(50, 120)) << "no growth over the disc";
    // A refused growth must not leave an empty undo step behind either.
    EXPECT_EQ(Commander::the()->count(), steps);
    // Shrinking by 7.5 gives 42.5 and 112.5, cut to 42 and 112.
    wheelAt({0, 0}, -120);
    EXPECT_EQ(radii(), std::make_pair(42, 112));
    delete circleItem;
    circleItem = nullptr;

    // The first circle has been shrunk, so the band is tested on a new one with the starting
    // radii.
    makeCircle(50, 120, QPoint(400, 300), new HealCircle);
    // 160 / 16 = 10 would take the outer radius to 130, a band of 80; it stops at 50 + 75 = 125.
    wheelAt({100, 0}, 160); // +10 over the band
    EXPECT_EQ(radii(), std::make_pair(50, 125));
    wheelAt({100, 0}, 160);
    EXPECT_EQ(radii(), std::make_pair(50, 125)) << "the band is at its limit";
}

// "]" widens the live circle at once; the release posts one change; a lone release none.
TEST_F(CircleItemTest, FeatherKeysPostOnRelease)
{
    makeCircle(75, 200);
    // Taken after makeCircle, so whatever the setup put on the stack is left out of the
    // comparison.
    const int steps = Commander::the()->count();
    key(QEvent::KeyPress, Qt::Key_BracketRight);
    // Read through the item's own region: the press changes the radius in place, before there is a
    // command to undo.
    EXPECT_EQ(circleItem->circularRegion()->radius2(), 201);
    EXPECT_EQ(Commander::the()->count(), steps);
    key(QEvent::KeyRelease, Qt::Key_BracketRight);
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Scale Circular Feather"));
    EXPECT_EQ(radii(), std::make_pair(75, 201));
    // Nothing is pending after the first release, so a second one posts nothing, and neither does
    // a key that is no feather key.
    key(QEvent::KeyRelease, Qt::Key_BracketRight);
    key(QEvent::KeyPress, Qt::Key_A);
    key(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    // Narrowing stops 2 px outside the inner ring.
    circleItem->setRad2(76);
    // One px narrower than 76 would be 75, the inner ring itself. The clamp gives 75 + 2 = 77, so
    // from here the key even widens the band.
    key(QEvent::KeyPress, Qt::Key_BracketLeft);
    EXPECT_EQ(circleItem->circularRegion()->radius2(), 77);
}

// A drag posts "Move Circular Region" per move, one undo step; myUpdate repositions silently.
TEST_F(CircleItemTest, DragMovesTheCircleAsOneStep)
{
    makeCircle(75, 200);
    const int steps = Commander::the()->count();
    // Mapped once, before the press. The item moves under the cursor, so mapping (10, 10) again
    // during the drag would add its own movement to the path.
    const QPointF start = circleItem->mapToScene(QPointF(10, 10));
    mouseAtScene(QEvent::GraphicsSceneMousePress, start);
    for (int i = 1; i <= 10; ++i)
        mouseAtScene(QEvent::GraphicsSceneMouseMove, start + QPointF(3, 2) * i);
    mouseAtScene(QEvent::GraphicsSceneMouseRelease, start + QPointF(30, 20));
    // Ten moves of (3, 2) add up to (30, 20), which takes the centre from (400, 300) to (430,
    // 320).
    EXPECT_EQ(live()->point(), QPoint(430, 320));
    EXPECT_EQ(radii(), std::make_pair(75, 200));
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Move Circular Region"));
    Commander::the()->undo();
    EXPECT_EQ(live()->point(), QPoint(400, 300));
    // The undo has put the region back; this call brings the item to the region's centre.
    circleItem->myUpdate(live(), settings->settings()->mainLayer());
    EXPECT_EQ(circleItem->pos(), QPointF(400, 300));
    // The undone step still counts, so steps + 1 means that no further command was added.
    EXPECT_EQ(Commander::the()->count(), steps + 1) << "following the settings posts nothing";
}

// Every way into the item is tried once its region is gone: geometry, painting, wheel, hover, keys
// and setRad2. None may post a command or reach the circle.
TEST_F(CircleItemTest, WithoutItsRegionTheItemIsInert)
{
    makeCircle(75, 200);
    // A mode in which the circle would be drawn, so that the empty canvas is due to the lost
    // region alone.
    cursorMode = 6;
    CircularSettingsRegion *circle = live();
    // Only the signal is sent; the circle itself stays alive in the settings. That is why the last
    // check can still read its radius through the pointer taken above.
    emit circle->deleted();
    EXPECT_EQ(circleItem->circularRegion(), nullptr);
    EXPECT_TRUE(circleItem->boundingRect().isEmpty());
    EXPECT_TRUE(circleItem->shape().isEmpty());
    EXPECT_EQ(inkedPixels(paintOnce()), 0);
    const int steps = Commander::the()->count();
    wheelAt({0, 0}, 120);
    EXPECT_FALSE(hoverAt(QEvent::GraphicsSceneHoverMove, {0, 0}));
    key(QEvent::KeyPress, Qt::Key_BracketRight);
    key(QEvent::KeyRelease, Qt::Key_BracketRight);
    circleItem->setRad2(300);
    EXPECT_EQ(Commander::the()->count(), steps);
    EXPECT_EQ(circle->radius2(), 200);
}

// Two menu requests at different places must share one panel and one pop-up, which is moved and
// updated again.
TEST_F(CircleItemTest, ContextPopupIsMadeOnceAndMoved)
{
    makeCircle(75, 200);
    CircleView *made = nullptr;
    int makes = 0;
    // Registering returns the maker that was there before, kept so that it can be put back at the
    // end.
    const LayerContextViewFactory::Maker previous =
            LayerContextViewFactory::registerMaker(LayerContextViewFactory::eCircleView, [&]() -> QWidget * {
                ++makes;
                return made = new CircleView;
            });
    for (const QPoint at : {QPoint(40, 50), QPoint(140, 150)}) {
        QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
        event.setScreenPos(at);
        scene->sendEvent(circleItem, &event);
        EXPECT_TRUE(event.isAccepted());
        ASSERT_NE(made, nullptr);
        // The panel is found through the maker and the pop-up through the panel's parent, so the
        // test needs no access to the item's own members.
        auto *popup = qobject_cast<CHudPopup *>(made->parentWidget());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->objectName(), QStringLiteral("CircleContextHud"));
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->pos(), at);
    }
    EXPECT_EQ(makes, 1);
    // One entry for each request: the panel is told the region again even when the pop-up already
    // exists.
    EXPECT_EQ(made->shown, (QList<ILayer *>{live(), live()}));
    // The maker registered above refers to local variables of this test, so it must not stay in
    // the factory after the test returns.
    LayerContextViewFactory::registerMaker(LayerContextViewFactory::eCircleView, previous);
}

} // namespace

namespace {

// Reuses the circle fixture with a clone region, so circleItem then holds a CircularCloneItem and
// the wheel, mouse and paint helpers work on it unchanged.
class CloneItemTest : public CircleItemTest
{
protected:
    // Offset and mode are set before makeCircle takes the region. The radii are 30 and 60, so with
    // an offset of (150, 0) the target and source circles do not touch.
    CircularCloneRegion *makeClone(QPoint offset, int mode)
    {
        auto *clone = new CircularCloneRegion;
        clone->setOffset(offset);
        clone->setCompositionMode(ICloneRegion::eCompositionMode(mode));
        makeCircle(30, 60, QPoint(400, 300), clone);
        return dynamic_cast<CircularCloneRegion *>(live());
    }
    CircularCloneRegion *liveClone() const { return dynamic_cast<CircularCloneRegion *>(live()); }
};

} // namespace

// The source circle and its line appear only for the region tools, and never for a heal circle.
TEST_F(CloneItemTest, SourceIsDrawnForTheRegionToolsUnlessHealing)
{
    makeClone({150, 0}, 0);
    ASSERT_NE(dynamic_cast<CircularCloneItem *>(circleItem), nullptr);
    EXPECT_EQ(circleItem->type(), int(SettingsRegion::CircleClone));
    // The target spans x from -60 to 60 and the source 150 - 60 = 90 to 210. The union is 270
    // wide, and 120 high as the offset has no y part.
    EXPECT_EQ(circleItem->boundingRect(), QRectF(-60, -60, 270, 120));
    // Around the source centre, on its inner ring.
    const auto sourceInked = [&] {
        const QImage canvas = paintOnce();
        // Pixel 480 is 180 px from the target's centre, far beyond its outer radius of 60, so only
        // the source can ink it.
        return canvas.pixel(300 + 150 + 30, 300) != qRgb(255, 255, 255);
    };
    for (int mode : {5, 6, 9, 10}) {
        cursorMode = mode;
        EXPECT_EQ(sourceInked(), mode >= 6 && mode <= 9) << "mode " << mode;
    }
    cursorMode = 6;
    // Changed on the live region without a command: the item must read the mode when it paints and
    // when it gives its bounds, not keep the one it was made with.
    liveClone()->setCompositionMode(ICloneRegion::eHeal);
    EXPECT_FALSE(sourceInked());
    EXPECT_EQ(circleItem->boundingRect(), QRectF(-60, -60, 120, 120));
}

// A source press and release without a move posts one "Move Clone" with the same offset; a drag
// moves the live offset on each move; a right-button press never drags; a press on the target
// moves the whole circle.
TEST_F(CloneItemTest, SourceDrag)
{
    makeClone({150, 0}, 0);
    auto *cloneItem = static_cast<CircularCloneItem *>(circleItem);
    const QPointF source = circleItem->mapToScene(QPointF(150, 0));
    int steps = Commander::the()->count();
    // The press alone starts the source drag, so the release posts its command even though the
    // offset has not changed.
    mouseAtScene(QEvent::GraphicsSceneMousePress, source);
    EXPECT_TRUE(cloneItem->draggingSource());
    mouseAtScene(QEvent::GraphicsSceneMouseRelease, source);
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Move Clone"));
    EXPECT_EQ(liveClone()->offset(), QPoint(150, 0));

    mouseAtScene(QEvent::GraphicsSceneMousePress, source);
    mouseAtScene(QEvent::GraphicsSceneMouseMove, source + QPointF(10, 4));
    // Checked in the middle of the drag: the offset is already (150 + 10, 0 + 4) before the button
    // is released.
    EXPECT_EQ(liveClone()->offset(), QPoint(160, 4)) << "the picture follows";
    mouseAtScene(QEvent::GraphicsSceneMouseMove, source + QPointF(20, 8));
    mouseAtScene(QEvent::GraphicsSceneMouseRelease, source + QPointF(20, 8));
    EXPECT_EQ(liveClone()->offset(), QPoint(170, 8));
    // Dragging the source changes only the offset; the circle's own centre stays put.
    EXPECT_EQ(liveClone()->point(), QPoint(400, 300));
    EXPECT_FALSE(cloneItem->draggingSource());

    steps = Commander::the()->count();
    // The source now lies at (170, 8), so the press point is worked out anew; the old one belongs
    // to the offset before the drag.
    const QPointF sourceNow = circleItem->mapToScene(QPointF(170, 8));
    mouseAtScene(QEvent::GraphicsSceneMousePress, sourceNow, {}, Qt::RightButton);
    EXPECT_FALSE(cloneItem->draggingSource());
    mouseAtScene(QEvent::GraphicsSceneMouseRelease, sourceNow, {}, Qt::RightButton);
    EXPECT_EQ(Commander::the()->count(), steps);

    const QPointF target = circleItem->mapToScene(QPointF(0, 0));
    mouseAtScene(QEvent::GraphicsSceneMousePress, target);
    mouseAtScene(QEvent::GraphicsSceneMouseMove, target + QPointF(5, 5));
    mouseAtScene(QEvent::GraphicsSceneMouseRelease, target + QPointF(5, 5));
    EXPECT_EQ(liveClone()->point(), QPoint(405, 305));
    // The offset is relative to the centre, so moving the circle by (5, 5) carries the source
    // along without changing it.
    EXPECT_EQ(liveClone()->offset(), QPoint(170, 8)) << "the source follows the target";
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Move Circular Region"));
}

// A heal circle has no source to drag: a press where the source would be is outside the item,
// and one on the circle moves it as the circular item does.
TEST_F(CloneItemTest, HealCircleActsAsTheCircularItem)
{
    makeClone({150, 0}, 1);
    auto *cloneItem = static_cast<CircularCloneItem *>(circleItem);
    EXPECT_FALSE(circleItem->shape().contains(QPointF(150, 0)));
    const QPointF target = circleItem->mapToScene(QPointF(0, 0));
    mouseAtScene(QEvent::GraphicsSceneMousePress, target);
    EXPECT_FALSE(cloneItem->draggingSource());
    mouseAtScene(QEvent::GraphicsSceneMouseMove, target + QPointF(5, 0));
    mouseAtScene(QEvent::GraphicsSceneMouseRelease, target + QPointF(5, 0));
    EXPECT_EQ(liveClone()->point(), QPoint(405, 300));
    EXPECT_EQ(liveClone()->offset(), QPoint(150, 0));
    wheelAt({0, 0}, 120);
    // 30 + 7.5 and 60 + 7.5 are cut to 37 and 67. That is 74 px across with a band of 30, under
    // both limits.
    EXPECT_EQ(radii(), std::make_pair(37, 67)) << "below the heal limits the wheel works";
}

// A circle, a circle clone with its source and a polygon clone with its source line over the
// corpus image.
TEST_F(CloneItemTest, ScreenshotOfCirclesAndClones)
{
    cursorMode = 6;
    version = versionOf(QStringLiteral("one.jpg"), librarytest::corpusJpeg());
    ASSERT_FALSE(version.isNull());
    settings = version->settingsAsset();
    AutoUser user;
    ASSERT_EQ(settings->waitBlock(user), 0);
    scene = std::make_unique<QGraphicsScene>(QRectF(-2000, -2000, 8000, 8000));
    image = new ImageItem;
    viewertest::showVersion(*image, version);
    scene->addItem(image);
    // Places and sizes below are fractions of the picture's bounds, so the layout does not hang on
    // the size of the corpus image.
    const QRectF bounds = image->boundingRect();
    const double w = bounds.width(), h = bounds.height();
    const int r = int(0.05 * w);

    auto *circle = new CircularSettingsRegion;
    circle->setPoint(QPoint(int(0.2 * w), int(0.3 * h)));
    circle->setRad1(r);
    circle->setRad2(2 * r);
    circle->setRegionID(1);
    auto *clone = new CircularCloneRegion;
    clone->setPoint(QPoint(int(0.55 * w), int(0.3 * h)));
    clone->setRad1(r);
    clone->setRad2(int(1.5 * r));
    // Puts the source at 0.8 of the width and 0.4 of the height, with its outer ring still inside
    // the picture.
    clone->setOffset(QPoint(int(0.25 * w), int(0.1 * h)));
    clone->setRegionID(2);
    auto *polygon = new PolygonCloneRegion;
    for (const QPoint &p : {QPoint(0, 0), QPoint(int(0.2 * w), int(0.02 * h)), QPoint(int(0.15 * w), int(0.2 * h)),
                            QPoint(int(0.02 * w), int(0.18 * h))})
        polygon->addPoint(p);
    polygon->setFeatherRadius(int(0.01 * w));
    polygon->setInputMode(CShapeRegion::eEditShape);
    // The points above are relative to this position. With the offset below, the source polygon
    // starts at 0.55 of the width and 0.65 of the height.
    polygon->setPos(QPoint(int(0.1 * w), int(0.6 * h)));
    polygon->setOffset(QPoint(int(0.45 * w), int(0.05 * h)));
    polygon->setRegionID(3);

    auto *change = new Settings(false);
    SettingsLayer *layer = settingstest::deltaLayer(0, 0);
    // The keys repeat the region IDs set above, and the same numbers fetch the regions from the
    // main layer further down.
    QMap<int, SettingsRegion *> regions{{1, circle}, {2, clone}, {3, polygon}};
    layer->setRegions(regions);
    change->addLayer(layer);
    ASSERT_TRUE(Commander::the()->push(new SettingsChangedCmd({version->getID()}, change, QStringLiteral("Add"))));
    SettingsLayer *main = settings->settings()->mainLayer();
    // The vector owns the items and is gone before the fixture drops the scene. Each item leaves
    // the scene as it is destroyed, so the scene does not delete it a second time.
    std::vector<std::unique_ptr<QGraphicsItem>> items;
    for (int id : {1, 2, 3})
        items.emplace_back(main->regionByID(id)->createGraphicsItem(version, settings, 0, 0, id, scene.get(),
                                                                    image->regionSurface()));
    for (const auto &made : items)
        ASSERT_NE(made, nullptr);
    screenshot(bounds, QStringLiteral("circle_and_clone_items"));
    items.clear();
}

/*
 * Checks how a viewport shows a private scene through its own transform and splits pointer input
 * between itself and that scene. Events enter through an outer scene or directly through
 * sceneEvent; those the viewport takes pan or zoom it, and the others go on to the private scene
 * at mapped positions. A spy on the private scene, a recording item inside it and a double of the
 * multi-image view log what arrives, so a test compares these logs with the viewport's transform.
 * Zoom tests stop the time line and set the animation steps by hand, which keeps them independent
 * of real time.
 */
#include "ViewportItem.h"

#include "ViewerTestSupport.h"

#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QTimeLine>

#include <cmath>

using namespace viewertest;

namespace {

// Records the pointer events that arrive at a scene as "<kind> x,y" with their scene position.
class SceneSpy : public QObject
{
public:
    // Written in order of arrival, before the private scene handles the event, so an event is
    // logged even when no item lies under it.
    QStringList events;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const char *kind = event->type() == QEvent::GraphicsSceneMousePress     ? "press"
                           : event->type() == QEvent::GraphicsSceneMouseMove    ? "move"
                           : event->type() == QEvent::GraphicsSceneMouseRelease ? "release"
                                                                                : nullptr;
        // The cast holds because the three kinds named above are all delivered as
        // QGraphicsSceneMouseEvent; other events leave kind null and are not logged.
        if (kind)
            events << QStringLiteral("%1 %2").arg(kind, point(static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos()));
        // Returning false lets the event go on to the scene, so the spy changes nothing about its
        // delivery.
        return false;
    }
};

class ViewportItemTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // The outer scene owns the viewport from here on, which is why the fixture does not delete
        // it.
        m_outer.addItem(m_viewport);
        // The size comes before the transform because resizing shifts the transform to keep the
        // centred point in the middle; the other order would spoil the mapping that the tests
        // count on.
        m_viewport->setSize(QSizeF(400, 300));
        // The private scene is shown at twice its size, shifted by (10, 20).
        m_viewport->setTransform(QTransform().translate(10, 20).scale(2, 2));
        // At position (5, 5) the item covers (0, 0) to (100, 100) of the private scene, so the
        // mapped points (20, 20) and (35, 35) hit it. The offset also makes item and scene
        // coordinates differ: scene (20, 20) is item (15, 15).
        m_recorder = new RecordingItem(QRectF(-5, -5, 100, 100));
        m_recorder->setPos(5, 5);
        m_viewport->privateScene()->addItem(m_recorder);
        m_viewport->setMultiImageView(&m_group);
        m_viewport->privateScene()->installEventFilter(&m_spy);
    }

    QGraphicsScene m_outer;
    OpenViewport *m_viewport = new OpenViewport();
    RecordingItem *m_recorder = nullptr;
    GroupDouble m_group;
    SceneSpy m_spy;
};

} // namespace

// Follows one translation by numbers: resizing to 400 x 300 moves the middle to (200, 150), so
// keeping (50, 50) there takes a shift of (150, 100). Centring on (-30, 70) makes the shift (230,
// 80).
TEST_F(ViewportItemTest, SizeCentreAndZoom)
{
    OpenViewport fresh;
    EXPECT_EQ(fresh.boundingRect(), QRectF(-50, -50, 100, 100));
    // The private-scene point at the centre of (0, 0, 100, 100) is (50, 50).
    EXPECT_EQ(fresh.center(), QPointF(50, 50));
    fresh.setSize(QSizeF(400, 300));
    EXPECT_EQ(fresh.boundingRect(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(fresh.viewportTransform().map(QPointF(50, 50)), QPointF(200, 150));
    EXPECT_EQ(fresh.center(), QPointF(50, 50));

    fresh.centerOn(QPointF(-30, 70));
    EXPECT_EQ(shown(fresh.viewportTransform(), QPointF(-30, 70)), QStringLiteral("200,150"));
    // Combining applies the new transform after the old one, which shows p at p + (230, 80).
    fresh.setTransform(QTransform().scale(2, 2), true);
    // The scale also doubles the shift: (0, 0) goes to (230, 80) and then to (460, 160). The point
    // p at the centre solves 2p + (460, 160) = (200, 150), which gives (-130, -5).
    EXPECT_EQ(shown(fresh.viewportTransform(), QPointF(0, 0)), QStringLiteral("460,160"));
    EXPECT_EQ(fresh.center(), QPointF(-130, -5));

    // The zoom has to be independent of the turn. The matrix's first element alone would not do:
    // it is 3 cos 30 = 2.6 in the first case and about 0 in the second.
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(QTransform().rotate(30).scale(3, 3)), 3.0);
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(QTransform().rotate(90).scale(0.5, 0.5)), 0.5);
}

TEST_F(ViewportItemTest, LoupeModeTakesNoInput)
{
    m_viewport->setAntKillerMode(true);
    const QTransform before = m_viewport->viewportTransform();
    sendMouse(m_outer, QEvent::GraphicsSceneMousePress, QPointF(50, 60), QPointF(50, 60));
    sendMouse(m_outer, QEvent::GraphicsSceneMouseMove, QPointF(80, 90), QPointF(50, 60));
    sendMouse(m_outer, QEvent::GraphicsSceneMouseRelease, QPointF(80, 90), QPointF(80, 90));
    sendWheel(m_outer, QPointF(50, 60), 120, Qt::ControlModifier);
    QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverMove);
    hover.setPos(QPointF(50, 60));
    // The hover counts as handled although nothing receives it: the recorder's list below stays
    // empty.
    EXPECT_TRUE(m_viewport->sceneEvent(&hover));
    EXPECT_EQ(m_viewport->viewportTransform(), before);
    EXPECT_EQ(m_viewport->timeLine()->state(), QTimeLine::NotRunning);
    EXPECT_EQ(m_recorder->events, QStringList());
    EXPECT_EQ(m_group.calls, QStringList());
}

TEST_F(ViewportItemTest, PointerEventsReachTheItemOrThePrivateSceneMapped)
{
    // Item point (50, 60) is private-scene point (20, 20), (80, 90) is (35, 35).
    struct Case
    {
        const char *name;
        int mode;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QStringList reached;
    };
    const QList<Case> cases = {
            {"a drag with the pan tool pans", CursorMode::ePan, Qt::LeftButton, Qt::NoModifier, {}},
            {"a drag with another tool goes to the scene", CursorMode::eCrop, Qt::LeftButton, Qt::NoModifier,
             {"press 20,20", "move 35,35", "release 35,35"}},
            {"Control pans with any tool", CursorMode::eCrop, Qt::LeftButton, Qt::ControlModifier, {}},
            // The moves of a middle-button drag carry no button: they reach the scene.
            {"a middle-button press is the item's", CursorMode::eCrop, Qt::MiddleButton, Qt::NoModifier,
             {"move 35,35"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cursorMode = c.mode;
        // The cases share one viewport and one spy, so the log is emptied here and the transform
        // put back at the end of the loop; a pan left over from one case would shift the mapped
        // points of the next.
        m_spy.events.clear();
        sendMouse(m_outer, QEvent::GraphicsSceneMousePress, QPointF(50, 60), QPointF(50, 60), c.button, c.modifiers);
        sendMouse(m_outer, QEvent::GraphicsSceneMouseMove, QPointF(80, 90), QPointF(50, 60), c.button, c.modifiers);
        sendMouse(m_outer, QEvent::GraphicsSceneMouseRelease, QPointF(80, 90), QPointF(80, 90), c.button, c.modifiers);
        EXPECT_EQ(m_spy.events, c.reached);
        // A case passes with either a changed transform and an empty log or an unchanged transform
        // and some events in the log. The middle-button case is of the second kind, since its move
        // reaches the scene and does not pan.
        EXPECT_EQ(m_viewport->viewportTransform() != QTransform().translate(10, 20).scale(2, 2), c.reached.isEmpty())
                << "the item pans what it takes";
        m_viewport->setTransform(QTransform().translate(10, 20).scale(2, 2));
    }
}

TEST_F(ViewportItemTest, OtherEventsReachThePrivateSceneAndComeBackUnchanged)
{
    cursorMode = CursorMode::eCrop;
    auto *widget = reinterpret_cast<QWidget *>(0x10);

    QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverEnter);
    hover.setPos(QPointF(50, 60));
    // The scene position is set 100 away from the item position on purpose. The mapping has to
    // start from the item position: (50, 60) gives (20, 20), while (150, 160) would give (70, 70).
    hover.setScenePos(QPointF(150, 160));
    hover.setWidget(widget);
    EXPECT_TRUE(m_viewport->sceneEvent(&hover));
    // The viewport must hand the event back with the caller's own coordinates and widget, even
    // though the private scene was given mapped ones.
    EXPECT_EQ(hover.pos(), QPointF(50, 60));
    EXPECT_EQ(hover.scenePos(), QPointF(150, 160));
    EXPECT_EQ(hover.widget(), widget);

    QGraphicsSceneContextMenuEvent menu(QEvent::GraphicsSceneContextMenu);
    menu.setPos(QPointF(50, 60));
    menu.setScenePos(QPointF(150, 160));
    EXPECT_TRUE(m_viewport->sceneEvent(&menu));
    EXPECT_EQ(menu.scenePos(), QPointF(150, 160));

    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setPos(QPointF(50, 60));
    press.setLastPos(QPointF(40, 40));
    press.setScenePos(QPointF(150, 160));
    press.setLastScenePos(QPointF(140, 140));
    press.setButton(Qt::LeftButton);
    press.setWidget(widget);
    EXPECT_TRUE(m_viewport->sceneEvent(&press));
    EXPECT_EQ(press.pos(), QPointF(50, 60));
    EXPECT_EQ(press.lastPos(), QPointF(40, 40));
    EXPECT_EQ(press.scenePos(), QPointF(150, 160));
    EXPECT_EQ(press.lastScenePos(), QPointF(140, 140));
    EXPECT_EQ(press.widget(), widget);

    // The private scene turns the hover's entry into an entry and a move, and gives a press its
    // hover first: all of them at the mapped place.
    QStringList kinds;
    for (const QString &event : m_recorder->events) {
        EXPECT_TRUE(event.endsWith(QStringLiteral(" pos 15,15 scene 20,20"))) << event.toStdString();
        kinds << event.section(u' ', 0, 0);
    }
    // Removing duplicates keeps the first of each kind, so the list shows the order of first
    // arrival and does not depend on how many hover moves Qt adds.
    kinds.removeDuplicates();
    EXPECT_EQ(kinds, (QStringList{"enter", "hover", "menu", "press"}));
}

TEST_F(ViewportItemTest, TheWheelReachesTheSceneUnlessItZooms)
{
    cursorMode = CursorMode::eCrop;
    sendWheel(m_outer, QPointF(50, 60), 120);
    EXPECT_EQ(m_recorder->events, QStringList{"wheel pos 15,15 scene 20,20"});
    EXPECT_EQ(m_viewport->timeLine()->state(), QTimeLine::NotRunning);

    m_recorder->events.clear();
    sendWheel(m_outer, QPointF(50, 60), 120, Qt::ControlModifier);
    EXPECT_EQ(m_recorder->events, QStringList());
    EXPECT_EQ(m_viewport->timeLine()->state(), QTimeLine::Running);
    m_viewport->timeLine()->stop();
}

TEST_F(ViewportItemTest, ThePictureFollowsThePointer)
{
    // The private-scene point under the pointer at the press, here (20, 20). A correct pan keeps
    // it under the pointer, whatever the number of moves.
    const QPointF grabbed = m_viewport->viewportTransform().inverted().map(QPointF(50, 60));
    sendMouse(m_outer, QEvent::GraphicsSceneMousePress, QPointF(50, 60), QPointF(50, 60));
    sendMouse(m_outer, QEvent::GraphicsSceneMouseMove, QPointF(50, 60), QPointF(50, 60));
    EXPECT_EQ(m_group.calls, QStringList()) << "a move to the same place does nothing";
    EXPECT_EQ(shown(m_viewport->viewportTransform(), grabbed), QStringLiteral("50,60"));

    sendMouse(m_outer, QEvent::GraphicsSceneMouseMove, QPointF(83, 47), QPointF(50, 60));
    sendMouse(m_outer, QEvent::GraphicsSceneMouseMove, QPointF(90, 40), QPointF(83, 47));
    // The two moves add up to (40, -20), so the grabbed point goes from (50, 60) to (90, 40).
    EXPECT_EQ(shown(m_viewport->viewportTransform(), grabbed), QStringLiteral("90,40"));
    EXPECT_EQ(m_group.calls, (QStringList{"moved", "moved"}));
    EXPECT_EQ(m_spy.events, QStringList()) << "the drag's presses and moves stay with the item";
}

TEST_F(ViewportItemTest, UnderLockZoomTheViewMovesTheViewports)
{
    globals->preferences().lockZoom = true;
    // A turned view: the delta handed on is in the picture's own, unturned axes.
    m_viewport->setTransform(QTransform().translate(200, 150).rotate(90).scale(2, 2));
    const QTransform before = m_viewport->viewportTransform();
    sendMouse(m_outer, QEvent::GraphicsSceneMousePress, QPointF(50, 60), QPointF(50, 60));
    sendMouse(m_outer, QEvent::GraphicsSceneMouseMove, QPointF(70, 50), QPointF(50, 60));
    EXPECT_EQ(m_viewport->viewportTransform(), before);
    // The pointer moves by (20, -10), and dividing by the zoom of 2 gives (10, -5). The inverse of
    // the whole turned transform would give (-5, -10) instead. The position is passed on before
    // the move is announced.
    EXPECT_EQ(m_group.calls, (QStringList{"pos 10,-5", "moved"}));

    m_group.calls.clear();
    m_viewport->setMultiImageView(nullptr);
    // No release was sent, so this move continues the same drag, now with no view to pass it to.
    sendMouse(m_outer, QEvent::GraphicsSceneMouseMove, QPointF(90, 50), QPointF(70, 50));
    EXPECT_EQ(m_viewport->viewportTransform(), before) << "without a view nothing moves";
}

TEST_F(ViewportItemTest, TheWheelZoomsByAnAnimation)
{
    cursorMode = CursorMode::eCrop;
    m_viewport->setTransform(QTransform());
    sendWheel(m_outer, QPointF(50, 60), 120, Qt::ControlModifier);
    QTimeLine *timeLine = m_viewport->timeLine();
    timeLine->stop();
    EXPECT_EQ(timeLine->duration(), 500);
    EXPECT_EQ(timeLine->easingCurve().type(), QEasingCurve::InOutSine);
    m_viewport->updateTransform(1.0);
    // A wheel delta of 120 multiplies the zoom by 2^(-1/2), about 0.71, and the -240 used further
    // down by 2, so positive deltas zoom out.
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), std::pow(2.0, -0.5));

    // The time line's ticks reach the item until the animation is over.
    timeLine->setCurrentTime(250);
    // At 250 of 500 ms the InOutSine curve stands at 0.5, and the zoom is interpolated linearly
    // between 1 and 0.71, giving about 0.85.
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), (1 + std::pow(2.0, -0.5)) / 2);
    // Reaching step 1.0 did not end the animation, as the tick at 250 ms still took effect; this
    // call does, and the tick at 400 ms then changes nothing.
    m_viewport->animationDone();
    const QTransform after = m_viewport->viewportTransform();
    timeLine->setCurrentTime(400);
    EXPECT_EQ(m_viewport->viewportTransform(), after);

    // A wheel turn during an animation retargets it from where it stands.
    m_viewport->setTransform(QTransform());
    sendWheel(m_outer, QPointF(50, 60), -240, Qt::ControlModifier);
    m_viewport->updateTransform(0.5);
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), 1.5);
    // The second turn doubles the zoom of 1.5 reached halfway, so the new target is 3. Doubling
    // the old target of 2 would give 4.
    sendWheel(m_outer, QPointF(50, 60), -240, Qt::ControlModifier);
    EXPECT_EQ(timeLine->state(), QTimeLine::Running);
    timeLine->stop();
    m_viewport->updateTransform(1.0);
    EXPECT_DOUBLE_EQ(ViewportItem::zoomOf(m_viewport->viewportTransform()), 3.0);
    m_viewport->animationDone();
}

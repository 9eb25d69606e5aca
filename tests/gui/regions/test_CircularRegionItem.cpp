// The circular region item over a version's circle: drawing by cursor mode and hover, the hover
// cursors, the wheel with and without the heal limits, the feather keys, the whole-item drag,
// the item without its region and the context pop-up.

#include "RegionItemTestSupport.h"

#include "CHudPopup.h"
#include "CircularRegionItem.h"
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
    HealCircle() { setType(SettingsRegion::CircleClone); }
    explicit HealCircle(const HealCircle *source) : CircularSettingsRegion(source), m_offset(source->m_offset) {}
    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    eCompositionMode compositionMode() const override { return eHeal; }
    void setCompositionMode(eCompositionMode) override {}
    void swapOffset() override {}
    SettingsRegion *duplicate() const override
    {
        return new HealCircle(this);
    }

private:
    QPoint m_offset{50, 50};
};

class CircleView : public QLabel, public ILayerContextView
{
public:
    CircleView() : QLabel(QStringLiteral("circle panel")) {}
    void update(ILayer *layer) override { shown.append(layer); }
    int contextViewType() const override { return LayerContextViewFactory::eCircleView; }
    QList<ILayer *> shown;
};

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
        delete circleItem;
        circleItem = nullptr;
        RegionItemTest::TearDown();
    }

    // The version's main layer given the circle (taken) and its item under a fresh image item.
    void makeCircle(int r1 = 75, int r2 = 200, QPoint centre = QPoint(400, 300), CircularSettingsRegion *circle = nullptr)
    {
        if (!circle)
            circle = new CircularSettingsRegion;
        circle->setPoint(centre);
        circle->setRad1(r1);
        circle->setRad2(r2);
        if (version.isNull())
            version = versionOf(QStringLiteral("one.jpg"), librarytest::corpusJpeg());
        ASSERT_FALSE(version.isNull());
        settings = version->settingsAsset();
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        circle->setRegionID(kRegionId);
        circle->setRegionPos(0);
        auto *change = new Settings(false);
        SettingsLayer *layer = settingstest::deltaLayer(0, 0);
        QMap<int, SettingsRegion *> regions{{kRegionId, circle}};
        layer->setRegions(regions);
        layer->setOptions(new OptionList(true));
        layer->options()->setDouble(QStringLiteral("exposureval"), 0, 0.5);
        change->addLayer(layer);
        ASSERT_TRUE(Commander::the()->push(new SettingsChangedCmd({version->getID()}, change, QStringLiteral("Add"))));
        Commander::the()->clear();
        ASSERT_NE(live(), nullptr);

        scene = std::make_unique<QGraphicsScene>(QRectF(-2000, -2000, 8000, 8000));
        image = new ImageItem;
        scene->addItem(image);
        circleItem = dynamic_cast<CircularRegionItem *>(
                live()->createGraphicsItem(version, settings, 0, 0, kRegionId, scene.get(), image->regionSurface()));
        ASSERT_NE(circleItem, nullptr);
    }

    CircularSettingsRegion *live() const
    {
        return dynamic_cast<CircularSettingsRegion *>(settings->settings()->mainLayer()->regionByID(kRegionId));
    }
    std::pair<int, int> radii() const { return {live()->radius1(), live()->radius2()}; }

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
        event.setAccepted(false);
        scene->sendEvent(circleItem, &event);
        return event.isAccepted();
    }
    void key(QEvent::Type type, int code)
    {
        QKeyEvent event(type, code, Qt::NoModifier);
        scene->sendEvent(circleItem, &event);
    }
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
    for (int mode : {1, 5, 6, 7, 8, 9, 10}) {
        cursorMode = mode;
        EXPECT_EQ(inkedPixels(paintOnce()) > 0, mode >= 6 && mode <= 9) << "mode " << mode;
    }
    cursorMode = 6;
    const QImage plain = paintOnce();
    // Just inside the outer radius, on the x axis.
    EXPECT_EQ(plain.pixel(300 + 199, 300), qRgb(255, 255, 255));
    hoverAt(QEvent::GraphicsSceneHoverEnter, {10, 10});
    EXPECT_TRUE(circleItem->hovered());
    EXPECT_GT(inkedPixels(paintOnce()), inkedPixels(plain));
    hoverAt(QEvent::GraphicsSceneHoverLeave, {10, 10});
    EXPECT_EQ(inkedPixels(paintOnce()), inkedPixels(plain));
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
    const Case cases[] = {
            {77, true, Qt::SizeFDiagCursor},  // 2 px outside the inner ring
            {196, true, Qt::OpenHandCursor},  // 4 px inside the outer ring
            {201, true, Qt::SizeFDiagCursor}, // on the outer ring
            {20, true, Qt::OpenHandCursor},
            {203.5, false, Qt::OpenHandCursor}, // ignored: the cursor stays
    };
    for (const Case &c : cases) {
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
    const Case cases[] = {
            {75, 200, {10, 10}, 120, {}, 82, 207},
            {75, 200, {10, 10}, 120, Qt::ShiftModifier, 76, 201},
            {75, 200, {150, 0}, 120, {}, 75, 207},
            {75, 200, {75, 0}, 120, {}, 82, 207}, // the disc's edge counts as the disc
            {3, 20, {0, 0}, -120, {}, 5, 12},
            {75, 80, {150, 0}, -120, {}, 75, 77},
    };
    for (const Case &c : cases) {
        makeCircle(c.r1, c.r2);
        wheelAt(c.at, c.delta, c.modifiers);
        EXPECT_EQ(radii(), std::make_pair(c.wantR1, c.wantR2)) << c.r1 << "/" << c.r2 << " delta " << c.delta;
        EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Scale Circular Region"));
        ASSERT_NE(globals, nullptr);
        EXPECT_EQ(globals->appSettings()->value(QStringLiteral("regions/Circular/rad2")).toInt(), c.wantR2);
        delete circleItem;
        circleItem = nullptr;
    }
    globals->appSettings()->setValue(QStringLiteral("/Preferences/wheelUpZoomsIn"), false);
    makeCircle(75, 200);
    wheelAt({10, 10}, 120);
    globals->appSettings()->remove(QStringLiteral("/Preferences/wheelUpZoomsIn"));
    EXPECT_EQ(radii(), std::make_pair(67, 192));
}

// A heal circle grows to 100 px across with a band of 75 at most; shrinking always works.
TEST_F(CircleItemTest, HealCircleWheelLimits)
{
    makeCircle(50, 120, QPoint(400, 300), new HealCircle);
    ASSERT_NE(dynamic_cast<ICloneRegion *>(live()), nullptr);
    const int steps = Commander::the()->count();
    wheelAt({0, 0}, 120);
    EXPECT_EQ(radii(), std::make_pair(50, 120)) << "no growth over the disc";
    EXPECT_EQ(Commander::the()->count(), steps);
    wheelAt({0, 0}, -120);
    EXPECT_EQ(radii(), std::make_pair(42, 112));
    delete circleItem;
    circleItem = nullptr;

    makeCircle(50, 120, QPoint(400, 300), new HealCircle);
    wheelAt({100, 0}, 160); // +10 over the band
    EXPECT_EQ(radii(), std::make_pair(50, 125));
    wheelAt({100, 0}, 160);
    EXPECT_EQ(radii(), std::make_pair(50, 125)) << "the band is at its limit";
}

// "]" widens the live circle at once; the release posts one change; a lone release none.
TEST_F(CircleItemTest, FeatherKeysPostOnRelease)
{
    makeCircle(75, 200);
    const int steps = Commander::the()->count();
    key(QEvent::KeyPress, Qt::Key_BracketRight);
    EXPECT_EQ(circleItem->circularRegion()->radius2(), 201);
    EXPECT_EQ(Commander::the()->count(), steps);
    key(QEvent::KeyRelease, Qt::Key_BracketRight);
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Scale Circular Feather"));
    EXPECT_EQ(radii(), std::make_pair(75, 201));
    key(QEvent::KeyRelease, Qt::Key_BracketRight);
    key(QEvent::KeyPress, Qt::Key_A);
    key(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    // Narrowing stops 2 px outside the inner ring.
    circleItem->setRad2(76);
    key(QEvent::KeyPress, Qt::Key_BracketLeft);
    EXPECT_EQ(circleItem->circularRegion()->radius2(), 77);
}

// A drag posts "Move Circular Region" per move, one undo step; myUpdate repositions silently.
TEST_F(CircleItemTest, DragMovesTheCircleAsOneStep)
{
    makeCircle(75, 200);
    const int steps = Commander::the()->count();
    const QPointF start = circleItem->mapToScene(QPointF(10, 10));
    mouseAtScene(QEvent::GraphicsSceneMousePress, start);
    for (int i = 1; i <= 10; ++i)
        mouseAtScene(QEvent::GraphicsSceneMouseMove, start + QPointF(3, 2) * i);
    mouseAtScene(QEvent::GraphicsSceneMouseRelease, start + QPointF(30, 20));
    EXPECT_EQ(live()->point(), QPoint(430, 320));
    EXPECT_EQ(radii(), std::make_pair(75, 200));
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Move Circular Region"));
    Commander::the()->undo();
    EXPECT_EQ(live()->point(), QPoint(400, 300));
    circleItem->myUpdate(live(), settings->settings()->mainLayer());
    EXPECT_EQ(circleItem->pos(), QPointF(400, 300));
    EXPECT_EQ(Commander::the()->count(), steps + 1) << "following the settings posts nothing";
}

TEST_F(CircleItemTest, WithoutItsRegionTheItemIsInert)
{
    makeCircle(75, 200);
    cursorMode = 6;
    CircularSettingsRegion *circle = live();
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

TEST_F(CircleItemTest, ContextPopupIsMadeOnceAndMoved)
{
    makeCircle(75, 200);
    CircleView *made = nullptr;
    int makes = 0;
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
        auto *popup = qobject_cast<CHudPopup *>(made->parentWidget());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->objectName(), QStringLiteral("CircleContextHud"));
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->pos(), at);
    }
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(made->shown, (QList<ILayer *>{live(), live()}));
    LayerContextViewFactory::registerMaker(LayerContextViewFactory::eCircleView, previous);
}

} // namespace

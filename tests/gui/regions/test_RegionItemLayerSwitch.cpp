// The region items' own edits over a region of a layer other than the main one: a shape's wheel
// and point drag and a circle's wheel and drag change the region and leave the layer's switch as
// it stood, switched off or on, and undo and redo give the settings back exactly.

#include "RegionItemTestSupport.h"

#include "CircularRegionItem.h"
#include "CircularSettingsRegion.h"

#include <functional>

namespace {

using namespace regionitemtest;

constexpr int kLayerId = 1;

class LayerSwitchTest : public RegionItemTest
{
protected:
    void TearDown() override
    {
        delete circleItem;
        circleItem = nullptr;
        RegionItemTest::TearDown();
    }

    // The region (taken) as region 1 of layer 1 over the main one, switched as asked.
    void putInSwitchedLayer(SettingsRegion *added, bool enabled)
    {
        putInLayer(added, kLayerId, 1, enabled);
        if (HasFatalFailure())
            return;
        ASSERT_NE(liveLayer(), nullptr);
        ASSERT_EQ(liveLayer()->enabled(), enabled);
    }

    SettingsLayer *liveLayer() const { return settings->settings()->layerByID(kLayerId); }
    CShapeRegion *liveShape() const { return dynamic_cast<CShapeRegion *>(liveLayer()->regionByID(kRegionId)); }

    void makeShapeItem(bool enabled)
    {
        auto *polygon = new CPolygonRegion(QList<QPoint>{{0, 0}, {300, 0}, {300, 200}, {0, 200}});
        polygon->setFeatherRadius(8);
        polygon->setPos(QPoint(200, 150));
        polygon->setInputMode(CShapeRegion::eEditShape);
        putInSwitchedLayer(polygon, enabled);
        if (!HasFatalFailure())
            item = dynamic_cast<CShapeRegionItem *>(itemOfLiveRegion());
        ASSERT_NE(item, nullptr);
    }

    void makeCircleItem(bool enabled)
    {
        auto *circle = new CircularSettingsRegion;
        circle->setPoint(QPoint(400, 300));
        circle->setRad1(75);
        circle->setRad2(200);
        putInSwitchedLayer(circle, enabled);
        if (!HasFatalFailure())
            circleItem = dynamic_cast<CircularRegionItem *>(itemOfLiveRegion());
        ASSERT_NE(circleItem, nullptr);
    }

    // The live region's item under a fresh image item.
    QGraphicsItem *itemOfLiveRegion()
    {
        scene = std::make_unique<QGraphicsScene>(QRectF(-2000, -2000, 8000, 8000));
        image = new ImageItem;
        scene->addItem(image);
        return liveLayer()->regionByID(kRegionId)->createGraphicsItem(version, settings, kLayerId, 1, kRegionId,
                                                                       scene.get(), image->regionSurface());
    }

    // Runs the edit, which must change the region in one undo step named undoText, then checks
    // the layer's switch and current region after it, after undo and after redo. The edit starts
    // a step of its own instead of folding into the one before.
    void expectSwitchKept(bool enabled, const std::function<void()> &edit, const QString &undoText)
    {
        Commander::the()->clear();
        settings->closeCurrentHistory();
        const std::string before = wholeSettings(settings);
        const int steps = Commander::the()->count();
        edit();
        ASSERT_EQ(Commander::the()->count(), steps + 1);
        EXPECT_EQ(Commander::the()->undoText(), undoText);
        const std::string after = wholeSettings(settings);
        EXPECT_NE(after, before) << "the edit changed the region";
        EXPECT_EQ(liveLayer()->enabled(), enabled) << "the edit kept the layer's switch";
        EXPECT_EQ(liveLayer()->currentRegion(), kRegionId) << "the edited region is the layer's current one";

        Commander::the()->undo();
        EXPECT_EQ(wholeSettings(settings), before);
        Commander::the()->redo();
        EXPECT_EQ(wholeSettings(settings), after);
        EXPECT_EQ(liveLayer()->enabled(), enabled);
    }

    CircularRegionItem *circleItem = nullptr;
};

TEST_F(LayerSwitchTest, ShapeEditsKeepTheLayerSwitch)
{
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "layer on" : "layer off");
        makeShapeItem(enabled);
        ASSERT_FALSE(HasFatalFailure());
        // Outside the shape the wheel scales the feather.
        expectSwitchKept(enabled, [this] { wheel({600, 600}, 120); }, QStringLiteral("Scale Feather Radius"));
        EXPECT_EQ(liveShape()->getFeatherRadius(), 15);

        expectSwitchKept(
                enabled,
                [this] {
                    mouse(QEvent::GraphicsSceneMousePress, {300, 200});
                    mouse(QEvent::GraphicsSceneMouseMove, {320, 240});
                    mouse(QEvent::GraphicsSceneMouseRelease, {320, 240});
                },
                QStringLiteral("Move Point"));
        EXPECT_EQ(liveShape()->points().value(2), QPoint(320, 240));
        delete item;
        item = nullptr;
        Commander::the()->clear();
    }
}

TEST_F(LayerSwitchTest, CircleEditsKeepTheLayerSwitch)
{
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "layer on" : "layer off");
        makeCircleItem(enabled);
        ASSERT_FALSE(HasFatalFailure());
        auto circle = [this] { return dynamic_cast<CircularSettingsRegion *>(liveLayer()->regionByID(kRegionId)); };
        expectSwitchKept(
                enabled, [this] { wheel({10, 10}, 120, circleItem); }, QStringLiteral("Scale Circular Region"));
        EXPECT_EQ(circle()->radius1(), 82);

        expectSwitchKept(
                enabled,
                [this] {
                    const QPointF start = circleItem->mapToScene(QPointF(10, 10));
                    mouseAtScene(QEvent::GraphicsSceneMousePress, start);
                    mouseAtScene(QEvent::GraphicsSceneMouseMove, start + QPointF(15, 10));
                    mouseAtScene(QEvent::GraphicsSceneMouseMove, start + QPointF(30, 20));
                    mouseAtScene(QEvent::GraphicsSceneMouseRelease, start + QPointF(30, 20));
                },
                QStringLiteral("Move Circular Region"));
        EXPECT_EQ(circle()->point(), QPoint(430, 320));
        delete circleItem;
        circleItem = nullptr;
        Commander::the()->clear();
    }
}

} // namespace

// The image item's region items and its answers to settings changes: items only for the current
// layer's regions, replaced when a region's kind changes, gone before the merge of a deletion,
// shown only for the region tools; orientation, crop and size from a change, the options that
// ask for full quality; and changes the change hub tells on another thread.

#include "ImageItemToolsSupport.h"
#include "ViewerTestSupport.h"

#include "BrushRegion.h"
#include "CircularSettingsRegion.h"
#include "PolygonRegion.h"
#include "SnooperHub.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "ViewImage.h"

#include <thread>

namespace {

using namespace imageitemtest;

class ImageItemRegionsTest : public ImageItemToolsTest
{
};

QList<SettingsRegion *> circles(int n)
{
    QList<SettingsRegion *> list;
    for (int i = 0; i < n; ++i) {
        auto *circle = new CircularSettingsRegion;
        circle->setPoint(QPoint(50 + 10 * i, 60));
        list << circle;
    }
    return list;
}

} // namespace

// Items come for the current layer's regions only; switching the layer removes them before the
// new layer's items are made; a region whose kind changed gets an item of its new kind.
TEST_F(ImageItemRegionsTest, ItemsFollowTheCurrentLayerAndTheRegionsKinds)
{
    makeVersion(kFirst);
    addRegions(kFirst, circles(2));
    addRegions(kSecond, {new CPolygonRegion(QList<QPoint>{{0, 0}, {40, 0}, {0, 40}})});
    cursorMode = 7;
    show();
    ASSERT_EQ(regionItems().size(), 2);
    for (RecordingRegionItem *region : regionItems()) {
        EXPECT_EQ(region->regionType(), int(SettingsRegion::Circular));
        EXPECT_EQ(region->layerId, kFirst);
        EXPECT_TRUE(region->isVisible()) << "a region tool shows them";
    }
    EXPECT_EQ(item->regionLayer(), kFirst);

    setCurrentLayer(kSecond);
    ASSERT_EQ(regionItems().size(), 1) << "only the new layer's region";
    EXPECT_EQ(regionItems().first()->regionType(), int(SettingsRegion::Polygon));
    EXPECT_EQ(item->regionLayer(), kSecond);
    EXPECT_EQ(RecordingRegionItem::s_alive, 1) << "the first layer's items were deleted";

    // Region 0 of the second layer becomes a circle under the same id.
    const int made = RecordingRegionItem::s_made;
    Settings change(false);
    auto *layer = new SettingsLayer(ownLayer(kSecond));
    auto *circle = new CircularSettingsRegion;
    circle->setRegionID(0);
    circle->setRegionPos(0);
    QMap<int, SettingsRegion *> replaced{{0, circle}};
    layer->setRegions(replaced);
    change.addLayer(layer);
    change.setCurrentLayer(kSecond);
    settings->changeSettings(&change);
    settle();
    ASSERT_EQ(ownLayer(kSecond)->regionByID(0)->type(), SettingsRegion::Circular);
    ASSERT_EQ(regionItems().size(), 1);
    EXPECT_EQ(RecordingRegionItem::s_made, made + 1) << "a new item";
    EXPECT_EQ(regionItems().first()->regionType(), int(SettingsRegion::Circular));
}

// Deleted regions and deleted layers lose their items in the announcement before the merge.
TEST_F(ImageItemRegionsTest, DeletionsRemoveItemsBeforeTheMerge)
{
    makeVersion(kFirst);
    addRegions(kFirst, circles(3));
    cursorMode = 6;
    show();
    ASSERT_EQ(regionItems().size(), 3);

    Settings deleteRegion(false);
    SettingsLayer *layer = new SettingsLayer;
    layer->setLayerID(kFirst);
    layer->setLayerPos(ownLayer(kFirst)->layerPos());
    layer->addDeleteRegion(1);
    deleteRegion.addLayer(layer);
    deleteRegion.setCurrentLayer(kFirst);
    item->settingsChanged(settings, version, &deleteRegion, true);
    EXPECT_EQ(regionItems().size(), 2);
    EXPECT_FALSE(item->regionItems().contains(1));

    Settings deleteLayer(false);
    deleteLayer.addDeleteLayer(kFirst);
    item->settingsChanged(settings, version, &deleteLayer, true);
    EXPECT_TRUE(regionItems().isEmpty());
    EXPECT_EQ(RecordingRegionItem::s_alive, 0);
}

// Region items show only for the region tools on an enabled layer; the brush strokes go above
// the other regions in the brush tool and below them in any other.
TEST_F(ImageItemRegionsTest, ToolsShowAndHideTheItemsAndRaiseTheBrush)
{
    makeVersion(kFirst);
    QList<SettingsRegion *> regions = circles(1);
    regions << new CBrushRegion(QSize(400, 300));
    addRegions(kFirst, regions);
    cursorMode = CursorMode::ePan;
    show();
    ASSERT_EQ(regionItems().size(), 2);
    for (RecordingRegionItem *region : regionItems())
        EXPECT_FALSE(region->isVisible()) << "pan hides them";
    QGraphicsItem *brush = item->getBrushItem();
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(dynamic_cast<RecordingRegionItem *>(brush)->regionType(), int(SettingsRegion::Brush));

    struct Step
    {
        int mode;
        bool visible;
        double brushZ;
    };
    for (const Step &step : {Step{9, true, 10000}, Step{6, true, -10000}, Step{1, false, -10000}, Step{3, false, -10000}}) {
        SCOPED_TRACE(step.mode);
        cursorMode = step.mode;
        item->cursorModeChanged(step.mode);
        for (RecordingRegionItem *region : regionItems())
            EXPECT_EQ(region->isVisible(), step.visible);
        EXPECT_EQ(brush->zValue(), step.brushZ);
    }

    setLayerEnabled(kFirst, false);
    cursorMode = 7;
    item->cursorModeChanged(7);
    for (RecordingRegionItem *region : regionItems())
        EXPECT_FALSE(region->isVisible()) << "a disabled layer keeps them hidden";
}

// "autorotate" turns the viewport and the view image; the crop tool shows the uncropped image
// and tells the view image; a crop changes the size.
TEST_F(ImageItemRegionsTest, ChangesTurnCropAndResizeTheImage)
{
    makeVersion(0);
    show();
    ImageViewportItem viewport;
    viewertest::GroupDouble group;
    viewport.setMultiImageView(&group);
    viewport.setImageItem(item);
    const QSize full = item->imageSize();
    ASSERT_EQ(full, QSize(400, 300));

    // A change of none of the image's parameters leaves the viewport alone.
    group.calls.clear();
    librarytest::changeMainOptions(version, [](OptionList &options) { options.setDouble(QStringLiteral("exposureval"), 0, 0.3); });
    settle();
    EXPECT_FALSE(group.calls.contains(QStringLiteral("position")));
    paint();

    librarytest::changeMainOptions(version, [](OptionList &options) { options.setInt(QStringLiteral("autorotate"), 0, 1); });
    settle();
    EXPECT_EQ(item->orientation(), 1);
    EXPECT_EQ(item->viewImage()->orientation(), 1);
    paint();

    viewertest::cropMainLayer(version);
    settle();
    const QSize cropped = version->tileStack(0, true)->size();
    ASSERT_NE(cropped, full);
    EXPECT_EQ(item->imageSize(), cropped);
    EXPECT_TRUE(group.calls.contains(QStringLiteral("position"))) << "the viewport was told the new size";
    EXPECT_EQ(item->boundingRect().size().toSize(), cropped) << "the bounds follow the size";

    item->cropToolEnabled(true);
    EXPECT_TRUE(item->cropMode());
    EXPECT_TRUE(item->viewImage()->crop());
    EXPECT_EQ(item->imageSize(), version->tileStack(0, false)->size());
    item->cropToolEnabled(false);
    EXPECT_FALSE(item->viewImage()->crop());
    EXPECT_EQ(item->imageSize(), cropped);
    // The viewport owns the item from here on.
    item = nullptr;
}

// The options that are only seen rightly at full quality, and the preference, ask the view image
// for full quality; others do not.
TEST_F(ImageItemRegionsTest, SomeOptionsAndThePreferenceForceHighQuality)
{
    makeVersion(0);
    const QStringList forcing = {"newsharpen", "mqz_lstrength", "mqz_enabled", "cropon",     "cropwidth",   "cropheight",
                                 "cropleft",   "croptop",       "rn_enabled",  "rn_threshold", "rn_limit"};
    struct Case
    {
        QString option;
        bool preference;
        bool forced;
    };
    QList<Case> cases;
    for (const QString &name : forcing)
        cases << Case{name, false, true};
    cases << Case{QStringLiteral("exposureval"), false, false} << Case{QStringLiteral("exposureval"), true, true};
    const bool saved = globals->preferences().doOnlyShowHighQualityPreviews;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option.toStdString() + (c.preference ? " with the preference" : ""));
        globals->preferences().doOnlyShowHighQualityPreviews = c.preference;
        ImageItem shown;
        viewertest::showVersion(shown, version);
        ASSERT_FALSE(shown.viewImage()->highQualityForced());
        Settings change(false);
        auto *main = new SettingsLayer;
        main->setLayerID(0);
        main->setLayerPos(0);
        main->setOptions(new OptionList(true));
        ASSERT_TRUE(main->options()->add(main->options()->idFromName(c.option, 0), 0)) << "a known option";
        change.addLayer(main);
        shown.settingsChanged(settings, version, &change, false);
        EXPECT_EQ(shown.viewImage()->highQualityForced(), c.forced);
    }
    globals->preferences().doOnlyShowHighQualityPreviews = saved;
}

// A change the change hub tells on a worker reaches the item once, on the GUI thread; not an
// inactive item, not for another version, and not an item deleted before it ran.
TEST_F(ImageItemRegionsTest, SnoopedChangesReachTheItemOnceOnTheGuiThread)
{
    makeVersion(0);
    show();
    const AssetPtr<VersionAsset> other = madeVersion(QStringLiteral("other.jpg"));
    ASSERT_FALSE(other.isNull());
    const auto postOnWorker = [](DbID id) {
        Settings change(false);
        auto *main = new SettingsLayer;
        main->setLayerID(0);
        main->setLayerPos(0);
        main->setOptions(new OptionList(true));
        main->options()->setInt(QStringLiteral("autorotate"), 0, 2);
        change.addLayer(main);
        std::thread worker([&] { SnooperHub::the()->postSettingsChanged(QList<DbID>{id}, &change); });
        worker.join();
    };
    const auto settle = [] { QTest::qWait(50); };

    struct Case
    {
        const char *what;
        std::function<void()> before;
        std::function<DbID()> id;
        int expected;
    };
    const Case cases[] = {
        {"the shown version", [] {}, [&] { return version->getID(); }, 1},
        {"another version", [] {}, [&] { return other->getID(); }, 0},
        {"an inactive item", [&] { item->setActive(false); }, [&] { return version->getID(); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        settle();
        item->changesAfter = 0;
        postOnWorker(c.id());
        EXPECT_EQ(item->changesAfter, 0) << "nothing on the worker";
        settle();
        EXPECT_EQ(item->changesAfter, c.expected);
        if (c.expected) {
            EXPECT_EQ(item->orientation(), 2);
        }
    }
    item->setActive(true);

    // Deleted while its notice waits: the notice finds nothing to call.
    postOnWorker(version->getID());
    viewertest::deleteItem(item);
    item = nullptr;
    settle();
}

// The region manager's picture of the hot version: without one, the current layer, the layer
// limit, the notices before and after a change, the deletion event by layer id, the main layer's
// name and the queries over layers and regions.

#include "RegionManagerTestSupport.h"

#include "DeleteRegionEvent.h"

namespace {

using namespace regionmanagertest;

using CRegionManagerTest = RegionManagerTest;

// Checks what the region manager answers about layers and regions as versions become hot and
// settings change. Most tests call makeHot, build layer records, hand them over as one change
// through apply, and then ask the manager; the view's call counter shows how often panels were
// refreshed. A change is merged into the settings, so layers it doesn't mention stay. Layers and
// regions have both an id and a position, and the tests keep the two apart wherever a lookup could
// confuse them.
TEST_F(CRegionManagerTest, WithoutAHotVersionItIsEmptyAndEditsDoNothing)
{
    EXPECT_EQ(manager->layerCount(), 0);
    EXPECT_EQ(manager->getLayer(0), nullptr);
    EXPECT_EQ(manager->currentLayer(), nullptr);
    EXPECT_FALSE(manager->canAddLayer(false));
    EXPECT_FALSE(manager->canAddLayer(true));
    AssetPtr<VersionAsset> hot;
    AssetPtr<SettingsAsset> hotSettings;
    AutoUser user;
    EXPECT_FALSE(manager->validateSettings(hot, hotSettings, user));
    manager->addLayer();
    manager->addHealCloneLayer();
    manager->invertCurrentLayer();
    EXPECT_FALSE(manager->postLayerChange(layerRecord(1, 1), QStringLiteral("Nothing")));
    EXPECT_EQ(Commander::the()->count(), 0);

    // A version made hot and then let go: the manager is empty again and its panel told.
    makeHot();
    EXPECT_EQ(manager->layerCount(), 1);
    // Kept as a starting value because making the version hot has already refreshed the panel.
    const int calls = view.calls;
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    EXPECT_EQ(manager->layerCount(), 0);
    EXPECT_TRUE(manager->version().isNull());
    EXPECT_EQ(view.calls, calls + 1);
}

TEST_F(CRegionManagerTest, TheCurrentLayerIsTheNamedOneOrElseTheMainLayer)
{
    makeHot();
    ASSERT_NE(manager->currentLayer(), nullptr);
    EXPECT_EQ(manager->currentLayer()->layerID(), 0);

    // Layer 3 stands at position 1, and its region 4 at position 1 as well, so a current layer or
    // region looked up by position instead of id would not be found.
    SettingsLayer *sky = layerRecord(3, 1, QStringLiteral("Sky"));
    sky->addRegion(circle(0, 0));
    sky->addRegion(circle(4, 1));
    sky->setCurrentRegion(4);
    apply(changeOf({sky}, 3));
    ASSERT_NE(manager->currentLayer(), nullptr);
    EXPECT_EQ(manager->currentLayer()->layerID(), 3);
    ASSERT_NE(manager->currentRegion(), nullptr);
    EXPECT_EQ(manager->currentRegion()->regionID(), 4);

    // An id no layer has.
    apply(changeOf({}, 77));
    ASSERT_NE(manager->currentLayer(), nullptr);
    EXPECT_EQ(manager->currentLayer()->layerID(), 0);
    EXPECT_EQ(manager->currentRegion(), nullptr);
}

TEST_F(CRegionManagerTest, TheLayerLimitCountsEveryLayerButSparesTheHealCloneLayer)
{
    makeHot();
    // Ten includes the main layer, so there is room for exactly one more.
    addLayers(10);
    EXPECT_EQ(manager->layerCount(), 10);
    EXPECT_TRUE(manager->canAddLayer(false));
    EXPECT_TRUE(manager->canAddLayer(true));

    // The eleventh is the heal/clone layer: no more adjustment layers, and no second one.
    apply(changeOf({layerRecord(Settings::kCloneLayerID, 1, QStringLiteral("Heal/Clone Layer"))}));
    EXPECT_EQ(manager->layerCount(), 11);
    EXPECT_FALSE(manager->canAddLayer(false));
    EXPECT_FALSE(manager->canAddLayer(true));

    // Eleven without it: the heal/clone layer may still come.
    Settings *change = changeOf({layerRecord(11, 11)});
    // Deletion and addition travel in one change: 11 - 1 + 1 leaves eleven layers, now without a
    // heal/clone layer. So the count alone refuses an adjustment layer, while the heal/clone layer
    // is refused only when there is one already.
    change->addDeleteLayer(Settings::kCloneLayerID);
    apply(change);
    EXPECT_EQ(manager->layerCount(), 11);
    EXPECT_FALSE(manager->canAddLayer(false));
    EXPECT_TRUE(manager->canAddLayer(true));
}

TEST_F(CRegionManagerTest, OnlyTheNoticeAfterAChangeRefreshesThePicture)
{
    makeHot();
    addLayers(3);
    // Keeps the pointers themselves, so the loop below can tell an untouched picture from one
    // rebuilt with equal contents.
    const QMap<int, SettingsLayer *> before{{0, manager->getLayer(0)}, {1, manager->getLayer(1)}, {2, manager->getLayer(2)}};
    const int calls = view.calls;

    Settings change(false);
    // The last argument is true for the notice before a change and false for the one after it.
    manager->settingsChanged(settings, version, &change, true);
    EXPECT_EQ(view.calls, calls);
    EXPECT_EQ(manager->layerCount(), 3);
    for (int position : before.keys())
        EXPECT_EQ(manager->getLayer(position), before[position]);

    // The change is empty, yet the panel is refreshed: the notice counts, not what the change
    // holds.
    manager->settingsChanged(settings, version, &change, false);
    EXPECT_EQ(view.calls, calls + 1);

    // A real change, announced before and after: one refresh, of every panel, in order.
    CountingView second;
    QStringList order;
    view.onUpdate = [&] { order << QStringLiteral("first"); };
    second.onUpdate = [&] { order << QStringLiteral("second"); };
    manager->addView(&second);
    // A null panel must be harmless, both here and in the refresh that follows.
    manager->addView(nullptr);
    apply(changeOf({layerRecord(5, 3)}));
    // One call came from the notice sent by hand above and one from apply, although apply
    // announces its change twice.
    EXPECT_EQ(view.calls, calls + 2);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(order, (QStringList{"first", "second"}));
    EXPECT_EQ(manager->layerCount(), 4);
    EXPECT_EQ(manager->getLayer(3)->layerID(), 5);
    // The local panel goes first.
    view.onUpdate = nullptr;
    manager.reset();
}

TEST_F(CRegionManagerTest, APanelGoneBeforeTheManagerIsNoLongerCalled)
{
    // Being a QObject as well as a view, the panel can announce its own destruction to whoever
    // holds a pointer to it.
    class PanelObject : public QObject, public CountingView
    {
    };
    auto *panel = new PanelObject;
    manager->addView(panel);
    makeHot();
    EXPECT_EQ(panel->calls, 1);
    delete panel;
    // This refresh would call through a dangling pointer if the manager had kept the deleted
    // panel.
    apply(changeOf({layerRecord(1, 1)}));
    EXPECT_EQ(manager->layerCount(), 2);
}

TEST_F(CRegionManagerTest, TheDeletionEventFindsItsLayerByIdWhereverItStands)
{
    makeHot();
    // Layer 3 stands at position 5, layer 5 at position 3: both hold a circle of id 0.
    QList<SettingsLayer *> layers;
    for (int position = 1; position <= 5; ++position) {
        // Gives the ids 1, 2, 5, 4, 3 for the positions 1 to 5.
        const int id = position == 3 ? 5 : position == 5 ? 3 : position;
        SettingsLayer *layer = layerRecord(id, position);
        layer->addRegion(circle(0, 0));
        layers << layer;
    }
    apply(changeOf(layers));
    ASSERT_EQ(manager->getLayer(5)->layerID(), 3);
    const QString before = packet();

    // Layer id first, then region id. Read as a position, 3 would hit layer 5, whose circle 0
    // would be deleted without any error; the two region counts below tell these cases apart.
    DeleteRegionEvent deletion(3, 0);
    EXPECT_TRUE(manager->event(&deletion));
    settle();
    EXPECT_EQ(lastCommandText(), QStringLiteral("Delete Region: Circular0"));
    EXPECT_EQ(live()->layerByID(3)->numRegions(), 0);
    EXPECT_EQ(live()->layerByID(5)->numRegions(), 1);
    expectUndoGives(before);

    // No layer of that id: not handled, nothing pushed.
    const int commands = Commander::the()->count();
    DeleteRegionEvent stray(42, 0);
    EXPECT_FALSE(manager->event(&stray));
    EXPECT_EQ(Commander::the()->count(), commands);
}

TEST_F(CRegionManagerTest, TheMainLayerIsNamedMainLayerWhateverItsRecordSays)
{
    makeHot();
    SettingsLayer *main = layerRecord(0, 0, QStringLiteral("Sky"));
    apply(changeOf({main, layerRecord(1, 1, QStringLiteral("Clouds"))}));
    // Makes sure that the record really says Sky; otherwise the fixed name below would prove
    // nothing.
    ASSERT_EQ(live()->mainLayer()->name().qstring(), QStringLiteral("Sky"));
    EXPECT_EQ(manager->layerName(manager->getLayer(0)), QStringLiteral("Main Layer"));
    EXPECT_EQ(manager->layerName(manager->getLayer(1)), QStringLiteral("Clouds"));
}

TEST_F(CRegionManagerTest, QueriesOverLayersAndRegions)
{
    makeHot();
    SettingsLayer *first = layerRecord(1, 1);
    first->addRegion(circle(0, 0));
    // Id 7 at position 1, while the second layer has its own id 7 at position 0, so ids alone
    // don't identify a region.
    first->addRegion(polygon(7, 1));
    SettingsLayer *second = layerRecord(2, 2);
    second->addRegion(circle(7, 0));
    apply(changeOf({first, second}));

    SettingsLayer *one = manager->getLayer(1);
    SettingsLayer *two = manager->getLayer(2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(manager->regionCount(one), 2);
    EXPECT_EQ(manager->regionCount(nullptr), 0);
    SettingsRegion *polygonRegion = manager->getRegion(one, 1);
    ASSERT_NE(polygonRegion, nullptr);
    EXPECT_EQ(polygonRegion->regionID(), 7);
    EXPECT_EQ(manager->getRegion(nullptr, 0), nullptr);
    // The layer has two regions, at positions 0 and 1, so 2 is the first position past the end.
    EXPECT_EQ(manager->getRegion(one, 2), nullptr);
    EXPECT_EQ(manager->regionIndex(one, polygonRegion), 1);
    // The same id in another layer is another region.
    SettingsRegion *other = manager->getRegion(two, 0);
    // A search by id would find 7 in the first layer and answer 1.
    EXPECT_EQ(manager->regionIndex(one, other), -1);
    EXPECT_EQ(manager->layerForRegion(other), two);
    EXPECT_EQ(manager->layerForRegion(polygonRegion), one);
    EXPECT_EQ(manager->layerForRegion(nullptr), nullptr);
    // It has the same id and position as the first layer's circle but belongs to no layer, so the
    // test owns it and the manager must not match it.
    std::unique_ptr<SettingsRegion> foreign(circle(0, 0));
    EXPECT_EQ(manager->layerForRegion(foreign.get()), nullptr);
    EXPECT_EQ(manager->regionName(polygonRegion), polygonRegion->name().qstring());
    EXPECT_EQ(manager->version().get(), version.get());
}

} // namespace

// Drops of dragged layers and regions on the region manager: the drops the layer stack refuses
// (message and error type, nothing changed), regions moved within a layer and into another, two
// records landing one after the other, layers moved among the others, and every drop landing
// where the indicator showed it.

#include "RegionManagerTestSupport.h"

#include "CRegionDataModel.h"
#include "MessageCapture.h"
#include "RegionMimeData.h"

namespace {

using namespace regionmanagertest;

class CRegionManagerDropTest : public RegionManagerTest
{
protected:
    // Main layer, then 1 "A" at 1 (circles 0, 1 and polygon 2), 2 "B" at 2 (circles 4, 9, 12),
    // 3 "C" at 3, and with healClone the heal/clone layer at 1 (a polygon clone 0) before them.
    void makeLayers(bool healClone)
    {
        makeHot();
        if (HasFatalFailure())
            return;
        const int shift = healClone ? 1 : 0;
        SettingsLayer *a = layerRecord(1, 1 + shift, QStringLiteral("A"));
        a->addRegion(circle(0, 0));
        a->addRegion(circle(1, 1));
        a->addRegion(polygon(2, 2));
        SettingsLayer *b = layerRecord(2, 2 + shift, QStringLiteral("B"));
        b->addRegion(circle(4, 0));
        b->addRegion(circle(9, 1));
        b->addRegion(circle(12, 2));
        QList<SettingsLayer *> layers{a, b, layerRecord(3, 3 + shift, QStringLiteral("C"))};
        if (healClone) {
            SettingsLayer *heal = layerRecord(Settings::kCloneLayerID, 1, QStringLiteral("Heal/Clone Layer"));
            heal->addRegion(polygonClone(0, 0));
            layers << heal;
        }
        apply(changeOf(layers));
        model = std::make_unique<CRegionDataModel>(manager.get());
    }

    SettingsLayer *layerWithId(int id) const
    {
        for (int position = 0; position < manager->layerCount(); ++position)
            if (manager->getLayer(position)->layerID() == id)
                return manager->getLayer(position);
        return nullptr;
    }

    // The payload of the dragged layers and regions (layer id, region id or -1 for the layer).
    std::unique_ptr<RegionMimeData> payload(const QList<QPair<int, int>> &dragged) const
    {
        QModelIndexList indexes;
        for (const auto &[layerId, regionId] : dragged) {
            SettingsLayer *layer = layerWithId(layerId);
            indexes << model->createModelIndex(layer, regionId < 0 || !layer ? nullptr : layer->regionByID(regionId));
        }
        auto data = std::make_unique<RegionMimeData>();
        data->setRegionData(indexes, manager.get());
        return data;
    }

    // The region ids of the live layer in position order.
    QList<int> regionOrder(int layerId) const
    {
        QList<int> ids;
        if (const SettingsLayer *layer = live()->layerByID(layerId))
            for (const SettingsRegion *region : layer->regionsByPos())
                ids << region->regionID();
        return ids;
    }
    QList<int> layerOrder() const
    {
        QList<int> ids;
        for (const SettingsLayer *layer : live()->layersByPos())
            ids << layer->layerID();
        return ids;
    }

    // Drops the payload at the row of the target (layer id, -1: the top level) and expects the
    // refusal's message and type in the log, and no change.
    void expectRefused(const RegionMimeData &data, int row, int target, const QString &message, int type)
    {
        const QString before = packet();
        lumoratest::MessageCapture log;
        EXPECT_FALSE(manager->dropMove(&data, row, 0, target < 0 ? nullptr : layerWithId(target)));
        settle();
        EXPECT_TRUE(log.contains(QStringLiteral("MError: type = %1, \"%2\"").arg(type).arg(message)))
                << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(Commander::the()->count(), 0);
        EXPECT_EQ(packet(), before);
    }

    std::unique_ptr<CRegionDataModel> model;
};

TEST_F(CRegionManagerDropTest, RefusedDropsSayWhyAndChangeNothing)
{
    struct Case {
        const char *name;
        bool healClone;
        QList<QPair<int, int>> dragged;
        int row;
        int target; // layer id, -1 for the top level
        QString message;
        int type;
    };
    const int heal = Settings::kCloneLayerID;
    const QList<Case> cases = {
        {"a region on the top level", false, {{1, 0}}, 1, -1, "Region dropped on NULL layer.", 1001},
        {"a polygon into the heal/clone layer", true, {{1, 2}}, -1, heal,
         "Invalid drop - heal/clone regions cannot be be moved to/from other layers", 1034},
        {"a clone out of the heal/clone layer", true, {{heal, 0}}, 0, 1,
         "Invalid drop - heal/clone regions cannot be be moved to/from other layers", 1034},
        {"a layer onto a layer", false, {{3, -1}}, -1, 1, "Can't drop a layer on another layer.", 1034},
        {"a layer before the main layer", false, {{3, -1}}, 0, -1,
         "Layers can't be positioned before the main layer.", 1034},
        {"a layer before the main layer, heal/clone layer present", true, {{3, -1}}, 0, -1,
         "Layers can't be positioned before the main layer.", 1034},
        {"a layer before the heal/clone layer", true, {{3, -1}}, 1, -1,
         "Layers can't be positioned before the Heal/Clone layer.", 1034},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeLayers(c.healClone);
        const std::unique_ptr<RegionMimeData> data = payload(c.dragged);
        ASSERT_EQ(data->regionData().size(), c.dragged.size());
        expectRefused(*data, c.row, c.target, c.message, c.type);
    }
}

TEST_F(CRegionManagerDropTest, RecordsOfSettingsThatChangedSinceTheDragAreRefused)
{
    struct Case {
        const char *name;
        QList<QPair<int, int>> dragged;
        int row;
        int target;
        Settings *(*meanwhile)();
        QString message;
        int type;
    };
    const QList<Case> cases = {
        {"the region's layer went", {{3, -1}}, -1, -1,
         [] {
             auto *change = new Settings(false);
             change->addDeleteLayer(3);
             return change;
         },
         "Can't find layer (3) to be moved.", 1001},
        {"no layer at the region's layer position", {{2, 4}}, -1, 1,
         [] {
             auto *change = new Settings(false);
             change->addDeleteLayer(3);
             change->addDeleteLayer(2);
             return change;
         },
         "Can't find layer (2) that contains region for drop.", 1001},
        {"the region went", {{1, 2}}, 0, 2,
         [] {
             SettingsLayer *a = layerRecord(1, 1, QStringLiteral("A"));
             a->addDeleteRegion(2);
             return changeOf({a});
         },
         "Region not found for drop, LayerPos: 1, RegionID: 2", 1011},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeLayers(false);
        const std::unique_ptr<RegionMimeData> data = payload(c.dragged);
        ASSERT_EQ(data->regionData().size(), c.dragged.size());
        apply(c.meanwhile());
        expectRefused(*data, c.row, c.target, c.message, c.type);
    }
}

TEST_F(CRegionManagerDropTest, ARegionDroppedOnItsOwnLayerGoesLast)
{
    makeLayers(false);
    const QString before = packet();
    EXPECT_TRUE(manager->dropMove(payload({{1, 0}}).get(), -1, 0, layerWithId(1)));
    settle();
    EXPECT_EQ(lastCommandText(), QStringLiteral("Move region"));
    EXPECT_EQ(regionOrder(1), (QList<int>{1, 2, 0}));
    expectUndoGives(before);
}

TEST_F(CRegionManagerDropTest, ARegionDroppedIntoAnotherLayerTakesItsNextIdAndLeavesItsOwn)
{
    makeLayers(false);
    const QString before = packet();
    EXPECT_TRUE(manager->dropMove(payload({{1, 0}}).get(), 1, 0, layerWithId(2)));
    settle();
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Move region"));
    EXPECT_EQ(regionOrder(2), (QList<int>{4, 13, 9, 12}));
    EXPECT_EQ(live()->layerByID(2)->regionByID(13)->type(), SettingsRegion::Circular);
    EXPECT_EQ(regionOrder(1), (QList<int>{1, 2}));
    expectUndoGives(before);

    // A clone moves within the heal/clone layer.
    makeLayers(true);
    SettingsLayer *heal = layerWithId(Settings::kCloneLayerID);
    EXPECT_TRUE(manager->dropMove(payload({{Settings::kCloneLayerID, 0}}).get(), -1, 0, heal));
}

TEST_F(CRegionManagerDropTest, TwoRecordsLandOneAfterTheOther)
{
    makeLayers(false);
    const QString before = packet();
    EXPECT_TRUE(manager->dropMove(payload({{1, 0}, {1, 1}}).get(), 2, 0, layerWithId(2)));
    settle();
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(regionOrder(2), (QList<int>{4, 9, 13, 14, 12}));
    EXPECT_EQ(regionOrder(1), (QList<int>{2}));
    expectUndoGives(before);

    // Within one layer, each from where the one before left it.
    EXPECT_TRUE(manager->dropMove(payload({{1, 2}, {1, 0}}).get(), 0, 0, layerWithId(1)));
    settle();
    EXPECT_EQ(regionOrder(1), (QList<int>{2, 0, 1}));
}

TEST_F(CRegionManagerDropTest, LayersMoveAmongTheOthers)
{
    struct Case {
        const char *name;
        bool healClone;
        int row;
        QList<int> order;
    };
    const int heal = Settings::kCloneLayerID;
    const QList<Case> cases = {
        {"row 1 without a heal/clone layer", false, 1, {0, 3, 1, 2}},
        {"row 2 after the heal/clone layer", true, 2, {0, heal, 3, 1, 2}},
        {"the end", false, -1, {0, 2, 3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeLayers(c.healClone);
        const QString before = packet();
        const int dragged = c.row == -1 ? 1 : 3;
        EXPECT_TRUE(manager->dropMove(payload({{dragged, -1}}).get(), c.row, 0, nullptr));
        settle();
        EXPECT_EQ(lastCommandText(), QStringLiteral("Move layer"));
        EXPECT_EQ(layerOrder(), c.order);
        expectUndoGives(before);
        Commander::the()->clear();
    }

    // Two layer records: each moves within the one set of copies.
    makeLayers(false);
    EXPECT_TRUE(manager->dropMove(payload({{3, -1}, {2, -1}}).get(), 1, 0, nullptr));
    settle();
    EXPECT_EQ(layerOrder(), (QList<int>{0, 3, 2, 1}));
}

// Each drop lands where the indicator showed it, the row counting the dragged item where it
// stood as Qt's model rows do: dragged down or up within a layer, into another layer, and layers
// among the others; undo gives the settings from before byte for byte, and redo those after.
TEST_F(CRegionManagerDropTest, DropsLandWhereTheIndicatorShows)
{
    struct Case {
        const char *name;
        QList<QPair<int, int>> dragged;
        int row;
        int target; // layer id, -1 for the top level
        QList<int> regions1, regions2;
        QList<int> layers;
    };
    const QList<Case> cases = {
        // Layer A holds 0, 1, 2; B holds 4, 9, 12; the layers are 0, 1, 2, 3.
        {"the first between the second and the third", {{1, 0}}, 2, 1, {1, 0, 2}, {4, 9, 12}, {0, 1, 2, 3}},
        {"the first below the last", {{1, 0}}, 3, 1, {1, 2, 0}, {4, 9, 12}, {0, 1, 2, 3}},
        {"the first just below itself, where it stands", {{1, 0}}, 1, 1, {0, 1, 2}, {4, 9, 12}, {0, 1, 2, 3}},
        {"the last up to the top", {{1, 2}}, 0, 1, {2, 0, 1}, {4, 9, 12}, {0, 1, 2, 3}},
        {"the last up between the first and the second", {{1, 2}}, 1, 1, {0, 2, 1}, {4, 9, 12}, {0, 1, 2, 3}},
        {"two together, down", {{1, 0}, {1, 1}}, 3, 1, {2, 0, 1}, {4, 9, 12}, {0, 1, 2, 3}},
        {"into the other layer's middle", {{1, 0}}, 2, 2, {1, 2}, {4, 9, 13, 12}, {0, 1, 2, 3}},
        {"a layer down one place", {{1, -1}}, 3, -1, {0, 1, 2}, {4, 9, 12}, {0, 2, 1, 3}},
        {"a layer down to the end", {{1, -1}}, 4, -1, {0, 1, 2}, {4, 9, 12}, {0, 2, 3, 1}},
        {"a layer up", {{3, -1}}, 2, -1, {0, 1, 2}, {4, 9, 12}, {0, 1, 3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeLayers(false);
        const QString before = packet();
        EXPECT_TRUE(manager->dropMove(payload(c.dragged).get(), c.row, 0, c.target < 0 ? nullptr : layerWithId(c.target)));
        settle();
        EXPECT_EQ(regionOrder(1), c.regions1);
        EXPECT_EQ(regionOrder(2), c.regions2);
        EXPECT_EQ(layerOrder(), c.layers);
        const QString after = packet();
        expectUndoGives(before);
        Commander::the()->redo();
        settle();
        EXPECT_EQ(packet(), after);
        Commander::the()->clear();
    }
}

TEST_F(CRegionManagerDropTest, NothingToDropIsNoChange)
{
    makeLayers(false);
    EXPECT_FALSE(manager->dropMove(nullptr, 0, 0, nullptr));
    RegionMimeData empty;
    EXPECT_FALSE(manager->dropMove(&empty, 0, 0, layerWithId(1)));
    EXPECT_EQ(Commander::the()->count(), 0);
}

} // namespace

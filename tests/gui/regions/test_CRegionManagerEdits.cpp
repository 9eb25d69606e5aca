// The region manager's layer and region edits: each one's command text, what it changes and the
// current layer it leaves, that an undo gives the settings back exactly, and the edits that
// refuse (the layer limit, a second heal/clone layer, the main layer, a region already off).

#include "RegionManagerTestSupport.h"

#include "ScriptedPrompter.h"
#include "ShapeRegion.h"

namespace {

using namespace regionmanagertest;

// Main layer (current region none), then:
//   1 "Sky" at 1: circle 0 "Sun" (enabled) at 0, polygon 1 at 1, polygon 2 at 2
//   4 "Shade" at 2: circle 0 (disabled) at 0; the layer itself disabled
Settings *editsBase()
{
    // The arguments are the layer's id, its position and its name. Id and position agree here (1
    // and 1) but differ for Shade (4 and 2), which lets the tests tell code that uses the one from
    // code that uses the other.
    SettingsLayer *sky = layerRecord(1, 1, QStringLiteral("Sky"));
    SettingsRegion *sun = circle(0, 0);
    sun->setName(QStringLiteral("Sun"));
    sky->addRegion(sun);
    sky->addRegion(polygon(1, 1));
    sky->addRegion(polygon(2, 2));
    // Starting from region 1 makes the selection rows meaningful: choosing region 2 has to move
    // the value to 2, choosing the layer alone has to move it to -1, and deleting region 0 has to
    // leave it at 1.
    sky->setCurrentRegion(1);
    SettingsLayer *shade = layerRecord(4, 2, QStringLiteral("Shade"));
    SettingsRegion *off = circle(0, 0);
    off->setEnabled(false);
    shade->addRegion(off);
    shade->setEnabled(false);
    auto *change = new Settings(false);
    change->addLayer(sky);
    change->addLayer(shade);
    // This takes a layer id, not a position: 4 is Shade, which sits at position 2. A switched-off
    // layer is therefore the current one when a test begins.
    change->setCurrentLayer(4);
    return change;
}

class CRegionManagerEditsTest : public RegionManagerTest
{
protected:
    // A fatal failure or a skip in the base set-up, or in makeHot, returns only from that
    // function, so it is checked here before going on. The base layers need the hot version, and
    // recording messages comes last so that the list begins with the tests' own edits.
    void SetUp() override
    {
        RegionManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        makeHot();
        if (HasFatalFailure())
            return;
        apply(editsBase());
        recordMessages();
    }

    // Finds a layer by walking the manager's positions, the main layer (id 0) included, and gives
    // null for an id the manager does not hold. Call it again after an edit or an undo instead of
    // keeping the pointer, since the layers may have been replaced.
    SettingsLayer *layerWithId(int id) const
    {
        for (int position = 0; position < manager->layerCount(); ++position)
            if (manager->getLayer(position)->layerID() == id)
                return manager->getLayer(position);
        return nullptr;
    }
    // Gives null when the layer is not there, so a wrong layer id in a test reaches the manager as
    // a null region.
    SettingsRegion *regionOf(int layerId, int regionId) const
    {
        SettingsLayer *layer = layerWithId(layerId);
        return layer ? layer->regionByID(regionId) : nullptr;
    }
};

// Runs a table of edits against the same base. A row makes its edit, compares the command, the
// live settings and the current layer, then undoes it, so the next row starts from the same
// settings again. A new row has to be undoable in one step and must not count on what earlier rows
// did.
TEST_F(CRegionManagerEditsTest, EachEditIsOneUndoableChange)
{
    struct Case {
        const char *name;
        // The edit looks up its layer or region when it runs, not when the table is built. A
        // pointer taken at build time could be stale by the second row, after the first row's edit
        // and undo.
        std::function<void(CRegionManager &)> edit;
        QString text;
        std::function<void(const Settings &)> check;
        // The id of the layer expected to be current after the edit. It is 4 where the edit leaves
        // the selection alone.
        int currentLayer;
    };
    auto bool_ = [](const SettingsLayer *layer) {
        bool found = false;
        return layer->options()->getBool(QStringLiteral("invertRegions"), 0, found);
    };
    const QList<Case> cases = {
        {"rename a layer", [this](CRegionManager &m) { m.setLayerName(layerWithId(1), QStringLiteral("Clouds")); },
         "Change Layer Name: Sky",
         [](const Settings &s) { EXPECT_EQ(s.layerByID(1)->name().qstring(), QStringLiteral("Clouds")); }, 4},
        {"rename a region", [this](CRegionManager &m) { m.setRegionName(regionOf(1, 0), QStringLiteral("Moon")); },
         "Change Region Name: Sun",
         [](const Settings &s) { EXPECT_EQ(s.layerByID(1)->regionByID(0)->name().qstring(), QStringLiteral("Moon")); },
         4},
        {"disable a region", [this](CRegionManager &m) { m.setRegionEnabled(regionOf(1, 0), false); },
         "Disable Region: Sun", [](const Settings &s) { EXPECT_FALSE(s.layerByID(1)->regionByID(0)->enabled()); }, 4},
        {"enable a region", [this](CRegionManager &m) { m.setRegionEnabled(regionOf(4, 0), true); },
         "Enable Region: " + CircularSettingsRegion().genericName().qstring(),
         [](const Settings &s) {
             // Switching the region on must not switch on the layer that holds it: layer 4 was off
             // and stays off. The region has no name, so the command text falls back on the
             // generic name of its kind.
             EXPECT_TRUE(s.layerByID(4)->regionByID(0)->enabled());
             EXPECT_FALSE(s.layerByID(4)->enabled());
         },
         4},
        {"enable a layer", [this](CRegionManager &m) { m.setLayerEnabled(layerWithId(4), true); },
         "Enable Layer: Shade", [](const Settings &s) { EXPECT_TRUE(s.layerByID(4)->enabled()); }, 4},
        {"disable a layer", [this](CRegionManager &m) { m.setLayerEnabled(layerWithId(1), false); },
         "Disable Layer: Sky", [](const Settings &s) { EXPECT_FALSE(s.layerByID(1)->enabled()); }, 4},
        {"add a layer", [](CRegionManager &m) { m.addLayer(); }, "New Layer: Adjust Layer 3",
         [](const Settings &s) {
             // The main layer, Sky and Shade take positions 0 to 2, so the new layer lands at 3.
             // Its id is 5, one above the highest in use, while the number in its name follows the
             // position. A failed ASSERT in here leaves only this lambda, and the loop goes on.
             ASSERT_NE(s.layerByPos(3), nullptr);
             EXPECT_EQ(s.layerByPos(3)->layerID(), 5);
             EXPECT_EQ(s.layerByPos(3)->name().qstring(), QStringLiteral("Adjust Layer 3"));
             EXPECT_EQ(s.layerByPos(3)->numRegions(), 0);
         },
         5},
        {"add the heal/clone layer", [](CRegionManager &m) { m.addHealCloneLayer(); }, "New Layer: Heal/Clone Layer",
         [](const Settings &s) {
             // Unlike an ordinary layer, this one goes directly above the main layer at position 1
             // and pushes Sky from 1 to 2 and Shade from 2 to 3.
             ASSERT_NE(s.layerByPos(1), nullptr);
             EXPECT_EQ(s.layerByPos(1)->layerID(), Settings::kCloneLayerID);
             EXPECT_EQ(s.layerByPos(2)->layerID(), 1);
             EXPECT_EQ(s.layerByPos(3)->layerID(), 4);
         },
         Settings::kCloneLayerID},
        {"invert the current layer", [](CRegionManager &m) { m.invertCurrentLayer(); }, "Invert Layer: 4",
         [&](const Settings &s) { EXPECT_TRUE(bool_(s.layerByID(4))); }, 4},
        {"duplicate the current layer", [](CRegionManager &m) { m.duplicateCurrentLayer(); }, "Duplicate Shade",
         [](const Settings &s) {
             // The copy goes to the end with a fresh id and keeps both the region and the
             // switched-off state of its source. The source stays current (4), whereas adding a
             // layer makes the new one current (5).
             ASSERT_NE(s.layerByPos(3), nullptr);
             EXPECT_EQ(s.layerByPos(3)->layerID(), 5);
             EXPECT_EQ(s.layerByPos(3)->name().qstring(), QStringLiteral("Shade Copy"));
             EXPECT_EQ(s.layerByPos(3)->numRegions(), 1);
             EXPECT_FALSE(s.layerByPos(3)->enabled());
         },
         4},
        {"select a layer and a region", [this](CRegionManager &m) { m.setCurrentRegion(regionOf(1, 2)); },
         "Select Layer: Sky", [](const Settings &s) { EXPECT_EQ(s.layerByID(1)->currentRegion(), 2); }, 1},
        {"select a layer without a region", [this](CRegionManager &m) { m.setCurrentLayer(layerWithId(1)); },
         "Select Layer: Sky", [](const Settings &s) { EXPECT_EQ(s.layerByID(1)->currentRegion(), -1); }, 1},
        {"select the main layer", [this](CRegionManager &m) { m.setCurrentLayer(layerWithId(0)); },
         "Select Layer: Main Layer", [](const Settings &) {}, 0},
        {"delete the layer at position 2", [this](CRegionManager &m) { m.deleteLayer(layerWithId(4)); },
         "Delete Layer: 2", [](const Settings &s) { EXPECT_EQ(s.layerByID(4), nullptr); }, 1},
        {"delete the layer at position 1", [this](CRegionManager &m) { m.deleteLayer(layerWithId(1)); },
         "Delete Layer: 1",
         [](const Settings &s) {
             // The delete text carries the position, while the invert text above carries the id.
             // Deleting position 2 makes layer 1 current and deleting position 1 makes the main
             // layer current, even though layer 4 was current before and now stands at position 1.
             EXPECT_EQ(s.layerByID(1), nullptr);
             EXPECT_EQ(s.layerByPos(1)->layerID(), 4);
         },
         0},
        {"delete a circle at position 0", [this](CRegionManager &m) { m.deleteRegion(regionOf(1, 0)); },
         "Delete Region: Circular0",
         [](const Settings &s) {
             // The text joins the region's kind and its position, not its name: Sun gives
             // Circular0. Sky's current region stays 1, and the current layer stays 4 although the
             // edit was made in layer 1.
             EXPECT_EQ(s.layerByID(1)->regionByID(0), nullptr);
             EXPECT_EQ(s.layerByID(1)->currentRegion(), 1);
         },
         4},
        {"delete a polygon at position 2", [this](CRegionManager &m) { m.deleteRegion(regionOf(1, 2)); },
         "Delete Region: Polygon2", [](const Settings &s) { EXPECT_EQ(s.layerByID(1)->numRegions(), 2); }, 4},
        {"delete a region of a disabled layer", [this](CRegionManager &m) { m.deleteRegion(regionOf(4, 0)); },
         "Delete Region: Circular0",
         [](const Settings &s) {
             // Losing its last region neither removes the layer nor switches it on.
             EXPECT_EQ(s.layerByID(4)->numRegions(), 0);
             EXPECT_FALSE(s.layerByID(4)->enabled());
         },
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = packet();
        const int calls = view.calls;
        c.edit(*manager);
        settle();
        // The undo that ended the previous row took the index back to 0, so one command brings it
        // to 1 in each row. A 2 would mean that the edit pushed two commands.
        EXPECT_EQ(Commander::the()->index(), 1);
        EXPECT_EQ(lastCommandText(), c.text);
        // One edit, one refresh. The count is taken relative to the start of the row because the
        // undos refresh the view too.
        EXPECT_EQ(view.calls, calls + 1);
        c.check(*live());
        // The current layer is compared twice, in the live settings and in the manager, since the
        // manager holds layer objects of its own to hand out and both must name the same id.
        EXPECT_EQ(live()->currentLayer(), c.currentLayer);
        ASSERT_NE(manager->currentLayer(), nullptr);
        EXPECT_EQ(manager->currentLayer()->layerID(), c.currentLayer);
        expectUndoGives(before);
        EXPECT_EQ(Commander::the()->index(), 0);
    }
    // Only the two additions said so, for a second each, on the small label (the undos tell
    // their own).
    messages.removeIf([](const QString &m) { return m.startsWith(QStringLiteral("small 1 Undo: ")); });
    EXPECT_EQ(messages, (QStringList{"small 1 Layer added: Adjust Layer 3", "small 1 Layer added: Heal/Clone Layer"}));
}

// Makes edits that have nothing to do or no valid target, and expects no command, no history step
// and an unchanged packet after each row. As nothing changes, the rows need no undo between them.
TEST_F(CRegionManagerEditsTest, EditsThatRefuseChangeNothing)
{
    const QString before = packet();
    struct Case {
        const char *name;
        std::function<void(CRegionManager &)> edit;
    };
    const QList<Case> cases = {
        {"disable a disabled region", [this](CRegionManager &m) { m.setRegionEnabled(regionOf(4, 0), false); }},
        {"enable an enabled layer", [this](CRegionManager &m) { m.setLayerEnabled(layerWithId(1), true); }},
        {"switch the main layer off", [this](CRegionManager &m) { m.setLayerEnabled(layerWithId(0), false); }},
        {"delete the main layer", [this](CRegionManager &m) { m.deleteLayer(layerWithId(0)); }},
        {"null layer and region", [](CRegionManager &m) {
             m.setLayerName(nullptr, QStringLiteral("x"));
             m.setRegionName(nullptr, QStringLiteral("x"));
             m.setCurrentLayer(nullptr);
             m.setCurrentRegion(nullptr);
             m.deleteLayer(nullptr);
             m.deleteRegion(nullptr);
         }},
        {"a region no layer holds", [](CRegionManager &m) {
             // The stray circle has id 0, as the real circles in layers 1 and 4 do, so a lookup by
             // id alone would change one of those instead. It still belongs to the test, and a
             // deleteRegion that freed it would lead to a double delete here.
             std::unique_ptr<SettingsRegion> stray(circle(0, 0));
             m.setRegionName(stray.get(), QStringLiteral("x"));
             m.setRegionEnabled(stray.get(), false);
             m.setCurrentRegion(stray.get());
             m.deleteRegion(stray.get());
         }},
    };
    const int history = settings->numHistory();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.edit(*manager);
        settle();
        // The count is compared rather than the index, so a command that was pushed and then
        // undone would show up as well.
        EXPECT_EQ(Commander::the()->count(), 0);
        EXPECT_EQ(settings->numHistory(), history);
        EXPECT_EQ(packet(), before);
    }

    // With the main layer current, neither invert nor duplicate has a layer to work on.
    manager->setCurrentLayer(layerWithId(0));
    // Selecting the main layer is itself an undoable command. It has to settle and be cleared from
    // the stack before the count of 0 below can speak for invert and duplicate, and the packet is
    // taken anew because the current layer is now another.
    settle();
    Commander::the()->clear();
    const QString mainCurrent = packet();
    manager->invertCurrentLayer();
    manager->duplicateCurrentLayer();
    settle();
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(packet(), mainCurrent);
}

TEST_F(CRegionManagerEditsTest, SwitchingARegionStartsANewHistoryStep)
{
    // Two renames of one layer's regions fold into one history step and one undo entry...
    const int history = settings->numHistory();
    // The two renames are for different regions, 1 and 2, so the folding goes by layer and not by
    // region.
    manager->setRegionName(regionOf(1, 1), QStringLiteral("A"));
    settle();
    manager->setRegionName(regionOf(1, 2), QStringLiteral("B"));
    settle();
    EXPECT_EQ(settings->numHistory(), history + 1);
    EXPECT_EQ(Commander::the()->count(), 1);

    // ...but after a switch the next edit of the same layer is a step of its own.
    manager->setRegionEnabled(regionOf(1, 0), false);
    settle();
    // Taken after the switch has settled, so the comparison below is about the rename that follows
    // it and not about the switch.
    const int afterSwitch = settings->numHistory();
    manager->setRegionName(regionOf(1, 1), QStringLiteral("C"));
    settle();
    EXPECT_EQ(settings->numHistory(), afterSwitch + 1);
    // The text shows the name the region had before this edit, which is the A given by the first
    // rename.
    EXPECT_EQ(lastCommandText(), QStringLiteral("Change Region Name: A"));
    // Only a lower bound: the folded renames are one entry, and at least one more has to follow
    // them.
    EXPECT_GE(Commander::the()->count(), 2);
}

TEST_F(CRegionManagerEditsTest, ARegionChangeLeavesItsLayerSwitchedOff)
{
    const QString before = packet();
    SettingsLayer *shade = layerWithId(4);
    // The new point is set on a duplicate, which is then posted with its layer. Moving the live
    // region directly would alter the settings without a command, and there would be nothing to
    // undo.
    SettingsRegion *copy = shade->regionByID(0)->duplicate();
    dynamic_cast<CircularSettingsRegion *>(copy)->setPoint(QPoint(30, 40));
    EXPECT_TRUE(manager->postRegionChange(shade, copy, QStringLiteral("Move Circular Region")));
    settle();
    EXPECT_EQ(lastCommandText(), QStringLiteral("Move Circular Region"));
    const SettingsLayer *after = live()->layerByID(4);
    EXPECT_EQ(dynamic_cast<const CircularSettingsRegion *>(after->regionByID(0))->point(), QPoint(30, 40));
    // Shade was off when the region was posted, and a region change must not switch its layer on.
    EXPECT_FALSE(after->enabled());
    EXPECT_EQ(after->currentRegion(), 0);
    expectUndoGives(before);
}

TEST_F(CRegionManagerEditsTest, ThePictureFollowsAnEditBeforeTheEventLoopRuns)
{
    // No pointer to the deleted layer survives the edit, even for a panel that paints at once.
    const int calls = view.calls;
    // There is no settle() in this test on purpose: the expectations hold as soon as deleteLayer
    // returns. A refresh put off to the event loop would fail the call count on the next line.
    manager->deleteLayer(layerWithId(4));
    EXPECT_EQ(view.calls, calls + 1);
    // The main layer and Sky are left at positions 0 and 1, so position 2 is past the end and
    // gives null. Sky takes over as the current layer.
    EXPECT_EQ(manager->layerCount(), 2);
    EXPECT_EQ(manager->getLayer(2), nullptr);
    EXPECT_EQ(manager->currentLayer()->layerID(), 1);
}

TEST_F(CRegionManagerEditsTest, InvertingTwiceRestoresTheFlag)
{
    manager->invertCurrentLayer();
    settle();
    EXPECT_EQ(lastCommandText(), QStringLiteral("Invert Layer: 4"));
    manager->invertCurrentLayer();
    settle();
    EXPECT_EQ(lastCommandText(), QStringLiteral("Invert Layer: 4"));
    bool found = false;
    // The flag is an option of the layer, but the regions answer for it as well through
    // invertsAlpha, so both have to be back to false after the second inversion.
    EXPECT_FALSE(live()->layerByID(4)->options()->getBool(QStringLiteral("invertRegions"), 0, found));
    EXPECT_FALSE(live()->layerByID(4)->regionByID(0)->invertsAlpha());
}

TEST_F(CRegionManagerEditsTest, AtTheLayerLimitTheUserIsToldAndNothingIsAdded)
{
    // Ids 5 to 12 give eight layers at positions 3 to 10, following Sky and Shade. With the main
    // layer that makes 1 + 2 + 8 = 11, the number at which the next ordinary layer is refused.
    QList<SettingsLayer *> layers;
    for (int id = 5; id < 13; ++id)
        layers << layerRecord(id, id - 2);
    apply(changeOf(layers, 5));
    ASSERT_EQ(live()->numLayers(), 11);
    const QString before = packet();

    // Catches the error messages as text, so that no dialog waits for a click. Adding and
    // duplicating report the limit separately, hence two equal entries.
    lumoratest::ScriptedPrompter prompter;
    manager->addLayer();
    manager->duplicateCurrentLayer();
    settle();
    EXPECT_EQ(prompter.criticals(),
              (QStringList(2, QStringLiteral("Too Many Layers: You've reached the maximum number of layers allowed."))));
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(packet(), before);

    // The heal/clone layer is not held to the limit, and comes once.
    manager->addHealCloneLayer();
    settle();
    EXPECT_EQ(live()->numLayers(), 12);
    EXPECT_EQ(live()->layerByPos(1)->layerID(), Settings::kCloneLayerID);
    manager->addHealCloneLayer();
    settle();
    EXPECT_EQ(live()->numLayers(), 12);
    // The second heal/clone request is refused without a word: one command in all, and still the
    // two messages from before.
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(prompter.criticals().size(), 2);
}

TEST_F(CRegionManagerEditsTest, DuplicatingTheHealCloneLayerGivesPlainShapes)
{
    SettingsLayer *heal = layerRecord(Settings::kCloneLayerID, 1, QStringLiteral("Heal/Clone Layer"));
    // Region ids 3 and 6 differ from positions 0 and 1, so the checks below can show that the copy
    // keeps both.
    heal->addRegion(polygonClone(3, 0));
    heal->addRegion(circleClone(6, 1));
    apply(changeOf({heal}, Settings::kCloneLayerID));
    const SettingsLayer *source = live()->layerByID(Settings::kCloneLayerID);
    // Kept as a string of its own, to be compared with the copy's id and again with the source's
    // after the edit.
    const QString polygonCache = dynamic_cast<CShapeRegion *>(source->regionByID(3))->getCacheID().qstring();
    const QString before = packet();

    manager->duplicateCurrentLayer();
    settle();
    EXPECT_EQ(lastCommandText(), QStringLiteral("Duplicate Heal/Clone Layer"));
    EXPECT_EQ(live()->currentLayer(), Settings::kCloneLayerID);
    // Positions start at 0 with the main layer, so the last one is the layer count less one. The
    // copy goes there, far from its source at position 1.
    const SettingsLayer *copy = live()->layerByPos(live()->numLayers() - 1);
    ASSERT_NE(copy, nullptr);
    // Next to the heal/clone id the first free id is taken.
    EXPECT_EQ(copy->layerID(), 2);
    EXPECT_EQ(copy->name().qstring(), QStringLiteral("Heal/Clone Layer Copy"));
    ASSERT_EQ(copy->numRegions(), 2);
    const SettingsRegion *plainPolygon = copy->regionByID(3);
    const SettingsRegion *plainCircle = copy->regionByID(6);
    ASSERT_NE(plainPolygon, nullptr);
    ASSERT_NE(plainCircle, nullptr);
    EXPECT_EQ(plainPolygon->type(), SettingsRegion::Polygon);
    EXPECT_EQ(plainPolygon->regionPos(), 0);
    EXPECT_EQ(plainCircle->type(), SettingsRegion::Circular);
    EXPECT_EQ(plainCircle->regionPos(), 1);
    // The type value alone could be changed on a clone object. The casts show that the copies
    // really are of plain classes without the clone interface.
    EXPECT_EQ(dynamic_cast<const ICloneRegion *>(plainPolygon), nullptr);
    EXPECT_EQ(dynamic_cast<const ICloneRegion *>(plainCircle), nullptr);
    EXPECT_EQ(QString::fromLatin1(plainPolygon->regionText()), QStringLiteral("Polygon"));
    EXPECT_EQ(dynamic_cast<const CShapeRegion *>(plainPolygon)->points(),
              dynamic_cast<const CShapeRegion *>(source->regionByID(3))->points());
    EXPECT_EQ(dynamic_cast<const CircularSettingsRegion *>(plainCircle)->point(), QPoint(60, 60));
    // The copy has the same points but needs a cache id of its own, or the two shapes would share
    // one cache entry although one is a clone and the other is not.
    EXPECT_NE(dynamic_cast<const CShapeRegion *>(plainPolygon)->getCacheID().qstring(), polygonCache);
    // The heal/clone layer keeps its clones.
    source = live()->layerByID(Settings::kCloneLayerID);
    EXPECT_EQ(source->regionByID(3)->type(), SettingsRegion::PolygonClone);
    EXPECT_EQ(source->regionByID(6)->type(), SettingsRegion::CircleClone);
    EXPECT_EQ(dynamic_cast<CShapeRegion *>(source->regionByID(3))->getCacheID().qstring(), polygonCache);
    expectUndoGives(before);
}

} // namespace

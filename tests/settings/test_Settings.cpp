// Settings and their layers: construction, ids and positions, copies, factory completion, the
// plug-in view, and the region base.

#include "PluginImageSettingsImpl.h"
#include "Settings.h"
#include "MessageCapture.h"
#include "PluginOptionListImpl.h"
#include "SettingsTestSupport.h"

#include <memory>

using namespace settingstest;

namespace {

// Adds nothing to the shared fixture; it only gives the tests below a suite name of their own.
class SettingsLayers : public SettingsTest
{
};

TEST_F(SettingsLayers, NewObjects)
{
    // The flag decides whether the settings start with a main layer: false gives none, true gives
    // layer 0 at position 0. In both, -1 stands for "no layer".
    const Settings empty(false);
    EXPECT_EQ(empty.numLayers(), 0);
    EXPECT_EQ(empty.currentLayer(), -1);
    EXPECT_EQ(empty.settingsVersion(), 66);
    EXPECT_TRUE(empty.respectsTransform());
    EXPECT_FALSE(empty.forceReset());
    EXPECT_EQ(empty.currentSettingsLayer(), nullptr);
    EXPECT_EQ(empty.layerByID(-1), nullptr);
    EXPECT_EQ(empty.startLayerID(), -1);
    ASSERT_NE(empty.proxy(), nullptr);

    const Settings main(true);
    EXPECT_EQ(layerOrder(main), "0@0");
    EXPECT_EQ(main.currentLayer(), 0);
    ASSERT_NE(main.mainLayer(), nullptr);
    EXPECT_EQ(main.currentSettingsLayer(), main.mainLayer());
    // An id of -1 falls back to the main layer. The empty settings above have none to fall back
    // to, so the same call gives null there.
    EXPECT_EQ(main.layerByID(-1), main.mainLayer());
    ASSERT_NE(main.mainLayer()->options(), nullptr);
    EXPECT_EQ(main.mainLayer()->options()->count(), 0);
    EXPECT_EQ(main.mainLayer()->numRegions(), 0);

    const SettingsLayer fresh;
    EXPECT_EQ(fresh.layerID(), -1);
    EXPECT_EQ(fresh.layerPos(), -1);
    // The current region starts at 0 although id and position start at -1. Tests that build a
    // delta layer by hand therefore set it to -1 themselves.
    EXPECT_EQ(fresh.currentRegion(), 0);
    // A plain layer has no option list until one is set, while the main layer made by
    // Settings(true) already has an empty one.
    EXPECT_EQ(fresh.options(), nullptr);
    EXPECT_TRUE(fresh.enabled());
}

// The next id is one above the highest, so 0, 1, 5 gives 6 and the gap stays. Once the clone
// layer's id is held, or would be the result, the first free id from 1 up is taken instead: 0, 2
// and the clone layer give 1. Id 0 belongs to the main layer and is not handed out even when free.
TEST_F(SettingsLayers, NextLayerId)
{
    const struct
    {
        std::vector<int> ids;
        int next;
    } cases[] = {
        {{}, 1},
        {{0}, 1},
        {{0, 1, 5}, 6},
        {{0, 1, Settings::kCloneLayerID}, 2},
        {{0, 2, Settings::kCloneLayerID}, 1},
        {{Settings::kCloneLayerID}, 1},
        // Next to the heal-and-clone layer's id the gaps are filled instead.
        {{0, Settings::kCloneLayerID - 1}, 1},
    };
    for (const auto &c : cases) {
        Settings s(false);
        // Positions run from 0 without gaps, so the next position equals the number of layers.
        int position = 0;
        for (int layerId : c.ids)
            s.addLayer(layer(layerId, position++));
        EXPECT_EQ(s.nextLayerID(), c.next) << ::testing::PrintToString(c.ids);
        EXPECT_EQ(s.nextLayerPos(), int(c.ids.size()));
    }
}

TEST_F(SettingsLayers, AddingKeepsExplicitPositionsAndAppendsTheRest)
{
    Settings s(true);
    s.addLayer(layer(4, 7));
    // Position -1 asks for a place on top. The highest position is 7, so the layer lands at 8, not
    // at 2.
    s.addLayer(layer(2, -1));
    EXPECT_EQ(layerOrder(s), "0@0 4@7 2@8");
    EXPECT_EQ(s.layerByPos(8)->layerID(), 2);
    EXPECT_EQ(s.layerByPos(3), nullptr);
    EXPECT_EQ(s.startLayerID(), 0);
    // Closes the gaps but keeps the order: positions 0, 7, 8 become 0, 1, 2.
    s.reorderLayers(true);
    EXPECT_EQ(layerOrder(s), "0@0 4@1 2@2");
}

TEST_F(SettingsLayers, TakeLayer)
{
    // The layer above the taken one becomes current, whichever was current.
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {2, 1}, {3, 2}}));
    // The pairs are id and position, so layer 3 at position 2 lies directly above layer 2, which
    // is taken next.
    s->setCurrentLayer(0);
    // The caller owns a taken layer, so the smart pointer frees it.
    std::unique_ptr<SettingsLayer> taken(s->takeLayerByID(2));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->layerID(), 2);
    EXPECT_EQ(s->currentLayer(), 3);
    // Taking a layer also closes the gap: layer 3 moves from position 2 to 1.
    EXPECT_EQ(layerOrder(*s), "0@0 3@1");

    // Taking the top layer leaves none above: current goes to -1 and then to 0.
    s->setCurrentLayer(3);
    taken.reset(s->takeLayerByID(3));
    EXPECT_EQ(s->currentLayer(), 0);
    EXPECT_EQ(layerOrder(*s), "0@0");

    // An unknown id gives nothing but still renumbers.
    s->mainLayer()->setLayerPos(4);
    EXPECT_EQ(s->takeLayerByID(9), nullptr);
    // The position of 4 set above is back at 0 although no layer was found.
    EXPECT_EQ(layerOrder(*s), "0@0");
}

// Unlike takeLayerByID, removal picks the new current layer by the next higher id rather than by
// position, and it leaves the positions of the others alone.
TEST_F(SettingsLayers, RemoveLayerHandsItOverWithoutLeavingItIndexed)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}, {4, 2}}));
    // The pointer has to be fetched first, because removeLayer returns only a flag and the layer
    // can no longer be looked up afterwards.
    SettingsLayer *top = s->layerByID(4);
    s->setCurrentLayer(4);
    EXPECT_TRUE(s->removeLayer(4));
    delete top; // the caller owns it now
    // It stays at -1; takeLayerByID would go on to 0.
    EXPECT_EQ(s->currentLayer(), -1); // no higher id left
    EXPECT_EQ(s->numLayers(), 2);
    EXPECT_EQ(layerOrder(*s), "0@0 1@1");
    // The layer is already deleted here, so an entry left in the position index would hand out a
    // dangling pointer.
    EXPECT_EQ(s->layerByPos(2), nullptr);

    // With a higher id left, that one becomes current.
    SettingsLayer *middle = s->layerByID(1);
    s->addLayer(layer(7, 2));
    s->setCurrentLayer(1);
    s->removeLayer(1);
    delete middle;
    EXPECT_EQ(s->currentLayer(), 7);
    // Layer 7 was still at position 2 after the removal. Closing the gap is a separate step that
    // the caller has to ask for.
    s->reorderLayers(true);
    EXPECT_EQ(layerOrder(*s), "0@0 7@1");
}

// Both arguments are positions, not ids. A target out of range, -1 or 9, means the top, while a
// source that holds no layer, 5, moves nothing.
TEST_F(SettingsLayers, MoveLayer)
{
    const struct
    {
        int from;
        int to;
        const char *order;
    } cases[] = {
        {0, 2, "1@0 2@1 0@2"},  {2, 0, "2@0 0@1 1@2"}, {1, 1, "0@0 1@1 2@2"},
        {0, -1, "1@0 2@1 0@2"}, {0, 9, "1@0 2@1 0@2"}, {5, 0, "0@0 1@1 2@2"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}, {2, 2}}));
        s->setCurrentLayer(1);
        s->moveLayer(c.from, c.to);
        EXPECT_EQ(layerOrder(*s), c.order) << c.from << " -> " << c.to;
        // The current layer is kept as an id, so it stays 1 wherever that layer moves.
        EXPECT_EQ(s->currentLayer(), 1);
    }
    // Positions with gaps: the layer at position 7 is found by its position.
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 4}, {2, 7}}));
    s->moveLayer(7, 0);
    // The move also renumbers: the positions 0, 4, 7 end as 0, 1, 2.
    EXPECT_EQ(layerOrder(*s), "2@0 0@1 1@2");
}

TEST_F(SettingsLayers, CopiesAreDeepAndKeepTheFormat)
{
    std::unique_ptr<Settings> source(settingsWith({{0, 0}, {1, 1}}));
    // Version, transform flag and reset flag all get values that differ from those of new
    // settings, so a copy that forgot one would show its default.
    source->setSettingsVersion(40);
    source->setRespectsTransform(false);
    source->setForceReset(true);
    source->addDeleteLayer(6);
    source->setCurrentLayer(1);
    SettingsLayer *l1 = source->layerByID(1);
    l1->options()->setInt(id("cont"), 0, 25, false);
    l1->addRegion(new TestDisc(0, 0, 12));
    l1->addRegion(new TestDisc(3, 1, 30));
    // The current region is named by id, here the second disc, whose position is 1.
    l1->setCurrentRegion(3);
    l1->setEnabled(false);
    l1->addDeleteRegion(8);

    const std::string before = describe(*source);
    // The three forms are the constructor from a pointer, the copy constructor and assignment. The
    // last one writes over settings that already hold layers 0 and 5, and layer 5 must be gone
    // afterwards.
    for (int form = 0; form < 3; ++form) {
        std::unique_ptr<Settings> copy;
        if (form == 0)
            copy = std::make_unique<Settings>(source.get());
        else if (form == 1)
            copy = std::make_unique<Settings>(*source);
        else {
            copy = std::make_unique<Settings>(true);
            copy->addLayer(layer(5, 1));
            *copy = *source;
        }
        EXPECT_EQ(describe(*copy), before) << "form " << form;
        EXPECT_EQ(copy->settingsVersion(), 40);
        EXPECT_FALSE(copy->respectsTransform());
        EXPECT_TRUE(copy->forceReset());
        EXPECT_EQ(copy->delLayers(), QList<int>{6});
        // The plug-in view must belong to the copy. One taken over from the source would show the
        // source's layers and dangle once that is gone.
        EXPECT_EQ(copy->proxy()->settings(), copy.get());
        EXPECT_EQ(copy->layerByID(1)->delRegions(), QList<int>{8});

        // Changing the copy leaves the source as it was.
        SettingsLayer *c1 = copy->layerByID(1);
        EXPECT_NE(c1, l1);
        EXPECT_NE(c1->options(), l1->options());
        EXPECT_NE(c1->regionByID(3), l1->regionByID(3));
        // One change for each thing a shallow copy could share: an option value, a field of a
        // region, the set of regions and the list of another layer.
        c1->options()->setInt(id("cont"), 0, -5, false);
        static_cast<TestDisc *>(c1->regionByID(3))->setRadius(1);
        c1->removeRegionWithID(0);
        copy->mainLayer()->options()->setBool(id("useHSL"), 0, true, false);
        // Checked in each pass, since the next form copies the same source again.
        EXPECT_EQ(describe(*source), before);
    }
    // The cast selects the constructor that takes a pointer; null gives settings without layers.
    EXPECT_EQ(Settings(static_cast<const Settings *>(nullptr)).numLayers(), 0);
}

TEST_F(SettingsLayers, LayerCopiesOwnTheirOwnListsAndRegions)
{
    SettingsLayer source;
    source.setLayerID(2);
    source.setLayerPos(1);
    source.setName("Sky");
    source.setOptions(new OptionList(true));
    // Lists of options to set and options to delete are separate objects, and a copy needs its own
    // of each.
    source.setDelOptions(new OptionList(true));
    source.options()->setDouble(id("exposureval"), 0, 0.5, false);
    source.delOptions()->add(id("sat"), 0);
    source.addRegion(new TestDisc(1, 0, 5));
    {
        // Both copy forms are deep: destroying a copy frees nothing of the source.
        const SettingsLayer byReference(source);
        const SettingsLayer byPointer(&source);
        // Both copies are checked for equal content and for different addresses; equal content
        // alone would also hold for shared lists.
        for (const SettingsLayer *copy : {&byReference, &byPointer}) {
            EXPECT_EQ(copy->layerID(), 2);
            EXPECT_EQ(copy->layerPos(), 1);
            EXPECT_EQ(copy->name(), MString("Sky"));
            EXPECT_NE(copy->options(), source.options());
            EXPECT_NE(copy->delOptions(), source.delOptions());
            EXPECT_TRUE(copy->delOptions()->contains(id("sat"), 0));
            EXPECT_NE(copy->regionByID(1), source.regionByID(1));
            EXPECT_EQ(regionOrder(*copy), "1@0");
        }
    }
    bool found = false;
    // The copies are destroyed by now, so reading the source shows that they freed only what was
    // theirs.
    EXPECT_EQ(source.options()->getDouble(id("exposureval"), 0, found), 0.5);
    EXPECT_EQ(static_cast<TestDisc *>(source.regionByID(1))->radius(), 5);
}

TEST_F(SettingsLayers, MainLayerIsAlwaysEnabled)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}}));
    // The call is ignored for layer 0 and obeyed for layer 1. Applying a delta does not go through
    // this refusal, as the delta tests show.
    s->mainLayer()->setEnabled(false);
    s->layerByID(1)->setEnabled(false);
    EXPECT_TRUE(s->mainLayer()->enabled());
    EXPECT_FALSE(s->layerByID(1)->enabled());
}

TEST_F(SettingsLayers, MergeWithDefaultsFillsOnlyWhatLayerZeroLacks)
{
    Settings s(true);
    OptionList *main = s.mainLayer()->options();
    main->setInt(id("cont"), 0, 33, false);
    s.mergeWithDefaults();
    bool found = false;
    // A value that is already held wins over its default; the two options below were missing and
    // are added.
    EXPECT_EQ(main->getInt(id("cont"), 0, found), 33);
    EXPECT_TRUE(main->contains(id("exposureval"), 0));
    EXPECT_TRUE(main->contains(id("sharpenon"), 0));
    // Flag 2 (lens correction data, auto rotation) and metadata are never filled in.
    for (const char *name : {"autorotate", "warpa", "profilelens", "rating", "keywordlist", "GPSLatitude"})
        EXPECT_FALSE(main->contains(id(name), 0)) << name;
}

TEST_F(SettingsLayers, PluginViewAddressesLayersByPosition)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {5, 1}, {3, 2}}));
    // The list is freed and the pointer cleared right after, so the layer does not keep the
    // address of a deleted list.
    delete s->layerByID(3)->options();
    s->layerByID(3)->setOptions(nullptr);
    PluginImageSettings *view = s->proxy();
    EXPECT_EQ(view->count(), 3);
    // The view's index is a position: 1 finds layer 5, whose id has no part in it. The cast brings
    // both sides to the same pointer type.
    EXPECT_EQ(view->options(1), static_cast<PluginOptionList *>(s->layerByID(5)->options()->proxy()));
    EXPECT_EQ(view->options(2), nullptr);
    // Three layers fill the positions 0 to 2, so this index lies just past the end and gives null,
    // as does a layer without options.
    EXPECT_EQ(view->options(3), nullptr);
    s->setCurrentLayer(3);
    // The current layer is translated from id to position: layer 3 sits at 2. No current layer,
    // -1, reads as 0, but an id that is not held, 9, reads as -1.
    EXPECT_EQ(view->currentLayer(), 2);
    s->setCurrentLayer(-1);
    EXPECT_EQ(view->currentLayer(), 0);
    s->setCurrentLayer(9);
    EXPECT_EQ(view->currentLayer(), -1);
}

TEST_F(SettingsLayers, ProcessingSettingsCountUsers)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}}));
    ProcessingSettings snapshot(s.get());
    // Making the snapshot does not count as a use. Both calls below return the count after their
    // change.
    EXPECT_EQ(snapshot.useCount(), 0);
    EXPECT_EQ(snapshot.addUse(), 1);
    EXPECT_EQ(snapshot.addUse(), 2);
    EXPECT_EQ(snapshot.releaseUse(), 1);
    EXPECT_EQ(describe(snapshot), describe(*s));
}

// EXPECT_DEATH runs its statement in a child process, so the test program goes on, and matches the
// text against what the child wrote to standard error.
TEST_F(SettingsLayers, BrokenPreconditionsStopTheProgram)
{
    EXPECT_DEATH(Settings(false).addLayer(new SettingsLayer), "Your layer needs a ID");
    EXPECT_DEATH(
        {
            Settings s(true);
            s.addLayer(layer(0, 1));
        },
        "Allready containers layerID");
    // Both layers claim position 0. With false the reordering stops the program on such a clash.
    EXPECT_DEATH(
        {
            std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}}));
            s->layerByID(1)->setLayerPos(0);
            s->reorderLayers(false);
        },
        "Duplicate position.");
    // The region lacks the id here, since a new TestDisc has -1. A layer without an id does take
    // regions that have one, as the next test shows.
    EXPECT_DEATH(SettingsLayer().addRegion(new TestDisc), "Your layer needs a ID");
    EXPECT_DEATH(Settings(true).removeLayer(-1), "Trying to remove layer with no number");
}

// ---------------------------------------------------------------------------------------------
// Regions of a layer

TEST_F(SettingsLayers, RegionIdsAndPositions)
{
    SettingsLayer l;
    EXPECT_EQ(l.nextRegionID(), 0);
    EXPECT_EQ(l.nextRegionPos(), 0);
    l.addRegion(new TestDisc(3, -1));
    l.addRegion(new TestDisc(4, -1));
    EXPECT_EQ(regionOrder(l), "3@0 4@1");
    EXPECT_EQ(l.nextRegionID(), 5);

    // A taken id is logged for every step up.
    lumoratest::MessageCapture log;
    // Id 3 is taken, and so is the next one, 4. Each failed try is logged once and the region ends
    // up as 5.
    l.addRegion(new TestDisc(3, -1));
    EXPECT_EQ(log.lines().count("ERROR: Layer already contains region ID = 3, something is wrong here!"), 1);
    EXPECT_EQ(log.lines().count("ERROR: Layer already contains region ID = 4, something is wrong here!"), 1);
    EXPECT_EQ(regionOrder(l), "3@0 4@1 5@2");

    // Moving works on positions, from 2 to 0, while removing below works on ids. Both renumber the
    // positions.
    l.moveRegion(2, 0);
    EXPECT_EQ(regionOrder(l), "5@0 3@1 4@2");
    l.removeRegionWithID(3);
    EXPECT_EQ(regionOrder(l), "5@0 4@1");
    // An unknown id is skipped without any change.
    l.removeRegionWithID(42);
    EXPECT_EQ(l.numRegions(), 2);
    EXPECT_EQ(l.regionByPos(1), l.regionByID(4));

    // Regions set anew are indexed by their own positions; the dropped ones are not indexed.
    SettingsRegion *dropped = l.regionByID(5);
    // The map is keyed by region id, not by position.
    QMap<int, SettingsRegion *> kept{{4, l.regionByID(4)}};
    l.setRegions(kept);
    // setRegions does not free regions missing from the new map, so the test deletes the one it
    // left out.
    delete dropped;
    // The kept region stays at position 1; setting regions does not close gaps.
    EXPECT_EQ(regionOrder(l), "4@1");
}

// What the region manager relies on when it builds deltas: looking up a free position adds
// nothing, deletions are listed as asked, and a copied layer owns everything it holds.
TEST_F(SettingsLayers, BookkeepingOfTheRegionManager)
{
    // Held by a smart pointer so that the source can be destroyed before its copy is read.
    auto source = std::make_unique<SettingsLayer>();
    source->setLayerID(3);
    source->setOptions(new OptionList(true));
    source->options()->setInt(id("cont"), 0, 12, false);
    source->addRegion(new TestDisc(1, 0, 5));
    EXPECT_EQ(source->regionByPos(7), nullptr);
    EXPECT_EQ(source->regionByPos(-1), nullptr);
    // Reading a map by index would insert an empty entry for a free position. The two lookups
    // above must not have made this index grow.
    EXPECT_EQ(source->regionsByPos().size(), 1);
    EXPECT_EQ(source->numRegions(), 1);

    source->addDeleteRegion(4);
    // The same id twice stays twice in the list, for regions as for layers; duplicates are not
    // filtered out.
    source->addDeleteRegion(4);
    EXPECT_EQ(source->delRegions(), (QList<int>{4, 4}));
    Settings delta(false);
    delta.addDeleteLayer(2);
    delta.addDeleteLayer(2);
    EXPECT_EQ(delta.delLayers(), (QList<int>{2, 2}));

    TestDisc *region = static_cast<TestDisc *>(source->regionByID(1));
    // The type is changed while the object stays a TestDisc, so the copy has to carry over the
    // type as well as the kind of object.
    region->setType(SettingsRegion::Polygon);
    const SettingsLayer copy(*source);
    source.reset();
    bool found = false;
    EXPECT_EQ(copy.options()->getInt(id("cont"), 0, found), 12);
    ASSERT_NE(copy.regionByPos(0), nullptr);
    EXPECT_EQ(copy.regionByPos(0)->type(), SettingsRegion::Polygon);
    EXPECT_EQ(static_cast<TestDisc *>(copy.regionByPos(0))->radius(), 5);
    EXPECT_EQ(copy.delRegions(), (QList<int>{4, 4}));
}

TEST_F(SettingsLayers, RegionsClaimingOnePositionStayIndexed)
{
    QMap<int, SettingsRegion *> regions{{1, new TestDisc(1, 0)}, {2, new TestDisc(2, 0)}, {5, new TestDisc(5, 3)}};
    lumoratest::MessageCapture log;
    SettingsLayer l(new OptionList(true), regions);
    // Unlike the default constructor, which starts at region 0, this one starts with none.
    EXPECT_EQ(l.currentRegion(), -1);
    // Regions 1 and 2 both claim position 0 and region 5 claims 3. Were one position to hold one
    // entry, a region would drop out, so they are renumbered 0, 1, 2 and the clash is logged.
    EXPECT_EQ(regionOrder(l), "1@0 2@1 5@2");
    EXPECT_TRUE(log.contains("two regions at one position"));
}

TEST_F(SettingsLayers, ResetRegionCachesReachesMaskCachingKinds)
{
    SettingsLayer l;
    // The counters are read after the call through these pointers, which stay valid because the
    // layer holds the objects themselves.
    auto *disc = new TestDisc(0, 0);
    auto *clone = new TestCloneDisc(1, 1);
    l.addRegion(disc);
    l.addRegion(clone);
    l.resetRegionCaches();
    EXPECT_EQ(disc->cacheResets, 1);
    EXPECT_EQ(clone->cacheResets, 1);
}

// ---------------------------------------------------------------------------------------------
// The region base

TEST_F(SettingsLayers, RegionDefaultsAndCommonFields)
{
    TestDisc disc;
    EXPECT_EQ(disc.regionID(), -1);
    EXPECT_EQ(disc.regionPos(), -1);
    EXPECT_EQ(disc.name(), MString("SettingsRegion"));
    EXPECT_TRUE(disc.enabled());
    EXPECT_FALSE(disc.invertsAlpha());
    EXPECT_EQ(disc.blendMode(), SettingsRegion::Additive);
    EXPECT_EQ(disc.revision(), 1);
    EXPECT_EQ(disc.type(), SettingsRegion::Circular);
    EXPECT_EQ(TestCloneDisc().type(), SettingsRegion::CircleClone);

    TestDisc source(7, 3, 44);
    source.setName("Eye");
    source.setInvertsAlpha(true);
    source.setEnabled(false);
    source.setBlendMode(SettingsRegion::Subtractive);
    // Assigning through the base type runs the operator of the base, which knows nothing of a
    // radius. That the radius still arrives shows that it calls on to the kind's own code.
    SettingsRegion &target = disc;
    target = source;
    EXPECT_EQ(disc.regionID(), 7);
    EXPECT_EQ(disc.regionPos(), 3);
    EXPECT_EQ(disc.name(), MString("Eye"));
    EXPECT_TRUE(disc.invertsAlpha());
    EXPECT_FALSE(disc.enabled());
    EXPECT_EQ(disc.blendMode(), SettingsRegion::Subtractive);
    EXPECT_EQ(disc.radius(), 44); // the kind's own update ran
    EXPECT_TRUE(disc == source);
}

TEST_F(SettingsLayers, RegionKindsAreMadeByTypeTextInAnyCase)
{
    std::unique_ptr<SettingsRegion> a(SettingsRegion::makeKind("CIRCULAR"));
    std::unique_ptr<SettingsRegion> b(SettingsRegion::makeKind("circleclone"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->type(), SettingsRegion::Circular);
    EXPECT_EQ(b->type(), SettingsRegion::CircleClone);
    // A type text that names no known kind gives null, so callers have to test the result.
    EXPECT_EQ(SettingsRegion::makeKind("Hexagon"), nullptr);
}

TEST_F(SettingsLayers, RegionPacketText)
{
    TestDisc disc(4, 2, 17.5);
    disc.setName("Face");
    const QString text = disc.toString();
    EXPECT_TRUE(text.contains("mib:settings")) << text.toStdString();
    // A single region is written without the packet wrapper that a full settings packet has.
    EXPECT_FALSE(text.contains("xpacket"));
    // A new disc has id and position -1, so the values below can only come from the text.
    TestDisc back;
    ASSERT_TRUE(back.fromString(text));
    EXPECT_EQ(back.regionID(), 4);
    EXPECT_EQ(back.regionPos(), 2);
    EXPECT_EQ(back.name(), MString("Face"));
    EXPECT_EQ(back.radius(), 17.5);

    lumoratest::MessageCapture log;
    // Text that cannot be parsed is reported by the result and a log line, not by an exception
    // that reaches the caller.
    EXPECT_FALSE(back.fromString("<x:xmpmeta"));
    EXPECT_TRUE(log.contains("XMP Error: "));
}

} // namespace

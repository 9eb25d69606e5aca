// Changes of settings: applying deltas, differences, inverses (undo) and similarity.

#include "Settings.h"
#include "SettingsTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

using namespace settingstest;

namespace {

// The fixture checks deltas mostly through describe(), which turns whole settings into text, so
// one comparison covers layers, options and regions together.
class SettingsDelta : public SettingsTest
{
protected:
    // A layer without an option list gives an empty text, so callers need no check for null first.
    QString text(const SettingsLayer *l, const char *option) const
    {
        return l->options() ? optionxmptest::heldText(*l->options(), id(option), 0) : QString();
    }

    // Applies the change and then its inverse to a copy of current and expects current back.
    void expectUndoRestores(const Settings &current, Settings &change, bool merge)
    {
        // The inverse is built from the settings as they were before the change, because that is
        // where the old values are. After the update they could no longer be found.
        Settings undo(false);
        // inverse() takes a pointer to non-const settings, hence the cast.
        EXPECT_TRUE(undo.inverse(const_cast<Settings *>(&current), &change));
        Settings applied(&current);
        applied.update(&change, merge);
        // A change without effect would make the undo check pass whatever the inverse holds, so
        // this asks for a visible difference first.
        EXPECT_NE(describe(applied), describe(current)) << "the change changes nothing";
        applied.update(&undo, merge);
        EXPECT_EQ(describe(applied), describe(current));
    }
};

// Null and a delta that holds nothing are both accepted and change nothing.
TEST_F(SettingsDelta, CurrentLayerOnly)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}, {2, 2}}));
    const std::string before = describe(*s);
    Settings none(false);
    s->update(&none, true);
    s->update(nullptr, true);
    EXPECT_EQ(describe(*s), before);

    // This delta has no layers at all; naming a current layer is enough to be a change.
    Settings toTwo(false);
    toTwo.setCurrentLayer(2);
    s->update(&toTwo, true);
    EXPECT_EQ(s->currentLayer(), 2);
    // With the current layer set back by hand, the rest must equal the earlier text, so nothing
    // else was touched.
    s->setCurrentLayer(0);
    EXPECT_EQ(describe(*s), before);
}

// A new layer at position 1 pushes the layers at 1 and 2 to 2 and 3. Position 5 is free and above
// all others, so nothing moves and the gap below it stays.
TEST_F(SettingsDelta, NewLayersLiftTheLayersAtAndAboveThem)
{
    const struct
    {
        int position;
        const char *order;
    } cases[] = {
        {1, "0@0 3@1 1@2 2@3"},
        {5, "0@0 1@1 2@2 3@5"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}, {2, 2}}));
        Settings delta(false);
        delta.addLayer(layer(3, c.position, "New"));
        s->update(&delta, false);
        EXPECT_EQ(layerOrder(*s), c.order);
        // The delta keeps its own layer. Sharing one object would leave two owners.
        ASSERT_NE(s->layerByID(3), delta.layerByID(3)); // a copy went in
        EXPECT_EQ(s->layerByID(3)->name(), MString("New"));
    }
}

TEST_F(SettingsDelta, DeletedLayers)
{
    // An id the target lacks deletes nothing, but the positions are renumbered.
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 3}, {2, 7}}));
    Settings missing(false);
    missing.addDeleteLayer(9);
    s->update(&missing, false);
    // The positions 0, 3, 7 are closed up to 0, 1, 2 although no layer went.
    EXPECT_EQ(layerOrder(*s), "0@0 1@1 2@2");

    // Deleting the current layer with a delta that names no current layer makes layer 0 current.
    s->setCurrentLayer(2);
    // Settings(false) starts with current layer -1, which in a delta means that it names none.
    Settings removal(false);
    removal.addDeleteLayer(2);
    s->update(&removal, false);
    EXPECT_EQ(layerOrder(*s), "0@0 1@1");
    EXPECT_EQ(s->currentLayer(), 0);
}

TEST_F(SettingsDelta, LayerFieldsOfADelta)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}}));
    // The update changes the held layer in place, so this pointer stays good through all the
    // deltas below.
    SettingsLayer *target = s->layerByID(1);
    target->setName("Sky");
    target->setCurrentRegion(4);

    Settings keep(false);
    SettingsLayer *d = deltaLayer(1, 1);
    // An empty name in a delta means "keep the name", so a delta cannot clear one this way.
    d->setName(MString());
    d->setEnabled(false);
    keep.addLayer(d);
    s->update(&keep, false);
    EXPECT_EQ(target->name(), MString("Sky"));
    EXPECT_EQ(target->currentRegion(), 4);
    EXPECT_FALSE(target->enabled());
    EXPECT_EQ(target->layerPos(), 1);

    Settings clear(false);
    SettingsLayer *c = deltaLayer(1, 1);
    // The value -2 clears the current region, which then reads -1. The delta before named no
    // region and left 4 in place.
    c->setCurrentRegion(-2);
    c->setName("Ground");
    clear.addLayer(c);
    s->update(&clear, false);
    EXPECT_EQ(target->currentRegion(), -1);
    EXPECT_EQ(target->name(), MString("Ground"));
    EXPECT_TRUE(target->enabled()); // a delta layer always sets the flag

    // Also on the main layer, where setEnabled refuses.
    Settings main(false);
    auto *m = new SettingsLayer;
    // The flag has to be set before the id: once the layer is number 0, setEnabled ignores false.
    m->setEnabled(false);
    m->setLayerID(0);
    // A new layer starts with region 0, so without this line the delta would name a current
    // region.
    m->setCurrentRegion(-1);
    main.addLayer(m);
    s->update(&main, false);
    // The update writes the flag itself, so even the main layer can end up disabled. This is what
    // lets an inverse restore any earlier state of it.
    EXPECT_FALSE(s->mainLayer()->enabled());
}

TEST_F(SettingsDelta, RegionsOfADelta)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}}));
    SettingsLayer *target = s->layerByID(1);
    target->addRegion(new TestDisc(0, 1));
    target->addRegion(new TestDisc(1, 3));
    target->addRegion(new TestDisc(2, 4));
    // While this option is set, regions that come in through a delta are inverted too, although
    // the delta says nothing about it.
    target->options()->setBool(id("invertRegions"), 0, true, false);

    // A new region at position 1 moves the regions from there on consecutively.
    Settings add(false);
    SettingsLayer *a = deltaLayer(1, 1);
    a->setOptions(new OptionList(true));
    a->options()->setInt(id("cont"), 0, 5, false);
    a->addRegion(new TestDisc(7, 1));
    add.addLayer(a);
    s->update(&add, false);
    // The regions sat at 1, 3, 4. The new one takes 1 and the others follow at 2, 3, 4, so the gap
    // disappears as they are numbered on from there.
    EXPECT_EQ(regionOrder(*target), "7@1 0@2 1@3 2@4");
    // The layer stays inverted: the change did not touch its inversion.
    EXPECT_TRUE(target->regionByID(7)->invertsAlpha());

    // Another kind under the same id takes the region's place; positions run 0 .. n-1.
    Settings replace(false);
    SettingsLayer *r = deltaLayer(1, 1);
    // The delta says position 0, but a replacement stays where the old region was: it remains
    // third in the order, behind 7 and 0.
    r->addRegion(new TestCloneDisc(1, 0));
    replace.addLayer(r);
    s->update(&replace, false);
    EXPECT_EQ(regionOrder(*target), "7@0 0@1 1@2 2@3");
    EXPECT_EQ(target->regionByID(1)->type(), SettingsRegion::CircleClone);
    // The replacement is a new object, so the inversion has to be applied to it again.
    EXPECT_TRUE(target->regionByID(1)->invertsAlpha());

    // Deleted regions go and the rest are renumbered; unknown ids are skipped.
    Settings remove(false);
    SettingsLayer *d = deltaLayer(1, 1);
    d->addDeleteRegion(0);
    d->addDeleteRegion(99);
    remove.addLayer(d);
    s->update(&remove, false);
    // With region 0 gone the positions 0, 2, 3 become 0, 1, 2. Id 99 had no effect.
    EXPECT_EQ(regionOrder(*target), "7@0 1@1 2@2");
}

TEST_F(SettingsDelta, DifferenceOfSettingsFromThemselvesReplacesEverything)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}}));
    s->mainLayer()->options()->setInt(id("cont"), 0, 10, false);
    s->layerByID(1)->options()->setInt(id("sat"), 0, -20, false);
    s->layerByID(1)->addRegion(new TestDisc(0, 0, 3));
    s->layerByID(1)->addRegion(new TestDisc(4, 1, 6));

    Settings d(false);
    // With the same settings on both sides the result is not empty but a full replacement: each
    // layer is there with its options and regions.
    EXPECT_TRUE(d.diff(s.get(), s.get()));
    EXPECT_EQ(d.numDelLayers(), 0);
    EXPECT_EQ(layerOrder(d), "0@0 1@1");
    EXPECT_EQ(text(d.mainLayer(), "cont"), "10");
    EXPECT_EQ(text(d.layerByID(1), "sat"), "-20");
    // The regions are listed as deleted and added again as copies below. Applying this gives the
    // source back only if deletions run before additions; the other way round the new regions
    // would go as well.
    EXPECT_EQ(d.layerByID(1)->delRegions(), (QList<int>{0, 4}));
    EXPECT_EQ(regionOrder(*d.layerByID(1)), "0@0 4@1");
    EXPECT_NE(d.layerByID(1)->regionByID(0), s->layerByID(1)->regionByID(0));

    Settings applied(s.get());
    applied.update(&d, true);
    EXPECT_EQ(describe(applied), describe(*s));
}

// The two sides differ in several ways at once: layer 3 goes, layer 2 comes in below layer 1,
// layer 1 moves and changes "sat", and the main layer loses "cont" and one keyword.
TEST_F(SettingsDelta, DifferenceTurnsOldIntoNew)
{
    std::unique_ptr<Settings> oldSettings(settingsWith({{0, 0}, {1, 1}, {3, 2}}));
    oldSettings->mainLayer()->options()->setInt(id("cont"), 0, 10, false);
    oldSettings->mainLayer()->options()->setString(id("keywordlist"), 0, "cat,dog", false);
    oldSettings->layerByID(1)->options()->setInt(id("sat"), 0, 7, false);

    std::unique_ptr<Settings> newSettings(settingsWith({{0, 0}, {1, 2}, {2, 1}}));
    newSettings->mainLayer()->options()->setString(id("keywordlist"), 0, "cat", false);
    newSettings->layerByID(1)->options()->setInt(id("sat"), 0, 9, false);
    newSettings->layerByID(2)->addRegion(new TestDisc(0, 0));
    newSettings->setCurrentLayer(2);

    Settings d(false);
    d.diff(oldSettings.get(), newSettings.get());
    EXPECT_EQ(d.delLayers(), QList<int>{3});
    // A layer that only the new settings hold goes into the difference whole, with its region.
    ASSERT_NE(d.layerByID(2), nullptr);
    EXPECT_EQ(d.layerByID(2)->numRegions(), 1);
    // "cont" is held by the old main layer only: the difference removes it.
    ASSERT_NE(d.mainLayer()->delOptions(), nullptr);
    EXPECT_TRUE(d.mainLayer()->delOptions()->contains(id("cont"), 0));

    // Layer 1 moves up while layer 3 still sits there until the deletion: the positions meet
    // only for a moment.
    for (bool merge : {false, true}) {
        // Both modes must give the same result. With merging, a plain "cat" would only add to
        // "cat,dog" and leave "dog" behind, so the difference has to take that keyword out as
        // well.
        Settings applied(oldSettings.get());
        applied.update(&d, merge);
        EXPECT_EQ(describe(applied), describe(*newSettings)) << "merge " << merge;
        EXPECT_FALSE(applied.mainLayer()->options()->contains(id("cont"), 0));
    }
}

TEST_F(SettingsDelta, UndoOfAddedAndDeletedLayers)
{
    std::unique_ptr<Settings> current(settingsWith({{0, 0}, {1, 1}, {2, 2}}));
    current->layerByID(1)->addRegion(new TestDisc(0, 0, 8));
    current->layerByID(1)->options()->setInt(id("cont"), 0, 3, false);
    current->setCurrentLayer(1);

    for (bool merge : {false, true}) {
        Settings add(false);
        // Coming in at position 1 lifts layers 1 and 2. The undo has to delete the new layer and
        // also bring those two back to their old positions.
        SettingsLayer *added = layer(3, 1, "Added");
        added->addRegion(new TestDisc(0, 0));
        add.addLayer(added);
        add.setCurrentLayer(3);
        expectUndoRestores(*current, add, merge);

        Settings remove(false);
        // Undoing this needs the whole layer again, with its region, its option and its place
        // between 0 and 2.
        remove.addDeleteLayer(1);
        remove.addDeleteLayer(7); // not there: nothing to restore
        expectUndoRestores(*current, remove, merge);

        Settings undo(false);
        undo.inverse(current.get(), &add);
        // Undoing an addition is a deletion of the same id, and it names the current layer from
        // before, since the change had moved on to 3.
        EXPECT_EQ(undo.delLayers(), QList<int>{3});
        EXPECT_EQ(undo.currentLayer(), 1);
    }
}

TEST_F(SettingsDelta, UndoOfOptionAndRegionChangesOfADisabledLayer)
{
    std::unique_ptr<Settings> current(settingsWith({{0, 0}, {1, 1}}));
    SettingsLayer *l = current->layerByID(1);
    // The layer starts disabled and the change enables it. A delta layer sets the flag in any
    // case, so the inverse has to carry the old state.
    l->setEnabled(false);
    l->setCurrentRegion(-1);
    l->options()->setInt(id("cont"), 0, 25, false);
    l->options()->setInt(id("sat"), 0, 10, false);
    l->addRegion(new TestDisc(0, 0, 5));
    l->addRegion(new TestDisc(1, 1, 6));
    l->addRegion(new TestCloneDisc(2, 2));

    for (bool merge : {false, true}) {
        Settings change(false);
        SettingsLayer *d = deltaLayer(1, 1);
        d->setOptions(new OptionList(true));
        // The options cover three cases: "cont" goes from 25 to 50 and must return to 25,
        // "exposureval" is new and must vanish, and "sat" is deleted and must come back as 10.
        d->options()->setInt(id("cont"), 0, 50, false);
        d->options()->setDouble(id("exposureval"), 0, 1.0, false);
        d->setDelOptions(new OptionList(true));
        d->delOptions()->add(id("sat"), 0);
        // Region 1 keeps its kind and changes its radius from 6 to 99, region 5 is new at the
        // bottom and region 0 is deleted. The inverse has to restore values, presence and order
        // together.
        d->addRegion(new TestDisc(1, 1, 99));
        d->addRegion(new TestDisc(5, 0, 1));
        d->addRegion(new TestDisc(2, 2, 1)); // another kind under the clone's id
        d->addDeleteRegion(0);
        d->setName("Changed");
        d->setCurrentRegion(5);
        d->setEnabled(true);
        change.addLayer(d);
        expectUndoRestores(*current, change, merge);
    }

    // Removing options the layer does not hold (as removing all metadata does) changes nothing,
    // and undoing it brings none of them in at its default.
    for (const int layerId : {0, 1}) {
        SCOPED_TRACE(layerId);
        // Layer 0 holds none of these options, so there the change has no effect.
        // expectUndoRestores would refuse that, which is why the steps are written out here.
        Settings change(false);
        SettingsLayer *d = deltaLayer(layerId, layerId);
        // The list names options to delete; their values play no part.
        d->setDelOptions(new OptionList(true));
        for (const char *option : {"vibe", "GPSVersionID", "GPSStatus", "lens"})
            d->delOptions()->add(id(option), 0);
        d->delOptions()->add(id("cont"), 0); // held by layer 1: comes back with its value
        change.addLayer(d);
        Settings undo(false);
        undo.inverse(current.get(), &change);
        EXPECT_EQ(undo.numLayers(), 1) << "a change that moves nothing is undone by the layer it changes";
        Settings applied(current.get());
        applied.update(&change, false);
        applied.update(&undo, false);
        EXPECT_EQ(describe(applied), describe(*current));
    }
}

namespace {

// The stacking order a change should give, kept as plain lists of ids: layers from the bottom,
// and the regions of each layer in order.
struct StackModel
{
    // Index 0 is the bottom layer. The model keeps order only, so gaps between positions do not
    // show in it.
    std::vector<int> layers;
    // Only layers that have regions get an entry. The expected model must follow the same rule, or
    // two equal stacks would compare as different.
    std::map<int, std::vector<int>> regions;

    static StackModel of(const Settings &s)
    {
        StackModel model;
        // The map is keyed by position and iterates in key order, which gives the layers from the
        // bottom up.
        for (const SettingsLayer *l : s.layersByPos()) {
            model.layers.push_back(l->layerID());
            for (const SettingsRegion *r : l->regionsByPos())
                model.regions[l->layerID()].push_back(r->regionID());
        }
        return model;
    }
    // Compares both members; the order within each list counts.
    bool operator==(const StackModel &) const = default;
};

// GoogleTest uses this operator to print the model when a comparison fails.
std::ostream &operator<<(std::ostream &out, const StackModel &model)
{
    for (int layer : model.layers) {
        out << layer << '(';
        // at() throws for a missing key, and a layer without regions has no entry, hence the test
        // with count() first.
        for (int region : model.regions.count(layer) ? model.regions.at(layer) : std::vector<int>())
            out << region << ' ';
        out << ") ";
    }
    return out;
}

// Random settings and random compound changes of them, built together with the order each change
// should give: deleted layers and regions leave the lists, a new layer goes in before the layer
// whose position it takes (or on top), a new region before the region at its position once the
// deleted ones are gone.
class RandomEdits
{
public:
    // The numbers of the options are known to the fixture, not to this class, so a function that
    // looks them up is passed in. A fixed seed makes a failing round come back on each run with
    // the same standard library.
    RandomEdits(unsigned seed, std::function<int(const char *)> option) : m_random(seed), m_option(std::move(option)) {}

    std::unique_ptr<Settings> settings()
    {
        auto s = std::make_unique<Settings>(false);
        // Zero to five extra layers with ids from 1 to 12. New layers in a change get ids from 13
        // on, so they cannot collide with these.
        std::vector<int> ids = distinct(pick(6), 1, 12);
        std::shuffle(ids.begin(), ids.end(), m_random);
        // Layer 0 goes in front after the shuffle, so it lies at the bottom in every round.
        ids.insert(ids.begin(), 0);
        for (size_t position = 0; position < ids.size(); ++position) {
            auto *l = new SettingsLayer;
            l->setLayerID(ids[position]);
            l->setLayerPos(int(position));
            l->setName(MString(QString("Layer %1").arg(ids[position]).toLatin1().constData()));
            l->setOptions(new OptionList(true));
            setSomeOptions(*l->options());
            // Zero to four regions with ids from 0 to 9; ids from 10 on are left for regions that
            // a change adds.
            std::vector<int> regions = distinct(pick(5), 0, 9);
            std::shuffle(regions.begin(), regions.end(), m_random);
            for (size_t r = 0; r < regions.size(); ++r)
                l->addRegion(region(regions[r], int(r)));
            // Either none or the region at the bottom, so the current region is one that the layer
            // holds.
            l->setCurrentRegion(regions.empty() || chance(0.3) ? -1 : regions.front());
            // The id is already set, so for layer 0 a false is ignored and the main layer stays
            // enabled.
            l->setEnabled(chance(0.8));
            s->addLayer(l);
        }
        s->setCurrentLayer(ids[pick(int(ids.size()))]);
        return s;
    }

    std::unique_ptr<Settings> change(const Settings &current, StackModel &expected)
    {
        auto change = std::make_unique<Settings>(false);
        // The model starts as the present order, and each edit put into the change below is
        // repeated on it by simple list operations. The result does not depend on the update code
        // that it is meant to check.
        expected = StackModel::of(current);
        for (const SettingsLayer *l : current.layersByID()) {
            // The main layer is left out, so at least one layer remains for the steps below.
            if (l->layerID() != 0 && chance(0.3)) {
                change->addDeleteLayer(l->layerID());
                std::erase(expected.layers, l->layerID());
            }
        }
        if (chance(0.1))
            change->addDeleteLayer(99); // not held: nothing to delete, nothing to restore

        if (chance(0.5)) {
            // A new layer before a layer that stays (never below layer 0), or on top.
            int newId = 13 + pick(8);
            // Ranges from 1 to the number of layers left. With 0, 4, 7 left, 1 puts the new layer
            // before 4, and 3 puts it on top.
            const int at = 1 + pick(int(expected.layers.size()));
            const bool onTop = at == int(expected.layers.size());
            // The position is that of the stack before any deletion, because a delta is stated
            // against the settings it is applied to. On top means one above the highest present
            // position, which is the old number of layers.
            const int position = onTop ? current.numLayers() : current.layerByID(expected.layers[at])->layerPos();
            auto *l = new SettingsLayer;
            l->setLayerID(newId);
            l->setLayerPos(position);
            l->setName("New");
            l->setOptions(new OptionList(true));
            setSomeOptions(*l->options());
            // Up to two regions, numbered 0 and 1 with the same positions, so the model can list
            // them by counting.
            for (int r = 0, n = pick(3); r < n; ++r)
                l->addRegion(region(r, r));
            change->addLayer(l);
            expected.layers.insert(expected.layers.begin() + at, newId);
            for (int r = 0; r < l->numRegions(); ++r)
                expected.regions[newId].push_back(r);
        }

        for (const SettingsLayer *before : current.layersByID()) {
            const int layerId = before->layerID();
            // A layer that the change deletes must not be edited in the same change.
            if (change->delLayers().contains(layerId) || !chance(0.5))
                continue;
            auto *d = new SettingsLayer;
            d->setLayerID(layerId);
            // Repeats the present position, so that the edit does not also move the layer.
            d->setLayerPos(before->layerPos());
            // A new layer would name region 0 as current, which the layer may not hold.
            d->setCurrentRegion(-1);
            d->setEnabled(chance(0.5));
            if (chance(0.6)) {
                d->setOptions(new OptionList(true));
                setSomeOptions(*d->options());
            }
            if (chance(0.4)) {
                d->setDelOptions(new OptionList(true));
                // The names are drawn without regard to what the layer holds or what was set just
                // above, so a change may delete an option that is absent, or set and delete the
                // same one.
                for (const char *name : {"cont", "sat", "vibe", "GPSVersionID", "lens"})
                    if (chance(0.5))
                        d->delOptions()->add(m_option(name), 0);
            }
            // The lookup creates an empty list for a layer without regions; such entries are taken
            // out at the end. Adding other keys to a std::map does not invalidate the reference.
            std::vector<int> &regions = expected.regions[layerId];
            for (const SettingsRegion *r : before->regionsByID()) {
                if (chance(0.3)) {
                    d->addDeleteRegion(r->regionID());
                    std::erase(regions, r->regionID());
                }
            }
            // Positions of held and new regions count once the deleted ones are gone.
            for (size_t at = 0; at < regions.size(); ++at) {
                if (chance(0.3)) {
                    // An edit is a new region under the held id. Its kind is drawn afresh, so it
                    // may replace a disc by a clone or the reverse.
                    SettingsRegion *edited = region(regions[at], int(at));
                    d->addRegion(edited);
                }
            }
            if (chance(0.4)) {
                // The search starts above the ids that settings() gives out and skips any that is
                // held.
                int newId = 10;
                while (before->regionByID(newId))
                    ++newId;
                // One more than the number of regions, so the end is possible too. With regions 4
                // and 6 left, a new one at 1 gives 4, 10, 6, even if the edited region 6 also
                // states position 1: the new one goes before it.
                const int at = pick(int(regions.size()) + 1);
                d->addRegion(region(newId, at));
                regions.insert(regions.begin() + at, newId);
            }
            change->addLayer(d);
        }
        // Chosen from the layers that will be there afterwards, the new one included, so the
        // change does not name a layer that it deletes.
        if (chance(0.5))
            change->setCurrentLayer(expected.layers[pick(int(expected.layers.size()))]);
        // Drops empty lists and the lists of deleted layers, since StackModel::of makes no entries
        // for either.
        std::erase_if(expected.regions, [&](const auto &entry) {
            return entry.second.empty() || std::find(expected.layers.begin(), expected.layers.end(), entry.first) == expected.layers.end();
        });
        return change;
    }

private:
    // Gives 0 to n - 1. For n of 1 or less it answers 0 without a draw, as the distribution must
    // not get an upper bound below its lower one.
    int pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    // Shuffles the whole range and keeps the first entries, so no number appears twice. The count
    // must not exceed the size of the range, or resize() would fill up with zeros.
    std::vector<int> distinct(int count, int lo, int hi)
    {
        std::vector<int> all;
        for (int i = lo; i <= hi; ++i)
            all.push_back(i);
        std::shuffle(all.begin(), all.end(), m_random);
        all.resize(size_t(count));
        return all;
    }
    SettingsRegion *region(int regionId, int position)
    {
        if (chance(0.3))
            return new TestCloneDisc(regionId, position);
        // A radius from 1 to 50, so a disc of size zero does not occur.
        return new TestDisc(regionId, position, 1 + pick(50));
    }
    void setSomeOptions(OptionList &list)
    {
        // Each option is set or left out independently, with values from -50 to 49.
        for (const char *name : {"cont", "sat", "vibe"})
            if (chance(0.5))
                list.setInt(m_option(name), 0, pick(100) - 50, false);
        // Steps of a quarter from 0 to 1.75 are exact in binary, so rounding cannot disturb the
        // comparison of texts.
        if (chance(0.3))
            list.setDouble(m_option("exposureval"), 0, pick(8) * 0.25, false);
    }

    // All draws come from this one generator in sequence. An extra draw anywhere changes every
    // later round.
    std::mt19937 m_random;
    std::function<int(const char *)> m_option;
};

} // namespace

TEST_F(SettingsDelta, UndoAndRedoOfRandomCompoundChangesRestoreTheStackExactly)
{
    RandomEdits edits(20, [&](const char *name) { return id(name); });
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        // Even rounds replace and odd rounds merge, so both modes get 250 rounds.
        const bool merge = round % 2 == 1;
        const std::unique_ptr<Settings> current = edits.settings();
        StackModel expected;
        const std::unique_ptr<Settings> change = edits.change(*current, expected);

        Settings undo(false);
        // Built before the change is applied, from the untouched settings.
        undo.inverse(current.get(), change.get());
        Settings version(current.get());
        version.update(change.get(), merge);
        // Checks the update against the independent model first; otherwise a wrong update with a
        // matching wrong undo could pass. The ASSERT forms stop at the first bad round, and the
        // trace names it.
        ASSERT_EQ(StackModel::of(version), expected) << describe(*current);
        const std::string changed = describe(version);
        version.update(&undo, merge);
        ASSERT_EQ(describe(version), describe(*current));
        // The same change is applied again to the restored settings and must give the same text as
        // the first time, so neither update may have altered the change itself.
        version.update(change.get(), merge);
        ASSERT_EQ(describe(version), changed);
    }
}

TEST_F(SettingsDelta, UndoTakesBackKeywordsThatAChangeMergedIn)
{
    // A plain word is added and "-cat" takes a word out. A list that begins with "--" first
    // empties what is held, so "cat" goes and only "bird" remains. With a semicolon in front, "--"
    // is instead the removal of the keyword "-".
    const struct
    {
        const char *current;
        const char *keywords;
        const char *merged;
    } cases[] = {
        {"cat", "dog", "cat,dog"},
        {"cat", "-cat", ""},
        {"cat", "--,bird", "bird"},
        // The keyword named "-" is removed from a list that holds others; they stay.
        {"-,cat,dog", ";--", "cat,dog"},
    };
    for (const auto &c : cases) {
        Settings current(true);
        current.mainLayer()->options()->setString(id("keywordlist"), 0, c.current, false);
        current.mainLayer()->options()->setString(id("Category"), 0, "animals", false);

        Settings change(false);
        SettingsLayer *d = deltaLayer(0, 0);
        d->setOptions(new OptionList(true));
        d->options()->setString(id("keywordlist"), 0, c.keywords, false);
        // "Category" is merged in the same way as the keywords: "animals" and "plants" end up side
        // by side, and the undo has to take out just the second.
        d->options()->setString(id("Category"), 0, "plants", false);
        d->options()->setString(id("SupplementalCategory"), 0, "trees", false);
        change.addLayer(d);

        Settings undo(false);
        undo.inverse(&current, &change);
        Settings version(&current);
        version.update(&change, true); // the way a version applies a change
        EXPECT_EQ(text(version.mainLayer(), "keywordlist"), c.merged);
        EXPECT_EQ(text(version.mainLayer(), "Category"), "animals,plants");
        version.update(&undo, true);
        EXPECT_EQ(describe(version), describe(current)) << c.keywords;
        // The option was not held before the change, so it must be gone altogether, not left with
        // an empty text.
        EXPECT_FALSE(version.mainLayer()->options()->contains(id("SupplementalCategory"), 0));

        // Redo after undo merges again.
        version.update(&change, true);
        EXPECT_EQ(text(version.mainLayer(), "keywordlist"), c.merged);
    }
}

TEST_F(SettingsDelta, Similarity)
{
    // Builds settings with the single layer 1, so that each comparison below differs in one
    // respect only.
    const auto oneLayer = [&](std::initializer_list<std::pair<const char *, int>> options, bool enabled) {
        auto s = std::make_unique<Settings>(false);
        SettingsLayer *l = deltaLayer(1, 1);
        l->setOptions(new OptionList(true));
        for (const auto &[name, value] : options)
            l->options()->setInt(id(name), 0, value, false);
        l->setEnabled(enabled);
        s->addLayer(l);
        return s;
    };
    auto a = oneLayer({{"cont", 1}}, true);
    auto b = oneLayer({{"cont", 2}}, true);
    auto c = oneLayer({{"cont", 2}, {"sat", 1}}, true);
    auto off = oneLayer({{"cont", 2}}, false);
    // The values 1 and 2 differ but the same option is held, which is enough for similar. An
    // additional option or a different enabled flag is not.
    EXPECT_TRUE(a->similar(b.get()));
    EXPECT_FALSE(a->similar(c.get()));
    EXPECT_FALSE(a->similar(off.get()));

    // Layers are paired in id order; one pair that differs is enough.
    auto twoLayers = [&](bool enabled) {
        // Layer 0 is added after layer 1, yet the pairing goes by id. The main layers match in
        // both checks, so the second result rests on layer 1 alone.
        auto s = oneLayer({{"cont", 1}}, enabled);
        s->addLayer(layer(0, 0));
        return s;
    };
    EXPECT_TRUE(twoLayers(true)->similar(twoLayers(true).get()));
    EXPECT_FALSE(twoLayers(true)->similar(twoLayers(false).get()));

    // Deleted layers compare in list order; regions by number only.
    Settings d34(false), d43(false), d34b(false);
    d34.addDeleteLayer(3);
    d34.addDeleteLayer(4);
    d43.addDeleteLayer(4);
    d43.addDeleteLayer(3);
    d34b.addDeleteLayer(3);
    d34b.addDeleteLayer(4);
    // Both delete layers 3 and 4, but in a different order, which counts as a difference.
    EXPECT_FALSE(d34.similar(&d43));
    EXPECT_TRUE(d34.similar(&d34b));
    auto withRegion = oneLayer({{"cont", 1}}, true);
    withRegion->layerByID(1)->addRegion(new TestDisc(0, 0));
    // One side has a region and the other none; the options and the flag are equal.
    EXPECT_FALSE(a->similar(withRegion.get()));
}

} // namespace

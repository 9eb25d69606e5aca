// Settings as catalog rows: the writer's forms, the reader, changes read forward and backward,
// and the metadata-tree paths.

#include "Settings.h"
#include "SettingsTestSupport.h"

#include "MetaChildItem.h"
#include "NewSettingsItem.h"

#include <QCoreApplication>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace settingstest;

namespace {

using Rows = QMultiMap<int, NewSettingsItem>;

// The set id 17 given here as the second argument is what row() stamps on hand-made rows and what
// FullFormOfTheMainLayer expects in settingsID(). Writer and reader are handed this same value, so
// written rows belong to the set that is read back.
constexpr DbID kSet(3, 17);

// Builds a row by hand for the reader or the refresh form. Layer -1 stands for the settings as a
// whole, 0 and up for a layer. Multi flag, revision and metadata path stay at the item's defaults.
NewSettingsItem row(int layer, const char *name, const QString &value, const QString &old = QString())
{
    NewSettingsItem item;
    item.setSettingsID(kSet.id());
    item.setLayer(layer);
    item.setName(QString::fromLatin1(name));
    item.setValue(value);
    item.setOldValue(old);
    return item;
}

// Rows added in the order given, as a map.
Rows rowsOf(const QList<NewSettingsItem> &list)
{
    // Keyed by layer. A multimap keeps rows with equal keys side by side, which a list option
    // needs, since it has several rows of the same layer and name.
    Rows map;
    for (const NewSettingsItem &item : list)
        map.insert(item.layer(), item);
    return map;
}

// "layer name=value|old" of every row, in the order the rows were added (the map hands a key's
// rows out most recent first).
QStringList lines(const Rows &rows)
{
    QStringList out;
    // uniqueKeys() ascends, so the settings-wide rows of layer -1 come out ahead of those of layer
    // 0; the expected lists in the tests depend on this.
    for (int key : rows.uniqueKeys()) {
        QList<NewSettingsItem> keyRows = rows.values(key);
        std::reverse(keyRows.begin(), keyRows.end());
        // The three texts go into one arg() call, so a value that happens to hold something like
        // "%4" is not taken for a place marker.
        for (const NewSettingsItem &r : keyRows)
            out << QStringLiteral("%1 %2=%3|%4").arg(r.layer()).arg(r.name(), r.value(), r.oldValue());
    }
    return out;
}

// Picks the lines of one option or property by its full name. The layer is cut off at the first
// space and the "=" is part of the match, so "keywordlist" does not also find
// "-listValue-keywordlist".
QStringList linesNamed(const Rows &rows, const QString &name)
{
    QStringList out;
    for (const QString &line : lines(rows))
        if (line.section(u' ', 1).startsWith(name + u'='))
            out << line;
    return out;
}

class SettingsRows : public SettingsTest
{
protected:
    // The layer must exist already, as the result of layerByID() is used unchecked.
    OptionList *opts(Settings &s, int layerId) { return s.layerByID(layerId)->options(); }
    void setDouble(Settings &s, int layerId, const char *name, double value)
    {
        // The 0 is the option's group. Plug-in options pass their own group number in this place,
        // see PluginOptionRows.
        opts(s, layerId)->setDouble(id(name), 0, value, false);
    }
    void setString(Settings &s, int layerId, const char *name, const char *value)
    {
        opts(s, layerId)->setString(id(name), 0, QString::fromUtf8(value), false);
    }
    // A layer that is absent or has no options gives a null string, which compares equal to an
    // empty text.
    QString text(const Settings &s, int layerId, const char *name) const
    {
        const SettingsLayer *l = s.layerByID(layerId);
        return l && l->options() ? optionxmptest::heldText(*l->options(), id(name), 0) : QString();
    }

    // Whole settings as a load gives them: layer 0 holds every factory option, layers 1 and 2
    // a few options and discs.
    std::unique_ptr<Settings> sample()
    {
        auto s = std::make_unique<Settings>(false);
        SettingsLayer *main = layer(0, 0, "");
        // The list that came with layer() is freed and replaced in the next statement; nothing may
        // use main's options between the two.
        delete main->options();
        main->setOptions(new OptionList(false));
        s->addLayer(main);
        s->addLayer(layer(1, 1, "Dodge"));
        s->addLayer(layer(2, 2, "Burn"));
        // This is the old value in "-curLayer=0|1" when a change deletes layer 1.
        s->setCurrentLayer(1);
        setDouble(*s, 0, "exposureval", 0.25);
        // Three elements: "sky", "sea;blue" and an empty one after the last comma. The semicolon
        // belongs to its element, and the trailing comma shows whether an empty element survives a
        // round trip.
        setString(*s, 0, "keywordlist", "sky,sea;blue,");
        setDouble(*s, 1, "exposureval", -1.5);
        setDouble(*s, 1, "fillamount", 12);
        setDouble(*s, 2, "exposureval", 0.125);
        // The arguments are region id, position and radius. The second disc has id 3 at position
        // 1, so code that mixes up ids and positions gives a visible difference; the row names
        // carry the id.
        s->layerByID(1)->addRegion(new TestDisc(0, 0, 5));
        s->layerByID(1)->addRegion(new TestDisc(3, 1, 7));
        s->layerByID(2)->addRegion(new TestCloneDisc(1, 0));
        // Changes further down that touch layer 2 set it disabled as well, so that they leave this
        // flag as it is.
        s->layerByID(2)->setEnabled(false);
        return s;
    }

    // Gets the full form by passing no comparison settings. The true asks for a "-curLayer" row
    // even if there is no current layer.
    static Rows fullRows(Settings &s)
    {
        Rows rows;
        EXPECT_TRUE(s.toSettingsItems(rows, kSet, true, nullptr));
        return rows;
    }

    // Writes the change against before, reads the rows forward and backward, and expects them to
    // turn before into what the change makes of it and back.
    void expectChangeRoundTrip(const Settings &before, Settings &change)
    {
        // The expected result comes from applying the change directly, without rows. The rows are
        // then right if they lead to the same description.
        Settings after(&before);
        after.update(&change, true); // the way the settings asset applies a change
        // A change without effect would make both comparisons below pass trivially. A failing
        // ASSERT leaves this helper but not the calling test, so later cases still run.
        ASSERT_NE(describe(after), describe(before)) << "the change changes nothing";

        Rows rows;
        // The writer gets a copy through a non-const pointer; comparing its description afterwards
        // shows whether writing altered it.
        Settings base(&before);
        ASSERT_TRUE(change.toSettingsItems(rows, kSet, true, &base));
        EXPECT_EQ(describe(base), describe(before)) << "the writer changed the comparison settings";

        Settings redo(false);
        // Both reads use the same rows as a change, not as whole settings. Only the last argument
        // differs: true takes the new values, false the old ones.
        ASSERT_TRUE(redo.fromSettingsItems(rows, kSet, false, true));
        Settings undo(false);
        ASSERT_TRUE(undo.fromSettingsItems(rows, kSet, false, false));
        // The rows hold complete lists, so they must replace the list they are applied to. Merging
        // the old list into the new one could not take added elements out again on undo.
        EXPECT_TRUE(redo.replacesLists());

        Settings forward(&before);
        forward.update(&redo, true);
        EXPECT_EQ(describe(forward), describe(after)) << lines(rows).join(u'\n').toStdString();
        // Undo starts from the changed settings, not from the original ones, as it has to take the
        // change back.
        Settings backward(&after);
        backward.update(&undo, true);
        EXPECT_EQ(describe(backward), describe(before)) << lines(rows).join(u'\n').toStdString();
    }
};

// Qt 6 files a row added under a key that is present in front of the rows already there; the
// reader relies on it to read a key's rows in the order they were added.
TEST(SettingsRowMap, NewRowComesFirstAmongEqualKeys)
{
    Rows rows;
    rows.insert(0, row(0, "a", "1"));
    rows.insert(-1, row(-1, "g", "1"));
    rows.insert(0, row(0, "b", "2"));
    rows.insert(0, row(0, "c", "3"));
    QStringList names;
    for (const NewSettingsItem &r : rows)
        names << r.name();
    // Key -1 sorts ahead of 0, so "g" leads although it was added second. Under key 0 the order is
    // the reverse of adding: c, b, a.
    EXPECT_EQ(names, QStringList({"g", "c", "b", "a"}));
    EXPECT_EQ(rows.values(0).first().name(), "c");
}

// ---------------------------------------------------------------------------------------------
// The writer

TEST_F(SettingsRows, FullFormOfTheMainLayer)
{
    // Constructed with true, the settings have a layer 0 from the start, so options can be set at
    // once. With false, layers have to be added first, as for "none" below.
    Settings s(true);
    setDouble(s, 0, "exposureval", 0.5);
    s.mainLayer()->setName(MString("Main"));
    s.setRespectsTransform(false);
    Rows rows = fullRows(s);
    // An option's old value is empty in the full form, and so is that of "-curLayer". The other
    // structural rows repeat their text in both fields.
    EXPECT_EQ(lines(rows), QStringList({"-1 -curLayer=0|", "-1 -settingsVersion=66|66", "-1 -respectsTransform=false|false",
                                        "0 exposureval=0.5|", "0 -layerID=0|0", "0 -layerPos=0|0", "0 -name=Main|Main",
                                        "0 -enabled=true|true"}));
    for (const NewSettingsItem &r : rows) {
        EXPECT_EQ(r.settingsID(), 17u);
        EXPECT_FALSE(r.isMulti());
        EXPECT_EQ(r.revision(), 0);
    }

    // No current layer: no row unless asked for.
    Settings none(false);
    none.addLayer(layer(4, 0));
    // -1 means that no layer is current. The two calls below differ in their third argument, which
    // decides whether this state gets a row of its own.
    none.setCurrentLayer(-1);
    Rows without;
    none.toSettingsItems(without, kSet, false, nullptr);
    EXPECT_TRUE(linesNamed(without, "-curLayer").isEmpty());
    Rows with;
    none.toSettingsItems(with, kSet, true, nullptr);
    EXPECT_EQ(linesNamed(with, "-curLayer"), QStringList({"-1 -curLayer=-1|"}));
}

TEST_F(SettingsRows, ValueTexts)
{
    // NaN is unequal even to itself, so a NaN that did not change still yields the row "nan|nan"
    // in the last case, whereas 0.5 against 0.5 yields none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char *option;
        double before;
        double after;
        const char *expected; // "" for no row
    } cases[] = {
        {"exposureval", 0.5, 0.5, ""},
        {"exposureval", 1.23456781, 1.23456789, "0 exposureval=1.23456789|1.23456781"},
        {"exposureval", 0.1, 0.3, "0 exposureval=0.3|0.1"},
        {"exposureval", 1e-5, 1234567, "0 exposureval=1234567|1e-05"},
        {"exposureval", nan, nan, "0 exposureval=nan|nan"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        Settings before(true);
        setDouble(before, 0, c.option, c.before);
        Settings change(true);
        change.setCurrentLayer(-1);
        setDouble(change, 0, c.option, c.after);
        Rows rows;
        change.toSettingsItems(rows, kSet, true, &before);
        const QStringList found = linesNamed(rows, QString::fromLatin1(c.option));
        // An empty expected text stands for an empty list, meaning that no row of this name may be
        // there.
        EXPECT_EQ(found, *c.expected ? QStringList({c.expected}) : QStringList());
    }

    // 0.1 + 0.2 needs 17 digits to read back.
    Settings s(true);
    setDouble(s, 0, "exposureval", 0.1 + 0.2);
    // An option's true is written as "1", unlike the "true" of a layer's "-enabled" row.
    opts(s, 0)->setBool(id("invertRegions"), 0, true, false);
    const Rows rows = fullRows(s);
    EXPECT_EQ(linesNamed(rows, "exposureval"), QStringList({"0 exposureval=0.30000000000000004|"}));
    EXPECT_EQ(linesNamed(rows, "invertRegions"), QStringList({"0 invertRegions=1|"}));
}

TEST_F(SettingsRows, ListOptionsGiveARowPerElement)
{
    // In the first case "b" is in both lists and has itself as old value; "a", the empty element
    // and "c" are new and have none. "d" was only in the old list and gets no element row; it
    // shows up in the "-listValue-" row alone. An empty list still gives one row with an empty
    // value.
    const struct
    {
        const char *after;
        const char *before; // null: full form
        QStringList expected;
    } cases[] = {
        {"a,b,,c", "b,d", {"0 keywordlist=a|", "0 keywordlist=b|b", "0 keywordlist=|", "0 keywordlist=c|"}},
        {"", nullptr, {"0 keywordlist=|"}},
        {"x,y", nullptr, {"0 keywordlist=x|", "0 keywordlist=y|"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after);
        Settings change(true);
        change.setCurrentLayer(-1);
        // Makes the text stand for the entire new list. Otherwise it would be merged with the list
        // before, and "b,d" would have a say in the result.
        change.setReplacesLists(true);
        setString(change, 0, "keywordlist", c.after);
        Settings before(true);
        if (c.before)
            setString(before, 0, "keywordlist", c.before);
        Rows rows;
        change.toSettingsItems(rows, kSet, true, c.before ? &before : nullptr);
        EXPECT_EQ(linesNamed(rows, "keywordlist"), c.expected);
        // The multi flag belongs to the element rows. The "-listValue-keywordlist" row holds the
        // list in one piece and must not have it.
        for (const NewSettingsItem &r : rows)
            EXPECT_EQ(r.isMulti(), r.name() == "keywordlist") << r.name().toStdString();
        // A change also carries the whole list, before and after.
        if (c.before) {
            EXPECT_EQ(linesNamed(rows, "-listValue-keywordlist"), QStringList({"0 -listValue-keywordlist=a,b,,c|b,d"}));
        }
    }

    // Metadata rows carry their tree path.
    Settings s(true);
    setString(s, 0, "keywordlist", "k");
    for (const NewSettingsItem &r : fullRows(s)) {
        if (r.name() == "keywordlist") {
            EXPECT_TRUE(r.isMeta());
            // The path ends at the list's node, without the keyword "k" itself. metaPaths(),
            // tested at the end, goes deeper and lists the parents within a keyword.
            EXPECT_EQ(r.metaPath(), "Root of All Meta;Keywords");
        }
    }
}

TEST_F(SettingsRows, ChangeFormAgainstTheSameSettings)
{
    std::unique_ptr<Settings> s = sample();
    Settings same(s.get());
    // Applied with merging, a list merged into itself may change; a change that replaces lists
    // does not.
    s->setReplacesLists(true);
    Rows rows;
    s->toSettingsItems(rows, kSet, true, &same);
    // Version and transform rows are written even if nothing differs. "-curLayer" is left out
    // although the call asks for it, because both sides have the same current layer.
    EXPECT_EQ(lines(rows), QStringList({"-1 -settingsVersion=66|66", "-1 -respectsTransform=true|true"}));
}

TEST_F(SettingsRows, ChangeFormOfAnAddedAndADeletedLayer)
{
    std::unique_ptr<Settings> before = sample();
    Settings change(false);
    SettingsLayer *added = layer(5, 3, "New");
    added->options()->setDouble(id("exposureval"), 0, 2, false);
    added->addRegion(new TestDisc(0, 0, 3));
    change.addLayer(added);
    // The id alone is enough to delete; the texts of the deleted layer in the rows checked below
    // come from the comparison settings.
    change.addDeleteLayer(1);
    Rows rows;
    change.toSettingsItems(rows, kSet, true, before.get());

    const QStringList five = lines(rows).filter(QRegularExpression("^5 "));
    // The size is asserted first because five[6] is read below: six option and property rows and
    // one for the disc. The old value -1 in "-newLayer=5|-1" marks a layer that was not there
    // before, which the reader uses for undo.
    ASSERT_EQ(five.size(), 7) << five.join(u'\n').toStdString();
    EXPECT_EQ(five.mid(0, 6), QStringList({"5 exposureval=2|", "5 -layerID=5|5", "5 -layerPos=3|3", "5 -name=New|New",
                                           "5 -enabled=true|true", "5 -newLayer=5|-1"}));
    EXPECT_TRUE(five[6].startsWith("5 -region-0-Circular=<")) << five[6].toStdString();
    EXPECT_TRUE(five[6].endsWith("|"));

    // The deleted layer: its texts as old values, empty values.
    const QStringList one = lines(rows).filter(QRegularExpression("^1 "));
    // Nine rows: two options, four properties, the delete mark and the two discs with ids 0 and 3.
    // Having everything as old values is what lets a backward read bring the layer back.
    ASSERT_EQ(one.size(), 9) << one.join(u'\n').toStdString();
    EXPECT_EQ(one.mid(0, 7), QStringList({"1 exposureval=|-1.5", "1 fillamount=|12", "1 -layerID=|1", "1 -layerPos=|1",
                                          "1 -name=|Dodge", "1 -enabled=|true", "1 -delLayer=1|"}));
    EXPECT_TRUE(one[7].startsWith("1 -region-0-Circular=|<"));
    EXPECT_TRUE(one[8].startsWith("1 -region-3-Circular=|<"));
    // The current layer moved off the deleted one, to the main layer.
    EXPECT_EQ(linesNamed(rows, "-curLayer"), QStringList({"-1 -curLayer=0|1"}));
}

TEST_F(SettingsRows, RefreshFormReplacesValuesOnly)
{
    Settings s(true);
    setDouble(s, 0, "exposureval", 0.75);
    // Rows that exist already turn the call into a refresh. Of the two "exposureval" rows the one
    // added last goes from 0.2 to 0.75 and keeps its old value 0. The earlier one and "other"
    // stay, and no rows such as "-layerID" are added.
    Rows rows = rowsOf({row(0, "exposureval", "0.1", "0"), row(0, "exposureval", "0.2", "0"), row(0, "other", "x")});
    s.toSettingsItems(rows, kSet, true, nullptr);
    EXPECT_EQ(lines(rows), QStringList({"0 exposureval=0.1|0", "0 exposureval=0.75|0", "0 other=x|"}));
}

namespace {

constexpr int kRowPlugGroup = 5;     // named "RowPlug"
constexpr int kNamelessPlugGroup = 6; // the plug-in host knows no name for it

// Both options have id 1 and the name "strength", so they differ by group alone. Their rows can be
// told apart only by the group name in front.
void registerRowPlugins()
{
    const QString stage = QStringLiteral("PlugFilter");
    OptionList::madd(1, kRowPlugGroup, "strength", "Strength", "Plug", "Strength", 0.5, 0.0, 0, 0x1000, stage);
    OptionList::madd(1, kNamelessPlugGroup, "strength", "Strength", "Plug", "Strength", 0.5, 0.0, 0, 0x1000, stage);
}

// Group name to number, for reading. -1 says that the name is unknown.
int rowPlugGroupId(const QString &name)
{
    return name == QLatin1String("RowPlug") ? kRowPlugGroup : -1;
}

// Group number to name, for writing. The null string for any other group is what keeps the option
// of kNamelessPlugGroup out of the rows.
QString rowPlugGroupName(int group)
{
    return group == kRowPlugGroup ? QStringLiteral("RowPlug") : QString();
}

} // namespace

// A plug-in option's row is named by its group, a full stop and its name, and reads back while
// the group is known; an option of a group without a name is not written.
TEST_F(SettingsRows, PluginOptionRows)
{
    FactoryTables plugins{false, &registerRowPlugins};
    BaseOptionList::setPluginGroupLookup(&rowPlugGroupId, &rowPlugGroupName);
    // The lookup is static and would outlive the test, so the destructor clears it however the
    // test ends. Being declared after plugins and before the settings, it runs once the settings
    // are gone and while plugins still exists.
    struct Reset
    {
        ~Reset() { BaseOptionList::setPluginGroupLookup(nullptr, nullptr); }
    } reset;

    Settings s(true);
    s.mainLayer()->options()->setDouble(1, kRowPlugGroup, 0.75, false);
    s.mainLayer()->options()->setDouble(1, kNamelessPlugGroup, 0.25, false);
    const Rows rows = fullRows(s);
    // Two options were set but one row is expected: 0.25 sits in the group without a name and is
    // dropped.
    EXPECT_EQ(lines(rows).filter("strength"), QStringList({"0 RowPlug.strength=0.75|"}));
    Settings read(false);
    read.fromSettingsItems(rows, kSet, false, true);
    bool found = false;
    EXPECT_EQ(read.mainLayer()->options()->getDouble(1, kRowPlugGroup, found), 0.75);
    EXPECT_TRUE(found);
}

// ---------------------------------------------------------------------------------------------
// The reader

TEST_F(SettingsRows, FullFormReadsBackEqual)
{
    std::unique_ptr<Settings> s = sample();
    s->setRespectsTransform(true);
    const Rows rows = fullRows(*s);
    Settings read(false);
    ASSERT_TRUE(read.fromSettingsItems(rows, kSet, true, true));
    EXPECT_EQ(describe(read), describe(*s));
    EXPECT_TRUE(read.respectsTransform());
    // Whole settings do not ask for replacing lists, in contrast to a change read from rows, for
    // which expectChangeRoundTrip expects the opposite.
    EXPECT_FALSE(read.replacesLists());
    EXPECT_EQ(text(read, 0, "keywordlist"), "sky,sea;blue,");
}

TEST_F(SettingsRows, ReaderEdgeCases)
{
    // Reads hand-made rows into settings without layers. "complete" tells whole settings from a
    // change, "forward" picks new or old values.
    const auto read = [](const QList<NewSettingsItem> &list, bool complete, bool forward) {
        auto s = std::make_unique<Settings>(false);
        s->fromSettingsItems(rowsOf(list), kSet, complete, forward);
        return s;
    };

    // Without any rows the version is still 66, the transform is not respected and no layer is
    // current.
    std::unique_ptr<Settings> empty = read({}, true, true);
    EXPECT_EQ(empty->numLayers(), 0);
    EXPECT_EQ(empty->settingsVersion(), 66);
    EXPECT_FALSE(empty->respectsTransform());
    EXPECT_EQ(empty->currentLayer(), -1);

    // Positions: taken ones move on; a missing one stays -1 in a change; layer 0 takes 0.
    std::unique_ptr<Settings> clash = read({row(1, "-layerPos", "1"), row(2, "-layerPos", "1")}, true, true);
    EXPECT_EQ(layerOrder(*clash), "1@1 2@2");
    std::unique_ptr<Settings> partial = read({row(0, "-enabled", "true"), row(4, "-enabled", "true")}, false, true);
    EXPECT_EQ(partial->layerByID(4)->layerPos(), -1);
    EXPECT_EQ(partial->layerByID(0)->layerPos(), 0);
    EXPECT_EQ(partial->layerByID(4)->currentRegion(), -1);
    // In whole settings layer 4 needs a position and gets the next free one, 1. Its missing name
    // is made from that position, "Layer 1", while layer 0 stays unnamed.
    std::unique_ptr<Settings> complete = read({row(0, "-layerPos", "0"), row(4, "-enabled", "true")}, true, true);
    EXPECT_EQ(layerOrder(*complete), "0@0 4@1");
    EXPECT_EQ(complete->layerByID(4)->name().qstring(), "Layer 1");
    EXPECT_EQ(complete->layerByID(0)->name().qstring(), "");

    // Without "-layerID" the key is the id; a layer unnamed at position 3.
    std::unique_ptr<Settings> named = read({row(7, "-layerPos", "3")}, true, true);
    ASSERT_NE(named->layerByID(7), nullptr);
    EXPECT_EQ(named->layerByID(7)->name().qstring(), "Layer 3");
    // A change that moves a layer does not rename it.
    EXPECT_EQ(read({row(7, "-layerPos", "3")}, false, true)->layerByID(7)->name().qstring(), "");

    // "false" in any case, "0" and the empty text disable the layer; other texts, such as "yes" or
    // "2", enable it.
    const struct
    {
        const char *text;
        bool enabled;
    } flags[] = {{"false", false}, {"FaLsE", false}, {"0", false}, {"", false}, {"true", true}, {"yes", true}, {"2", true}};
    for (const auto &f : flags) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(read({row(3, "-enabled", f.text)}, true, true)->layerByID(3)->enabled(), f.enabled);
    }

    // Stricter than "-enabled": "1" and "true" in any case count as true, while "yes" does not.
    // The backward case expects true although the old value is "false", so this row's new value is
    // used in both directions.
    const struct
    {
        const char *value;
        bool forward;
        bool respects;
    } transforms[] = {{"1", true, true}, {"TRUE", true, true}, {"true", false, true}, {"0", true, false}, {"yes", true, false}};
    for (const auto &t : transforms) {
        SCOPED_TRACE(t.value);
        EXPECT_EQ(read({row(-1, "-respectsTransform", t.value, "false")}, true, t.forward)->respectsTransform(), t.respects);
    }

    // A current layer that the rows do not hold falls back to the smallest id, in whole settings.
    std::unique_ptr<Settings> current = read({row(-1, "-curLayer", "9"), row(2, "-enabled", "1"), row(5, "-enabled", "1")}, true, true);
    EXPECT_EQ(current->currentLayer(), 2);
    // A change may name a layer it does not touch.
    EXPECT_EQ(read({row(-1, "-curLayer", "9"), row(2, "-enabled", "1")}, false, true)->currentLayer(), 9);

    // Backward, an added layer is deleted; forward, a deleted one.
    std::unique_ptr<Settings> undoAdd = read({row(2, "-layerID", "2", "2"), row(2, "-newLayer", "2", "-1")}, false, false);
    EXPECT_EQ(undoAdd->layerByID(2), nullptr);
    EXPECT_EQ(undoAdd->delLayers(), QList<int>({2}));
    // A forward read of "-delLayer" gives the same kind of result; the old texts in the rows must
    // not create the layer.
    std::unique_ptr<Settings> redoDelete = read({row(2, "-layerID", "", "2"), row(2, "-delLayer", "2")}, false, true);
    EXPECT_EQ(redoDelete->numLayers(), 0);
    EXPECT_EQ(redoDelete->delLayers(), QList<int>({2}));
}

TEST_F(SettingsRows, RegionRows)
{
    TestDisc disc(2, 0, 9);
    const QString good = disc.toString();
    ASSERT_FALSE(good.isEmpty());
    // Each row has the same text as new and old value, so both directions must agree.
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        Settings s(false);
        s.fromSettingsItems(rowsOf({row(1, "-region-4-Brush", ""), row(1, "-region-2-Circular", good, good),
                                    row(1, "-region-5-Global", good, good), row(1, "-region-6-Circular", "<nonsense", "<nonsense"),
                                    row(1, "-region-x-Circular", "")}),
                            kSet, false, forward);
        const SettingsLayer *l = s.layerByID(1);
        ASSERT_NE(l, nullptr);
        // An empty text means deletion, here of region 4. The disc text filed under "Global", the
        // unreadable text and the name without a number give neither a region nor a deletion, and
        // region 2 is still read.
        EXPECT_EQ(l->delRegions(), QList<int>({4}));
        EXPECT_EQ(regionOrder(*l), "2@0");
        EXPECT_EQ(dynamic_cast<const TestDisc *>(l->regionByID(2))->radius(), 9);
    }
}

TEST_F(SettingsRows, OptionTextsReadBack)
{
    Settings s(false);
    // Elements keep the order their rows were added in, empty ones included.
    s.fromSettingsItems(rowsOf({row(0, "keywordlist", "a"), row(0, "keywordlist", ""), row(0, "keywordlist", "c"),
                                row(0, "exposureval", "1.23456789"), row(0, "unknownOption", "1"), row(0, ".bad", "1")}),
                        kSet, true, true);
    // The map hands the three rows out as c, empty, a, so the reader has to turn them round. The
    // names "unknownOption" and ".bad" match no option and do not stop the others from being read.
    EXPECT_EQ(text(s, 0, "keywordlist"), "a,,c");
    EXPECT_EQ(opts(s, 0)->getDouble(id("exposureval"), 0, nullptr), 1.23456789);
}

// ---------------------------------------------------------------------------------------------
// Changes forward and backward

TEST_F(SettingsRows, ChangesReadForwardRedoAndBackwardUndo)
{
    // Shared by all cases and never altered: each case works on copies of it.
    const std::unique_ptr<Settings> base = sample();
    const struct Case
    {
        const char *what;
        std::function<void(Settings &)> make;
    } cases[] = {
        {"set options", [&](Settings &c) {
             // Position -1 in a change means that the layer stays where it is. "exposureval" goes
             // from -1.5 to 0.5, and "blackPoint" is new to this layer, so undo has to remove it
             // again.
             SettingsLayer *d = deltaLayer(1, -1);
             d->setOptions(new OptionList(true));
             d->options()->setDouble(id("exposureval"), 0, 0.5, false);
             d->options()->setDouble(id("blackPoint"), 0, 10, false);
             d->setEnabled(true);
             c.addLayer(d);
         }},
        {"disable a layer", [&](Settings &c) {
             SettingsLayer *d = deltaLayer(1, -1);
             d->setEnabled(false);
             c.addLayer(d);
         }},
        {"add a layer below others", [&](Settings &c) {
             // Position 1 is held by layer 1, so the layers from there on have to give way, and
             // undo has to move them back.
             SettingsLayer *added = layer(6, 1, "Added");
             added->options()->setDouble(id("exposureval"), 0, 1, false);
             added->options()->setString(id("keywordlist"), 0, "k1,k2", false);
             added->addRegion(new TestDisc(0, 0, 4));
             c.addLayer(added);
             c.setCurrentLayer(6);
         }},
        {"delete a layer", [&](Settings &c) { c.addDeleteLayer(1); }},
        {"delete the first and add a layer", [&](Settings &c) {
             // Layer 9 asks for the position that layer 1 leaves in the same change.
             c.addDeleteLayer(1);
             c.addLayer(layer(9, 1, "Nine"));
         }},
        {"move layers", [&](Settings &c) {
             // Layers 1 and 2 swap positions, so each one's target is still taken by the other
             // when the change starts.
             c.addLayer(deltaLayer(1, 2));
             c.addLayer(deltaLayer(2, 1));
             c.layerByID(2)->setEnabled(false);
         }},
        {"delete options", [&](Settings &c) {
             SettingsLayer *d = deltaLayer(1, -1);
             d->setOptions(new OptionList(true));
             d->setDelOptions(new OptionList(true));
             // The entry names the option to remove. Undo must restore the 12 that the layer had,
             // not the 0 given here.
             d->delOptions()->setDouble(id("fillamount"), 0, 0, false);
             c.addLayer(d);
             SettingsLayer *main = deltaLayer(0, -1);
             main->setDelOptions(new OptionList(true));
             main->delOptions()->setString(id("keywordlist"), 0, "", false);
             c.addLayer(main);
         }},
        {"delete and change regions", [&](Settings &c) {
             // Region 0 goes, and region 3 moves from position 1 to 0 and grows from 7 to 8. Undo
             // has to bring back both the disc and the order.
             SettingsLayer *d = deltaLayer(1, -1);
             d->addDeleteRegion(0);
             auto *moved = new TestDisc(3, 0, 8);
             d->addRegion(moved);
             c.addLayer(d);
         }},
        {"add a region before another", [&](Settings &c) {
             // The new region 4 takes position 0, where region 1 is.
             SettingsLayer *d = deltaLayer(2, -1);
             d->setEnabled(false);
             d->addRegion(new TestDisc(4, 0, 1));
             c.addLayer(d);
         }},
        {"add keywords", [&](Settings &c) {
             SettingsLayer *d = deltaLayer(0, -1);
             d->setOptions(new OptionList(true));
             // Without setReplacesLists() the text is merged, so the two words join the existing
             // keywords.
             d->options()->setString(id("keywordlist"), 0, "dog,cat", false);
             c.addLayer(d);
         }},
        {"remove keywords", [&](Settings &c) {
             SettingsLayer *d = deltaLayer(0, -1);
             d->setOptions(new OptionList(true));
             // In a merge, a leading minus takes the element out of the list.
             d->options()->setString(id("keywordlist"), 0, "-sky", false);
             c.addLayer(d);
         }},
        {"reorder keywords", [&](Settings &c) {
             // The same three elements in another order. Merging could not express this, so the
             // change has to replace the list.
             c.setReplacesLists(true);
             SettingsLayer *d = deltaLayer(0, -1);
             d->setOptions(new OptionList(true));
             d->options()->setString(id("keywordlist"), 0, "sea;blue,,sky", false);
             c.addLayer(d);
         }},
        {"add an option to a layer", [&](Settings &c) {
             SettingsLayer *d = deltaLayer(2, -1);
             d->setEnabled(false);
             d->setOptions(new OptionList(true));
             d->options()->setString(id("Category"), 0, "x,y", false);
             // Zero is a real value here: the option must be present after redo and gone after
             // undo.
             d->options()->setDouble(id("fillamount"), 0, 0, false);
             c.addLayer(d);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings change(false);
        c.make(change);
        expectChangeRoundTrip(*base, change);
    }
}

// ---------------------------------------------------------------------------------------------
// Metadata-tree paths

TEST_F(SettingsRows, MetaPaths)
{
    // One line per path, sorted by the map's key: the path, "implied" where that is set, and the
    // type.
    const auto entries = [](const QMap<QString, MetaChildItem> &paths) {
        QStringList out;
        for (auto it = paths.cbegin(); it != paths.cend(); ++it)
            out << it.key() + (it->implied() ? " implied " : " ") + it->getType().qstring();
        return out;
    };

    Settings keywords(true);
    // "b;c" is a keyword "c" under "b". With both flags off, the parent "b" is listed as implied,
    // while the keywords "a" and "c" themselves are not.
    setString(keywords, 0, "keywordlist", "a,b;c");
    QMap<QString, MetaChildItem> paths;
    keywords.metaPaths(paths, false, false);
    EXPECT_EQ(entries(paths), QStringList({"Root of All Meta implied KW", "Root of All Meta;Keywords implied KW",
                                           "Root of All Meta;Keywords;b implied KW"}));

    Settings date(true);
    // The date gives a level each for year, month and day; the time of day adds none.
    setString(date, 0, "Date", "2024-05-17 13:45:10");
    paths.clear();
    date.metaPaths(paths, false, false);
    EXPECT_EQ(entries(paths),
              QStringList({"Root of All Meta implied DATETIME", "Root of All Meta;EXIF implied DATETIME",
                           "Root of All Meta;EXIF;Date/Time implied DATETIME",
                           "Root of All Meta;EXIF;Date/Time;2024 implied DATETIME",
                           "Root of All Meta;EXIF;Date/Time;2024;05 implied DATETIME",
                           "Root of All Meta;EXIF;Date/Time;2024;05;17 implied DATETIME"}));

    Settings city(true);
    setString(city, 0, "City", "Oslo");
    paths.clear();
    city.metaPaths(paths, false, false);
    EXPECT_EQ(entries(paths), QStringList({"Root of All Meta;IPTC;Image;City STRING"}));
    paths.clear();
    // The second argument adds the parents, marked as implied and with the type of the value below
    // them. Without it the same option gave its own path alone.
    city.metaPaths(paths, true, false);
    EXPECT_EQ(entries(paths), QStringList({"Root of All Meta implied STRING", "Root of All Meta;IPTC implied STRING",
                                           "Root of All Meta;IPTC;Image implied STRING",
                                           "Root of All Meta;IPTC;Image;City STRING"}));
}

} // namespace

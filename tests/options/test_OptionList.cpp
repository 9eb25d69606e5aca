/*
 * Checks option lists against a small table of registered options: reading, writing, merging,
 * copying and how variable-size values are laid out in memory. An option is addressed by an id and
 * a group, or by a name and a group, and a list keeps whether it is present apart from its stored
 * value, so clearing and adding again can bring an old value back. Strings and variants live as
 * records in one block per list, which grows by appending or is kept exact in compact mode. The
 * first fixture hands its table to the list, while the second installs default and zero tables
 * that lists pick up without being given one. Most tests are sequences in which each check depends
 * on the calls before it.
 */
#include "BaseOptionList.h"
#include "OptionList.h"
#include "OptionTestTables.h"
#include "PluginOptionListImpl.h"

#include <gtest/gtest.h>

#include <QPoint>

using namespace optiontest;

namespace {

// Each test gets a new table and an empty list over it, so nothing stored by one test reaches the
// next.
class OptionListTest : public ::testing::Test
{
protected:
    // Must stay declared before the list: members are built in declaration order and destroyed in
    // reverse, so the table exists when its pointer is taken and outlives the list.
    std::unique_ptr<OptionTable> table = makeTable();
    BaseOptionList list{table.get()};
};

} // namespace

// Follows one option through being absent, set, cleared and added back, then repeats default and
// set for the other value types. The found flag tells a default from a held value, since both come
// back through the same return value.
TEST_F(OptionListTest, GetSetClearAddFollowTheDefaultFallback)
{
    EXPECT_EQ(list.count(), 0);
    // One row per step: the operation, then what getInt(341, 0) and its found flag answer.
    bool found = true;
    // found starts as true, so the false checked next must have been written by the getter.
    EXPECT_EQ(list.getInt(341, 0, found), 50);
    EXPECT_FALSE(found);
    EXPECT_TRUE(list.setInt(341, 0, 7, false));
    EXPECT_EQ(list.getInt(341, 0, found), 7);
    EXPECT_TRUE(found);
    EXPECT_TRUE(list.clear(341, 0));
    // The second clear finds the option already absent and reports false, so the return value says
    // whether anything changed.
    EXPECT_FALSE(list.clear(341, 0));
    EXPECT_EQ(list.getInt(341, 0, found), 50);
    EXPECT_FALSE(found);
    EXPECT_TRUE(list.add(341, 0));
    // The 7 written before the clear is back: clear drops only the presence, and add restores it
    // without touching the stored value.
    EXPECT_EQ(list.getInt(341, 0, found), 7);
    EXPECT_TRUE(found);
    // The trailing flag stores the value but leaves the option absent.
    EXPECT_TRUE(list.setInt(341, 0, 9, true));
    EXPECT_FALSE(list.contains(341, 0));
    // add also works by the row's index, and it uncovers the 9 that was stored while the option
    // stayed absent.
    list.add(kAmount);
    EXPECT_EQ(list.getInt(341, 0, found), 9);

    // Each type, default then set value.
    const struct {
        const char *what;
        std::function<bool()> set;
        std::function<bool(bool &)> readsSet;
        std::function<bool(bool &)> readsDefault;
    } types[] = {
        {"bool", [&] { return list.setBool(72, 0, false, false); },
         [&](bool &f) { return list.getBool(72, 0, f) == false; }, [&](bool &f) { return list.getBool(72, 0, f) == true; }},
        {"double", [&] { return list.setDouble(4, kPlugGroup, -2.5, false); },
         [&](bool &f) { return list.getDouble(4, kPlugGroup, f) == -2.5; },
         [&](bool &f) { return list.getDouble(4, kPlugGroup, f) == 0.25; }},
        {"string", [&] { return list.setString(9, kPlugGroup, QStringLiteral("über"), false); },
         [&](bool &f) { return list.getString(9, kPlugGroup, f) == MString(QStringLiteral("über")); },
         [&](bool &f) { return list.getString(9, kPlugGroup, f) == MString("plug"); }},
        {"variant", [&] { return list.setVariant(160, 0, QVariant::fromValue(TestCurve{1, 1, {42}}), false); },
         [&](bool &f) { return list.getVariant(160, 0, f).value<TestCurve>() == TestCurve{1, 1, {42}}; },
         [&](bool &f) { return list.getVariant(160, 0, f).value<TestCurve>() == defaultCurve(); }},
        {"sparse int", [&] { return list.setInt(20000, 0, -3, false); },
         [&](bool &f) { return list.getInt(20000, 0, f) == -3; }, [&](bool &f) { return list.getInt(20000, 0, f) == 7; }},
        {"large group", [&] { return list.setBool(1, 100, false, false); },
         [&](bool &f) { return list.getBool(1, 100, f) == false; }, [&](bool &f) { return list.getBool(1, 100, f) == true; }},
    };
    // The order inside the loop matters: the default has to be read before the set. f enters as
    // true and must turn false for the default, then true again for the set value, so neither
    // check can pass on a leftover flag.
    for (const auto &t : types) {
        SCOPED_TRACE(t.what);
        bool f = true;
        EXPECT_TRUE(t.readsDefault(f));
        EXPECT_FALSE(f);
        EXPECT_TRUE(t.set());
        EXPECT_TRUE(t.readsSet(f));
        EXPECT_TRUE(f);
    }
    // The seven are option 341, made present again above, and the six options of the rows. (4,
    // kPlugGroup) and (1, 100) count by id and group together.
    EXPECT_EQ(list.count(), 7);
    list.clearAll();
    EXPECT_EQ(list.count(), 0);
}

// Separates three outcomes: a getter of the wrong type answers zero quietly, an unknown option is
// refused quietly, and a write that the option's type cannot take is refused with a message.
// Numeric types convert into each other on writing.
TEST_F(OptionListTest, WrongTypeAndUnknownOptions)
{
    bool found = true;
    // The wrong getter answers zero, found false.
    EXPECT_EQ(list.getDouble(341, 0, found), 0.0);
    EXPECT_FALSE(found);
    found = true;
    EXPECT_TRUE(list.getString(341, 0, found).isEmpty());
    EXPECT_FALSE(found);
    found = true;
    EXPECT_FALSE(list.getVariant(128, 0, found).isValid());
    EXPECT_FALSE(found);
    // Unknown options: nothing stored, zero answers.
    MessageCapture capture;
    // found is set back to true before the call so that the false below is proved to come from
    // this lookup.
    found = true;
    EXPECT_EQ(list.getInt(999, 0, found), 0);
    EXPECT_FALSE(found);
    EXPECT_FALSE(list.setInt(999, 0, 1, false));
    EXPECT_FALSE(list.setString(999, 0, "x", false));
    EXPECT_FALSE(list.add(999, 0));
    EXPECT_FALSE(list.contains(999, 0));
    EXPECT_FALSE(list.clear(999, 0));
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(capture.lines().isEmpty());
    // A bool written to an int option reads as 0 or 1, whatever the slot held.
    list.setInt(341, 0, 0x7f00, false);
    // The slot holds 0x7f00 beforehand. Writing only a low byte of 1 would leave 0x7f01, which
    // reads as 32513, so the whole int has to be replaced.
    EXPECT_TRUE(list.setBool(341, 0, true, false));
    EXPECT_EQ(list.getInt(341, 0, found), 1);
    // The fraction is cut off toward zero, so -7.9 becomes -7 and not -8.
    EXPECT_TRUE(list.setDouble(341, 0, -7.9, false));
    EXPECT_EQ(list.getInt(341, 0, found), -7);
    // 1e300 is far outside the range of int, where a plain C++ cast is undefined, so the value is
    // held at the largest int.
    EXPECT_TRUE(list.setDouble(341, 0, 1e300, false));
    EXPECT_EQ(list.getInt(341, 0, found), std::numeric_limits<int>::max());
    EXPECT_TRUE(list.setInt(4, 0, 3, false));
    EXPECT_EQ(list.getDouble(4, 0, found), 3.0);
    // Nothing fixed-size goes into a record slot, and no text into another type.
    list.setString(128, 0, "kept", false);
    // The refused writes must leave the record as it was, which the read of "kept" below confirms.
    // An int written into this slot would otherwise take the place of the record's position.
    EXPECT_FALSE(list.setInt(128, 0, 12345, false));
    EXPECT_FALSE(list.setDouble(128, 0, 1.0, false));
    EXPECT_FALSE(list.setVariant(128, 0, QVariant(5), false));
    EXPECT_FALSE(list.setString(160, 0, "text", false));
    EXPECT_FALSE(list.setString(341, 0, "text", false));
    EXPECT_EQ(list.getString(128, 0, found), MString("kept"));
    // The five lines belong to the five refused writes just above. The capture has been running
    // since before the unknown options, so this also shows that the converting writes log nothing.
    EXPECT_EQ(capture.lines().size(), 5);
}

// A string record takes two bytes per code unit plus 4 more. In append mode a rewrite goes to the
// end of the block and the old record stays behind as dead space, so the positions and sizes here
// can be worked out exactly.
TEST_F(OptionListTest, StringRecordsInAppendMode)
{
    EXPECT_FALSE(list.autoCompact());
    EXPECT_EQ(list.variableCapacity(), 4096);
    EXPECT_EQ(list.variableUsed(), 0);
    bool found;
    // Three writes of one option leave three records, the slot on the last.
    const QString texts[] = {"abc", "a longer text", "xy"};
    // The running total is both the position expected for the next record and the size expected
    // after it. The records take 10, 30 and 8 bytes, so they start at 0, 10 and 40 and the block
    // ends at 48.
    int used = 0;
    for (const QString &text : texts) {
        list.setString(128, 0, text, false);
        EXPECT_EQ(list.recordPosition(kTitle), used);
        used += int(text.size()) * 2 + 4;
        EXPECT_EQ(list.variableUsed(), used);
    }
    EXPECT_EQ(list.getString(128, 0, found), MString("xy"));
    // Dead space is the first two records, 10 + 30 = 40 bytes. The third is live and does not
    // count.
    EXPECT_EQ(list.variableDead(), 6 + 4 + 26 + 4);

    // Text up to the first NUL; an empty text is a record of length 0 that reads back found.
    list.setString(170, 0, QString("ab") + QChar(0) + "cd", false);
    EXPECT_EQ(list.getString(170, 0, found), MString("ab"));
    // Only "ab" is kept, 2 * 2 + 4 = 8 bytes, which takes the used size from 48 to 56.
    EXPECT_EQ(list.variableUsed(), used + 4 + 4);
    // A null QString is written here, and found must still be true: holding an empty text differs
    // from being absent, where this option would answer its default "plug".
    list.setString(9, kPlugGroup, QString(), false);
    EXPECT_TRUE(list.getString(9, kPlugGroup, found).isEmpty());
    EXPECT_TRUE(found);

    // 3000 code units in a fresh list: the block grows from 4096 by 8192.
    BaseOptionList fresh(table.get());
    // The record needs 3000 * 2 + 4 = 6004 bytes. That does not fit in 4096, and one step to 4096
    // + 8192 = 12288 is enough.
    fresh.setString(128, 0, QString(3000, QChar('q')), false);
    EXPECT_EQ(fresh.variableCapacity(), 12288);
    EXPECT_EQ(fresh.variableUsed(), 6004);
    EXPECT_EQ(fresh.getString(128, 0, found).length(), 3000);
}

// A variant has to come back with the same type and value, whether it holds a registered custom
// type, a built-in type or nothing at all.
TEST_F(OptionListTest, VariantsRoundTrip)
{
    bool found;
    TestCurve big;
    big.rows = 4;
    big.cols = 20;
    // Gives the 80 cells different values, so a shifted or cut-off record would not compare equal.
    // The largest is 79 * 811 = 64069, which still fits in 16 bits.
    for (int i = 0; i < 80; ++i)
        big.cells.append(quint16(i * 811));
    EXPECT_TRUE(list.setVariant(160, 0, QVariant::fromValue(big), false));
    QVariant back = list.getVariant(160, 0, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(back.userType(), qMetaTypeId<TestCurve>());
    EXPECT_EQ(back.value<TestCurve>(), big);
    // Built-in types and the invalid variant are stored as well.
    EXPECT_TRUE(list.setVariant(160, 0, QVariant(QPoint(3, -4)), false));
    EXPECT_EQ(list.getVariant(160, 0, found), QVariant(QPoint(3, -4)));
    EXPECT_TRUE(list.setVariant(160, 0, QVariant(), false));
    // The value is invalid but found is true, because an invalid variant was really stored. The
    // wrong-type read also answers an invalid variant, but with found false.
    EXPECT_FALSE(list.getVariant(160, 0, found).isValid());
    EXPECT_TRUE(found);
    // A type that cannot be serialised is refused, not stored half-way.
    struct Opaque
    {
        int x = 0;
    };
    // The size is taken before the attempt, so that bytes left behind by a failed write would show
    // up as a difference.
    const int used = list.variableUsed();
    MessageCapture capture;
    EXPECT_FALSE(list.setVariant(160, 0, QVariant::fromValue(Opaque{}), false));
    EXPECT_EQ(list.variableUsed(), used);
    EXPECT_EQ(capture.lines().size(), 1);
}

// Builds up stale and cleared records in append mode, switches to compact mode and then follows
// each live record's position through rewrites. In compact mode the used size and the capacity
// stay equal.
TEST_F(OptionListTest, CompactModeKeepsExactlyTheLiveRecords)
{
    bool found;
    list.setString(170, 0, "k1", false);
    list.setString(170, 0, "k2,k3", false); // stale record
    list.setString(128, 0, "title one", false);
    list.setString(9, kPlugGroup, "p", false);
    list.setString(9, kPlugGroup, "plug two", false); // stale
    list.setVariant(160, 0, QVariant::fromValue(TestCurve{1, 1, {5}}), false);
    list.clear(160, 0); // absent: its record goes too

    // A new list is already in append mode, so asking for it again returns false. The return value
    // reports a change of mode, not the mode itself.
    EXPECT_FALSE(list.setAutoCompact(false));
    EXPECT_TRUE(list.setAutoCompact(true));
    EXPECT_FALSE(list.setAutoCompact(true));
    // Sizes of the three live records: "k2,k3" has 5 code units, 5 * 2 + 4 = 14, "title one" takes
    // 22 and "plug two" takes 20. Together they are 56 bytes, with positions 0, 14 and 36.
    const int k = 10 + 4, t = 18 + 4, p = 16 + 4;
    EXPECT_EQ(list.variableUsed(), k + t + p);
    EXPECT_EQ(list.variableCapacity(), k + t + p);
    // Index order: keywords, title, plug title.
    EXPECT_EQ(list.recordPosition(kKeywords), 0);
    EXPECT_EQ(list.recordPosition(kTitle), k);
    EXPECT_EQ(list.recordPosition(kPlugTitle), k + t);
    // -1 means that the option has no record. Position 0 cannot serve for that, because the first
    // record starts there.
    EXPECT_EQ(list.recordPosition(kCurve), -1);

    // Same length: in place, no position moves.
    list.setString(128, 0, "title ONE", false);
    EXPECT_EQ(list.recordPosition(kTitle), k);
    EXPECT_EQ(list.variableUsed(), k + t + p);
    // Longer: the record moves to the end and the one behind it moves down.
    list.setString(128, 0, "a much longer title", false);
    EXPECT_EQ(list.recordPosition(kKeywords), 0);
    EXPECT_EQ(list.recordPosition(kPlugTitle), k);
    EXPECT_EQ(list.recordPosition(kTitle), k + p);
    EXPECT_EQ(list.variableUsed(), k + p + 38 + 4);
    EXPECT_EQ(list.variableCapacity(), list.variableUsed());
    // The neighbours are read back because the slot of every moved record must be adjusted too. A
    // position left at its old value would read from the middle of other data.
    EXPECT_EQ(list.getString(170, 0, found), MString("k2,k3"));
    EXPECT_EQ(list.getString(9, kPlugGroup, found), MString("plug two"));
    EXPECT_EQ(list.getString(128, 0, found), MString("a much longer title"));
    // A new record in compact mode appends exactly its size.
    list.setVariant(160, 0, QVariant::fromValue(TestCurve{1, 1, {6}}), false);
    EXPECT_EQ(list.variableCapacity(), list.variableUsed());
    EXPECT_EQ(list.getVariant(160, 0, found).value<TestCurve>(), (TestCurve{1, 1, {6}}));
    // Back to append mode: later records are appended past the exact block.
    EXPECT_TRUE(list.setAutoCompact(false));
    // The block is exactly full when append mode returns, so this write has to enlarge it. The new
    // keywords record starts at the old end, and the earlier one is left where it was.
    const int before = list.variableUsed();
    list.setString(170, 0, "z", false);
    EXPECT_EQ(list.recordPosition(kKeywords), before);
    EXPECT_EQ(list.getString(128, 0, found), MString("a much longer title"));
}

// add() of a string or variant that has no record of its own (never written, or dropped when
// the block was compacted) must read the option's default, never another option's record.
TEST_F(OptionListTest, AddWithoutOwnRecordReadsTheDefault)
{
    bool found;
    list.setString(170, 0, "somebody else's record", false);
    // These two positions set up the case: the keywords record sits at 0 while the title has none.
    // If a missing record were taken for position 0, the title would read as the keywords text.
    ASSERT_EQ(list.recordPosition(kKeywords), 0);
    ASSERT_EQ(list.recordPosition(kTitle), -1);
    list.add(kTitle);
    EXPECT_EQ(list.getString(128, 0, found), MString("Untitled"));
    EXPECT_TRUE(found);
    list.add(kCurve);
    EXPECT_EQ(list.getVariant(160, 0, found).value<TestCurve>(), defaultCurve());
    EXPECT_TRUE(found);

    BaseOptionList other(table.get());
    other.setString(128, 0, "dropped", false);
    other.setString(170, 0, "kept", false);
    // The order is needed: clearing first makes the title's record removable, and the switch to
    // compact mode then removes it. In append mode the record would remain and add would bring
    // "dropped" back.
    other.clear(128, 0);
    other.setAutoCompact(true);
    EXPECT_EQ(other.recordPosition(kTitle), -1);
    other.add(kTitle);
    EXPECT_EQ(other.getString(128, 0, found), MString("Untitled"));
    EXPECT_EQ(other.getString(170, 0, found), MString("kept"));
    // A copy carries the present-without-record state along, and update() copies the default.
    BaseOptionList copy(table.get());
    // The title is present in other but has no record there, so the update has no bytes of its own
    // to copy and must still leave copy holding "Untitled".
    copy.update(&other, false);
    EXPECT_EQ(copy.getString(128, 0, found), MString("Untitled"));
    EXPECT_TRUE(found);
}

// A value rewritten many times in append mode (a curve dragged for a minute) must not make
// the block grow without bound, and every other record must survive the reclaiming.
TEST_F(OptionListTest, RewritingInAppendModeStaysBounded)
{
    bool found;
    list.setString(170, 0, "a,b,c", false);
    list.setString(128, 0, "cleared but kept", false);
    list.clear(128, 0);
    list.setString(9, kPlugGroup, "plug", false);
    for (int i = 0; i < 20000; ++i) {
        TestCurve c{4, 20, QList<quint16>(80, quint16(i))};
        ASSERT_TRUE(list.setVariant(160, 0, QVariant::fromValue(c), false));
    }
    // Reclaiming space must not switch the list to compact mode by itself.
    EXPECT_FALSE(list.autoCompact());
    // 3 * 4096 = 12288 is the starting block plus one growth step of 8192, so 20000 rewrites may
    // cost at most one enlargement.
    EXPECT_LE(list.variableCapacity(), 3 * 4096);
    EXPECT_EQ(list.getVariant(160, 0, found).value<TestCurve>().cells.value(79), quint16(19999));
    EXPECT_EQ(list.getString(170, 0, found), MString("a,b,c"));
    EXPECT_EQ(list.getString(9, kPlugGroup, found), MString("plug"));
    // The cleared option's record is still there for add().
    list.add(kTitle);
    EXPECT_EQ(list.getString(128, 0, found), MString("cleared but kept"));
}

// Assignment replaces values, records and presence but keeps the target's own proxy object, so a
// pointer to it taken earlier still belongs to the same list.
TEST_F(OptionListTest, AssignmentIsADeepIndependentCopy)
{
    list.setInt(341, 0, 11, false);
    list.setString(128, 0, "orig", false);
    list.setVariant(160, 0, QVariant::fromValue(TestCurve{1, 2, {3, 4}}), false);
    list.setDouble(4, kPlugGroup, 0.5, true); // stored but absent
    BaseOptionList copy(table.get());
    // Gives the target an option that the source lacks. It has to be gone after the assignment,
    // which shows that the target is replaced and not merged.
    copy.setBool(72, 0, false, false);
    PluginOptionListImpl *facade = copy.proxy();
    copy = list;
    EXPECT_EQ(copy.proxy(), facade);
    EXPECT_EQ(copy.count(), list.count());
    EXPECT_EQ(copy.variableUsed(), list.variableUsed());
    for (int index = 0; index < kRowCount; ++index) {
        int id, group;
        ASSERT_TRUE(copy.getIdGroup(index, id, group));
        EXPECT_EQ(copy.contains(id, group), list.contains(id, group)) << index;
    }
    bool found;
    EXPECT_EQ(copy.getInt(341, 0, found), 11);
    EXPECT_FALSE(copy.contains(72, 0));
    // The source stored 0.5 while leaving the option absent. Reading 0.5 after the add shows that
    // assignment also carries the values of absent options.
    copy.add(kStrength);
    EXPECT_EQ(copy.getDouble(4, kPlugGroup, found), 0.5);
    // One write on each side, a record in the source and a plain int in the copy, must not be seen
    // by the other list.
    list.setString(128, 0, "changed", false);
    copy.setInt(341, 0, 12, false);
    EXPECT_EQ(copy.getString(128, 0, found), MString("orig"));
    EXPECT_EQ(list.getInt(341, 0, found), 11);
    // Self-assignment must not release the block before copying from it, or the title would be
    // lost.
    copy = copy;
    EXPECT_EQ(copy.getString(128, 0, found), MString("orig"));
    BaseOptionList dup(table.get());
    dup.duplicate(&copy);
    EXPECT_EQ(dup.getVariant(160, 0, found).value<TestCurve>(), (TestCurve{1, 2, {3, 4}}));
}

// Descriptions of options come from the table, so they are answered here although the list itself
// is empty.
TEST_F(OptionListTest, DescriptorsThroughTheTable)
{
    bool found = false;
    EXPECT_EQ(list.getType(4, kPlugGroup, found), OptionTable::eDouble);
    EXPECT_TRUE(found);
    EXPECT_EQ(list.getType(4, 3, found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(list.getName(170, 0), "keywordlist");
    // Id 1 is registered in group 100 only, so with group 0 it is unknown: the group is part of
    // the key.
    EXPECT_TRUE(list.getName(1, 0).isNull());
    EXPECT_EQ(list.getDisplayName(128, 0), "Title");
    EXPECT_EQ(list.getGroup(128, 0), "IPTC");
    EXPECT_EQ(list.getDescription(128, 0, found), "dc:title");
    EXPECT_TRUE(found);
    {
        MessageCapture capture; // negative ids are answered without a lookup
        EXPECT_TRUE(list.getDisplayName(-1, 0).isNull());
        EXPECT_TRUE(list.getGroup(-1, 0).isNull());
        // found is set to true and must stay true, because the negative id returns before the flag
        // is written. A caller cannot rely on found after such a call.
        found = true;
        EXPECT_TRUE(list.getDescription(-1, 0, found).isNull());
        EXPECT_TRUE(found);
        EXPECT_TRUE(capture.lines().isEmpty());
    }
    EXPECT_TRUE(list.getDisplayName(2, 0).isNull());
    // An unknown id that is not negative answers an empty string that is not null and sets found
    // to false, unlike the null string for a negative id.
    const QString unknown = list.getDescription(2, 0, found);
    EXPECT_TRUE(unknown.isEmpty() && !unknown.isNull());
    EXPECT_FALSE(found);
    EXPECT_TRUE(list.isVariableSize(128, 0));
    EXPECT_TRUE(list.isVariableSize(160, 0));
    EXPECT_FALSE(list.isVariableSize(4, 0));

    // Flag accessors, one row per option.
    const struct {
        int id, group;
        bool layered, global, metaData, persists, noDisplay, mainLayerZero;
    } rows[] = {
        {72, 0, true, false, false, true, false, false},
        {4, 0, false, false, false, true, false, true},
        {128, 0, false, true, true, true, false, false},
        {5, 0, true, false, false, false, false, false},
        {20000, 0, true, false, false, true, true, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(list.layered(r.id, r.group), r.layered);
        EXPECT_EQ(list.global(r.id, r.group), r.global);
        EXPECT_EQ(list.metaData(r.id, r.group), r.metaData);
        EXPECT_EQ(list.persists(r.id, r.group), r.persists);
        EXPECT_EQ(list.noDisplay(r.id, r.group), r.noDisplay);
        EXPECT_EQ(list.mainLayerZero(r.id, r.group), r.mainLayerZero);
    }
    EXPECT_EQ(list.maxOptions(), kRowCount);
    EXPECT_EQ(list.maxOption(), kRowCount);
    EXPECT_EQ(list.properties().size(), kRowCount);
}

// Runs the same operations with names in place of ids. A name is resolved within a group, so
// "title" in group 0 and "title" in kPlugGroup are two options.
TEST_F(OptionListTest, OperationsByName)
{
    bool found = true;
    EXPECT_EQ(list.idFromName("amount", 0), 341);
    EXPECT_EQ(list.idFromName("nope", 0), -1);
    EXPECT_TRUE(list.setInt("amount", 0, 3));
    EXPECT_TRUE(list.setDouble("strength", kPlugGroup, 0.75));
    EXPECT_TRUE(list.setBool("sharpenon", 0, false));
    EXPECT_TRUE(list.setString("title", kPlugGroup, "by name"));
    EXPECT_TRUE(list.setVariant("curve", 0, QVariant::fromValue(TestCurve{1, 1, {9}})));
    // Without a group argument the getter looks in group 0, where 3 was stored above.
    EXPECT_EQ(list.getInt("amount"), 3);
    EXPECT_EQ(list.getInt("amount", 0, found), 3);
    EXPECT_TRUE(found);
    EXPECT_EQ(list.getDouble("strength", kPlugGroup, found), 0.75);
    EXPECT_EQ(list.getDouble("exposureval"), 1.5);
    EXPECT_FALSE(list.getBool("sharpenon"));
    EXPECT_TRUE(list.getBool("big", 100, found));
    EXPECT_FALSE(found);
    // Only the plug-in title has been set, so the short form still answers the default of the
    // group 0 title.
    EXPECT_EQ(list.getString("title"), MString("Untitled"));
    EXPECT_EQ(list.getString("title", kPlugGroup, found), MString("by name"));
    EXPECT_EQ(list.getVariant("curve").value<TestCurve>(), (TestCurve{1, 1, {9}}));
    EXPECT_EQ(list.getVariant("curve", 0, found).value<TestCurve>(), (TestCurve{1, 1, {9}}));
    EXPECT_EQ(list.getType("keywordlist"), OptionTable::eString);
    EXPECT_EQ(list.getType("strength", kPlugGroup, found), OptionTable::eDouble);
    EXPECT_EQ(list.getDescription("title"), "dc:title");
    EXPECT_EQ(list.getDescription("title", kPlugGroup, found), "Plug-in title");
    EXPECT_EQ(list.getDisplayName("title", kPlugGroup), "Plug Title");
    EXPECT_EQ(list.groupName("rating", 0), "Metadata");
    EXPECT_TRUE(list.contains("title", kPlugGroup));
    EXPECT_FALSE(list.contains("title", 0));
    EXPECT_TRUE(list.clear("title", kPlugGroup));
    EXPECT_FALSE(list.contains("title", kPlugGroup));

    // Unknown names behave as unregistered options; contains() does not even look up.
    MessageCapture capture;
    EXPECT_FALSE(list.contains("nope", 0));
    EXPECT_TRUE(capture.lines().isEmpty());
    // An unknown name turns into id -1 and goes on into the ordinary lookup, which is what logs.
    // This is why the first captured message names -1.
    EXPECT_FALSE(list.setInt("nope", 0, 1));
    EXPECT_FALSE(list.setString("nope", 0, "x"));
    EXPECT_EQ(list.getInt("nope", 0, found), 0);
    EXPECT_FALSE(found);
    EXPECT_FALSE(list.getBool("nope"));
    EXPECT_EQ(list.getType("nope", 0, found), 0);
    EXPECT_FALSE(found);
    EXPECT_FALSE(capture.lines().isEmpty());
    EXPECT_TRUE(capture.lines().front().startsWith("id or owner < in lookup -1"));
}

// Writes through the view are read from the list and the other way round, so both work on the same
// storage. Return values and the found flag have to pass through unchanged.
TEST_F(OptionListTest, PluginViewForwardsToTheList)
{
    PluginOptionList_0 *view = list.proxy();
    ASSERT_NE(view, nullptr);
    bool found = true;
    EXPECT_EQ(view->getInt(341, 0, found), 50);
    EXPECT_FALSE(found);
    EXPECT_TRUE(view->setInt(341, 0, 4));
    EXPECT_TRUE(view->setDouble(4, kPlugGroup, 2.0));
    EXPECT_TRUE(view->setBool(72, 0, false));
    EXPECT_TRUE(view->setString(9, kPlugGroup, "from plug-in"));
    EXPECT_TRUE(view->setVariant(160, 0, QVariant::fromValue(TestCurve{1, 1, {1}})));
    EXPECT_FALSE(view->setInt(999, 0, 1));
    EXPECT_EQ(list.getInt(341, 0, found), 4);
    EXPECT_TRUE(found);
    EXPECT_EQ(view->getDouble(4, kPlugGroup, found), 2.0);
    EXPECT_FALSE(view->getBool(72, 0, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(view->getString(9, kPlugGroup, found), "from plug-in");
    EXPECT_EQ(view->getVariant(160, 0, found).value<TestCurve>(), (TestCurve{1, 1, {1}}));
    EXPECT_TRUE(view->contains(9, kPlugGroup));
    EXPECT_TRUE(view->clear(9, kPlugGroup));
    EXPECT_FALSE(view->contains(9, kPlugGroup));
    // Clearing through the view brings back the table default, "plug", with found false.
    EXPECT_EQ(view->getString(9, kPlugGroup, found), "plug");
    EXPECT_FALSE(found);
    EXPECT_EQ(view->getDescription(4, kPlugGroup, found), "Plug-in strength");
    EXPECT_TRUE(found);
    EXPECT_TRUE(view->getDescription(4, 3, found).isEmpty());
    EXPECT_FALSE(found);
}

// -------------------------------------------------------------------------------------------
// Merging, change lists and the list over the default table

TEST_F(OptionListTest, UpdateCopiesOnlyWhatTheOtherHolds)
{
    BaseOptionList other(table.get());
    list.setInt(341, 0, 1, false);
    const int used = list.variableUsed();
    list.update(&other, true);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.variableUsed(), used);

    other.setString(128, 0, "new title", false);
    list.update(&other, false);
    EXPECT_EQ(list.count(), 2);
    // "new title" has 9 code units, so the update adds one record of 18 + 4 = 22 bytes and nothing
    // else.
    EXPECT_EQ(list.variableUsed(), used + 18 + 4);
    other.setInt(171, 0, 4, false);
    other.setVariant(160, 0, QVariant::fromValue(TestCurve{1, 1, {2}}), false);
    other.setDouble(4, kPlugGroup, 9.0, false);
    other.setBool(1, 100, false, false);
    list.update(&other, true);
    bool found;
    EXPECT_EQ(list.getInt(171, 0, found), 4);
    EXPECT_EQ(list.getString(128, 0, found), MString("new title"));
    EXPECT_EQ(list.getVariant(160, 0, found).value<TestCurve>(), (TestCurve{1, 1, {2}}));
    EXPECT_EQ(list.getDouble(4, kPlugGroup, found), 9.0);
    EXPECT_FALSE(list.getBool(1, 100, found));
    EXPECT_EQ(list.getInt(341, 0, found), 1);
    // The six are the int 341 held from the start and the five options taken from other: title,
    // 171, the curve, the plug-in double and (1, 100).
    EXPECT_EQ(list.count(), 6);
    // Updating a list from itself changes nothing.
    list.update(&list, true);
    EXPECT_EQ(list.getString(128, 0, found), MString("new title"));
    EXPECT_EQ(list.count(), 6);

    // removeUpdate clears what the other holds; values stay for add().
    BaseOptionList remove(table.get());
    // The 0 stored here plays no part in the removal, since presence alone decides. After the add,
    // the list reads its own 4 again.
    remove.setInt(171, 0, 0, false);
    remove.setBool(5, 0, true, false); // not held here: nothing happens to it
    list.removeUpdate(&remove);
    EXPECT_FALSE(list.contains(171, 0));
    EXPECT_FALSE(list.contains(5, 0));
    EXPECT_EQ(list.count(), 5);
    list.add(kRating);
    EXPECT_EQ(list.getInt(171, 0, found), 4);
}

TEST_F(OptionListTest, ListOptionsMergeEntryByEntry)
{
    // Each row gives the held text, the change text and the result. For "b,a" with "c,-a", c is
    // added, a is removed and the rest is sorted to "b,c". For "a,b" with "-b,--,c,-c", the list
    // is emptied, and c stays although "-c" follows it.
    const struct {
        const char *current; // null: the option is absent (its default, empty, is merged)
        const char *change;
        const char *merged;
    } cases[] = {
        {"b,a", "c,-a", "b,c"},
        {"x,y", "--,z", "z"},
        {"a", "-a", ""},
        {"a,b", "b,a", "a,b"},
        {"z,,m", "a,b,,", "a,b,m,z"},     // sorted, empty parts dropped
        {"a,b", "-b,--,c,-c", "c"},       // "--" wins over removals; additions still apply
        {"Foo,foo", "-FOO", "Foo,foo"},   // exact, case-sensitive
        {" a", "a", " a,a"},              // entries are not trimmed
        {nullptr, "k,-x", "k"},
        // ";+" adds what follows whatever it begins with: a keyword named "-20 \u00B0C".
        {"20 \u00B0C,x", ";+-20 \u00B0C,;+--,;+;+a", "--,-20 \u00B0C,20 \u00B0C,;+a,x"},
        // ";-" removes what follows whatever it begins with: the keyword named "-" goes alone.
        {"-,Alps,Snow", ";--", "Alps,Snow"},
        {"-x,x,y", ";--x,;-y", "x"},
        {"-,Alps", "--", ""}, // "--" still empties the list, as stored histories hold it
    };
    // New lists for each row keep a result from becoming the input of the next. Merging happens
    // because update gets true as its second argument.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        BaseOptionList target(table.get());
        if (c.current)
            target.setString(170, 0, c.current, false);
        BaseOptionList change(table.get());
        change.setString(170, 0, c.change, false);
        target.update(&change, true);
        bool found = false;
        EXPECT_EQ(target.getString(170, 0, found).qstring(), QString(c.merged));
        // found stays true even when the merged text is empty, as for "a" with "-a": the option is
        // held with an empty text and does not turn absent.
        EXPECT_TRUE(found);
    }
    // Without merging the text is replaced; strings without the list flag are never merged.
    BaseOptionList target(table.get());
    target.setString(170, 0, "b,a", false);
    target.setString(128, 0, "t1", false);
    BaseOptionList change(table.get());
    change.setString(170, 0, "c,-a", false);
    change.setString(128, 0, "-t1,t2", false);
    target.update(&change, false);
    bool found;
    EXPECT_EQ(target.getString(170, 0, found), MString("c,-a"));
    // Now with merging on, the title still takes the text "-t1,t2" literally. With list rules t1
    // would have been removed and only "t2" left.
    target.update(&change, true);
    EXPECT_EQ(target.getString(128, 0, found), MString("-t1,t2"));
}

TEST_F(OptionListTest, CopyOptionMakesTheOptionPresent)
{
    BaseOptionList other(table.get());
    other.setString(128, 0, "theirs", false);
    EXPECT_TRUE(list.copyOption(&other, 128, 0));
    // copyOption makes the option present even when the source lacks it, so 50 is read below with
    // found true. A plain read of an absent option gives the same 50 with found false.
    EXPECT_TRUE(list.copyOption(&other, 341, 0)); // not held there: the default
    EXPECT_FALSE(list.copyOption(&other, 999, 0));
    // A value the other list cleared is not copied: its default is.
    other.setString(170, 0, "stale", false);
    other.clear(170, 0);
    EXPECT_TRUE(list.copyOption(&other, 170, 0));
    bool found;
    EXPECT_EQ(list.getString(128, 0, found), MString("theirs"));
    EXPECT_EQ(list.getInt(341, 0, found), 50);
    EXPECT_TRUE(found);
    EXPECT_TRUE(list.getString(170, 0, found).isEmpty());
    EXPECT_TRUE(found);
    // Title, amount and keywords are held. The failed copy of 999 left nothing behind.
    EXPECT_EQ(list.count(), 3);
}

TEST_F(OptionListTest, SummariesOfHeldOptions)
{
    unsigned int orFlags = 1, noneFlags = 1;
    // The return value is the number of rows in the table, not of held options, as the list is
    // still empty. The two arguments start at 1 to show that both are overwritten.
    EXPECT_EQ(list.flagsPresent(orFlags, noneFlags), kRowCount);
    EXPECT_EQ(orFlags, 0u);
    EXPECT_EQ(noneFlags, 0x7ffffffu);
    EXPECT_TRUE(list.filtersPresent().isEmpty());
    EXPECT_FALSE(list.groupPresent("IPTC", 0));

    list.setInt(171, 0, 3, false);  // 0x52804, no stage
    list.setBool(5, 0, true, false); // 0x8, no stage
    list.flagsPresent(orFlags, noneFlags);
    // The flags of the held options are joined with OR: 0x52804 | 0x8 = 0x5280c. noneFlags holds
    // the bits of the full mask that none of them has.
    EXPECT_EQ(orFlags, 0x5280cu);
    EXPECT_EQ(noneFlags, 0x7ffffffu & ~0x5280cu);
    EXPECT_TRUE(list.filtersPresent().isEmpty());

    list.setDouble(4, kPlugGroup, 1.0, false); // stage "PlugFilter"
    list.setInt(341, 0, 1, false);             // stage "Sharpen"
    list.setBool(72, 0, true, false);          // stage "Sharpen" again
    list.setDouble(4, 0, 0.0, false);          // stage "Exposure"
    // The names come back sorted, not in the order they were set, and "Sharpen" appears once
    // although two held options belong to it.
    EXPECT_EQ(list.filtersPresent(), (QStringList{"Exposure", "PlugFilter", "Sharpen"}));
    list.flagsPresent(orFlags, noneFlags);
    // 0x1000 is not part of 0x5280c, so it must come from the four options just added. 0x40000 was
    // already present through 0x52804 and has to stay out of noneFlags.
    EXPECT_TRUE(orFlags & 0x1000u);
    EXPECT_FALSE(noneFlags & 0x40000u);
    // Sections are compared exactly; every group is searched.
    EXPECT_TRUE(list.groupPresent("Plug", 0));
    EXPECT_TRUE(list.groupPresent("Sharpening", 0));
    EXPECT_FALSE(list.groupPresent("sharpening", 0));
    EXPECT_FALSE(list.groupPresent("IPTC", 0));
}

class DefaultTableTest : public ::testing::Test
{
protected:
    // Has to exist before a test builds its lists, because OptionList takes no table argument and
    // uses the installed default table. The fixture is constructed before the test body runs,
    // which gives that order.
    InstalledTables tables;
};

// The constructor argument true gives an empty list and false gives one that holds every row with
// its default. similar compares which options are present.
TEST_F(DefaultTableTest, EmptyAndFullListsAndSimilarity)
{
    OptionList empty(true);
    OptionList full(false);
    OptionList full2(false);
    EXPECT_EQ(empty.table(), tables.defaults());
    EXPECT_EQ(empty.constTable(), tables.defaults());
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(full.count(), kRowCount);
    bool found;
    EXPECT_EQ(full.getString(128, 0, found), MString("Untitled"));
    EXPECT_TRUE(found);
    EXPECT_FALSE(empty.similar(&full));
    EXPECT_TRUE(full.similar(&full2));
    full2.setInt(341, 0, 99, false); // values are not compared
    EXPECT_TRUE(full.similar(&full2));
    // Clearing one option is enough to end the similarity, while the changed value above was not.
    full2.clear(341, 0);
    EXPECT_FALSE(full.similar(&full2));
    EXPECT_FALSE(full.similar(nullptr));
}

TEST_F(DefaultTableTest, MergedWithDefault)
{
    OptionList empty(true);
    // mergedWithDefault returns a new list that the caller owns, so it goes straight into a
    // unique_ptr. The list it is called on can be empty.
    std::unique_ptr<OptionList> merged(empty.mergedWithDefault());
    EXPECT_EQ(merged->count(), kRowCount);
    bool found;
    EXPECT_EQ(merged->getInt(341, 0, found), 50);
    EXPECT_TRUE(found);

    OptionList one(true);
    one.setString(128, 0, "mine", false);
    one.setDouble(4, kPlugGroup, -1.0, false);
    merged.reset(one.mergedWithDefault());
    // The count is the same as for the empty list: held values replace the defaults in their rows
    // and add no rows.
    EXPECT_EQ(merged->count(), kRowCount);
    EXPECT_EQ(merged->getString(128, 0, found), MString("mine"));
    EXPECT_EQ(merged->getDouble(4, kPlugGroup, found), -1.0);
    EXPECT_EQ(merged->getString(9, kPlugGroup, found), MString("plug"));
    EXPECT_TRUE(found);
    EXPECT_EQ(merged->getVariant(160, 0, found).value<TestCurve>(), defaultCurve());
}

TEST_F(DefaultTableTest, ZeroListCopiesIntoAListOverTheDefaultTable)
{
    BaseOptionList *zero = OptionList::zeroList();
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero, tables.zero()->defaultList());
    OptionList list(true);
    // The source is a list over the zero table. Values and presence are taken over, but the target
    // stays bound to the default table, as the next check shows.
    list = *zero;
    EXPECT_EQ(list.table(), tables.defaults());
    EXPECT_EQ(list.count(), kRowCount);
    bool found;
    EXPECT_FALSE(list.getBool(72, 0, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(list.getInt(341, 0, found), 0);
    EXPECT_TRUE(list.getString(128, 0, found).isEmpty());
    // Cleared options fall back to the default table, not the zero table.
    list.clear(341, 0);
    EXPECT_EQ(list.getInt(341, 0, found), 50);
    EXPECT_FALSE(found);

    OptionList full(false);
    OptionList assigned(true);
    assigned = full;
    EXPECT_EQ(assigned.count(), kRowCount);

    // The pointer is shared by all lists, so it is saved and put back. The check in between is an
    // EXPECT on purpose: an ASSERT would leave the test at once and keep the null pointer for
    // later users.
    OptionTable *saved = OptionList::s_ZeroTable;
    OptionList::s_ZeroTable = nullptr;
    EXPECT_EQ(OptionList::zeroList(), nullptr);
    OptionList::s_ZeroTable = saved;
}

// A change list reports no options at first although its storage already holds defaults. Beside
// the options it keeps a sequence of strings, walked with firstHash and then nextHash.
TEST_F(DefaultTableTest, ChangeListStartsEmptyOverPrefilledStorage)
{
    OptionChangeList changes(true);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(changes.countHash(), 0);
    EXPECT_EQ(changes.firstHash(), nullptr);
    EXPECT_EQ(changes.nextHash(), nullptr);
    MString any("window");
    EXPECT_FALSE(changes.containsHash(&any));
    EXPECT_FALSE(changes.containsHash(nullptr));
    // Marking an option present shows the prefilled default.
    changes.add(kTitle);
    bool found;
    EXPECT_EQ(changes.getString(128, 0, found), MString("Untitled"));
    EXPECT_TRUE(found);

    changes.appendHash(MString("w1"));
    changes.appendHash(MString("w2"));
    EXPECT_EQ(changes.countHash(), 2);
    EXPECT_TRUE(changes.containsHash(&any) == false);
    MString w2("w2");
    EXPECT_TRUE(changes.containsHash(&w2));
    // firstHash starts the walk and nextHash moves on in the order of appending: w1, then w2. Past
    // the end nextHash keeps returning null and does not start over.
    MString *h = changes.firstHash();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*h, MString("w1"));
    h = changes.nextHash();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*h, MString("w2"));
    EXPECT_EQ(changes.nextHash(), nullptr);
    EXPECT_EQ(changes.nextHash(), nullptr);

    // A change list applied to a layer.
    changes.clear(128, 0);
    OptionList layer(true);
    layer.setString(170, 0, "b,a", false);
    changes.setString(170, 0, "c,-a", false);
    layer.update(&changes, true);
    EXPECT_EQ(layer.getString(170, 0, found), MString("b,c"));
    EXPECT_EQ(layer.count(), 1);
}

#include "BaseOptionList.h"
#include "OptionTable.h"
#include "OptionTestTables.h"

#include <gtest/gtest.h>

using namespace optiontest;

TEST(OptionTable, FinalizeLaysOutValuesByWidthInRegistrationOrder)
{
    auto t = makeTable();
    ASSERT_EQ(t->nextID(), kRowCount);
    // bools one byte each, padded to four; string and variant record slots; ints; doubles on
    // an eight-byte boundary.
    const struct {
        int index;
        int offset;
    } layout[] = {
        {kSharpenOn, 0}, {kMetaDirty, 1}, {kBig, 2},                          // bools
        {kKeywords, 4},  {kCurve, 8},     {kTitle, 12}, {kPlugTitle, 16},     // records
        {kAmount, 20},   {kRating, 24},   {kFar, 28},                         // ints
        {kExposure, 32}, {kStrength, 40},                                     // doubles
    };
    for (const auto &row : layout)
        EXPECT_EQ(t->offset(row.index), row.offset) << t->nameFromId(row.index).toStdString();
    EXPECT_EQ(t->staticBlockSize(), 48);
    EXPECT_EQ(t->variableIndexes(), (std::vector<int>{kKeywords, kCurve, kTitle, kPlugTitle}));

    // Only bools: the block still ends on the eight-byte boundary of the (empty) doubles.
    OptionTable bools;
    bools.addBool(1, 0, "a", "", "", "", "", true, 0, 0);
    bools.addBool(2, 0, "b", "", "", "", "", false, 0, 0);
    bools.finalize();
    EXPECT_EQ(bools.offset(1), 1);
    EXPECT_EQ(bools.staticBlockSize(), 8);
    // One int then one double: the double moves to the next eight-byte boundary.
    OptionTable mixed;
    mixed.addDouble(1, 0, "d", "", "", "", "", 2.0, 0, 0);
    mixed.addInt(2, 0, "i", "", "", "", "", 3, 0, 0);
    mixed.finalize();
    EXPECT_EQ(mixed.offset(1), 0);
    EXPECT_EQ(mixed.offset(0), 8);
    EXPECT_EQ(mixed.staticBlockSize(), 16);
}

TEST(OptionTable, LookupsByKeyNameAndIndex)
{
    auto t = makeTable();
    // The same id in two groups, the same name in two groups.
    EXPECT_EQ(t->lookUp(4, 0), kExposure);
    EXPECT_EQ(t->lookUp(4, kPlugGroup), kStrength);
    EXPECT_EQ(t->lookUp(4, 3), -1);
    EXPECT_EQ(t->lookUp(20000, 0), kFar);
    EXPECT_EQ(t->lookUp(1, 100), kBig);
    EXPECT_EQ(t->lookUp(1, 0), -1);
    EXPECT_EQ(t->lookUp(99999, 0), -1);
    EXPECT_EQ(t->idFromName("title", 0), 128);
    EXPECT_EQ(t->idFromName("title", kPlugGroup), 9);
    EXPECT_EQ(t->idFromName("Title", 0), -1);
    EXPECT_EQ(t->idFromName("title", -1), -1);
    // idFromName answers the id, not the index.
    EXPECT_EQ(t->idFromName("amount", 0), 341);
    EXPECT_EQ(t->lookUp(341, 0), 1);

    int id = -5, group = -5;
    EXPECT_TRUE(t->getIdGroup(kStrength, id, group));
    EXPECT_EQ(id, 4);
    EXPECT_EQ(group, kPlugGroup);
    id = group = -5;
    EXPECT_FALSE(t->getIdGroup(kRowCount, id, group));
    EXPECT_FALSE(t->getIdGroup(-1, id, group));
    EXPECT_EQ(id, -5);

    EXPECT_EQ(t->nameFromId(kTitle), "title");
    EXPECT_EQ(t->displayNameFromId(kTitle), "Title");
    EXPECT_EQ(t->groupFromId(kTitle), "IPTC");
    EXPECT_EQ(t->group(kTitle), "IPTC");
    EXPECT_EQ(t->description(kTitle), "dc:title");
    EXPECT_EQ(t->stage(kAmount), "Sharpen");
    EXPECT_EQ(t->otype(kCurve), OptionTable::eVariant);
    EXPECT_EQ(t->flags(kKeywords), 0x72804u);

    // Empty slots: null names, an empty description, type and flags 0.
    for (int index : {int(kRowCount), 2047}) {
        EXPECT_TRUE(t->nameFromId(index).isNull());
        EXPECT_TRUE(t->displayNameFromId(index).isNull());
        EXPECT_TRUE(t->groupFromId(index).isNull());
        EXPECT_TRUE(t->description(index).isEmpty());
        EXPECT_FALSE(t->description(index).isNull());
        EXPECT_EQ(t->otype(index), 0);
        EXPECT_EQ(t->flags(index), 0u);
    }
    EXPECT_EQ(t->properties(), (QStringList{"sharpenon", "amount", "exposureval", "keywordlist", "curve",
                                            "metaDirty", "title", "rating", "strength", "title", "far", "big"}));
    EXPECT_TRUE(t->dumpTable().contains("8 4 7 strength double"));
}

TEST(OptionTable, NegativeKeyLookupWritesDebugLine)
{
    auto t = makeTable();
    MessageCapture capture;
    EXPECT_EQ(t->lookUp(-1, 0), -1);
    EXPECT_EQ(t->lookUp(3, -2), -1);
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_EQ(capture.lines()[0], "id or owner < in lookup -1 0");
    EXPECT_EQ(capture.lines()[1], "id or owner < in lookup 3 -2");
}

TEST(OptionTable, DuplicateNameInOneGroupIsRefused)
{
    OptionTable t;
    EXPECT_TRUE(t.addInt(1, 0, "size", "Size", "Crop", "", "", 1, 0, 0));
    EXPECT_TRUE(t.addInt(1, 3, "size", "Size", "Plug", "", "", 2, 0, 0));
    MessageCapture capture;
    EXPECT_FALSE(t.addDouble(2, 0, "size", "Size", "Crop", "", "", 1.0, 0, 0));
    EXPECT_EQ(capture.lines(), (QStringList{"Option group - Crop - already contains an option with name - size",
                                            "  Option was not registered."}));
    EXPECT_EQ(t.nextID(), 2);
    EXPECT_EQ(t.idFromName("size", 0), 1);
    EXPECT_EQ(t.lookUp(2, 0), -1);
    // A negative key could never be looked up again; it is refused.
    EXPECT_FALSE(t.addInt(-4, 0, "neg", "", "", "", "", 0, 0, 0));
    EXPECT_EQ(t.nextID(), 2);
}

TEST(OptionTable, CapacityIsFixedAtTwoThousandFortyEightOptions)
{
    OptionTable t;
    for (int i = 0; i < OptionTable::kCapacity; ++i)
        ASSERT_TRUE(t.addInt(i, i % 3, QStringLiteral("o%1").arg(i), "", "", "", "", i, 0, 0));
    const struct {
        const char *message;
        std::function<bool()> add;
    } cases[] = {
        {"addInt() - no room left in the option table", [&] { return t.addInt(5000, 0, "x", "", "", "", "", 0, 0, 0); }},
        {"addDouble() - no room left in the option table", [&] { return t.addDouble(5000, 0, "x", "", "", "", "", 0, 0, 0); }},
        {"addBool() - no room left in the option table", [&] { return t.addBool(5000, 0, "x", "", "", "", "", 0, 0, 0); }},
        {"addString() - no room left in the option table", [&] { return t.addString(5000, 0, "x", "", "", "", "", "", 0, 0); }},
        {"addVariant() - no room left in the option table", [&] { return t.addVariant(5000, 0, "x", "", "", "", "", QVariant(), 0, 0); }},
    };
    for (const auto &c : cases) {
        MessageCapture capture;
        EXPECT_FALSE(c.add());
        EXPECT_EQ(capture.lines(), QStringList{c.message});
    }
    EXPECT_EQ(t.nextID(), OptionTable::kCapacity);
    EXPECT_EQ(t.idFromName("x", 0), -1);
    EXPECT_TRUE(t.finalize());
    // A full table still builds lists: the presence bitmap has room for the last index.
    BaseOptionList list(&t);
    EXPECT_TRUE(list.setInt(2047, 2047 % 3, 9, false));
    bool found = false;
    EXPECT_EQ(list.getInt(2047, 2047 % 3, found), 9);
    EXPECT_TRUE(found);
    EXPECT_EQ(list.count(), 1);
}

TEST(OptionTable, DefaultListHoldsEveryDefaultEvenWithBitsCleared)
{
    auto t = makeTable();
    BaseOptionList *defaults = t->defaultList();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(t->constDefaultList(), defaults);
    EXPECT_EQ(defaults->count(), kRowCount);
    defaults->clearAll();
    bool found = false;
    EXPECT_TRUE(defaults->getBool(72, 0, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(defaults->getInt(341, 0, found), 50);
    EXPECT_TRUE(found);
    EXPECT_EQ(defaults->getDouble(4, kPlugGroup, found), 0.25);
    EXPECT_TRUE(found);
    EXPECT_EQ(defaults->getString(128, 0, found), MString("Untitled"));
    EXPECT_TRUE(found);
    EXPECT_EQ(defaults->getVariant(160, 0, found).value<TestCurve>(), defaultCurve());
    EXPECT_TRUE(found);
    EXPECT_EQ(defaults->getInt(20000, 0, found), 7);
    EXPECT_TRUE(defaults->contains(171, 0));
    // The wrong getter still answers zero, found false.
    EXPECT_EQ(defaults->getDouble(341, 0, found), 0.0);
    EXPECT_FALSE(found);
}

using OptionTableDeathTest = ::testing::Test;

TEST_F(OptionTableDeathTest, MisuseStopsTheProgram)
{
    EXPECT_DEATH(
        {
            OptionTable t;
            t.addInt(3, 0, "a", "", "", "", "", 0, 0, 0);
            t.addBool(3, 0, "b", "", "", "", "", false, 0, 0);
        },
        "Tried to index the same option twice: b");
    EXPECT_DEATH(
        {
            OptionTable t;
            t.addInt(3, 0, "a", "", "", "", "", 0, 0, 0);
            t.finalize();
            t.addString(4, 0, "late", "", "", "", "", "", 0, 0);
        },
        "Tried to add an index to a final table: late");
    EXPECT_DEATH(
        {
            OptionTable t;
            t.finalize();
            t.finalize();
        },
        "Tried to finalize a final table");
    EXPECT_DEATH(
        {
            auto t = makeTable();
            BaseOptionList list(t.get());
            list.init(t.get());
        },
        "One initialization per customer");
    EXPECT_DEATH(
        {
            auto t = makeTable();
            BaseOptionList list(t.get());
            list.init(*t->constDefaultList());
        },
        "One initialization per customer");
    EXPECT_DEATH(
        {
            OptionTable open;
            open.addInt(3, 0, "a", "", "", "", "", 0, 0, 0);
            BaseOptionList list(&open);
        },
        "finalized tables only");
    EXPECT_DEATH(
        {
            auto t = makeTable();
            BaseOptionList unbound;
            unbound = *t->constDefaultList();
        },
        "table\\(\\)");
}

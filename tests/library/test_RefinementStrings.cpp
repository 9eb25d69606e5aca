// The conditions of a query container per catalog, and how two sets of them combine.

#include "RefinementStrings.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

// Goes through setCondition for each map entry, so an empty text is stored as a condition of its
// catalog and not skipped.
RefinementStrings strings(const QMap<quint64, QString> &conditions)
{
    RefinementStrings result;
    for (auto it = conditions.cbegin(); it != conditions.cend(); ++it)
        result.setCondition(it.key(), it.value());
    return result;
}

// One row of the table. The two expected maps differ only for ids found in both operands; an id
// found in one operand keeps its text there without parentheses.
struct Combination {
    const char *what;
    QMap<quint64, QString> left;
    QMap<quint64, QString> right;
    QMap<quint64, QString> both;   // left & right
    QMap<quint64, QString> either; // left | right
};

TEST(RefinementStrings, CombiningWorksCatalogByCatalogOverTheUnion)
{
    // The placeholder row guards the way texts are joined: with chained QString::arg calls on
    // "(%1) and (%2)", the second call would replace the %1 that the left text brought in.
    const Combination cases[] = {
        {"two empty sets", {}, {}, {}, {}},
        {"different catalogs keep their own", {{1, "A"}}, {{2, "B"}}, {{1, "A"}, {2, "B"}}, {{1, "A"}, {2, "B"}}},
        {"one catalog joins both", {{1, "A"}}, {{1, "B"}}, {{1, "(A) and (B)"}}, {{1, "(A) or (B)"}}},
        {"an empty text is joined like any other", {{1, ""}}, {{1, "B"}}, {{1, "() and (B)"}}, {{1, "() or (B)"}}},
        {"placeholders inside are kept", {{1, "C.name like '%1%'"}}, {{1, "C.name = '%2'"}},
         {{1, "(C.name like '%1%') and (C.name = '%2')"}}, {{1, "(C.name like '%1%') or (C.name = '%2')"}}},
        {"mixed", {{1, "X"}, {3, "Z"}}, {{2, "Y"}, {3, "W"}}, {{1, "X"}, {2, "Y"}, {3, "(Z) and (W)"}},
         {{1, "X"}, {2, "Y"}, {3, "(Z) or (W)"}}},
    };
    for (const Combination &c : cases) {
        SCOPED_TRACE(c.what);
        const RefinementStrings left = strings(c.left);
        const RefinementStrings right = strings(c.right);
        EXPECT_EQ((left & right).conditions(), c.both);
        EXPECT_EQ((left | right).conditions(), c.either);
        RefinementStrings inPlace = left;
        inPlace &= right;
        EXPECT_EQ(inPlace.conditions(), c.both);
        // Starts again from left, since &= has changed the copy; otherwise catalog 1 of the second
        // row pair would give "((A) and (B)) or (B)".
        inPlace = left;
        inPlace |= right;
        EXPECT_EQ(inPlace.conditions(), c.either);
        EXPECT_EQ(left.conditions(), c.left) << "the operands stay as they were";
        EXPECT_EQ(right.conditions(), c.right);
    }
}

TEST(RefinementStrings, CombiningWithATextJoinsEveryCatalogsCondition)
{
    const RefinementStrings set = strings({{1, "X"}, {2, "Y"}});
    EXPECT_EQ((set & QStringLiteral("Z")).conditions(), (QMap<quint64, QString>{{1, "(X) and (Z)"}, {2, "(Y) and (Z)"}}));
    EXPECT_EQ((set & QStringLiteral("C.name = '%1'")).condition(1), QStringLiteral("(X) and (C.name = '%1')"));
    // A plain text names no catalog, so a set without conditions has nothing to join it to and
    // stays empty.
    EXPECT_TRUE((RefinementStrings() & QStringLiteral("Z")).conditions().isEmpty());
    RefinementStrings inPlace = set;
    inPlace &= QStringLiteral("Z");
    EXPECT_EQ(inPlace, set & QStringLiteral("Z"));
}

TEST(RefinementStrings, EmptyMeansNoTextOfAnyLength)
{
    EXPECT_TRUE(RefinementStrings().isEmpty());
    // Emptiness depends on the texts, not on the number of entries; a single space already counts
    // as text.
    EXPECT_TRUE(strings({{1, ""}}).isEmpty());
    EXPECT_TRUE(strings({{1, ""}, {2, ""}}).isEmpty());
    EXPECT_FALSE(strings({{1, ""}, {2, "C.type = 2"}}).isEmpty());
    EXPECT_FALSE(strings({{1, " "}}).isEmpty());
    const RefinementStrings set = strings({{4, "A"}});
    EXPECT_TRUE(set.hasCondition(4));
    EXPECT_FALSE(set.hasCondition(5));
    // QString() also equals a stored empty text, so only hasCondition tells a missing catalog from
    // an empty condition.
    EXPECT_EQ(set.condition(5), QString());
}

} // namespace

// The metadata browse model over scripted tables of counts, checked by Qt's model tester and a
// tree view: what each update inserts, changes and removes, the order of names, the IPTC values
// that hold ";", and finding items by full path.

#include "MetaBrowserTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using namespace metabrowsertest;

// One model goes through a series of tables, each compared with the one before, so the expected
// signal counts depend on the order of the steps and on where the spies are cleared.
TEST(MetaDataModel, FollowsTheCountsAsTheyComeAndGo)
{
    // Declared first so that it is destroyed last: the tester, the view and the spies all hold on
    // to the model.
    MetaDataModel model(nullptr, MetaDataModel::Counting::Scripted);
    // Rechecks the model whenever it signals a change, so a wrong begin/end pair or parent index
    // aborts at the update that caused it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    EXPECT_EQ(model.rowCount(), 0);
    // The invisible root claims children even with zero rows.
    EXPECT_TRUE(model.hasChildren());

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    // The top level, a rating value, and ;A;B without ;A: A is made on the way.
    model.updateTree(table({{";Rating", kTop, true, "RATING"},
                            {";Rating;3", 5},
                            {";Rating;4", 2, false},
                            {";Tag", kTop, true, "TAG"},
                            {";A;B", 4}}));
    view.expandAll();
    // A and B were inserted (two insertions), and A, counting nothing, went with B at the end.
    EXPECT_EQ(childNames(model.root()), (QStringList{"Rating", "Tag"}));
    EXPECT_EQ(childNames(itemAt(model, ";Rating")), (QStringList{"3", "4"}));
    // Rating, 3, 4 and Tag make four insertions; A and B, gone again by now, make the other two.
    EXPECT_EQ(inserted.count(), 6);
    EXPECT_EQ(model.data(model.index(";Rating")).toString(), QStringLiteral("Rating"));
    EXPECT_EQ(model.data(model.index(";Rating;3")).toString(), QStringLiteral("3 (5)"));
    // The entry for ;Rating;3 names no type, so RATING comes from the branch above it.
    EXPECT_EQ(model.data(model.index(";Rating;3"), Qt::UserRole).toString(), QStringLiteral("RATING"));
    // A top-level item answers this role with nothing, although its table entry does carry the
    // type TAG.
    EXPECT_EQ(model.data(model.index(";Tag"), Qt::UserRole).toString(), QString());
    EXPECT_TRUE(model.hasChildren(model.index(";Tag"))) << "an expander before the children are counted";
    EXPECT_FALSE(model.hasChildren(model.index(";Rating;3")));
    EXPECT_FALSE(model.index(";A").isValid());
    // Removing A takes B along in a single signal, unlike the branch dropped further down, which
    // goes row by row.
    EXPECT_EQ(removed.count(), 1);

    // The rating branch with the count of its value 3, its value 4 with children, and the flags.
    const auto ratings = [](int three) {
        // Against the first table, value 4 keeps its count of 2 but its children flag turns from
        // false to true.
        return table({{";Rating", kTop, true, "RATING"},
                      {";Rating;3", three},
                      {";Rating;4", 2, true, "RATING"},
                      {";Tag", kTop, true, "TAG"}});
    };
    // A changed count is a data change; a changed children flag also a layout change. Changes of
    // siblings come as one range.
    inserted.clear();
    removed.clear();
    changed.clear();
    layout.clear();
    model.updateTree(ratings(7));
    // Two rows differ, 3 by its count (5 to 7) and 4 by its flag, yet one signal spans both.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), model.index(QStringLiteral(";Rating;3")));
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>(), model.index(QStringLiteral(";Rating;4")));
    EXPECT_EQ(layout.count(), 1);
    changed.clear();
    layout.clear();
    model.updateTree(ratings(8));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(layout.count(), 0) << "a count alone changes no layout";
    // Not cleared since before the count of 7, so this zero covers both updates: existing rows are
    // updated in place, not replaced.
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.data(model.index(";Rating;3")).toString(), QStringLiteral("3 (8)"));

    // Nothing changed: nothing is said.
    changed.clear();
    layout.clear();
    model.updateTree(ratings(8));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(layout.count(), 0);

    // Values under a value, then a branch dropped with its subtree.
    MetaCountingAsset::Results deeper = ratings(8);
    // Added as bare counts, with no type or children flag of their own.
    deeper.counts.insert(QStringLiteral(";Rating;4;x"), 1);
    deeper.counts.insert(QStringLiteral(";Tag;1"), 3);
    model.updateTree(deeper);
    view.expandAll();
    EXPECT_EQ(childNames(itemAt(model, ";Rating;4")), (QStringList{"x"}));
    EXPECT_EQ(itemAt(model, ";Tag;1")->type(), QStringLiteral("TAG"));
    removed.clear();
    // Tag and its value stay as they were, so the removals counted below belong to Rating alone.
    model.updateTree(table({{";Tag", kTop, true, "TAG"}, {";Tag;1", 3}}));
    EXPECT_EQ(childNames(model.root()), (QStringList{"Tag"}));
    EXPECT_EQ(removed.count(), 4) << "depth first: x, 3, 4, then the branch";
    model.updateTree(MetaCountingAsset::Results());
    EXPECT_EQ(model.rowCount(), 0);
}

// Every case gets a fresh model, and the names are checked twice: by their row order and by
// looking each one up again.
TEST(MetaDataModel, OrdersNamesAsNumbersThenTexts)
{
    struct Case {
        const char *name;
        QStringList names;
        QStringList rows;
    };
    // A name counts as a number only if the whole text is one: 1e3 sorts as 1000, after 2.5, while
    // 1a is a text and follows 10. 05, 5 and 5.0 are equal in value, so their text decides and
    // none replaces another. A real NaN compares false with everything and would leave no
    // consistent order, hence its place among the texts.
    const QList<Case> cases = {
        {"numbers by value", {"10", "9", "2"}, {"2", "9", "10"}},
        {"numbers before texts, texts by the locale", {"b", "1a", "10", "2", "a"}, {"2", "10", "1a", "a", "b"}},
        {"decimals and negatives", {"2.5", "-1", "0.25", "1e3"}, {"-1", "0.25", "2.5", "1e3"}},
        {"equal numbers are two keys, by their text", {"5.0", "5", "05"}, {"05", "5", "5.0"}},
        {"nan reads as text", {"nan", "3", "m"}, {"3", "m", "nan"}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        MetaDataModel model(nullptr, MetaDataModel::Counting::Scripted);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        MetaCountingAsset::Results results = table({{";EXIF", kTop, true, "EXIF"}});
        for (const QString &name : test.names)
            results.counts.insert(QStringLiteral(";EXIF;") + name, 1);
        model.updateTree(results);
        EXPECT_EQ(childNames(itemAt(model, ";EXIF")), test.rows);
        for (const QString &name : test.names) {
            const QModelIndex found = model.index(QStringLiteral(";EXIF;") + name);
            // Must stop here on failure, since the item is dereferenced next.
            ASSERT_TRUE(found.isValid()) << name.toStdString();
            // Compares the exact text, so a lookup of 5.0 that landed on the equal-valued 5 or 05
            // would fail.
            EXPECT_EQ(model.itemOf(found)->name(), name);
            EXPECT_EQ(found.row(), test.rows.indexOf(name));
        }
    }
}

// Below ;IPTC the path splits twice more, into A and B, and whatever follows is one name:
// ;IPTC;A;B;x;y ends in the single item "x;y", not in y under x.
TEST(MetaDataModel, AnIptcValueKeepsItsSemicolons)
{
    MetaDataModel model(nullptr, MetaDataModel::Counting::Scripted);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.updateTree(table({{";IPTC", kTop, true, "IPTC"},
                            {";IPTC;A", 1, true, "IPTC"},
                            {";IPTC;A;B", 2, true, "IPTC"},
                            {";IPTC;A;B;x;y", 3}}));
    EXPECT_EQ(childNames(itemAt(model, ";IPTC;A")), (QStringList{"B"}));
    EXPECT_EQ(childNames(itemAt(model, ";IPTC;A;B")), (QStringList{"x;y"}));
    ASSERT_NE(itemAt(model, ";IPTC;A;B;x;y"), nullptr);
    // The path built back from the item has to equal the key it came from, although its last name
    // contains the separator.
    EXPECT_EQ(itemAt(model, ";IPTC;A;B;x;y")->fullPath(), QStringLiteral(";IPTC;A;B;x;y"));
    EXPECT_EQ(model.data(model.index(";IPTC;A;B;x;y")).toString(), QStringLiteral("x;y (3)"));
}

TEST(MetaDataModel, FindsItemsByFullPath)
{
    MetaDataModel model(nullptr, MetaDataModel::Counting::Scripted);
    model.updateTree(table({{";Rating", kTop, true, "RATING"},
                            {";Rating;3", 5},
                            {";Keywords", kTop, true, "KW"},
                            {";Keywords;Smith", 7},
                            {"no leading separator", 4}}));
    const QModelIndex three = model.index(QStringLiteral(";Rating;3"));
    ASSERT_TRUE(three.isValid());
    EXPECT_EQ(model.itemOf(three)->name(), QStringLiteral("3"));
    EXPECT_EQ(model.parent(three), model.index(QStringLiteral(";Rating")));
    // Keywords sorts before Rating, so Rating is in row 1 even though the table lists it first.
    EXPECT_EQ(model.parent(three).row(), 1);
    // Top-level items have the invalid index as parent; the root item is never exposed as an
    // index.
    EXPECT_FALSE(model.parent(model.index(QStringLiteral(";Rating"))).isValid());
    EXPECT_EQ(model.data(model.index(QStringLiteral(";Keywords;Smith"))).toString(), QStringLiteral("Smith (7)"));
    // In turn: no path, a separator without a name, text ahead of the first separator, an absent
    // value, a step below a leaf, a missing leading separator, and a mere prefix of an existing
    // name.
    for (const char *missing : {"", ";", "Root of All Meta;Rating;3", ";Rating;4", ";Rating;3;x", "Rating", ";Ratin"})
        EXPECT_FALSE(model.index(QString::fromUtf8(missing)).isValid()) << missing;
    // A key the walk cannot take is left out, not followed.
    EXPECT_EQ(childNames(model.root()), (QStringList{"Keywords", "Rating"}));
}

} // namespace

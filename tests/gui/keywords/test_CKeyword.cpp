// The keyword tree: paths, lookups through names that hold ";", insertion at rows, renames and
// deep copies.

#include "KeywordsTestSupport.h"

#include <memory>

using keywordtest::add;

namespace {

// These tests grow small keyword trees by hand, with no controller and no undo stack, and check
// that child order, parent pointers, rows and the lookup by name stay in agreement. Each test owns
// its tree: the top keyword is a local and the others are heap objects handed to their parents.
// One helper reads back the children's names in row order, the other runs a lookup from a list of
// levels. Nothing is shared between tests, so they can run in any order.
QStringList namesOf(const CKeyword *parent)
{
    QStringList names;
    for (int row = 0; row < parent->childCount(); ++row)
        names << parent->child(row)->name();
    return names;
}

CKeyword *findIn(const CKeyword *root, const QStringList &levels)
{
    // The lookup gets a list of its own, so the levels of a case stay whole for the comparison
    // whatever find does with its argument.
    QStringList copy = levels;
    return root->find(copy);
}

} // namespace

TEST(CKeyword, PathsAndLookups)
{
    CKeyword root(QString(), nullptr, true);
    CKeyword *places = add(&root, QStringLiteral("Places"));
    CKeyword *france = add(places, QStringLiteral("France"));
    CKeyword *joined = add(&root, QStringLiteral("A;B"));
    CKeyword *c = add(joined, QStringLiteral("C"));
    // A later "Twin" is indexed after the first and is found first.
    add(&root, QStringLiteral("Twin"));
    CKeyword *laterTwin = add(&root, QStringLiteral("Twin"));

    // The root adds nothing to a path. Its own path is empty yet not null, two states that QString
    // tells apart.
    EXPECT_TRUE(root.path().isEmpty());
    EXPECT_FALSE(root.path().isNull());
    EXPECT_EQ(places->path(), QStringLiteral(";Places"));
    EXPECT_EQ(france->path(), QStringLiteral(";Places;France"));
    EXPECT_EQ(france->row(), 0);
    // The root's children are Places 0, A;B 1 and the two Twins 2 and 3, so the row tells twins
    // apart where the path cannot.
    EXPECT_EQ(laterTwin->row(), 3);

    struct Case
    {
        QStringList levels;
        CKeyword *expected;
    };
    // A path split at ";" turns the one name "A;B" into two levels, so the lookup must join levels
    // again: A, B finds it and A, B, C goes on to its child. A alone matches nothing, case counts,
    // and an empty list finds no keyword, not even the root.
    const Case cases[] = {
        {{QStringLiteral("Places"), QStringLiteral("France")}, france},
        {{QStringLiteral("A"), QStringLiteral("B")}, joined},
        {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, c},
        {{QStringLiteral("A")}, nullptr},
        {{QStringLiteral("Places"), QStringLiteral("Spain")}, nullptr},
        {{QStringLiteral("places")}, nullptr},
        {{}, nullptr},
        {{QStringLiteral("Twin")}, laterTwin},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.levels.join(u'|').toStdString());
        EXPECT_EQ(findIn(&root, test.levels), test.expected);
    }
    EXPECT_EQ(root.findChild(QStringLiteral("Twin")).size(), 2);
    EXPECT_EQ(root.findChild(QStringLiteral("Twin")).first(), laterTwin);
    // A leading ";" makes no level, but an empty piece in the middle is kept: "Places;;France"
    // gives three levels, the second one empty.
    EXPECT_EQ(CKeyword::levelsOf(QStringLiteral(";Places;France")), QStringList({"Places", "France"}));
    EXPECT_EQ(CKeyword::levelsOf(QStringLiteral("Places;;France")), QStringList({"Places", "", "France"}));
}

TEST(CKeyword, AddChildrenAtARow)
{
    struct Case
    {
        int row;
        QStringList expected;
    };
    // With P and Q in place, rows 0 to 2 insert before, between and after them. Both -1 and 7,
    // which lie outside that range, append.
    const Case cases[] = {
        {0, {"X", "Y", "Z", "P", "Q"}},
        {1, {"P", "X", "Y", "Z", "Q"}},
        {2, {"P", "Q", "X", "Y", "Z"}},
        {-1, {"P", "Q", "X", "Y", "Z"}},
        {7, {"P", "Q", "X", "Y", "Z"}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.row);
        CKeyword parent(QStringLiteral("parent"), nullptr, false);
        add(&parent, QStringLiteral("P"));
        add(&parent, QStringLiteral("Q"));
        QObject notAKeyword;
        // The plain QObject between X and Y must be skipped without using up a row: inserted at
        // row 1, X, Y and Z land on 1, 2 and 3.
        QList<QObject *> list{new CKeyword(QStringLiteral("X"), nullptr, false), &notAKeyword,
                              new CKeyword(QStringLiteral("Y"), nullptr, false),
                              new CKeyword(QStringLiteral("Z"), nullptr, false)};
        parent.addChildren(list, test.row);
        EXPECT_EQ(namesOf(&parent), test.expected);
        for (int row = 0; row < parent.childCount(); ++row) {
            EXPECT_EQ(parent.child(row)->parent(), &parent);
            EXPECT_EQ(parent.child(row)->row(), row);
            EXPECT_TRUE(parent.containsChild(parent.child(row)->name()));
        }
    }
}

TEST(CKeyword, RenameReindexesAndKeepsTheInternalPath)
{
    CKeyword root(QString(), nullptr, true);
    CKeyword *places = add(&root, QStringLiteral("Places"));
    CKeyword *france = add(places, QStringLiteral("France"));
    // The internal path is stamped here, before the rename, and keeps the old name until it is
    // reset again, while path() follows the current names.
    CKeyword::resetInternalPath(&root);
    france->setName(QStringLiteral("Frankreich"));

    EXPECT_EQ(findIn(&root, {"Places", "Frankreich"}), france);
    EXPECT_EQ(findIn(&root, {"Places", "France"}), nullptr);
    EXPECT_FALSE(places->containsChild(QStringLiteral("France")));
    EXPECT_EQ(france->path(), QStringLiteral(";Places;Frankreich"));
    EXPECT_EQ(france->internalPath(), QStringLiteral(";Places;France"));

    // A child taken out is no longer found, and is the caller's.
    std::unique_ptr<CKeyword> taken(places->takeChild(france));
    EXPECT_EQ(taken.get(), france);
    EXPECT_EQ(places->childCount(), 0);
    EXPECT_EQ(findIn(&root, {"Places", "Frankreich"}), nullptr);
    // The keyword is still alive in the smart pointer but is no longer a child, so taking it again
    // yields null.
    EXPECT_EQ(places->takeChild(france), nullptr);
}

TEST(CKeyword, DeepCopyHasItsOwnSubtree)
{
    CKeyword root(QString(), nullptr, true);
    CKeyword *places = add(&root, QStringLiteral("Places"));
    places->setExpanded(true);
    places->setHotkey(QKeySequence(QStringLiteral("Ctrl+Shift+P"), QKeySequence::PortableText));
    CKeyword *france = add(places, QStringLiteral("France"));
    france->setPrivate(true);
    add(france, QStringLiteral("Paris"));
    // Internal paths are set on the source first, so that the checks below can show them carried
    // over at every level of the copy.
    CKeyword::resetInternalPath(&root);

    const CKeyword copy(places);
    // The copy stands alone: its source hangs below the root, but the copy has no parent.
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.action(), nullptr);
    EXPECT_EQ(copy.setCount(), 0);
    EXPECT_EQ(copy.name(), QStringLiteral("Places"));
    EXPECT_TRUE(copy.isExpanded());
    EXPECT_EQ(copy.hotkeyText(), QStringLiteral("Ctrl+Shift+P"));
    // Unlike path(), the internal path is copied as text, so it still tells where the source
    // stood.
    EXPECT_EQ(copy.internalPath(), QStringLiteral(";Places"));
    ASSERT_EQ(copy.childCount(), 1);
    const CKeyword *copiedFrance = copy.child(0);
    EXPECT_NE(copiedFrance, france);
    EXPECT_EQ(copiedFrance->parent(), &copy);
    EXPECT_TRUE(copiedFrance->isPrivate());
    EXPECT_EQ(copiedFrance->internalPath(), QStringLiteral(";Places;France"));
    ASSERT_EQ(copiedFrance->childCount(), 1);
    EXPECT_EQ(copiedFrance->child(0)->parent(), copiedFrance);
    EXPECT_EQ(copiedFrance->child(0)->internalPath(), QStringLiteral(";Places;France;Paris"));
    EXPECT_TRUE(copiedFrance->containsChild(QStringLiteral("Paris")));
    // The copy's path is its own: it has no parent.
    EXPECT_EQ(copiedFrance->path(), QStringLiteral(";France"));
}

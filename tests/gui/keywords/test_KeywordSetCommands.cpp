// The keyword-set commands on the application command stack: what each leaves, what its undo
// restores, and a step whose set went by name failing and staying on the stack.

#include "KeywordSetsTestSupport.h"

#include "KeywordSetCommands.h"

namespace {

using keywordtest::makeSet;

// Runs keyword-set operations through the application's command stack and compares a text form of
// all the sets with the expected text after doing and after undoing. A table of cases drives one
// parameterised test: it adds the starting sets, runs the case's action, checks, undoes a given
// number of steps and checks again. Three further tests on the same fixture cover removed entries
// and steps that fail. These tests look sets up by name, and the row order in the text matters as
// much as the names.
QList<CKeywordSet *> named(const QStringList &names)
{
    QList<CKeywordSet *> sets;
    for (const QString &name : names)
        sets << makeSet(name);
    return sets;
}

QList<QObject *> dropped(const QStringList &names)
{
    QList<QObject *> objects;
    for (CKeywordSet *set : named(names))
        objects << set;
    return objects;
}

struct CommandCase
{
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char *name;
    QStringList sets;
    std::function<void(CKeywordSetsController &)> act;
    // Sets are written in list order as Name[path,path] with a space between them; an empty set is
    // Name[].
    const char *after;
    // How many steps to take back, which may be fewer than the action pushed: the keyword case
    // pushes two and undoes one.
    int undos;
    const char *undone;
};

// The TEST_F tests below share this fixture but run without a parameter, so they must not call
// GetParam().
class SetCommands : public keywordtest::SetsTest, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(SetCommands, DoAndUndo)
{
    const CommandCase &step = GetParam();
    addSets(named(step.sets));
    // An ASSERT that fails inside the action returns from the lambda only; the checks below still
    // run.
    step.act(sets());
    EXPECT_EQ(described(), QString::fromLatin1(step.after));
    for (int i = 0; i < step.undos; ++i)
        Commander::the()->undo();
    EXPECT_EQ(described(), QString::fromLatin1(step.undone));
}

CKeywordSet *set(CKeywordSetsController &sets, const char *name)
{
    return sets.findSet(QLatin1String(name));
}

INSTANTIATE_TEST_SUITE_P(
        Table, SetCommands,
        ::testing::Values(
                CommandCase{"NewSetsCountOn", {QStringLiteral("New Set")},
                            [](CKeywordSetsController &s) {
                                // Each call is a step of its own. With New Set taken, the two
                                // calls give New Set 2 and New Set 3, and two undos are needed.
                                s.addSet();
                                s.addSet();
                            },
                            "New Set[] New Set 2[] New Set 3[]", 2, "New Set[]"},
                CommandCase{"TwoDroppedCopiesTakeOneName", {QStringLiteral("Travel")},
                            [](CKeywordSetsController &s) {
                                // Both copies become Travel 2: the numbering avoids the set
                                // already there, not the other copy. The drop is one step, so a
                                // single undo removes both.
                                ASSERT_TRUE(s.addSets(dropped({QStringLiteral("Travel"), QStringLiteral("Travel")}), -1));
                            },
                            "Travel[] Travel 2[] Travel 2[]", 1, "Travel[]"},
                CommandCase{"DropAtTheTopKeepsTheOrder", {QStringLiteral("X")},
                            [](CKeywordSetsController &s) {
                                ASSERT_TRUE(s.addSets(dropped({QStringLiteral("A"), QStringLiteral("B")}), 0));
                            },
                            "A[] B[] X[]", 1, "X[]"},
                CommandCase{"DropAtTheEndReverses", {QStringLiteral("X")},
                            [](CKeywordSetsController &s) {
                                // Position -1 means the end. A and B land after X as B, A, while
                                // the same drop at row 0 keeps A, B.
                                ASSERT_TRUE(s.addSets(dropped({QStringLiteral("A"), QStringLiteral("B")}), -1));
                            },
                            "X[] B[] A[]", 1, "X[]"},
                CommandCase{"RemovalUndoneInSelectionOrder",
                            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")},
                            [](CKeywordSetsController &s) {
                                // The expected undo text matches putting sets back at their old
                                // rows in the order selected. From A C E, D at row 3 gives A C E
                                // D, then B at row 1 gives A B C E D, so D ends up behind E.
                                Commander::the()->push(new CKWSetRemoveCmd(&s, {set(s, "D"), set(s, "B")}, {}));
                            },
                            "A[] C[] E[]", 1, "A[] B[] C[] E[] D[]"},
                CommandCase{"MoveUndoneToTheFormerOrder", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                            [](CKeywordSetsController &s) {
                                // The dropped copies only name the sets and stay the caller's.
                                const QList<QObject *> copies = dropped({QStringLiteral("C"), QStringLiteral("A")});
                                // The result matches moving the sets one at a time to row 0: C
                                // first gives C A B, then A gives A C B.
                                EXPECT_TRUE(s.moveSets(copies, 0));
                                qDeleteAll(copies);
                            },
                            "A[] C[] B[]", 1, "A[] B[] C[]"},
                CommandCase{"KeywordsDroppedBetweenEntries", {QStringLiteral("A")},
                            [](CKeywordSetsController &s) {
                                auto *people = new CKeyword(QStringLiteral("People"), nullptr, false);
                                people->setInternalPath(QStringLiteral(";People"));
                                auto *spain = new CKeyword(QStringLiteral("Spain"), nullptr, false);
                                spain->setInternalPath(QStringLiteral(";Places;Spain"));
                                ASSERT_TRUE(s.addKeywords({people}, set(s, "A"), -1));
                                // Row 0 puts Spain ahead of People, although it was added later.
                                // Being a separate step, it is all that the single undo takes
                                // away.
                                ASSERT_TRUE(s.addKeywords({spain}, set(s, "A"), 0));
                                EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("add keyword to set"));
                            },
                            "A[;Places;Spain,;People]", 1, "A[;People]"},
                CommandCase{"RenameAndShortcut", {QStringLiteral("A")},
                            [](CKeywordSetsController &s) {
                                s.setName(set(s, "A"), QStringLiteral("B"));
                                // The set has to be looked up as B, since the rename has already
                                // taken effect.
                                s.setHotkey(set(s, "B"), QKeySequence(QStringLiteral("Ctrl+Alt+7")));
                                // The same key again pushes nothing.
                                s.setHotkey(set(s, "B"), QKeySequence(QStringLiteral("Ctrl+Alt+7")));
                                // One step for the rename and one for the shortcut. The described
                                // text shows no shortcut, so this count is what checks that the
                                // repeated key added no step.
                                EXPECT_EQ(Commander::the()->count(), 2);
                            },
                            "B[]", 2, "A[]"}),
        [](const ::testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

// A removed entry comes back at its row; an entry of another set whose path a removed set holds
// stays where it is.
TEST_F(SetCommands, RemovedEntriesComeBackAndPrunedOnesStay)
{
    addSets({makeSet(QStringLiteral("A"), {QStringLiteral(";People"), QStringLiteral(";Places")}),
             makeSet(QStringLiteral("B"), {QStringLiteral(";People"), QStringLiteral(";Places;Spain")})});
    CKeywordSet *b = sets().findSet(QStringLiteral("B"));
    // The second argument lists whole sets, the third single entries. B's ;People is selected
    // along with set A, which holds the same path, and is therefore left in B.
    Commander::the()->push(new CKWSetRemoveCmd(&sets(), {sets().findSet(QStringLiteral("A"))}, {b->keyword(0)}));
    EXPECT_EQ(described(), QStringLiteral("B[;People,;Places;Spain]"));
    Commander::the()->undo();
    EXPECT_EQ(described(), QStringLiteral("A[;People,;Places] B[;People,;Places;Spain]"));

    // With no set selected, the entry itself is removed, and only from A; B keeps its own ;People.
    // A is found again by name because it was removed and restored in between.
    Commander::the()->push(new CKWSetRemoveCmd(&sets(), {}, {sets().findSet(QStringLiteral("A"))->keyword(0)}));
    EXPECT_EQ(described(), QStringLiteral("A[;Places] B[;People,;Places;Spain]"));
    Commander::the()->undo();
    EXPECT_EQ(described(), QStringLiteral("A[;People,;Places] B[;People,;Places;Spain]"));
}

// Entries selected bottom first come back at their rows; in selection order the undo swapped them.
TEST_F(SetCommands, EntriesSelectedBottomFirstComeBackAtTheirRows)
{
    addSets({makeSet(QStringLiteral("A"),
                     {QStringLiteral(";People"), QStringLiteral(";Places"), QStringLiteral(";Places;Spain")})});
    CKeywordSet *a = sets().findSet(QStringLiteral("A"));
    // Rows 1 and 0 are removed, leaving only Spain. Restoring row 0 and then row 1 gives People,
    // Places, Spain; starting with Places at row 1 would put it behind Spain.
    Commander::the()->push(new CKWSetRemoveCmd(&sets(), {}, {a->keyword(1), a->keyword(0)}));
    EXPECT_EQ(described(), QStringLiteral("A[;Places;Spain]"));
    Commander::the()->undo();
    EXPECT_EQ(described(), QStringLiteral("A[;People,;Places,;Places;Spain]"));
}

// A step whose set cannot be found by name fails: a first redo leaves nothing on the stack, a
// later undo keeps the stack where it was.
TEST_F(SetCommands, AStepWhoseSetWentFailsAndStays)
{
    addSets({makeSet(QStringLiteral("A"))});
    sets().setName(sets().findSet(QStringLiteral("A")), QStringLiteral("B"));
    // Only the rename counts; adding the starting sets left no step on the stack.
    ASSERT_EQ(Commander::the()->count(), 1);
    // Renamed behind the command's back.
    sets().setItemName(sets().findSet(QStringLiteral("B")), QStringLiteral("C"));
    // The rename's undo looks for a set called B, which is now C, so it fails.
    Commander::the()->undo();
    // The index counts the steps in effect, so 1 means the failed undo did not move the stack
    // back.
    EXPECT_EQ(Commander::the()->index(), 1);
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(described(), QStringLiteral("C[]"));

    // This set is never added to the controller, so no lookup by name can find it.
    CKeywordSet *gone = makeSet(QStringLiteral("Gone"));
    EXPECT_FALSE(Commander::the()->push(new CKWSetNameCmd(&sets(), gone, QStringLiteral("D"))));
    // The refused command does not take over the set, so the test deletes it, and only after the
    // push that used the pointer.
    delete gone;
    EXPECT_EQ(Commander::the()->count(), 1);
}

} // namespace

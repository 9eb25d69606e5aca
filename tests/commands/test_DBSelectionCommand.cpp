// The catalogue selection command over a double of the catalogue tree: undo selects the previous
// folders the tree still shows, later redos the new ones, the first redo leaves the tree alone,
// and the version selection follows each time.

#include "ContainerViewDoubles.h"

#include "Commander.h"
#include "DBSelectionCommand.h"
#include "SelectionList.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using commandstest::idsOf;
class NoReports : public containertest::Reports
{
public:
    void reported(const QString &change) override { log << change; }
    QStringList log;
};

SelectionRecord version(int id)
{
    SelectionRecord made(HID(2, quint64(id)), DbID(), DbID(2, quint64(200 + id)));
    made.setFlag(SelectionRecord::Visible, true);
    return made;
}

class DBSelectionCommandTest : public ::testing::Test
{
protected:
    void TearDown() override { Commander::the()->clear(); }

    // Pushes the change of the tree's selection from previous to next, with the versions of
    // version 1 replaced by those of version 2.
    void push(const QList<DbID> &previous, const QList<DbID> &next)
    {
        live.beginChange();
        live.setList({version(1)});
        live.endChange();
        tree.selected = next;
        auto *command = new DBSelectionCommand(live, previous, next, &tree);
        command->list()->removeItem(HID(2, 1));
        command->list()->addItem(version(2));
        ASSERT_TRUE(command->finalize());
        ASSERT_TRUE(Commander::the()->push(command));
    }

    NoReports reports;
    containertest::TreeDouble tree{&reports};
    SelectionList live;
};

TEST_F(DBSelectionCommandTest, UndoSelectsThePreviousFoldersStillThere)
{
    const DbID a(1, 4), b(1, 5), c(2, 9);
    struct Case {
        const char *name;
        QList<DbID> shown;
        QList<DbID> undone;
    };
    const QList<Case> cases = {
        {"all still there", {a, b, c}, {a, b}},
        {"one removed since", {b, c}, {b}},
        {"none left", {c}, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        tree.shown = test.shown;
        reports.log.clear();
        push({a, b}, {c});
        EXPECT_TRUE(reports.log.isEmpty()) << "the first redo touched the tree";
        EXPECT_EQ(idsOf(live), (QList<quint64>{2}));

        Commander::the()->undo();
        EXPECT_EQ(tree.selected, test.undone);
        EXPECT_EQ(idsOf(live), (QList<quint64>{1}));
        Commander::the()->redo();
        EXPECT_EQ(tree.selected, (QList<DbID>{c}));
        EXPECT_EQ(idsOf(live), (QList<quint64>{2}));
        EXPECT_EQ(reports.log, (QStringList{"tree", "tree"}));
        Commander::the()->clear();
    }
}

TEST_F(DBSelectionCommandTest, AGoneTreeLeavesTheVersionsToBeReplayed)
{
    auto gone = std::make_unique<containertest::TreeDouble>(&reports);
    live.beginChange();
    live.setList({version(1)});
    live.endChange();
    auto *command = new DBSelectionCommand(live, {DbID(1, 4)}, {}, gone.get());
    command->list()->removeItem(HID(2, 1));
    ASSERT_TRUE(command->finalize());
    ASSERT_TRUE(Commander::the()->push(command));
    gone.reset();
    Commander::the()->undo();
    EXPECT_EQ(idsOf(live), (QList<quint64>{1}));
    Commander::the()->redo();
    EXPECT_TRUE(live.selected().isEmpty());
}

} // namespace

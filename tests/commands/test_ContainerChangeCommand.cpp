// The container change command over doubles of the four browsing widgets and the controller: undo
// and redo put every widget back, show the page of the state and make no further command; the
// first redo leaves the widgets alone; the thumbnail selection follows.

#include "ContainerViewDoubles.h"

#include "Commander.h"
#include "ContainerChangeCommand.h"
#include "SelectionList.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using commandstest::idsOf;
using containertest::ControllerDouble;

// The one id gives both numbers: thumbnail(1) has hid 1 and version 101, so a version compared by
// mistake for a hid shows up in a check. The container stays an empty DbID.
SelectionRecord thumbnail(int id)
{
    SelectionRecord made(HID(1, quint64(id)), DbID(), DbID(1, quint64(100 + id)));
    made.setFlag(SelectionRecord::Visible, true);
    return made;
}

RefinementStrings condition(const char *text)
{
    RefinementStrings made;
    made.setCondition(1, QString::fromLatin1(text));
    return made;
}

// What the widgets show, as the command records it.
struct Shown {
    QList<DbID> containers;
    bool recursive = false;
    QList<QString> metaPaths;
    QList<RefinementStrings> refinements;
    QString search;
    QString folder;
};

class ContainerChangeCommandTest : public ::testing::Test
{
protected:
    // The Commander outlives each test, while its commands work on this fixture's live list. They
    // are dropped here because TearDown runs before the fixture's members are destroyed.
    void TearDown() override { Commander::the()->clear(); }

    // Records the change from one state to the other and pushes it; the working thumbnail
    // selection is emptied, as the controller does.
    ContainerChangeCommand *push(const Shown &before, const Shown &after)
    {
        {
            // Refilled on each push, since the case before left the list empty after its redo.
            live.beginChange();
            live.setList({thumbnail(1), thumbnail(2)});
            live.endChange();
        }
        // Must be built while live still holds 1 and 2: undo is expected to bring those two back,
        // although the loop below takes them out of the command's list.
        auto *command = new ContainerChangeCommand(controller.get(), live);
        command->setText(QStringLiteral("Change Container"));
        command->setBeforeContainers(before.containers);
        command->setBeforeRecursive(before.recursive);
        command->setBeforeMetaPaths(before.metaPaths);
        command->setBeforeRefinementStrings(before.refinements);
        // These paths and names are the same for every case, and expectShown does not compare
        // them; only the refinement strings vary and are checked.
        command->setBeforeRefinementPaths({{QStringLiteral(";Rating;3")}});
        command->setBeforeRefinementNames({{QStringLiteral("3 Stars")}});
        command->setBeforeSearch(before.search);
        command->setBeforeFSPath(before.folder);
        command->setAfterContainers(after.containers);
        command->setAfterRecursive(after.recursive);
        command->setAfterMetaPaths(after.metaPaths);
        command->setAfterRefinementStrings(after.refinements);
        command->setAfterRefinementPaths({});
        command->setAfterRefinementNames({});
        command->setAfterSearch(after.search);
        command->setAfterFSPath(after.folder);
        for (const SelectionRecord &record : live.selected())
            command->list()->removeItem(record.hid());
        command->finalize();
        // The push itself runs the first redo, so a caller can check straight afterwards that no
        // widget was touched.
        EXPECT_TRUE(Commander::the()->push(command));
        return command;
    }

    void expectShown(const Shown &state)
    {
        EXPECT_EQ(controller->tree.selected, state.containers);
        EXPECT_EQ(controller->tree.recursive, state.recursive);
        EXPECT_EQ(controller->panel.selected, state.metaPaths);
        EXPECT_EQ(controller->panel.refinements, state.refinements);
        EXPECT_EQ(controller->search.text, state.search);
        EXPECT_EQ(controller->folders.dir, state.folder);
        // The tab is derived from the state rather than stored in it: an empty folder means the
        // library tab, while "/photos/2010" means the file-system tab.
        EXPECT_EQ(controller->tabs.tab, state.folder.isEmpty() ? OrganizeTabs::kLibraryTab : OrganizeTabs::kFileSystemTab);
        // Checked once the replay is over: commands must be enabled again by then, and the count
        // must still be zero since the double was created.
        EXPECT_TRUE(controller->commandsEnabled);
        EXPECT_EQ(controller->commandsMade, 0) << "a widget's report during the replay made a command";
    }

    SelectionList live;
    std::unique_ptr<ControllerDouble> controller = std::make_unique<ControllerDouble>();
};

TEST_F(ContainerChangeCommandTest, UndoAndRedoPutTheWidgetsBack)
{
    const DbID folderA(1, 10);
    const DbID folderB(1, 11);
    // Absent from every case's shown list. In the last case the state before is folders 10, 12 and
    // 11, the tree has only 10 and 11, and so undo is expected to select 10 and 11 in that order.
    const DbID folderGone(1, 12);
    struct Case {
        const char *name;
        Shown before;
        Shown after;
        // The folders the tree still shows when the change is undone.
        QList<DbID> shown;
        // What undo shows, when it differs from before (a folder gone since).
        std::optional<Shown> undone;
    };
    const QList<Case> cases = {
        {"a catalogue folder, then a search",
         {{folderA}, true, {}, {}, QString(), QString()},
         {{}, false, {}, {}, QStringLiteral("dogs"), QString()},
         {folderA, folderB},
         {}},
        {"no folder, then a file-system folder",
         {{}, false, {}, {}, QString(), QString()},
         {{}, false, {}, {}, QString(), QStringLiteral("/photos/2010")},
         {},
         {}},
        {"metadata values and a pane, then a folder and its subfolders",
         {{}, false, {QStringLiteral(";Rating;3"), QStringLiteral(";Rating;5")}, {condition("C.childID > 1")}, QString(),
          QString()},
         {{folderB}, true, {}, {}, QString(), QString()},
         {folderA, folderB},
         {}},
        {"a folder removed since is silently left unselected",
         {{folderA, folderGone, folderB}, false, {}, {}, QString(), QString()},
         {{}, false, {}, {}, QStringLiteral("x"), QString()},
         {folderA, folderB},
         Shown{{folderA, folderB}, false, {}, {}, QString(), QString()}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A new double for each case, so that the counts of refreshes and commands and the replay
        // record start afresh.
        controller = std::make_unique<ControllerDouble>();
        // Limits what undo and redo alike can select, so a folder named in a case's after state
        // has to be listed here too.
        controller->tree.shown = test.shown;
        // The widgets show the after state when the command is pushed.
        controller->tree.selected = test.after.containers;
        controller->search.text = test.after.search;
        controller->folders.dir = test.after.folder;
        push(test.before, test.after);
        EXPECT_TRUE(controller->replayed.isEmpty()) << "the first redo touched a widget";
        // The loop sets no tab itself, so this is still the new double's value and shows that the
        // push switched no page.
        EXPECT_EQ(controller->tabs.tab, -1);
        EXPECT_TRUE(live.selected().isEmpty());

        Commander::the()->undo();
        expectShown(test.undone.value_or(test.before));
        EXPECT_EQ(idsOf(live), (QList<quint64>{1, 2}));
        // One refresh for the undo means the push asked for none; the redo below brings the count
        // to 2.
        EXPECT_EQ(controller->refreshes, 1);

        Commander::the()->redo();
        expectShown(test.after);
        EXPECT_TRUE(live.selected().isEmpty());
        EXPECT_EQ(controller->refreshes, 2);
        // Drops this case's command before the next round replaces the controller it was made
        // with.
        Commander::the()->clear();
    }
}

// A controller that went leaves the thumbnail selection to be replayed alone.
TEST_F(ContainerChangeCommandTest, AGoneControllerLeavesTheSelectionToBeReplayed)
{
    // A local double instead of the fixture's, so that it can be destroyed while the command is
    // still in the Commander.
    auto gone = std::make_unique<ControllerDouble>();
    live.beginChange();
    live.setList({thumbnail(3)});
    live.endChange();
    auto *command = new ContainerChangeCommand(gone.get(), live);
    // Gives undo a search text to put back, so the replay has widget state to skip and not just a
    // selection to restore.
    command->setBeforeSearch(QStringLiteral("cats"));
    command->list()->removeItem(HID(1, 3));
    command->finalize();
    ASSERT_TRUE(Commander::the()->push(command));
    // Comes after the push, so the first redo still had its controller; the undo and redo below
    // run without one and must only empty or refill live.
    gone.reset();
    Commander::the()->undo();
    EXPECT_EQ(idsOf(live), (QList<quint64>{3}));
    Commander::the()->redo();
    EXPECT_TRUE(live.selected().isEmpty());
}

} // namespace

/*
 * Checks how a selection command edits a copy of a live list and carries the result over to it. A
 * test changes the copy through list(), calls finalize() to learn whether anything differs, and
 * then pushes the command to the Commander, which applies it; undo and redo switch the live list
 * between the two states. The edits have to come before finalize(), and finalize() before the
 * push. The first tests use the command alone, while those with the fixture also follow the hot
 * version, which the shared Commander holds.
 */
#include "VersionTestSupport.h"

#include "Commander.h"
#include "SelectionCommand.h"
#include "SelectionList.h"
#include "SelectionListTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The version's id is offset by 100: id 2 gives HID 2 and version 102, so a mix-up of the two
// would show in a comparison.
SelectionRecord selectionRecord(int id, bool visible = true, int stack = 0)
{
    SelectionRecord made(HID(1, quint64(id)), DbID(1, quint64(stack)), DbID(1, quint64(100 + id)));
    made.setFlag(SelectionRecord::Visible, visible);
    return made;
}

// Works on its own copy, so the record passed in keeps its flags.
SelectionRecord hotRecord(SelectionRecord record)
{
    record.setFlag(SelectionRecord::Hot, true);
    return record;
}

void commitList(SelectionList &list, const QList<SelectionRecord> &records)
{
    list.beginChange();
    list.setList(records);
    list.endChange();
}

using commandstest::idsOf;

class SelectionCommandTest : public librarytest::VersionTest
{
protected:
    void TearDown() override
    {
        // The Commander outlives the single test, so the hot version and the pushed commands are
        // dropped before the base class tears down what they refer to.
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        Commander::the()->clear();
        VersionTest::TearDown();
    }

    // A live list of the version's record (hot) beside two plain records.
    void fillWithVersion(SelectionList &live, const AssetPtr<VersionAsset> &version)
    {
        // Only this record carries the id of a version that was really made; the ids 101 and 102
        // of its neighbours are invented. Its HID 7 keeps it apart from their 1 and 2.
        SelectionRecord shown(HID(1, 7), DbID(), version->getID());
        shown.setFlag(SelectionRecord::Visible, true);
        commitList(live, {selectionRecord(1), hotRecord(shown), selectionRecord(2)});
    }
};

TEST(SelectionCommandEdits, WhatCountsAsAChange)
{
    struct Case {
        const char *name;
        std::function<void(SelectionList &)> edit;
        bool changed;
    };
    // Each case starts from records 1 and 2, with 2 hot and last touched. The last touched entry
    // counts even when the records stay the same. Record 2 is added back without the Hot flag, and
    // the case still expects no change.
    const QList<Case> cases = {
        {"no edit", [](SelectionList &) {}, false},
        {"only the last touched entry", [](SelectionList &list) { list.setLastTouched(HID()); }, true},
        {"a record's flag", [](SelectionList &list) { list.setVisible(HID(1, 2), false); }, true},
        {"the hot record moves", [](SelectionList &list) { list.setHot(HID(1, 1), true); }, true},
        {"a record removed and added back as it was", [](SelectionList &list) {
             list.removeItem(HID(1, 2));
             list.addItem(selectionRecord(2));
         }, false},
        {"a record added", [](SelectionList &list) { list.addItem(selectionRecord(3)); }, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        SelectionList live;
        commitList(live, {selectionRecord(1), hotRecord(selectionRecord(2))});
        live.setLastTouched(HID(1, 2));
        SelectionCommand command(live);
        ASSERT_NE(command.list(), nullptr);
        // The copy has to start out equal to the live list, last touched entry included, or a case
        // would report a difference its edit did not make.
        EXPECT_EQ(idsOf(*command.list()), (QList<quint64>{1, 2}));
        EXPECT_EQ(command.list()->lastTouched(), HID(1, 2));
        test.edit(*command.list());
        // After finalize() the command no longer hands out its copy, so a pointer taken from
        // list() must not be used beyond this point.
        EXPECT_EQ(command.finalize(), test.changed);
        EXPECT_EQ(command.list(), nullptr);
    }
    // The order counts: the same records in another order are another selection.
    EXPECT_TRUE(SelectionCommand::selectionsDiffer({selectionRecord(1), selectionRecord(2)},
                                                   {selectionRecord(2), selectionRecord(1)}));
    EXPECT_FALSE(SelectionCommand::selectionsDiffer({selectionRecord(1), selectionRecord(2)},
                                                    {selectionRecord(1), selectionRecord(2)}));
    EXPECT_TRUE(SelectionCommand::selectionsDiffer({selectionRecord(1)}, {selectionRecord(1), selectionRecord(2)}));
    // Same record and same version; only the stack differs, 5 against 6, and that is enough.
    EXPECT_TRUE(SelectionCommand::selectionsDiffer({selectionRecord(1, true, 5)}, {selectionRecord(1, true, 6)}));
}

TEST(SelectionCommandEdits, AnUnfinalizedCommandFreesItsCopyAndRefusesToRun)
{
    SelectionList live;
    // The number is kept outside the block so that the lookup can be repeated once the command,
    // and its copy with it, is gone.
    int copyUid = -1;
    {
        SelectionCommand command(live);
        copyUid = command.list()->uid();
        EXPECT_NE(copyUid, live.uid());
        EXPECT_EQ(SelectionList::listFromUid(copyUid), command.list());
    }
    EXPECT_EQ(SelectionList::listFromUid(copyUid), nullptr);
    // The block runs in a process of its own, which must die with this message. The backslashes
    // are there because the text is a regular expression and the brackets are meant literally.
    EXPECT_DEATH(
        {
            SelectionList list;
            SelectionCommand command(list);
            command.redo();
        },
        "Did you finalize\\(\\) the command");
}

TEST_F(SelectionCommandTest, PushedUndoAndRedoRestoreTheListAndTheHotVersion)
{
    const AssetPtr<VersionAsset> version = madeVersion("hot.jpg");
    ASSERT_FALSE(version.isNull());
    SelectionList live;
    fillWithVersion(live, version);
    live.setLastTouched(HID(1, 7));
    const QList<SelectionRecord> before = live.selected();

    // Deselect everything: nothing is hot afterwards, so neither is any version.
    auto *command = new SelectionCommand(live);
    command->list()->removeItem(HID(1, 1));
    command->list()->removeItem(HID(1, 7));
    command->list()->removeItem(HID(1, 2));
    command->list()->setLastTouched(HID());
    ASSERT_TRUE(command->finalize());
    // The spy starts just before the push, so the count of 1 shows that three removals reach the
    // live list as a single announcement.
    QSignalSpy announced(&live, qOverload<>(&SelectionList::selectionChanged));
    // Made hot by hand first; otherwise the null hotness expected after the push would prove
    // nothing.
    Commander::the()->setHotness(version);
    ASSERT_TRUE(Commander::the()->push(command));
    EXPECT_TRUE(live.selected().isEmpty());
    EXPECT_TRUE(live.lastTouched().isNull());
    EXPECT_TRUE(Commander::the()->hotness().isNull());
    EXPECT_EQ(announced.count(), 1);

    Commander::the()->undo();
    EXPECT_EQ(live.selected(), before);
    EXPECT_EQ(live.lastTouched(), HID(1, 7));
    EXPECT_EQ(Commander::the()->hotness(), version);
    Commander::the()->redo();
    EXPECT_TRUE(live.selected().isEmpty());
    EXPECT_TRUE(Commander::the()->hotness().isNull());
}

TEST_F(SelectionCommandTest, ACommandWithoutAnEditChangesNothingWhenPushed)
{
    const AssetPtr<VersionAsset> version = madeVersion("same.jpg");
    ASSERT_FALSE(version.isNull());
    SelectionList live;
    fillWithVersion(live, version);
    live.setLastTouched(HID(1, 2));
    const QList<SelectionRecord> before = live.selected();
    auto *command = new SelectionCommand(live);
    // A false result does not forbid the push: it still succeeds and leaves the records and the
    // last touched entry alone.
    EXPECT_FALSE(command->finalize());
    ASSERT_TRUE(Commander::the()->push(command));
    EXPECT_EQ(live.selected(), before);
    EXPECT_EQ(live.lastTouched(), HID(1, 2));
    // This test does not set the hotness itself; the version is expected here because its record
    // is the hot one in the list.
    EXPECT_EQ(Commander::the()->hotness(), version);
    Commander::the()->undo();
    EXPECT_EQ(live.selected(), before);
    EXPECT_EQ(Commander::the()->hotness(), version);
}

TEST_F(SelectionCommandTest, UndoAndRedoOfAGoneListSucceedAndChangeNothing)
{
    const AssetPtr<VersionAsset> version = madeVersion("gone.jpg");
    ASSERT_FALSE(version.isNull());
    // Held by pointer so that the list can be destroyed while the Commander still has the command.
    auto live = std::make_unique<SelectionList>();
    commitList(*live, {selectionRecord(1)});
    auto *command = new SelectionCommand(*live);
    command->list()->addItem(selectionRecord(2));
    ASSERT_TRUE(command->finalize());
    ASSERT_TRUE(Commander::the()->push(command));
    EXPECT_EQ(idsOf(*live), (QList<quint64>{1, 2}));
    live.reset();
    // Set after the list is gone, so that any change to the hotness by the following undo or redo
    // would be seen.
    Commander::the()->setHotness(version);
    EXPECT_TRUE(command->undo());
    EXPECT_TRUE(command->redo());
    EXPECT_EQ(Commander::the()->hotness(), version);
    // Undo and redo were called on the command itself, not through the Commander, so its position
    // is still the one after the push.
    EXPECT_EQ(Commander::the()->index(), 1);
}

} // namespace

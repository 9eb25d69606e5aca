// The replay of folder, child-row and stack changes: each step over a record built by hand on a
// catalogue whose rows the test changed as the command would have.

#include "UndoDataTestSupport.h"

#include "MasterTestSupport.h"

#include <functional>

using librarytest::AssetNotices;

namespace {

// Each case works on four folders under m_top: a holds versions 1 to 3, b holds version 4, and c
// and stack start empty. The two maps carry what a case's preparation made over to its work, so
// both must run on the same fixture object. The tests then replay the record and compare the rows
// with dumps, and the loaded folder assets with their rows.
class UndoFolderStepsTest : public undotest::UndoDataTest
{
public:
    void SetUp() override
    {
        UndoDataTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // asked about again here. Without this the folders would be built on a catalogue that was
        // never set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        a = folderIn(m_top, 1).first;
        b = folderIn(m_top, 2).first;
        c = folderIn(m_top, 3).first;
        stack = folderIn(m_top, 4).first;
        for (quint64 n : {1, 2, 3})
            placed[n] = place(a, fakeVersion(n), unsigned(n));
        // The cases count on this layout: "two moved groups" takes versions 1 and 2 out of a, and
        // version 4 out of b.
        placed[4] = place(b, fakeVersion(4), 1);
    }

    ContainerChildItem row(const HID &hid)
    {
        ContainerChildItem child;
        // The HID is the lookup key, and the call fills in the rest of the same item. A miss is
        // only recorded as a failure, since a function that returns a value cannot use ASSERT.
        child.setHid(hid);
        EXPECT_TRUE(containerTable().getItemByHid(child));
        return child;
    }

    QList<AssetPtr<ContainerAsset>> loadAll()
    {
        // The caller keeps this list through the replays, so the later checks look at asset
        // objects that lived through the changes, not at ones loaded afterwards.
        QList<AssetPtr<ContainerAsset>> all;
        for (const DbID &id : {m_top, a, b, c, stack})
            all << container(id);
        return all;
    }
    void expectAllFollowRows(const QList<AssetPtr<ContainerAsset>> &all)
    {
        for (const AssetPtr<ContainerAsset> &asset : all)
            expectFollowsRows(asset);
    }

    DbID a, b, c, stack;
    // Version number to the HID of its child row.
    QMap<quint64, HID> placed;
    // Case key to the folder's id and the HID of its row in the parent.
    QMap<quint64, QPair<DbID, HID>> folders;
};

struct FolderCase
{
    const char *name;
    // Rows of the state before that the fixture does not have (things a command's undo left).
    std::function<void(UndoFolderStepsTest &)> prepare;
    // The command's work on the rows, recorded.
    std::function<void(UndoFolderStepsTest &, MUndoData &)> work;
};

// The position in this list is the test parameter. The list is built once to count the cases and
// again in each test, before or apart from any fixture, which is why the lambdas take the fixture
// as an argument and capture nothing.
QList<FolderCase> folderCases()
{
    return {
        {"child rows", nullptr,
         [](UndoFolderStepsTest &t, MUndoData &record) {
             // Read before the change, because the record needs the whole row from both sides:
             // undo writes the first of the pair, redo the second.
             const ContainerChildItem before = t.row(t.placed[2]);
             ContainerChildItem after = before;
             after.setUserOrder(9);
             after.setName(MString(QStringLiteral("renamed")));
             ASSERT_TRUE(t.containerTable().updateChildItem(after));
             record.m_childRows << qMakePair(before, after);
         }},
        {"children added",
         [](UndoFolderStepsTest &t) {
             // Placing and then removing leaves rows that exist but are marked removed, as after
             // an undo. The work can then bring back the same HIDs instead of making new rows.
             t.placed[5] = t.place(t.b, t.fakeVersion(5), 5);
             t.placed[6] = t.place(t.b, t.fakeVersion(6), 6);
             ASSERT_TRUE(t.containerTable().removeHID(t.placed[5]));
             ASSERT_TRUE(t.containerTable().removeHID(t.placed[6]));
         },
         [](UndoFolderStepsTest &t, MUndoData &record) {
             for (quint64 n : {5, 6}) {
                 ASSERT_TRUE(t.containerTable().unRemoveHID(t.placed[n]));
                 record.m_childrenAdded << qMakePair(t.placed[n], t.b);
             }
         }},
        {"containers added to A, B, A",
         [](UndoFolderStepsTest &t) {
             // A folder is a child row in its parent and an info row of its own, so both are
             // removed here and both come back in the work.
             for (const auto &[key, parent] : {std::pair<quint64, DbID>{11, t.a}, {12, t.b}, {13, t.a}}) {
                 const auto [folder, hid] = t.folderIn(parent, unsigned(key));
                 t.folders[key] = {folder, hid};
                 ASSERT_TRUE(t.containerTable().removeHID(hid));
                 ASSERT_TRUE(t.infoTable().removeID(folder));
             }
         },
         [](UndoFolderStepsTest &t, MUndoData &record) {
             for (const auto &[key, parent] : {std::pair<quint64, DbID>{11, t.a}, {12, t.b}, {13, t.a}}) {
                 const auto [folder, hid] = t.folders[key];
                 ASSERT_TRUE(t.containerTable().unRemoveHID(hid));
                 ASSERT_TRUE(t.infoTable().unRemoveID(folder));
                 // Keyed by the folder's own id, with the parent and the child row's HID as the
                 // value, so the replay can reach both rows.
                 record.m_containersAdded.insert(folder, {parent, hid});
             }
         }},
        {"two moved groups", nullptr,
         [](UndoFolderStepsTest &t, MUndoData &record) {
             // Versions 1 and 2 share the pair a to b, while 4 goes from b to c. So b gains two
             // children and loses one within a single replay.
             for (const auto &[n, from, to] : {std::tuple<quint64, DbID, DbID>{1, t.a, t.b}, {2, t.a, t.b}, {4, t.b, t.c}}) {
                 ContainerChildItem child = t.row(t.placed[n]);
                 child.setParentID(to);
                 ASSERT_TRUE(t.containerTable().updateChildItem(child));
                 record.m_childrenMoved.insert(t.placed[n], {from, to});
             }
         }},
        {"containers removed",
         [](UndoFolderStepsTest &t) { t.folders[21] = t.folderIn(t.c, 1); },
         [](UndoFolderStepsTest &t, MUndoData &record) {
             // The folder is live in the state before, so here undo is the direction that brings
             // rows back.
             const auto [folder, hid] = t.folders[21];
             ASSERT_TRUE(t.containerTable().removeHID(hid));
             ASSERT_TRUE(t.infoTable().removeID(folder));
             record.m_containersRemoved.insert(folder, {t.c, hid});
         }},
        {"stack toggled", nullptr,
         [](UndoFolderStepsTest &t, MUndoData &record) {
             // The row is opened directly, but the record receives the stack's id alone, with no
             // open state beside it.
             ContainerItem item;
             item.setID(t.stack);
             item.setOpen(true);
             ASSERT_TRUE(item.updateOpen());
             record.m_toggledStacks << t.stack;
         }},
        {"stack toggled twice", nullptr,
         [](UndoFolderStepsTest &t, MUndoData &record) { record.m_toggledStacks << t.stack << t.stack; }},
        {"all of them together",
         [](UndoFolderStepsTest &t) {
             // Version 5 is left removed, ready to be added, and folder 21 is left live, ready to
             // be removed, so one record holds steps of opposite kinds.
             t.placed[5] = t.place(t.b, t.fakeVersion(5), 5);
             ASSERT_TRUE(t.containerTable().removeHID(t.placed[5]));
             t.folders[21] = t.folderIn(t.c, 1);
         },
         [](UndoFolderStepsTest &t, MUndoData &record) {
             ASSERT_TRUE(t.containerTable().unRemoveHID(t.placed[5]));
             record.m_childrenAdded << qMakePair(t.placed[5], t.b);
             // Version 3 moves into c while folder 21 leaves it, so c has to follow a gain and a
             // loss from different steps of the same replay.
             ContainerChildItem child = t.row(t.placed[3]);
             child.setParentID(t.c);
             ASSERT_TRUE(t.containerTable().updateChildItem(child));
             record.m_childrenMoved.insert(t.placed[3], {t.a, t.c});
             const auto [folder, hid] = t.folders[21];
             ASSERT_TRUE(t.containerTable().removeHID(hid));
             ASSERT_TRUE(t.infoTable().removeID(folder));
             record.m_containersRemoved.insert(folder, {t.c, hid});
             ContainerItem item;
             item.setID(t.stack);
             item.setOpen(true);
             ASSERT_TRUE(item.updateOpen());
             record.m_toggledStacks << t.stack;
         }},
    };
}

class UndoFolderStepCase : public UndoFolderStepsTest, public ::testing::WithParamInterface<int>
{
};

} // namespace

// Redo, undo and redo again give the rows after, before and after the work, and the folder
// assets always equal a fresh load of their rows.
TEST_P(UndoFolderStepCase, ReplaysBothWays)
{
    const FolderCase scenario = folderCases().at(GetParam());
    SCOPED_TRACE(scenario.name);
    {
        if (scenario.prepare)
            scenario.prepare(*this);
        // Taken after the preparation, so the rows it left removed count as part of the state that
        // undo must restore.
        const QString before = dump();
        MUndoData record;
        record.SetDatabase(db());
        scenario.work(*this, record);
        // For "stack toggled twice" the work touches no row, so this dump equals the one before
        // and the two toggles must cancel out in each replay.
        const QString after = dump();
        // Loaded once the work is done, so the assets start from the rows after it and only the
        // replays can change them.
        const QList<AssetPtr<ContainerAsset>> all = loadAll();
        expectAllFollowRows(all);

        // The work has already changed the rows, so the first redo must leave them alone and just
        // clear m_firstRedo. The real replays start with the undo.
        ASSERT_TRUE(record.redo());
        EXPECT_FALSE(record.m_firstRedo);
        EXPECT_EQ(rowsDiff(dump(), after), QString());
        expectAllFollowRows(all);
        ASSERT_TRUE(record.undo());
        EXPECT_EQ(rowsDiff(dump(), before), QString());
        expectAllFollowRows(all);
        // This is the first redo that has to write the rows itself.
        ASSERT_TRUE(record.redo());
        EXPECT_EQ(rowsDiff(dump(), after), QString());
        expectAllFollowRows(all);
        ASSERT_TRUE(record.undo());
        EXPECT_EQ(rowsDiff(dump(), before), QString());
        expectAllFollowRows(all);
    }
}

// The range is taken from the list, so a case added there is run without a change here.
INSTANTIATE_TEST_SUITE_P(Steps, UndoFolderStepCase, ::testing::Range(0, int(folderCases().size())));

// Folders added to A, B and A again in key order reach their parents as three batches, each
// parent hearing only of its own; an empty children-added list looks nothing up.
TEST_F(UndoFolderStepsTest, AlternatingTargetsGiveThreeBatches)
{
    MUndoData record;
    record.SetDatabase(db());
    // Each folder is left removed, so that the redo has rows to bring back.
    for (const DbID &parent : {a, b, a}) {
        const auto [folder, hid] = folderIn(parent, 9);
        ASSERT_TRUE(containerTable().removeHID(hid));
        ASSERT_TRUE(infoTable().removeID(folder));
        record.m_containersAdded.insert(folder, {parent, hid});
    }
    // The rows are in the state before, so the redo must do its work, as it would after an undo.
    record.m_firstRedo = false;
    // Both folders are loaded before the redo, so that there are assets to be told of the changes.
    const AssetPtr<ContainerAsset> folderA = container(a);
    const AssetPtr<ContainerAsset> folderB = container(b);
    AssetNotices notices;
    ASSERT_TRUE(record.redo());
    // The folders alternate between the parents, so the two in a are not neighbours in key order.
    // They arrive as one notice each, not as one notice of two.
    EXPECT_EQ(notices.added(folderA.asset()).size(), 2);
    EXPECT_EQ(notices.added(folderB.asset()).size(), 1);
    // The size is asserted first because first() may not be called on an empty list.
    ASSERT_EQ(notices.added(folderB.asset()).value(0).size(), 1);
    EXPECT_EQ(notices.added(folderB.asset()).value(0).first().parentID(), b);
    expectFollowsRows(folderA);
    expectFollowsRows(folderB);
    ASSERT_TRUE(record.undo());
    // The undo splits the removals in the same way.
    EXPECT_EQ(notices.removed(folderA.asset()).size(), 2);
    EXPECT_EQ(notices.removed(folderB.asset()).size(), 1);
    expectFollowsRows(folderA);
    expectFollowsRows(folderB);
}

// The frame of a catalogue change record's replay: the empty record, the first redo, copies,
// failures in either pass and the sidecar queue.

#include "UndoDataTestSupport.h"

#include "DbManager.h"
#include "Globals.h"
#include "MasterTestSupport.h"

using librarytest::AssetNotices;

namespace {

class MUndoDataTest : public undotest::UndoDataTest
{
public:
    void SetUp() override
    {
        UndoDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        a = folderIn(m_top, 1).first;
        b = folderIn(m_top, 2).first;
        first = place(a, fakeVersion(1), 1);
        second = place(a, fakeVersion(2), 2);
    }

    // A record that rewrote the first child's user order and moved the second from A to B; the
    // rows show only the rewrite when moved is false (the first redo replays only that).
    MUndoData rewriteAndMove(bool moved)
    {
        MUndoData record;
        record.SetDatabase(db());
        ContainerChildItem before;
        before.setHid(first);
        EXPECT_TRUE(containerTable().getItemByHid(before));
        ContainerChildItem after = before;
        after.setUserOrder(7);
        EXPECT_TRUE(containerTable().updateChildItem(after));
        record.m_childRows << qMakePair(before, after);
        ContainerChildItem child;
        child.setHid(second);
        EXPECT_TRUE(containerTable().getItemByHid(child));
        if (moved) {
            child.setParentID(b);
            EXPECT_TRUE(containerTable().updateChildItem(child));
        }
        record.m_childrenMoved.insert(second, {a, b});
        return record;
    }

    QString placementOf(const HID &hid)
    {
        return lumoratest::cli(m_catalog.file("base"),
                               QStringLiteral("SELECT id, userOrder, remove FROM Container WHERE hid = %1").arg(hid.id()));
    }

    DbID a, b;
    HID first, second;
};

} // namespace

// An empty record opens and commits an empty transaction both ways, clears the first-redo flag
// and tells no one.
TEST_F(MUndoDataTest, EmptyRecordCommitsNothingAndQueuesNothing)
{
    const QString before = dump();
    const int queued = mxmpQueued();
    AssetNotices notices;
    MUndoData record;
    record.SetDatabase(db());
    ASSERT_TRUE(record.m_firstRedo);
    EXPECT_TRUE(record.redo());
    EXPECT_FALSE(record.m_firstRedo);
    EXPECT_TRUE(record.undo());
    EXPECT_FALSE(record.m_firstRedo) << "undo leaves the flag alone";
    EXPECT_EQ(rowsDiff(dump(), before), QString());
    EXPECT_EQ(mxmpQueued(), queued);
    EXPECT_EQ(m_writerNotices, 0);
}

// The first redo rewrites only rows; a redo after an undo replays every step. A copy of the
// record replays exactly like it.
TEST_F(MUndoDataTest, FirstRedoReplaysOnlyTheRowStepsAndCopiesReplayAlike)
{
    const QString start = dump();
    const QString secondAtStart = placementOf(second);
    MUndoData record = rewriteAndMove(false);
    const QString rewritten = dump();
    ASSERT_TRUE(record.redo());
    EXPECT_EQ(rowsDiff(dump(), rewritten), QString());
    EXPECT_EQ(placementOf(second), secondAtStart) << "the move is not replayed by the first redo";
    ASSERT_TRUE(record.undo());
    EXPECT_EQ(rowsDiff(dump(), start), QString());
    ASSERT_TRUE(record.redo());
    EXPECT_EQ(placementOf(second), QStringLiteral("%1|2|0").arg(b.id()));
    const QString both = dump();

    const MUndoData copy = record;
    MUndoData replayed = copy;
    ASSERT_TRUE(replayed.undo());
    EXPECT_EQ(rowsDiff(dump(), start), QString());
    ASSERT_TRUE(replayed.redo());
    EXPECT_EQ(rowsDiff(dump(), both), QString());
    MUndoData assigned;
    assigned = copy;
    ASSERT_TRUE(assigned.undo());
    EXPECT_EQ(rowsDiff(dump(), start), QString());
}

// A record filled and then cleared, as a command clears it after its work failed and was rolled
// back, holds nothing: replayed once it has its catalogue again, it changes no row, the toggled
// stacks and the removed masters included.
TEST_F(MUndoDataTest, AClearedRecordReplaysNothing)
{
    MUndoData record = rewriteAndMove(true);
    record.SetDatabase(db());
    ASSERT_TRUE(record.redo());
    record.m_toggledStacks << a;
    record.m_mastersRemoved << DbID(db(), 5);
    record.m_xmpExport << DbID(db(), 6);
    record.m_fileMoves << qMakePair(MString(QStringLiteral("x")), MString(QStringLiteral("y")));
    record.clear();
    EXPECT_TRUE(record.m_firstRedo);
    EXPECT_EQ(record.m_db, 0u);
    EXPECT_TRUE(record.m_toggledStacks.isEmpty());
    EXPECT_TRUE(record.m_mastersRemoved.isEmpty());
    EXPECT_TRUE(record.m_fileMoves.isEmpty());

    const QString before = dump();
    const int queued = mxmpQueued();
    record.SetDatabase(db());
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(record.redo());
        EXPECT_TRUE(record.undo());
    }
    EXPECT_EQ(rowsDiff(dump(), before), QString());
    EXPECT_EQ(mxmpQueued(), queued);
}

// A stack that no longer resolves fails the replay in the lookup pass: no row is written, no
// asset changes. A write that fails later rolls back everything before it.
TEST_F(MUndoDataTest, FailuresLeaveRowsAndAssetsAsTheyWere)
{
    MUndoData record = rewriteAndMove(true);
    ASSERT_TRUE(record.redo());
    const AssetPtr<ContainerAsset> folderA = container(a);
    const AssetPtr<ContainerAsset> folderB = container(b);
    const QString after = dump();

    MUndoData missingStack = record;
    missingStack.m_toggledStacks << DbID(db(), 777777);
    AssetNotices notices;
    EXPECT_FALSE(missingStack.undo());
    EXPECT_EQ(rowsDiff(dump(), after), QString());
    expectFollowsRows(folderA);
    expectFollowsRows(folderB);
    EXPECT_TRUE(notices.added(folderA.asset()).isEmpty());
    EXPECT_TRUE(notices.removed(folderB.asset()).isEmpty());

    // The child rows write first; the move of the second child, or the stack's open state at
    // the very end, then meets the trigger.
    const QList<std::pair<const char *, QString>> triggers = {
        {"the move", QStringLiteral("BEFORE UPDATE ON Container WHEN old.hid = %1").arg(second.id())},
        {"the last step", QStringLiteral("BEFORE UPDATE ON ContainerInfo")},
    };
    for (const auto &[name, trigger] : triggers) {
        SCOPED_TRACE(name);
        MUndoData failing = record;
        failing.m_toggledStacks << a;
        lumoratest::cli(m_catalog.file("base"), QStringLiteral("CREATE TRIGGER injected %1 "
                                                               "BEGIN SELECT RAISE(ABORT, 'injected'); END;")
                                                    .arg(trigger));
        const QString withTrigger = dump();
        EXPECT_FALSE(failing.undo());
        EXPECT_EQ(rowsDiff(dump(), withTrigger), QString());
        expectFollowsRows(folderA);
        expectFollowsRows(folderB);
        EXPECT_TRUE(notices.added(folderA.asset()).isEmpty());
        lumoratest::cli(m_catalog.file("base"), QStringLiteral("DROP TRIGGER injected;"));
    }
    EXPECT_TRUE(record.undo());
}

// Sidecars: redo always queues them; undo only for the temporary catalogue or with the catalog
// sidecar preference; the writer is told after every replay that has masters to export.
TEST_F(MUndoDataTest, SidecarsAreQueuedAfterTheCommit)
{
    XmpExportTable &queue = *CatalogTables::instance().mxmpExportTable();
    const DbID master(db(), 4242);
    const bool preference = globals->preferences().allowCatalogXMPCreation;
    struct Case
    {
        const char *name;
        bool forward;
        bool preference;
        int queued;
    };
    for (const Case &step : {Case{"redo", true, false, 1}, Case{"undo without the preference", false, false, 0},
                             Case{"undo with the preference", false, true, 1}}) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(queue.removeMaster(master));
        const int before = mxmpQueued();
        const int noticesBefore = m_writerNotices;
        globals->preferences().allowCatalogXMPCreation = step.preference;
        MUndoData record;
        record.SetDatabase(db());
        record.m_xmpExport << master;
        EXPECT_TRUE(step.forward ? record.redo() : record.undo());
        EXPECT_EQ(mxmpQueued(), before + step.queued);
        EXPECT_EQ(m_writerNotices, noticesBefore + 1);
    }
    // The temporary catalogue queues them on undo whatever the preference.
    if (const DbIndex temporary = DbManager::tmpDb(); temporary != 0) {
        const DbID cached(temporary, 4243);
        ASSERT_TRUE(queue.removeMaster(cached));
        globals->preferences().allowCatalogXMPCreation = false;
        const int before = mxmpQueued();
        MUndoData record;
        record.SetDatabase(temporary);
        record.m_xmpExport << cached;
        EXPECT_TRUE(record.undo());
        EXPECT_EQ(mxmpQueued(), before + 1);
        ASSERT_TRUE(queue.removeMaster(cached));
    }
    globals->preferences().allowCatalogXMPCreation = preference;
    ASSERT_TRUE(queue.removeMaster(master));
}

#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "WorkQueueTestSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "ImportPreviewTable.h"
#include "MSqlQuery.h"
#include "PreviewManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using librarytest::rootStatement;
using librarytest::rootValue;

// A process that never shuts the preview queue down: the manager goes among the statics, after
// the application object.
LUMORA_TEST_CHILD(previewManagerAmongStatics)
{
    Q_UNUSED(arguments);
    PreviewManager::instance();
    return 0;
}

namespace {

// Runs the manager's thread's events until the condition holds (at most ten seconds).
bool pumpUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class PreviewManagerTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rootStatement(QStringLiteral("DELETE FROM ImportPreview"));
    }
    void TearDown() override { rootStatement(QStringLiteral("DELETE FROM ImportPreview")); }

    QList<DbID> versions(quint64 from, quint64 to) const
    {
        QList<DbID> ids;
        for (quint64 id = from; id <= to; ++id)
            ids << DbID(db(), id);
        return ids;
    }
    // Batch output's part: takes the next items, runs them and removes them.
    static QList<DbID> runItems(PreviewManager &manager, int n, bool fail = false)
    {
        QList<DbID> done;
        for (int i = 0; i < n; ++i) {
            BatchItem *item = manager.getNextRunable();
            if (!item)
                break;
            manager.makeActiveItem(item);
            item->m_failed = fail;
            done << item->m_versionId;
            manager.removeItem(item);
        }
        return done;
    }
    ImportPreviewTable &table() { return *CatalogTables::instance().importPreviewTable(); }
};

// The refill's portion and the count of waiting items below which it comes; the tests queue ten
// versions more than a portion, so that a second refill takes the rest.
constexpr int kPortion = PreviewManager::kRefillCount;
constexpr int kBelow = PreviewManager::kRefillBelow;
constexpr int kWaiting = kPortion + 10;
static_assert(kBelow >= 2 && kBelow < kPortion, "a refill comes before the queue runs dry");

// The queue's one output builds previews; the waiting versions are fed a portion at first and the
// rest once fewer than kBelow wait; remaining counts the table's rows not yet finished.
TEST_F(PreviewManagerTest, RefillsInPortions)
{
    PreviewManager manager;
    ASSERT_EQ(manager.outputs().size(), 1);
    const OutputFormat &output = *manager.outputs().first();
    EXPECT_EQ(output.getType(), OutputFormat::File);
    EXPECT_EQ(output.m_fileFormat, 5);
    EXPECT_EQ(output.m_rename.qstring(), QStringLiteral("preview"));
    const auto &file = static_cast<const FileOutputFormat &>(output);
    EXPECT_FALSE(file.m_outputSharpOn);
    EXPECT_EQ(file.m_outputSharpenAmt, 100);
    EXPECT_EQ(file.m_outputSharpThresh, 0);
    EXPECT_FLOAT_EQ(file.m_outputSharpRad, 0.5f);
    EXPECT_EQ(manager.name(), QStringLiteral("Previews"));
    EXPECT_EQ(manager.description(), QStringLiteral("Creating previews"));
    EXPECT_FALSE(manager.isCancelable());
    EXPECT_FALSE(manager.isOnHeap());
    EXPECT_EQ(manager.removeDelay(), 5000);

    ASSERT_TRUE(table().addVersions(versions(1, kWaiting), false));
    manager.init();
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.totalCount(), kPortion);
    EXPECT_EQ(manager.remaining(), kWaiting);
    BatchItem *first = manager.getNextRunable();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_versionId, DbID(db(), 1));
    ASSERT_EQ(first->m_outputs.size(), 1);
    EXPECT_EQ(first->m_outputs.first()->m_fileFormat, 5);

    EXPECT_EQ(runItems(manager, kPortion - kBelow), versions(1, kPortion - kBelow));
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.totalCount(), kBelow);
    EXPECT_EQ(manager.remaining(), kWaiting - (kPortion - kBelow));
    runItems(manager, 1);
    ASSERT_TRUE(manager.waitForWork(10000));
    // The one below the mark left kBelow - 1 waiting, and the refill took the last ten.
    EXPECT_EQ(manager.totalCount(), kBelow - 1 + 10);
    EXPECT_EQ(manager.remaining(), kBelow - 1 + 10);
    EXPECT_EQ(manager.completed(), kPortion - kBelow + 1);
    EXPECT_EQ(manager.totalJobs(), kWaiting);
    EXPECT_EQ(table().count(), kWaiting) << "finished rows wait for the batch deletion";
}

// Finished items wake the manager's thread only for what it has to do: the first finished row
// since the last deletion (to set the deletion's timer) and a refill once fewer than kBelow wait;
// the items between cost it no pass. The count and the progress stay right throughout.
TEST_F(PreviewManagerTest, FinishedItemsWakeTheManagerOnlyForARefillOrTheDeletion)
{
    PreviewManager manager;
    ASSERT_TRUE(table().addVersions(versions(1, kWaiting), false));
    manager.init();
    ASSERT_TRUE(manager.waitForWork(10000));
    ASSERT_EQ(manager.totalCount(), kPortion);
    const int before = manager.passes();
    for (int i = 0; i < kPortion - kBelow; ++i) {
        runItems(manager, 1);
        ASSERT_TRUE(manager.waitForWork(10000));
    }
    EXPECT_EQ(manager.totalCount(), kBelow);
    EXPECT_EQ(manager.remaining(), kWaiting - (kPortion - kBelow));
    EXPECT_EQ(manager.completed(), kPortion - kBelow);
    EXPECT_EQ(manager.passes() - before, 1) << "only the first finished row woke the manager";
    runItems(manager, 1);
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.passes() - before, 2);
    EXPECT_EQ(manager.totalCount(), kBelow - 1 + 10) << "the refill came with the pass";
    EXPECT_EQ(manager.remaining(), kBelow - 1 + 10);
}

// Finished rows go together when the remove delay has passed; the job finishes at 0 and the next
// queued version starts a new count.
TEST_F(PreviewManagerTest, FinishedRowsGoInBatches)
{
    PreviewManager manager;
    manager.setRemoveDelay(200);
    ASSERT_TRUE(table().addVersions(versions(1, 4), false));
    manager.init();
    ASSERT_TRUE(manager.waitForWork(10000));
    runItems(manager, 3);
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(table().count(), 4);
    EXPECT_EQ(manager.remaining(), 1);
    ASSERT_TRUE(pumpUntil([&] { return table().count() != 4; }));
    EXPECT_EQ(table().count(), 1) << "the three finished rows went in one deletion";
    runItems(manager, 1);
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.remaining(), 0);
    EXPECT_EQ(manager.completed(), 4);
    EXPECT_TRUE(manager.isFinished());
    ASSERT_TRUE(pumpUntil([&] { return table().count() == 0; }));

    ASSERT_TRUE(table().addVersion(DbID(db(), 9), QUuid(), false));
    manager.doPreviewAdded();
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_FALSE(manager.isFinished());
    EXPECT_EQ(manager.completed(), 0);
    EXPECT_EQ(manager.remaining(), 1);
}

// A finished item often ends on the GUI thread (the notice of its batch asset holds the last
// reference): its removal must not wait for the root database, which another thread may hold for
// long, nor for a refill running meanwhile. The manager's own thread does the refill once the
// database is free again.
TEST_F(PreviewManagerTest, ARemovalNeverWaitsForTheRootDatabase)
{
    PreviewManager manager;
    ASSERT_TRUE(table().addVersions(versions(1, kWaiting), false));
    manager.init();
    ASSERT_TRUE(manager.waitForWork(10000));
    ASSERT_EQ(manager.totalCount(), kPortion);

    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool done = false;
    std::atomic<bool> released{false};
    std::thread holder([&] {
        {
            MSqlQuery query(DbManager::rootDb(), true);
            query.transaction();
            query.run(QStringLiteral("UPDATE ImportPreview SET tmp = tmp WHERE id = %1").arg(kWaiting));
            std::unique_lock<std::mutex> guard(lock);
            holding = true;
            changed.notify_all();
            // Held until the removals are done, or for five seconds when they wait for it.
            changed.wait_for(guard, std::chrono::seconds(5), [&] { return done; });
            query.commit();
        }
        released = true;
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return holding; });
    }
    // Enough removals to ask for a refill, which needs the database.
    const int finished = kPortion - kBelow + 2;
    EXPECT_EQ(runItems(manager, finished).size(), finished);
    EXPECT_FALSE(released.load()) << "a removal waited for the root database";
    {
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    holder.join();
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.totalCount(), kWaiting - finished) << "the refill came once the database was free";
    EXPECT_EQ(manager.remaining(), kWaiting - finished);
}

// A paused queue (the quit waits for the work in hand) takes no rows; the shut-down deletes the
// finished rows at once, without waiting for the remove delay, and the manager takes nothing
// afterwards.
TEST_F(PreviewManagerTest, APausedQueueTakesNothingAndTheShutDownDeletesTheFinishedRows)
{
    PreviewManager manager;
    ASSERT_TRUE(table().addVersions(versions(1, kWaiting), false));
    manager.init();
    ASSERT_TRUE(manager.waitForWork(10000));
    ASSERT_EQ(manager.totalCount(), kPortion);
    // Enough finished items to ask for a refill, were the queue not paused.
    const int finished = kPortion - kBelow + 2;
    QList<BatchItem *> active;
    for (int i = 0; i < finished; ++i) {
        BatchItem *item = manager.getNextRunable();
        ASSERT_NE(item, nullptr);
        manager.makeActiveItem(item);
        active << item;
    }
    manager.setPaused(true);
    for (BatchItem *item : std::as_const(active))
        manager.removeItem(item);
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.totalCount(), kPortion - finished) << "a paused queue was refilled";
    EXPECT_EQ(rootValue(QStringLiteral("SELECT count(*) FROM ImportPreview WHERE inflight = 1")), QString::number(kPortion));

    manager.shutDown();
    EXPECT_EQ(table().count(), kWaiting - finished) << "the finished rows were not deleted at the shut-down";
    manager.setPaused(false);
    manager.doPreviewAdded();
    EXPECT_EQ(manager.totalCount(), kPortion - finished);
    EXPECT_EQ(rootValue(QStringLiteral("SELECT count(*) FROM ImportPreview WHERE inflight = 1")), QString::number(kPortion - finished));
}

// A version queued again while its build runs or waits in the queue (the redo of a paste over
// many pictures a few seconds after its undo, whose previews were still being built) is built
// once more after that build, never beside it, and its row stays until that build ends: the row
// was ignored and then deleted with the earlier build, whose preview showed the undone look
// across restarts.
TEST_F(PreviewManagerTest, AVersionQueuedAgainDuringItsBuildIsBuiltAgainAfterIt)
{
    PreviewManager manager;
    manager.setRemoveDelay(50);
    ASSERT_TRUE(table().addVersions(versions(1, 3), false));
    manager.init();
    ASSERT_TRUE(manager.waitForWork(10000));
    BatchItem *running = manager.getNextRunable();
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(running->m_versionId, DbID(db(), 1));
    manager.makeActiveItem(running);

    // Version 1 is being built, version 2 waits in the queue.
    ASSERT_TRUE(table().addVersions(versions(1, 2), true));
    manager.doPreviewAdded();
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.totalCount(), 2) << "a second item beside the one in hand";
    EXPECT_EQ(manager.remaining(), 5);
    EXPECT_EQ(runItems(manager, 2), (QList<DbID>{DbID(db(), 2), DbID(db(), 3)}));
    ASSERT_TRUE(manager.waitForWork(10000));
    // Past the remove delay: only version 3's row went.
    ASSERT_TRUE(pumpUntil([&] { return table().count() == 2; }));
    manager.removeItem(running);
    ASSERT_TRUE(manager.waitForWork(10000));
    QList<DbID> again = runItems(manager, 5);
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, versions(1, 2));
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.remaining(), 0);
    EXPECT_EQ(manager.completed(), 5);
    ASSERT_TRUE(pumpUntil([&] { return table().count() == 0; }));
}

// A failed preview keeps its row in flight and counts as done; the next start builds it again.
// Rows of a catalog that is not open stay and are not counted.
TEST_F(PreviewManagerTest, FailedAndUnopenedRowsStay)
{
    const librarytest::UnopenedCatalog unopened;
    const QUuid away = unopened.guid;
    rootStatement(QStringLiteral("INSERT INTO ImportPreview (db, id, tmp, inflight) VALUES (?, 77, 0, 0)"), {away.toString()});
    ASSERT_TRUE(table().addVersions(versions(1, 2), false));
    {
        PreviewManager manager;
        manager.setRemoveDelay(10);
        manager.init();
        ASSERT_TRUE(manager.waitForWork(10000));
        EXPECT_EQ(manager.remaining(), 2);
        runItems(manager, 1, true);
        runItems(manager, 1);
        ASSERT_TRUE(manager.waitForWork(10000));
        EXPECT_EQ(manager.remaining(), 0);
        EXPECT_EQ(manager.completed(), 2);
        ASSERT_TRUE(pumpUntil([&] { return table().count() == 2; }));
        EXPECT_EQ(rootValue(QStringLiteral("SELECT group_concat(id || ':' || inflight) FROM (SELECT id, inflight FROM ImportPreview ORDER BY id)")),
                  QStringLiteral("1:1,77:0"));
    }
    ASSERT_TRUE(table().cleanUp(true)); // the next start
    PreviewManager again;
    again.init();
    ASSERT_TRUE(again.waitForWork(10000));
    EXPECT_EQ(again.totalCount(), 1);
    EXPECT_EQ(again.getNextRunable()->m_versionId, DbID(db(), 1));
}

// A folder import commits a batch's preview rows (root database) before the versions they name
// (the catalog), whose readers read beside its open transaction: rows taken while an import holds
// the queue are kept unqueued, and counted as remaining, until the last hold goes; a hold taken
// while rows are already queued leaves those alone.
TEST_F(PreviewManagerTest, RowsTakenWhileAnImportCommitsWaitForItsCatalogCommit)
{
    PreviewManager manager;
    ASSERT_TRUE(table().addVersions(versions(1, 3), false));
    manager.init();
    ASSERT_TRUE(manager.waitForWork(10000));
    ASSERT_EQ(manager.totalCount(), 3);
    {
        const PreviewManager::QueueingHold first(&manager);
        std::optional<PreviewManager::QueueingHold> second(&manager);
        ASSERT_TRUE(table().addVersions(versions(4, 10), false));
        manager.doPreviewAdded();
        ASSERT_TRUE(manager.waitForWork(10000));
        EXPECT_EQ(manager.totalCount(), 3) << "the queued rows stay; the new ones wait for the hold";
        EXPECT_EQ(manager.keptForHolds(), 7);
        EXPECT_EQ(manager.remaining(), 10);
        second.reset();
        manager.doPreviewAdded();
        ASSERT_TRUE(manager.waitForWork(10000));
        EXPECT_EQ(manager.keptForHolds(), 7) << "one hold is left";
        EXPECT_EQ(manager.totalCount(), 3);
    }
    ASSERT_TRUE(manager.waitForWork(10000));
    EXPECT_EQ(manager.keptForHolds(), 0);
    EXPECT_EQ(manager.totalCount(), 10);
    EXPECT_EQ(manager.remaining(), 10);
    std::vector<DbID> queued;
    for (const DbID &id : runItems(manager, 10))
        queued.push_back(id);
    std::sort(queued.begin(), queued.end());
    const QList<DbID> all = versions(1, 10);
    EXPECT_EQ(queued, std::vector<DbID>(all.begin(), all.end())) << "each version queued once";
}

// Let go among the statics, the manager does not wait for its thread to take a call that can no
// longer reach it (it waited its whole shut-down time, and the process ended ten seconds late).
TEST(PreviewManagerEnd, AManagerLetGoAfterTheApplicationDoesNotWaitForItsThread)
{
    QProcess child;
    lumoratest::startChild(child, "previewManagerAmongStatics", {});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardError();
    EXPECT_FALSE(output.contains("did not finish its work in time")) << output.toStdString();
    EXPECT_FALSE(output.contains("its thread did not end")) << output.toStdString();
}

} // namespace

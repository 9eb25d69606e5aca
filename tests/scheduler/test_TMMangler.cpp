// The scheduler: run results, the monitor, running out of memory, GUI-thread processing, and
// worker threads that dispatch, block in place and reintegrate.

#include "TMTestSupport.h"
#include "Watchdog.h"

#include "MError.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

using namespace tmtest;

namespace {

// Records the monitor calls as text, in order.
class RecordingMonitor : public TMMonitor
{
public:
    explicit RecordingMonitor(QStringList *log) : m_log(log) { TMMangler::instance().setMonitor(this); }
    ~RecordingMonitor() override { TMMangler::instance().setMonitor(nullptr); }

    void taskQueued(TmTask *task) override { add("queued " + name(task)); }
    void taskComplete(TmTask *task, int error) override { add(QString("complete %1 %2").arg(name(task)).arg(error)); }
    void taskHeapExhausted(TmTask *task) override { add("exhausted " + name(task)); }

private:
    static QString name(TmTask *task) { return static_cast<TestTask *>(task)->name(); }
    void add(const QString &entry)
    {
        Events::instance().notify([&] { *m_log << entry; });
    }
    QStringList *m_log;
};

QStringList s_messages;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(Events::instance().mutex());
    s_messages << message;
}

// Hands a status back from deep inside the run, either returned or thrown.
TMReturnStatus deliver(const TMReturnStatus &status, bool thrown, int depth = 3)
{
    if (!thrown)
        return status;
    if (depth > 0)
        return deliver(status, thrown, depth - 1);
    throw status;
}

} // namespace

// Wait, Requeue and Complete behave the same whether returned or thrown from a nested call.
class TMRunResults : public ::testing::TestWithParam<bool>
{
};

TEST_P(TMRunResults, WaitRequeueAndComplete)
{
    const bool thrown = GetParam();
    TMResource *resource = manualResource();
    QStringList log;
    RecordingMonitor monitor(&log);

    TestTask prerequisite(resource, [](TestTask &self) { return self.complete(7); }, "p");
    int wokeError = -1;
    bool requeued = false;
    TestTask consumer(
        resource,
        [&](TestTask &self) {
            if (self.wokeOn() == nullptr) {
                prerequisite.list().lock()->lock();
                if (!prerequisite.isActive())
                    TMMangler::instance().run(&prerequisite, true);
                return deliver(TMReturnStatus(TmTask::Wait, prerequisite.list()), thrown);
            }
            wokeError = self.wokeError();
            if (!requeued) {
                requeued = true;
                return deliver(TMReturnStatus(TmTask::Requeue, nullptr), thrown);
            }
            self.list().lock()->lock();
            return deliver(TMReturnStatus(TmTask::Complete, self.list()), thrown);
        },
        "c");

    consumer.start();
    EXPECT_TRUE(TMMangler::instance().processTasks(resource, UINT_MAX));

    EXPECT_EQ(log, (QStringList{"queued c", "queued p", "complete p 7", "complete c 0"}));
    EXPECT_EQ(consumer.runs, 3);
    EXPECT_EQ(consumer.queuedCalls, 1); // the woken run is no fresh run
    EXPECT_EQ(wokeError, 7);
    EXPECT_EQ(consumer.wokeOn(), &prerequisite.list());
    EXPECT_FALSE(consumer.isActive());
    EXPECT_FALSE(consumer.isBlocked());
    EXPECT_TRUE(prerequisite.list().isComplete());
    EXPECT_TRUE(prerequisite.list().waiters().empty());
    EXPECT_TRUE(consumer.list().isComplete());
    EXPECT_EQ(consumer.dequeuedCalls, 1);
    EXPECT_EQ(resource->runningCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(ReturnedOrThrown, TMRunResults, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Thrown" : "Returned"; });

// A task that requeues itself on its own list (a folder walk between its batches) wakes its
// waiters, but its list reads complete only once a run completes: a waiter that looks while the
// task is queued again, or runs, must find it still at work, not failed. The walker requeues
// twice; the waiter takes "complete and not finished" for a failure, as the assets' waits do.
TEST(TMMangler, ARequeueWakesItsWaitersAndLeavesItsListIncomplete)
{
    TMResource *resource = manualResource();
    TestTask walker(
        resource,
        [](TestTask &self) {
            if (self.runs < 3) {
                self.list().lock()->lock();
                self.list().setError(0);
                return TMReturnStatus(TmTask::Requeue, self.list());
            }
            return self.complete();
        },
        "walker");
    QStringList seen;
    TestTask waiter(
        resource,
        [&](TestTask &self) {
            TMWaitList &list = walker.list();
            list.lock()->lock();
            if (walker.finished()) {
                list.lock()->unlock();
                seen << "finished";
                return self.complete();
            }
            // Started first, as a wait for an asset starts it.
            if (!walker.isActive())
                TMMangler::instance().run(&walker, true);
            if (list.isComplete()) {
                list.lock()->unlock();
                seen << "failed";
                return self.complete(1);
            }
            seen << "waits";
            return TMReturnStatus(TmTask::Wait, list);
        },
        "waiter");

    waiter.start();
    // One task at a time: the waiter starts the walker, whose first run requeues it.
    TMMangler::instance().processTasks(resource, 0);
    TMMangler::instance().processTasks(resource, 0);
    ASSERT_EQ(walker.runs, 1);
    EXPECT_TRUE(walker.isActive());
    EXPECT_FALSE(walker.list().isComplete()) << "the walker is queued again";
    EXPECT_FALSE(waiter.isBlocked()) << "the requeue woke the waiter";

    TMMangler::instance().processTasks(resource, UINT_MAX);
    EXPECT_EQ(seen, (QStringList{"waits", "waits", "finished"}));
    EXPECT_EQ(walker.runs, 3);
    EXPECT_TRUE(walker.list().isComplete());
    EXPECT_FALSE(waiter.isActive());
    EXPECT_EQ(waiter.list().error(), 0);
}

TEST(TMMangler, CompleteWithoutListReportsZeroAndWakesNothing)
{
    TMResource *resource = manualResource();
    QStringList log;
    RecordingMonitor monitor(&log);
    TestTask task(resource, [](TestTask &) { return TMReturnStatus(TmTask::Complete, nullptr); }, "t");
    task.start();
    EXPECT_FALSE(task.list().isComplete());
    TMMangler::instance().processTasks(resource, UINT_MAX);
    EXPECT_EQ(log, (QStringList{"queued t", "complete t 0"}));
    EXPECT_FALSE(task.isActive());
    EXPECT_FALSE(task.list().isComplete()); // nobody woke it
    TMMangler::instance().wake(nullptr);    // ignored
}

// Running out of memory leaves 0xDEAD on the task's lists for every waiter, tells the monitor,
// and completes the task; on the GUI thread and on a worker alike.
class TMHeapExhausted : public ::testing::TestWithParam<bool>
{
};

TEST_P(TMHeapExhausted, ListsCarryDeadAndMonitorIsTold)
{
    const bool onWorker = GetParam();
    TMResource *manual = manualResource();
    TMResource *resource = onWorker ? workerResource(1, 0) : manual;
    QStringList log;
    RecordingMonitor monitor(&log);
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);

    TestTask greedy(resource, [](TestTask &) -> TMReturnStatus { throw std::bad_alloc(); }, "g");
    int wokeError = -1;
    TestTask waiter(
        manual,
        [&](TestTask &self) {
            if (self.wokeOn() == &greedy.list()) {
                wokeError = self.wokeError();
                return self.complete();
            }
            greedy.list().lock()->lock();
            return TMReturnStatus(TmTask::Wait, greedy.list());
        },
        "w");
    waiter.start();
    TMMangler::instance().processTasks(manual, UINT_MAX);
    ASSERT_TRUE(waiter.isBlocked());

    greedy.start();
    if (!onWorker)
        TMMangler::instance().processTasks(manual, 0);
    greedy.waitDequeued();
    TMMangler::instance().processTasks(manual, UINT_MAX);
    qInstallMessageHandler(previous);

    EXPECT_EQ(wokeError, TMMangler::kHeapExhausted);
    EXPECT_EQ(greedy.list().error(), 0xDEAD);
    EXPECT_TRUE(greedy.list().isComplete());
    EXPECT_FALSE(greedy.isActive());
    EXPECT_EQ(log, (QStringList{"queued w", "queued g", "exhausted g", "complete g 0", "complete w 0"}));
    EXPECT_TRUE(s_messages.contains(onWorker ? "TMThread::run() taskHeapExhausted"
                                             : "TMMangler::processTasks() taskHeapExhausted"))
        << s_messages.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Thread, TMHeapExhausted, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Worker" : "GuiThread"; });

// A run that runs out of memory while it holds its own list (on its way to complete on it) still
// hands 0xDEAD to its waiters and tells the monitor; its worker does not wait for its own lock.
TEST(TMMangler, OutOfMemoryWhileHoldingItsOwnList)
{
    lumoratest::expectEnds(lumoratest::kHangSeconds, [] {
        TMResource *resource = workerResource(1, 0);
        QStringList log;
        RecordingMonitor monitor(&log);
        TestTask greedy(
            resource,
            [](TestTask &self) -> TMReturnStatus {
                self.list().lock()->lock();
                throw std::bad_alloc();
            },
            "g");
        EXPECT_EQ(waitForResult(greedy), TMMangler::kHeapExhausted);
        greedy.waitDequeued();
        EXPECT_EQ(log, (QStringList{"queued g", "exhausted g", "complete g 0"}));
        EXPECT_TRUE(greedy.list().lock()->tryLock()) << "the list was left locked";
        greedy.list().lock()->unlock();
    });
}

// A run that throws an MError (a catalog write that failed on its worker) ended the worker, and the
// program with it. It now completes with kRunFailed on its list, nobody hears of exhausted memory,
// and the worker runs the next task.
TEST(TMMangler, ARunThatThrowsAnMErrorFailsAndItsWorkerGoesOn)
{
    lumoratest::expectEnds(lumoratest::kHangSeconds, [] {
        TMResource *resource = workerResource(1, 0);
        QStringList log;
        RecordingMonitor monitor(&log);
        TestTask failing(
            resource, [](TestTask &) -> TMReturnStatus { THROW_MERROR(QStringLiteral("not written"), MError::eDatabase); }, "f");
        EXPECT_EQ(waitForResult(failing), TMMangler::kRunFailed);
        failing.waitDequeued();
        TestTask next(resource, [](TestTask &self) { return self.complete(); }, "n");
        EXPECT_EQ(waitForResult(next), 0);
        next.waitDequeued();
        EXPECT_EQ(log, (QStringList{"queued f", "complete f 0", "queued n", "complete n 0"}));
    });
}

TEST(TMMangler, ProcessTasksRunsAtLeastOneAndStopsAtTheBudget)
{
    TMResource *resource = manualResource();
    EXPECT_TRUE(TMMangler::instance().isGui());
    EXPECT_TRUE(TMMangler::instance().processTasks(resource, 1000)); // empty queue

    std::vector<bool> guiInside;
    auto body = [&guiInside](TestTask &self) {
        guiInside.push_back(TMMangler::instance().isGui());
        return self.complete();
    };
    TestTask a(resource, body), b(resource, body), c(resource, body);
    a.start();
    b.start();
    c.start();
    TMMangler::instance().processTasks(resource, 0);
    EXPECT_EQ(guiInside, std::vector<bool>{false});
    EXPECT_TRUE(TMMangler::instance().isGui());

    // A fake clock that advances 10 ms per reading: a budget of 15 ms stops after the second
    // task, since the time is checked after every task.
    qint64 now = 0;
    auto clock = [&now] { return now += 10; };
    TMMangler::instance().processTasks(resource, 15, clock);
    EXPECT_EQ(guiInside.size(), 3u);
    EXPECT_EQ(resource->queuedCount(), 0);
}

TEST(TMManglerDeathTest, FreshRunOfAnActiveTask)
{
    TMResource *resource = manualResource();
    TestTask task(resource);
    EXPECT_DEATH(
        {
            task.start();
            task.list().lock()->lock();
            TMMangler::instance().run(&task, true);
        },
        "You can't run a task that is already running");
    EXPECT_DEATH(
        {
            TestTask bad(resource, [](TestTask &) { return TMReturnStatus(static_cast<TmTask::TMReturnAction>(9), nullptr); });
            bad.start();
            TMMangler::instance().processTasks(resource, 0);
        },
        "Who made up a new TMReturnAction\\?");
    EXPECT_DEATH(
        {
            TMWaitList list;
            TMMangler::instance().block(&list);
        },
        "You can't block on a waitlist if the list isnt locked");
}

TEST(TMMangler, DispatchWithThreeFreeSlotsAndTwoTasksTakesTwo)
{
    TMResource *resource = workerResource(3, 0);
    Gate release;
    int started = 0;
    const TestTask::Body body = countStartedThenHold(started, release);
    TestTask a(resource, body), b(resource, body);
    for (TestTask *task : {&a, &b}) {
        task->setActive(true);
        resource->addTask(task);
    }
    TMMangler::instance().dispatchWorkers(resource);
    Events::instance().waitFor([&] { return started == 2; });
    EXPECT_EQ(resource->freeThreadSlots(), 1);
    EXPECT_EQ(resource->runningCount(), 2);
    release.open();
    a.waitDequeued();
    b.waitDequeued();
}

// The workers count as idle only once the worker that ran a task is back among the idle ones,
// not already when the task's waiters are told.
TEST(TMMangler, WorkersIdleOnlyAfterTheRunIsLeft)
{
    TMResource *resource = workerResource(1, 0);
    Gate release;
    bool started = false;
    TestTask task(resource, [&](TestTask &self) {
        Events::instance().notify([&] { started = true; });
        release.wait();
        return self.complete();
    });
    task.start();
    Events::instance().waitFor([&] { return started; });
    EXPECT_FALSE(TMMangler::instance().workersIdle());
    release.open();
    task.waitDequeued();
    QDeadlineTimer deadline(30000);
    while (!TMMangler::instance().workersIdle() && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_TRUE(TMMangler::instance().workersIdle());
}

// One thread slot and one blocked slot: the blocked worker's slot goes to a replacement; woken
// while the replacement is busy, it waits for the slot and resumes once the replacement has
// finished its task. The replacement then goes idle although a task is queued, and that task
// runs on the reintegrated worker.
TEST(TMMangler, BlockedWorkerIsReplacedAndReintegrated)
{
    TMResource *resource = workerResource(1, 1);
    RecordingObserver observer(resource);
    ConcurrencyMeter meter;
    TMWaitList gateList;
    gateList.setComplete(false);
    Gate releaseReplacement;
    QStringList order;
    QThread *blockedThread = nullptr;
    QThread *replacementThread = nullptr;
    QThread *queuedThread = nullptr;
    bool blockResult = false;
    auto note = [&order](const QString &entry) { Events::instance().notify([&] { order << entry; }); };

    TestTask blocker(
        resource,
        [&](TestTask &self) {
            meter.enter();
            blockedThread = QThread::currentThread();
            gateList.lock()->lock();
            meter.leave();
            blockResult = TMMangler::instance().block(&gateList);
            meter.enter();
            note("blocker resumed");
            gateList.lock()->unlock();
            meter.leave();
            return self.complete();
        },
        "blocker");
    TestTask replacement(
        resource,
        [&](TestTask &self) {
            meter.enter();
            replacementThread = QThread::currentThread();
            note("replacement started");
            releaseReplacement.wait();
            note("replacement finished");
            meter.leave();
            return self.complete();
        },
        "replacement");
    TestTask queued(
        resource,
        [&](TestTask &self) {
            meter.enter();
            queuedThread = QThread::currentThread();
            meter.leave();
            return self.complete();
        },
        "queued");

    blocker.start();
    Events::instance().waitFor([&] { return observer.has("blocked blocker"); });
    EXPECT_TRUE(blocker.isInlineBlocked());
    EXPECT_EQ(resource->freeBlockedSlots(), 0);

    replacement.start();
    Events::instance().waitFor([&] { return order.contains("replacement started"); });
    queued.start();
    EXPECT_EQ(resource->queuedCount(), 1);

    gateList.lock()->lock();
    TMMangler::instance().wake(&gateList); // the inline waiter is released, not requeued
    Events::instance().waitFor([&] { return observer.has("awaiting slot blocker"); });
    EXPECT_TRUE(resource->needsReintegration());
    {
        std::lock_guard<std::mutex> lock(Events::instance().mutex());
        EXPECT_FALSE(order.contains("blocker resumed"));
    }

    releaseReplacement.open();
    blocker.waitDequeued();
    replacement.waitDequeued();
    queued.waitDequeued();

    EXPECT_TRUE(blockResult);
    EXPECT_EQ(order, (QStringList{"replacement started", "replacement finished", "blocker resumed"}));
    EXPECT_NE(replacementThread, blockedThread);
    EXPECT_EQ(queuedThread, blockedThread);
    EXPECT_EQ(meter.max(), 1);
    EXPECT_FALSE(blocker.isBlocked());
    EXPECT_FALSE(blocker.isInlineBlocked());
    Events::instance().waitFor([&] { return observer.log.count("idle") >= 2; });
    EXPECT_EQ(resource->freeBlockedSlots(), 1);
    EXPECT_EQ(resource->freeThreadSlots(), 1);
}

TEST(TMMangler, BlockWithoutFreeBlockedSlotFailsAtOnce)
{
    TMResource *resource = workerResource(1, 0);
    TMWaitList list;
    list.setComplete(false);
    bool result = true;
    bool stillLocked = false;
    TestTask task(resource, [&](TestTask &self) {
        list.lock()->lock();
        result = TMMangler::instance().block(&list);
        stillLocked = list.lock()->isHeldByCurrentThread();
        list.lock()->unlock();
        return self.complete();
    });
    task.start();
    task.waitDequeued();
    EXPECT_FALSE(result);
    EXPECT_TRUE(stillLocked);
    EXPECT_TRUE(list.waiters().empty());
    EXPECT_FALSE(task.isInlineBlocked());
}

// A thread that is no worker waits on the list without any slot accounting and without joining
// its waiters.
TEST(TMMangler, NonWorkerThreadBlocksWithoutAccounting)
{
    TMResource *resource = workerResource(1, 1);
    Gate go;
    bool waitersEmpty = false;
    TestTask task(resource, [&](TestTask &self) {
        go.wait();
        self.list().lock()->lock();
        waitersEmpty = self.list().waiters().empty();
        self.list().setError(5);
        return TMReturnStatus(TmTask::Complete, self.list());
    });
    task.list().lock()->lock();
    TMMangler::instance().run(&task, true);
    go.open();
    EXPECT_TRUE(TMMangler::instance().block(&task.list()));
    EXPECT_TRUE(task.list().lock()->isHeldByCurrentThread());
    EXPECT_TRUE(task.list().isComplete());
    EXPECT_EQ(task.list().error(), 5);
    EXPECT_EQ(resource->freeBlockedSlots(), 1);
    task.list().lock()->unlock();
    task.waitDequeued();
    EXPECT_TRUE(waitersEmpty);
}

// Tasks queued one after the other faster than a worker wakes: each dispatch wakes a worker only
// for a task that no worker woken before is on its way to, so N tasks wake min(N, slots) idle
// workers, not one more per task already queued (which woke 1 + 2 + 3 workers for three tasks).
// The tasks hold their workers until all have started, so each woken worker runs one; the queued
// rest run on them afterwards without waking anybody.
TEST(TMMangler, QueuedTasksWakeOneIdleWorkerEach)
{
    const struct {
        int threadSlots;
        int tasks;
    } cases[] = {{8, 3}, {8, 1}, {4, 4}, {2, 5}, {1, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threadSlots << " slots, " << c.tasks << " tasks");
        TMResource *resource = workerResource(c.threadSlots, 0);
        const int running = std::min(c.threadSlots, c.tasks);
        Gate release;
        int started = 0;
        const TestTask::Body body = countStartedThenHold(started, release);
        std::vector<std::unique_ptr<TestTask>> tasks;
        for (int i = 0; i < c.tasks; ++i)
            tasks.push_back(std::make_unique<TestTask>(resource, body));
        for (auto &task : tasks)
            task->start();
        Events::instance().waitFor([&] { return started == running; });
        EXPECT_EQ(resource->workersWoken(), running);
        release.open();
        for (auto &task : tasks)
            task->waitDequeued();
        EXPECT_EQ(started, c.tasks);
        EXPECT_EQ(resource->workersWoken(), running);
    }
}

// Two lanes busy with tasks that wait at a gate, then a hold and four more tasks: once the two
// finish, one worker keeps its slot for the hold and goes idle, the other runs the four one
// after the other, each once. Given back and dispatched, the slot takes work again: two tasks
// then run at once.
TEST(TMMangler, AHoldClosesALaneBetweenTasksAndItsReleaseOpensIt)
{
    TMResource *resource = workerResource(2, 0);
    Gate first;
    int started = 0;
    const TestTask::Body held = countStartedThenHold(started, first);
    TestTask a(resource, held), b(resource, held);
    a.start();
    b.start();
    Events::instance().waitFor([&] { return started == 2; });
    resource->holdSlot();
    EXPECT_EQ(resource->owedSlots(), 1);

    ConcurrencyMeter meter;
    int ran = 0;
    const TestTask::Body counted = [&](TestTask &self) {
        meter.enter();
        Events::instance().notify([&] { ++ran; });
        meter.leave();
        return self.complete();
    };
    std::vector<std::unique_ptr<TestTask>> narrow;
    for (int i = 0; i < 4; ++i)
        narrow.push_back(std::make_unique<TestTask>(resource, counted));
    for (auto &task : narrow)
        task->start();
    first.open();
    a.waitDequeued();
    b.waitDequeued();
    for (auto &task : narrow)
        task->waitDequeued();
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(meter.max(), 1);
    for (auto &task : narrow)
        EXPECT_EQ(task->runs.load(), 1);
    EXPECT_EQ(resource->owedSlots(), 0);
    EXPECT_EQ(resource->heldSlots(), 1);

    resource->releaseHeldSlot();
    TMMangler::instance().dispatchWorkers(resource);
    Gate second;
    int startedAgain = 0;
    const TestTask::Body wide = countStartedThenHold(startedAgain, second);
    TestTask c(resource, wide), d(resource, wide);
    c.start();
    d.start();
    Events::instance().waitFor([&] { return startedAgain == 2; });
    second.open();
    c.waitDequeued();
    d.waitDequeued();
}

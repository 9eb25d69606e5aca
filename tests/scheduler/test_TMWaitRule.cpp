// The waiting rule: a thread that waits for a task's result runs the queued tasks of the awaited
// chain that belong to its own resource, or sleeps holding no thread slot; the thread that runs a
// resource outside the workers (the GUI thread) runs that resource's tasks of its chain whenever
// the chain reaches one. Each case could hang, so it runs in a child process under a watchdog.

#include "TMTestSupport.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <QThread>

#include <climits>
#include <functional>
#include <thread>

using namespace tmtest;
using lumoratest::expectEnds;
using lumoratest::kHangSeconds;

namespace {

// Completes on its own list and notes the thread it ran on.
TestTask::Body noteThread(QThread **thread)
{
    return [thread](TestTask &self) {
        *thread = QThread::currentThread();
        return self.complete();
    };
}

// Waits for the other task's result inside the run, then completes with that result's error.
// (Tests wait for the dequeued() of every task a worker ran before the task goes: the worker
// calls it after the result is out.)
TestTask::Body waitInside(TestTask &other)
{
    return [&other](TestTask &self) { return self.complete(waitForResult(other)); };
}

} // namespace

// A worker whose resource has no blocked-thread slot waits for a task that parks on a
// prerequisite queued on the same resource: the waiting worker holds the only slot, so it runs
// the chain itself, the awaited task and its prerequisite, and nothing is given up.
TEST(TMWaitRule, WorkerRunsTheQueuedChainOfItsOwnResource)
{
    expectEnds(kHangSeconds, [] {
        TMResource *resource = workerResource(1, 0);
        QThread *waiterThread = nullptr;
        QThread *prerequisiteThread = nullptr;
        TestTask prerequisite(resource, noteThread(&prerequisiteThread), "p");
        TestTask awaited(resource, parkOn(prerequisite), "a");
        TestTask waiter(
            resource,
            [&](TestTask &self) {
                waiterThread = QThread::currentThread();
                return self.complete(waitForResult(awaited));
            },
            "w");
        waiter.start();
        waiter.waitDequeued();
        EXPECT_EQ(prerequisiteThread, waiterThread);
        EXPECT_EQ(awaited.runs, 2); // parked once, then completed
        EXPECT_EQ(resource->waitsBeyondBlockedSlots(), 0);
        EXPECT_EQ(resource->queuedCount(), 0);
    });
}

// The chain's end runs elsewhere: the waiting worker cannot help, so it gives its only slot up
// although no blocked-thread slot is free, and the awaited task, requeued on its resource when
// the prerequisite finishes, runs on a replacement within the slot limit.
TEST(TMWaitRule, WorkerGivesItsSlotUpWhenTheChainRunsElsewhere)
{
    expectEnds(kHangSeconds, [] {
        TMResource *resource = workerResource(1, 0);
        TMResource *other = workerResource(1, 0);
        RecordingObserver observer(resource);
        ConcurrencyMeter meter;
        Gate release;
        TestTask prerequisite(
            other,
            [&](TestTask &self) {
                release.wait();
                return self.complete();
            },
            "p");
        TestTask awaited(
            resource,
            [&](TestTask &self) {
                meter.enter();
                TMReturnStatus status = parkOn(prerequisite)(self);
                meter.leave();
                return status;
            },
            "a");
        TestTask waiter(
            resource,
            [&](TestTask &self) {
                meter.enter();
                meter.leave();
                const int error = waitForResult(awaited);
                meter.enter();
                meter.leave();
                return self.complete(error);
            },
            "w");
        waiter.start();
        Events::instance().waitFor([&] { return observer.has("blocked w"); });
        EXPECT_EQ(resource->waitsBeyondBlockedSlots(), 1);
        EXPECT_EQ(resource->freeThreadSlots(), 1) << "the waiting worker kept its slot";
        release.open();
        waiter.waitDequeued();
        prerequisite.waitDequeued();
        EXPECT_EQ(meter.max(), 1);
        std::lock_guard<TMMutex> lock(*awaited.list().lock());
        EXPECT_TRUE(awaited.finished());
    });
}

// Two resources of one slot each and no blocked-thread slots; a task of the first waits for a
// task of the second, which waits for a task of the first. Kept slots would hold both resources
// for ever; given up, they let the innermost task run.
TEST(TMWaitRule, WaitsAcrossResourcesGiveTheirSlotsUp)
{
    expectEnds(kHangSeconds, [] {
        TMResource *first = workerResource(1, 0);
        TMResource *second = workerResource(1, 0);
        TestTask inner(first, {}, "inner");
        TestTask middle(second, waitInside(inner), "middle");
        TestTask outer(first, waitInside(middle), "outer");
        outer.start();
        outer.waitDequeued();
        middle.waitDequeued();
        inner.waitDequeued();
        std::lock_guard<TMMutex> lock(*middle.list().lock());
        EXPECT_TRUE(middle.finished());
        EXPECT_GE(first->waitsBeyondBlockedSlots() + second->waitsBeyondBlockedSlots(), 1);
    });
}

// The waiting worker runs only tasks of its chain: a more urgent queued task that itself waits
// for the waiting task (a consumer suspended below on the same stack would wait for ever) stays
// queued until the waiting task has finished.
TEST(TMWaitRule, OnlyTheAwaitedChainRunsInsideAWait)
{
    expectEnds(kHangSeconds, [] {
        TMResource *resource = workerResource(1, 0);
        QStringList order;
        auto note = [&order](const QString &entry) { Events::instance().notify([&] { order << entry; }); };
        TestTask awaited(
            resource,
            [&](TestTask &self) {
                note("awaited");
                return self.complete();
            },
            "awaited");
        awaited.setFloor(-10);
        TestTask *waiterPointer = nullptr;
        TestTask consumer(
            resource,
            [&](TestTask &self) {
                note("consumer");
                return self.complete(waitForResult(*waiterPointer));
            },
            "consumer");
        consumer.setFloor(1000);
        TestTask waiter(
            resource,
            [&](TestTask &self) {
                consumer.start();
                const int error = waitForResult(awaited);
                note("waiter");
                return self.complete(error);
            },
            "waiter");
        waiterPointer = &waiter;
        waiter.start();
        consumer.waitDequeued();
        waiter.waitDequeued();
        EXPECT_EQ(order, (QStringList{"awaited", "waiter", "consumer"}));
    });
}

// The GUI thread (here: the test's thread, running a resource that no worker serves) waits while
// its chain passes through worker resources and back. Cases:
//   - the awaited GUI task parks on a worker task and is queued again while the thread sleeps;
//   - the awaited worker task waits for a GUI task that it queues itself;
//   - the same with a GUI task queued before the wait began (only the worker task's starting
//     to wait tells the sleeping thread);
//   - a GUI task inside a time slice waits for a worker task that waits for another GUI task.
TEST(TMWaitRule, GuiThreadRunsTheGuiTasksItsChainNeeds)
{
    struct Case
    {
        const char *name;
        std::function<void(TMResource *gui, TMResource *workers)> run;
    };
    const Case cases[] = {
        {"awaited GUI task parks on a worker task",
         [](TMResource *gui, TMResource *workers) {
             TestTask onWorker(workers, {}, "worker");
             TestTask awaited(gui, parkOn(onWorker), "gui");
             EXPECT_EQ(waitForResult(awaited), 0);
             EXPECT_EQ(awaited.runs, 2);
             onWorker.waitDequeued();
         }},
        {"awaited worker task waits for a GUI task",
         [](TMResource *gui, TMResource *workers) {
             TestTask guiTask(gui, {}, "gui");
             TestTask awaited(workers, waitInside(guiTask), "worker");
             EXPECT_EQ(waitForResult(awaited), 0);
             awaited.waitDequeued();
         }},
        {"awaited worker task waits for a GUI task queued earlier",
         [](TMResource *gui, TMResource *workers) {
             TestTask guiTask(gui, {}, "gui");
             guiTask.start();
             Gate go;
             TestTask awaited(
                 workers,
                 [&](TestTask &self) {
                     go.wait();
                     return self.complete(waitForResult(guiTask));
                 },
                 "worker");
             awaited.start();
             std::thread opener([&go] { go.open(); });
             EXPECT_EQ(waitForResult(awaited), 0);
             opener.join();
             awaited.waitDequeued();
         }},
        {"GUI task in a time slice waits for a worker task that waits for a GUI task",
         [](TMResource *gui, TMResource *workers) {
             TestTask innerGui(gui, {}, "inner gui");
             TestTask onWorker(workers, waitInside(innerGui), "worker");
             TestTask outerGui(gui, waitInside(onWorker), "outer gui");
             outerGui.start();
             TMMangler::instance().processTasks(gui, UINT_MAX);
             onWorker.waitDequeued();
             std::lock_guard<TMMutex> lock(*outerGui.list().lock());
             EXPECT_TRUE(outerGui.finished());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectEnds(kHangSeconds, [&c] {
            TMResource *gui = manualResource();
            TMMangler::instance().serveOnThisThread(gui);
            c.run(gui, workerResource(2, 0));
            TMMangler::instance().stopServingOnThisThread(gui);
        });
    }
}

// A waiting worker runs a task of its chain (x); the wait it helps ends meanwhile, so the waiting
// task is no longer waiting but still cannot go on before x returns. x then needs a GUI task:
// the GUI thread, waiting for the suspended task, follows it to x and runs that GUI task.
TEST(TMWaitRule, SuspendedTaskLeadsToTheTaskRunningAboveIt)
{
    expectEnds(kHangSeconds, [] {
        TMResource *resource = workerResource(1, 0);
        TMResource *other = workerResource(1, 0);
        TMResource *gui = manualResource();
        TMMangler::instance().serveOnThisThread(gui);
        Gate waitNow, xStarted, xGoesOn;
        TestTask guiTask(gui, {}, "gui");
        TestTask x(
            resource,
            [&](TestTask &self) {
                xStarted.open();
                xGoesOn.wait();
                return self.complete(waitForResult(guiTask));
            },
            "x");
        TestTask awaited(other, parkOn(x), "a");
        TestTask suspended(
            resource,
            [&](TestTask &self) {
                waitNow.wait();
                return self.complete(waitForResult(awaited));
            },
            "t");
        // t holds the only slot of its resource, so x, queued there by a, waits for it.
        suspended.start();
        awaited.start();
        while (!awaited.isBlocked())
            std::this_thread::yield();
        waitNow.open();
        xStarted.wait(); // on the worker of t, above it
        // The wait of t ends while x is still running above it.
        awaited.list().lock()->lock();
        TMMangler::instance().wake(&awaited.list());
        xGoesOn.open();
        EXPECT_EQ(waitForResult(suspended), 0);
        suspended.waitDequeued();
        awaited.waitDequeued(); // woken again by x, and done
        TMMangler::instance().stopServingOnThisThread(gui);
    });
}

// The ready queue, the slots and the reintegration stack of a thread resource.

#include "TMTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

using namespace tmtest;

namespace {

// Queues an active task directly, as the scheduler does.
void enqueue(TMResource *resource, TestTask &task, int floor)
{
    task.setFloor(floor);
    task.setActive(true);
    resource->addTask(&task);
}

std::vector<TmTask *> drain(TMResource *resource)
{
    std::vector<TmTask *> order;
    while (TmTask *task = resource->getRunnable()) {
        order.push_back(task);
        resource->doneRunning(task);
        task->setActive(false);
    }
    return order;
}

} // namespace

TEST(TMResource, QueueIsHighestFirstAndFifoWithinAPriority)
{
    TMResource *resource = manualResource();
    EXPECT_EQ(resource->getRunnable(), nullptr);
    EXPECT_EQ(resource->threadsNeeded(), 0);

    TestTask a(resource), b(resource), c(resource), late(resource), high(resource), negative(resource);
    // Queued one after the other with nothing in between (setting a floor looks at the queue,
    // so floors are set first); looking at the queue then brings in what was queued so far, and
    // c, queued after that, still comes after a and b.
    for (auto [task, floor] : {std::pair{&negative, -268435456}, {&a, 5}, {&late, 1}, {&b, 5}, {&high, 900}, {&c, 5}})
        task->setFloor(floor);
    for (TestTask *task : {&negative, &a, &late, &b}) {
        task->setActive(true);
        resource->addTask(task);
    }
    EXPECT_TRUE(resource->isQueued(&a));
    for (TestTask *task : {&high, &c}) {
        task->setActive(true);
        resource->addTask(task);
    }
    // Raised to the level of a, b and c after they were queued: it comes after all three.
    late.setFloor(5);
    EXPECT_EQ(resource->queuedCount(), 6);

    const std::vector<TmTask *> expected{&high, &a, &b, &c, &late, &negative};
    EXPECT_EQ(drain(resource), expected);
    EXPECT_EQ(resource->runningCount(), 0);
}

TEST(TMResource, ReKeyingATaskOutsideTheQueueChangesNothing)
{
    TMResource *resource = manualResource();
    TestTask running(resource), idle(resource), other(resource);
    enqueue(resource, running, 1);
    ASSERT_EQ(resource->getRunnable(), &running);
    running.setFloor(50); // re-keys: the task is running, not queued
    idle.setFloor(60);
    EXPECT_EQ(resource->queuedCount(), 0);
    EXPECT_FALSE(resource->isQueued(&running));
    EXPECT_EQ(resource->runningCount(), 1);

    enqueue(resource, other, 3);
    resource->removeTask(&idle); // not queued: ignored
    resource->removeTask(&other);
    EXPECT_EQ(resource->queuedCount(), 0);
    resource->doneRunning(&running);
    resource->doneRunning(&running); // not running any more: ignored
    EXPECT_EQ(resource->runningCount(), 0);
}

// What a long task asks between its steps: whether a task of a higher priority than its own is
// queued, counting tasks still in the inbox and not those taken to run, and only strictly higher.
TEST(TMResource, HasQueuedAboveSeesOnlyStrictlyHigherQueuedTasks)
{
    TMResource *resource = manualResource();
    EXPECT_FALSE(resource->hasQueuedAbove(INT_MIN));
    TestTask low(resource), equal(resource), high(resource);
    // In the inbox: nobody has looked at the queue since they were queued.
    enqueue(resource, low, -5);
    enqueue(resource, equal, 100);
    struct Case {
        int priority;
        bool above;
    };
    for (const Case &c : {Case{-6, true}, Case{-5, true}, Case{99, true}, Case{100, false}, Case{INT_MAX, false}}) {
        SCOPED_TRACE(c.priority);
        EXPECT_EQ(resource->hasQueuedAbove(c.priority), c.above);
    }
    enqueue(resource, high, 200);
    EXPECT_TRUE(resource->hasQueuedAbove(100));
    // Taken to run, the highest no longer counts.
    ASSERT_EQ(resource->getRunnable(), &high);
    EXPECT_FALSE(resource->hasQueuedAbove(100));
    EXPECT_TRUE(resource->hasQueuedAbove(99));
    resource->doneRunning(&high);
    high.setActive(false);
    drain(resource);
    EXPECT_FALSE(resource->hasQueuedAbove(INT_MIN));
}

TEST(TMResource, ThreadsNeededIsFreeSlotsCappedByQueuedTasks)
{
    TMResource *resource = new TMResource(3, 0, new CountingDispatcher);
    std::vector<std::unique_ptr<TestTask>> tasks;
    for (int i = 0; i < 10; ++i) {
        tasks.push_back(std::make_unique<TestTask>(resource));
        enqueue(resource, *tasks.back(), 0);
        if (i == 0) {
            EXPECT_EQ(resource->threadsNeeded(), 1);
        }
    }
    EXPECT_EQ(resource->threadsNeeded(), 3);
    ASSERT_TRUE(resource->tryAddThread());
    EXPECT_EQ(resource->threadsNeeded(), 2);
    resource->removeThread();
    drain(resource);
}

TEST(TMResource, SlotsBlockingAndStopping)
{
    // Without blocked slots (the GUI resource) tryBlock fails and changes nothing.
    TMResource gui(1, 0, nullptr);
    ASSERT_TRUE(gui.tryAddThread());
    EXPECT_FALSE(gui.tryBlock());
    EXPECT_EQ(gui.freeThreadSlots(), 0);
    EXPECT_EQ(gui.freeBlockedSlots(), 0);
    gui.removeThread();

    TMResource cpu(2, 1, nullptr);
    EXPECT_EQ(cpu.description(), "Generic Resource");
    EXPECT_EQ(cpu.maxConcurrent(), 2);
    ASSERT_TRUE(cpu.tryAddThread());
    EXPECT_TRUE(cpu.tryBlock()); // swaps the thread slot for the blocked one
    EXPECT_EQ(cpu.freeThreadSlots(), 2);
    EXPECT_EQ(cpu.freeBlockedSlots(), 0);
    ASSERT_TRUE(cpu.tryAddThread());
    EXPECT_FALSE(cpu.tryBlock());
    EXPECT_EQ(cpu.freeThreadSlots(), 1);

    // A stop takes every slot or none.
    EXPECT_FALSE(cpu.tryStop());
    EXPECT_EQ(cpu.freeThreadSlots(), 1);
    cpu.removeThread();
    cpu.unBlock();
    ASSERT_TRUE(cpu.tryStop());
    EXPECT_EQ(cpu.freeThreadSlots(), 0);
    EXPECT_FALSE(cpu.tryAddThread());
    cpu.releaseStop();
    EXPECT_EQ(cpu.freeThreadSlots(), 2);

    // Shared semaphores: the maximum is what was free when the resource was made.
    QSemaphore threads(4), blocked(2);
    threads.acquire(1);
    TMResource shared(&threads, &blocked);
    EXPECT_EQ(shared.maxConcurrent(), 3);
    EXPECT_TRUE(shared.description().isEmpty());
    TMResource half(5, &blocked);
    EXPECT_EQ(half.maxConcurrent(), 5);
    ASSERT_TRUE(half.tryAddThread());
    EXPECT_TRUE(half.tryBlock());
    EXPECT_EQ(shared.freeBlockedSlots(), 1);
    half.unBlock();
}

// A hold takes a free slot at once; with every slot in a worker's hands it is owed, and the
// first slot a worker gives back (going idle, blocking in place, or kept between tasks) pays it.
// Given back, a paid hold's slot is free again and an unpaid one is forgotten. A stop takes the
// slots the holds leave and keeps what a hold gives back meanwhile until it ends.
TEST(TMResource, HeldSlotsArePaidByTheNextSlotGivenUp)
{
    TMResource *resource = workerResource(3, 1);
    resource->holdSlot();
    EXPECT_EQ(resource->freeThreadSlots(), 2);
    EXPECT_EQ(resource->owedSlots(), 0);
    ASSERT_TRUE(resource->tryAddThread());
    ASSERT_TRUE(resource->tryAddThread());
    resource->holdSlot();
    EXPECT_EQ(resource->heldSlots(), 2);
    EXPECT_EQ(resource->owedSlots(), 1);
    EXPECT_EQ(resource->freeThreadSlots(), 0);
    // A worker blocking in place gives its slot to the hold, not to the queue.
    EXPECT_TRUE(resource->tryBlock());
    EXPECT_EQ(resource->owedSlots(), 0);
    EXPECT_EQ(resource->freeThreadSlots(), 0);
    resource->unBlock();
    // Nothing is owed now: the last worker's slot goes back as before.
    EXPECT_FALSE(resource->keepSlotForHold());
    resource->removeThread();
    EXPECT_EQ(resource->freeThreadSlots(), 1);
    resource->releaseHeldSlot();
    EXPECT_EQ(resource->freeThreadSlots(), 2);

    // Owed, then given back before a worker paid it: nothing to return.
    ASSERT_TRUE(resource->tryAddThread());
    ASSERT_TRUE(resource->tryAddThread());
    resource->holdSlot();
    EXPECT_EQ(resource->owedSlots(), 1);
    resource->releaseHeldSlot();
    EXPECT_EQ(resource->owedSlots(), 0);
    EXPECT_EQ(resource->heldSlots(), 1);
    // A worker between tasks keeps its slot for a hold only while one is owed.
    resource->holdSlot();
    EXPECT_TRUE(resource->keepSlotForHold());
    EXPECT_FALSE(resource->keepSlotForHold());
    resource->removeThread();
    EXPECT_EQ(resource->freeThreadSlots(), 1);
    resource->releaseHeldSlot();
    EXPECT_EQ(resource->freeThreadSlots(), 2);

    // One hold paid, no worker: the stop takes the two open slots.
    ASSERT_TRUE(resource->tryStop());
    EXPECT_EQ(resource->freeThreadSlots(), 0);
    resource->releaseHeldSlot();
    EXPECT_EQ(resource->freeThreadSlots(), 0);
    resource->holdSlot();
    EXPECT_EQ(resource->owedSlots(), 1);
    resource->releaseStop();
    EXPECT_EQ(resource->owedSlots(), 0);
    EXPECT_EQ(resource->freeThreadSlots(), 2);
    resource->releaseHeldSlot();
    EXPECT_EQ(resource->heldSlots(), 0);
    EXPECT_EQ(resource->freeThreadSlots(), 3);
}

TEST(TMResource, ReintegrationStackIsLastInFirstOut)
{
    TMResource resource(1, 1, nullptr);
    auto *first = reinterpret_cast<TMThread *>(0x1000);
    auto *second = reinterpret_cast<TMThread *>(0x2000);
    std::lock_guard<TMMutex> sleepLock(*resource.sleepLock());
    EXPECT_EQ(resource.tryReintegrate(), nullptr);
    EXPECT_FALSE(resource.needsReintegration());
    resource.scheduleReintegrate(first);
    resource.scheduleReintegrate(second);
    EXPECT_TRUE(resource.needsReintegration());
    EXPECT_EQ(resource.tryReintegrate(), second);
    EXPECT_TRUE(resource.needsReintegration());
    EXPECT_EQ(resource.tryReintegrate(), first);
    EXPECT_FALSE(resource.needsReintegration());
}

TEST(TMResourceDeathTest, QueueingInvariants)
{
    TMResource *resource = manualResource();
    TestTask task(resource);
    EXPECT_DEATH(resource->addTask(&task), "Why are we queueing a non-active task\\?");
    EXPECT_DEATH(
        {
            task.setActive(true);
            resource->addTask(&task);
            resource->addTask(&task);
        },
        "Task is already queued");
    EXPECT_DEATH(
        {
            task.setActive(true);
            resource->addTask(&task);
            resource->getRunnable();
            resource->addTask(&task);
        },
        "Task is already running");
    EXPECT_DEATH(resource->tryReintegrate(), "You must have the sleep lock to reintegrate");
}

// A worker that runs dry spins for work only while the machine has a processor to spare: on a
// loaded machine the spin takes one from a thread that has work. The machine's runnable threads
// come from /proc/loadavg's fourth field, as the kernel documents it.
TEST(TMResource, NoWorkerSpinsWhileTheMachineIsLoaded)
{
    const struct {
        const char *line;
        int runnable;
    } lines[] = {
            {"0.50 0.40 0.30 17/1234 5678\n", 17},
            {"12.35 20.01 31.70 1/987 42", 1},
            {"0.00 0.00 0.00 0/1 1", 0},
            {"0.50 0.40 0.30", -1},
            {"0.50 0.40 0.30 x/12 5", -1},
            {"", -1},
    };
    for (const auto &c : lines) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TMResource::runnableThreads(c.line), c.runnable);
    }

    TMResource *resource = manualResource();
    struct Reset {
        ~Reset() { TMResource::setMachineLoadedForTests(-1); }
    } reset;
    TMResource::setMachineLoadedForTests(1);
    EXPECT_EQ(resource->spinForWork(), nullptr);
    EXPECT_EQ(resource->spinsBegun(), 0);
    // A task queued meanwhile is still taken by the worker's next look at the queue.
    TestTask task(resource);
    enqueue(resource, task, 1);
    EXPECT_EQ(resource->spinForWork(), nullptr);
    EXPECT_EQ(resource->getRunnable(), &task);
    resource->doneRunning(&task);
    task.setActive(false);

    TMResource::setMachineLoadedForTests(0);
    EXPECT_EQ(resource->spinForWork(), nullptr);
    EXPECT_EQ(resource->spinsBegun(), 1);
}

// Priority rules of tasks and wait lists: sources, incremental rises, recomputed falls, and their
// travel along wait lists and dependencies. Everything runs on the test thread.

#include "TMTestSupport.h"

#include "MessageCapture.h"
#include "TMRequestor.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <climits>

using namespace tmtest;

namespace {

constexpr int kFloor = -268435456;

// Notes the task's name in the order of runs and completes.
TestTask::Body recordRun(QStringList &order)
{
    return [&order](TestTask &self) {
        order << self.name();
        return self.complete();
    };
}

} // namespace

TEST(TMPriority, TaskWithoutSourcesTakesItsListFloor)
{
    TMResource *resource = manualResource();
    TestTask task(resource);
    EXPECT_EQ(task.priority(), 0);
    task.setFloor(kFloor);
    EXPECT_EQ(task.list().priority(), kFloor);
    EXPECT_EQ(task.priority(), kFloor);
    // Negative priorities order below zero everywhere, also against a requestor of base 0.
    TMRequestor requestor;
    requestor.setBasePriority(0);
    requestor.addTask(&task, 0);
    EXPECT_EQ(task.priority(), 0);
    requestor.removeTask(&task, true);
    EXPECT_EQ(task.priority(), kFloor);
}

// A waiter raises the list it waits on, the list raises its owner, the owner raises what it
// depends on; taking the source away lowers all three again.
TEST(TMPriority, RiseAndFallTravelThroughWaiterListAndDependency)
{
    TMResource *resource = manualResource();
    TestTask c(resource, {}, "c");
    TestTask b(resource, {}, "b");
    TestTask a(resource, waitOn(b), "a");
    c.addDependent(&b, 5);
    EXPECT_EQ(c.priority(), 5);
    EXPECT_EQ(b.dependencyCount(), 1);

    a.start();
    TMMangler::instance().processTasks(resource, 0);
    ASSERT_TRUE(a.isBlocked());
    EXPECT_EQ(a.blockedOn(), &b);
    ASSERT_EQ(b.list().waiters().size(), 1u);

    TMRequestor requestor;
    requestor.setBasePriority(1000);
    requestor.addTask(&a, 0);
    EXPECT_EQ(a.priority(), 1000);
    EXPECT_EQ(b.list().priority(), 1000);
    EXPECT_EQ(b.priority(), 1000);
    EXPECT_EQ(c.priority(), 1005);

    requestor.removeTask(&a, true);
    EXPECT_EQ(a.priority(), 0);
    EXPECT_EQ(b.list().priority(), 0);
    EXPECT_EQ(b.priority(), 0);
    EXPECT_EQ(c.priority(), 5);

    c.removeDependent(&b);
    EXPECT_EQ(c.priority(), 0);
    EXPECT_EQ(b.dependencyCount(), 0);

    // Let a finish: waking b's list puts it back in the queue.
    b.list().lock()->lock();
    TMMangler::instance().wake(&b.list());
    EXPECT_FALSE(a.isBlocked());
    EXPECT_TRUE(b.list().waiters().empty());
    TMMangler::instance().processTasks(resource, 0);
    EXPECT_FALSE(a.isActive());
}

TEST(TMPriority, DependantChainRisesIncrementallyAndFallsByRecalculation)
{
    TMResource *resource = manualResource();
    TestTask x(resource), y(resource), z(resource);
    y.addDependent(&x, 10);
    z.addDependent(&y, -3);
    x.setFloor(100);
    EXPECT_EQ(y.priority(), 110);
    EXPECT_EQ(z.priority(), 107);
    // A second source on y that is lower changes nothing; removing the higher one falls to it.
    y.setFloor(50);
    EXPECT_EQ(y.priority(), 110);
    x.setFloor(-500);
    EXPECT_EQ(y.priority(), 50);
    EXPECT_EQ(z.priority(), 47);

    // Adding the same dependant twice keeps the first offset.
    y.addDependent(&x, 1000);
    EXPECT_EQ(y.dependantCount(), 1);
    x.setFloor(60);
    EXPECT_EQ(y.priority(), 70);

    z.removeDependent(&y);
    y.removeDependent(&x);
    EXPECT_EQ(y.priority(), 50);
    EXPECT_EQ(z.priority(), 0);
}

TEST(TMPriority, DuplicateRequestorWarnsAndOneRemovalTakesBoth)
{
    TMResource *resource = manualResource();
    TestTask task(resource);
    TMRequestor requestor;
    QStringList messages;
    {
        lumoratest::MessageCapture capture;
        task.addRequestor(&requestor, 7);
        task.addRequestor(&requestor, 9);
        messages = capture.lines();
    }

    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Task 0x")) << messages.first().toStdString();
    EXPECT_TRUE(messages.first().contains("  already has requestor 0x"));
    EXPECT_EQ(task.requestorCount(), 2);
    EXPECT_EQ(task.priority(), 9);

    task.removeRequestor(&requestor);
    EXPECT_EQ(task.requestorCount(), 0);
    EXPECT_FALSE(task.hasRequestors());
    EXPECT_EQ(task.priority(), 0);
}

TEST(TMPriority, WaitListRulesForOwnerFloorAndClear)
{
    TMResource *resource = manualResource();
    TestTask owner(resource), waiter(resource);
    TMWaitList &list = owner.list();
    list.lock()->lock();

    // A rise reaching the list from its own owner is ignored.
    owner.listLock()->lock();
    owner.bumpPriority(500);
    owner.listLock()->unlock();
    list.updateWaiter(&owner, true);
    EXPECT_EQ(list.priority(), 0);

    // A floor above every waiter raises the list and the owner recomputes in full.
    list.addWaiter(&waiter);
    list.setPriorityFloor(300);
    EXPECT_EQ(list.priority(), 300);
    EXPECT_EQ(owner.priority(), 300);

    // clear() leaves an incomplete list alone and empties a complete one down to its floor.
    list.setComplete(false);
    list.clear();
    EXPECT_EQ(list.waiters().size(), 1u);
    list.setComplete(true);
    list.clear();
    EXPECT_TRUE(list.waiters().empty());
    EXPECT_EQ(list.priority(), 300);

    list.setPriorityFloor(-20);
    EXPECT_EQ(list.priority(), -20);
    EXPECT_EQ(owner.priority(), -20);
    list.lock()->unlock();
}

TEST(TMPriority, PrioritySumsSaturateInsteadOfWrapping)
{
    TMResource *resource = manualResource();
    TestTask low(resource), high(resource);
    TMRequestor top;
    top.setBasePriority(INT_MAX);
    top.addTask(&high, 1);
    EXPECT_EQ(high.priority(), INT_MAX);
    EXPECT_EQ(top.priority(&high), INT_MAX);

    TestTask dependant(resource);
    dependant.setFloor(INT_MIN + 1);
    low.setFloor(-10);
    low.addDependent(&dependant, -100);
    EXPECT_EQ(low.priority(), -10);
    low.removeDependent(&dependant);
    top.removeTask(&high, true);
}

// Every change of priority re-keys a queued task at once.
TEST(TMPriority, QueuedTaskIsReKeyedWhenItsPriorityChanges)
{
    TMResource *resource = manualResource();
    QStringList order;
    TestTask first(resource, recordRun(order), "first"), second(resource, recordRun(order), "second");
    first.start();
    second.start();
    TMRequestor requestor;
    requestor.setBasePriority(10);
    requestor.addTask(&second, 0);
    TMMangler::instance().processTasks(resource, UINT_MAX);
    EXPECT_EQ(order, (QStringList{"second", "first"}));
}

// Waking a list drops it back to its floor and tells its owner: a finished task does not keep
// the priority its waiters lent it, so when it runs again (its data purged, say) it is queued
// behind more urgent work.
TEST(TMPriority, FinishedTaskDropsWhatItsWaitersLent)
{
    TMResource *resource = manualResource();
    QStringList order;
    TestTask awaited(resource, recordRun(order), "awaited");
    awaited.setFloor(-100);
    TestTask waiter(resource, parkOn(awaited), "waiter");
    waiter.setFloor(500);
    waiter.start();
    TMMangler::instance().processTasks(resource, 0);
    ASSERT_TRUE(waiter.isBlocked());
    EXPECT_EQ(awaited.priority(), 500);
    TMMangler::instance().processTasks(resource, UINT_MAX);
    EXPECT_EQ(awaited.list().priority(), -100);
    EXPECT_EQ(awaited.priority(), -100);

    order.clear();
    TestTask urgent(resource, recordRun(order), "urgent");
    urgent.start();
    awaited.start();
    TMMangler::instance().processTasks(resource, UINT_MAX);
    EXPECT_EQ(order, (QStringList{"urgent", "awaited"}));
}

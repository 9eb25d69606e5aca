// Requestors lend base priority plus a per-task offset; their gate lets a nested read pass a
// waiting writer.

#include "TMTestSupport.h"

#include "TMRequestor.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <thread>

using namespace tmtest;

namespace {

// Runs a hook once, from inside the task's next priority calculation (under its list lock).
class HookedTask : public TestTask
{
public:
    using TestTask::TestTask;
    int waitListPriority() override
    {
        if (hook) {
            const std::function<void()> once = std::move(hook);
            hook = nullptr;
            once();
        }
        return TestTask::waitListPriority();
    }
    std::function<void()> hook;
};

} // namespace

TEST(TMRequestor, LendsBasePlusOffset)
{
    TMResource *resource = manualResource();
    TestTask task(resource), never(resource);
    TMRequestor requestor;
    EXPECT_EQ(requestor.basePriority(), 1);
    requestor.addTask(&task, 4);
    EXPECT_EQ(task.priority(), 5);
    EXPECT_EQ(requestor.priority(&task), 5);
    EXPECT_EQ(requestor.priority(&never), 0);
    EXPECT_TRUE(task.hasRequestors());

    requestor.setPriority(&task, 20);
    EXPECT_EQ(task.priority(), 21);
    requestor.setPriority(&task, -7);
    EXPECT_EQ(task.priority(), 0); // falls back to its list

    requestor.removeTask(&task, true);
    EXPECT_EQ(requestor.priority(&task), 0);
    EXPECT_FALSE(task.hasRequestors());
    EXPECT_EQ(requestor.taskCount(), 0);
    requestor.removeTask(&never, true); // not held: nothing changes
}

// A requestor that forgets a task without telling it (the task, or the requestor the task owns,
// is being torn down) still leaves the task without a pointer to it: the task's own destructor
// walks its list and would otherwise call into a requestor that is already gone.
TEST(TMRequestor, ForgettingWithoutTellingStillUnlinksTheTask)
{
    TMResource *resource = manualResource();
    TestTask task(resource);
    task.setFloor(3);
    TMRequestor requestor;
    requestor.setBasePriority(40);
    requestor.addTask(&task, 0);
    ASSERT_EQ(task.requestorCount(), 1);
    requestor.removeTask(&task, false);
    EXPECT_EQ(task.requestorCount(), 0);
    EXPECT_FALSE(requestor.holds(&task));
    EXPECT_EQ(task.priority(), 40); // not told: the priority is left as it was

    // The owning pattern: a task whose member requestor lends it the top priority and is dropped
    // in the task's destructor, before the member and then the base part go.
    struct OwningTask : TestTask {
        explicit OwningTask(TMResource *r) : TestTask(r) { own.addTask(this, 0); }
        ~OwningTask() override { own.removeTask(this, false); }
        TMRequestor own;
    };
    auto owning = std::make_unique<OwningTask>(resource);
    EXPECT_EQ(owning->requestorCount(), 1);
    owning.reset(); // under AddressSanitizer, a call into the gone member would be reported here
}

TEST(TMRequestor, BasePriorityMovesEveryHeldTask)
{
    TMResource *resource = manualResource();
    TestTask a(resource), b(resource);
    b.setFloor(50);
    TMRequestor requestor;
    requestor.addTask(&a, 0);
    requestor.addTask(&b, 10);
    requestor.setBasePriority(100);
    EXPECT_EQ(a.priority(), 100);
    EXPECT_EQ(b.priority(), 110);
    // Lowering lets each task fall back to its next highest source.
    requestor.setBasePriority(-1000);
    EXPECT_EQ(a.priority(), 0);
    EXPECT_EQ(b.priority(), 50);
    requestor.setBasePriority(INT_MAX);
    EXPECT_EQ(b.priority(), INT_MAX);
}

TEST(TMRequestor, SetPriorityOfATaskNotHeldOnlyMakesItRecompute)
{
    TMResource *resource = manualResource();
    TestTask task(resource);
    task.listLock()->lock();
    task.bumpPriority(999); // a stale high value, as a source that went away would leave
    task.listLock()->unlock();
    TMRequestor requestor;
    requestor.setPriority(&task, 5);
    EXPECT_FALSE(requestor.holds(&task));
    EXPECT_EQ(task.priority(), 0);
}

// Destroying a requestor lowers its tasks as if each had been removed, and the lowering travels
// on to the list they wait on and its owner.
TEST(TMRequestor, DestroyedWhileItsTasksWait)
{
    TMResource *resource = manualResource();
    TestTask owner(resource, {}, "owner");
    TestTask first(resource, waitOn(owner), "first"), second(resource, waitOn(owner), "second");
    first.start();
    second.start();
    TMMangler::instance().processTasks(resource, UINT_MAX);
    ASSERT_EQ(owner.list().waiters().size(), 2u);

    auto requestor = std::make_unique<TMRequestor>();
    requestor->setBasePriority(500);
    requestor->addTask(&first, 0);
    requestor->addTask(&second, 30);
    EXPECT_EQ(owner.list().priority(), 530);
    EXPECT_EQ(owner.priority(), 530);

    requestor.reset();
    EXPECT_EQ(first.priority(), 0);
    EXPECT_EQ(second.priority(), 0);
    EXPECT_FALSE(first.hasRequestors());
    EXPECT_EQ(owner.list().priority(), 0);
    EXPECT_EQ(owner.priority(), 0);

    owner.list().lock()->lock();
    TMMangler::instance().wake(&owner.list());
    TMMangler::instance().processTasks(resource, UINT_MAX);
    EXPECT_FALSE(first.isActive());
    EXPECT_FALSE(second.isActive());
}

// A destroyed task leaves no pointer behind in the requestors that held it.
TEST(TMRequestor, DestroyedTaskIsForgotten)
{
    TMResource *resource = manualResource();
    TMRequestor requestor;
    auto task = std::make_unique<TestTask>(resource);
    TmTask *address = task.get();
    requestor.addTask(task.get(), 0);
    task.reset();
    EXPECT_FALSE(requestor.holds(address));
    requestor.setBasePriority(7); // would call the dead task if it were still held
}

// setBasePriority holds a read while each task recalculates, and the recalculation asks the same
// requestor for the task's priority. A writer that arrives in between waits for the outer read;
// the nested read must pass it, or both threads would wait for ever.
TEST(TMRequestor, NestedReadPassesAWaitingWriter)
{
    TMResource *resource = manualResource();
    HookedTask hooked(resource);
    TestTask other(resource);
    TMRequestor requestor;
    requestor.addTask(&hooked, 0);

    std::thread writer;
    hooked.hook = [&] {
        writer = std::thread([&] { requestor.addTask(&other, 3); });
        requestor.waitForWaitingWriters(1);
    };
    requestor.setBasePriority(50);
    writer.join();

    EXPECT_EQ(hooked.priority(), 50);
    EXPECT_EQ(other.priority(), 53);
    EXPECT_TRUE(requestor.holds(&other));
}

TEST(TMRequestorDeathTest, Invariants)
{
    TMResource *resource = manualResource();
    TestTask task(resource);
    TMRequestor requestor;
    requestor.addTask(&task, 0);
    EXPECT_DEATH(requestor.addTask(&task, 1), "Trying to add the same task to a requestor twice");
    EXPECT_DEATH(requestor.addTask(nullptr, 1), "task != NULL");
    EXPECT_DEATH(requestor.removeTask(nullptr, true), "task != NULL");
}

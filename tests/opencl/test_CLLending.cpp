// Lending command queues to tasks: the least busy queue, the limit of two pending completions,
// waiters parked and woken by priority, boosting, and tasks suspended until their commands
// complete — on the machine's OpenCL with user events the test completes, and on a fake layer
// for completions a runtime reports oddly.

#include "CLTestSupport.h"
#include "TMTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace cltest;
using tmtest::TestTask;

namespace {

// Asks for a queue and, once it has one, completes holding it; the test gives it back.
class Borrower : public TestTask
{
public:
    Borrower(CLManager &manager, TMResource *resource, QString name, bool tryOnly = false, QStringList *order = nullptr)
        : TestTask(resource, [this](TestTask &) { return step(); }, std::move(name)), m_manager(manager),
          m_tryOnly(tryOnly), m_order(order)
    {
    }

    void giveBack()
    {
        CommandQueue *queue = held;
        held = nullptr;
        m_manager.releaseQueue_p(queue, this);
    }

    CommandQueue *held = nullptr;
    bool gotNull = false;

private:
    TMReturnStatus step()
    {
        CommandQueue *queue = m_manager.aquireQueue_p(this, m_tryOnly);
        gotNull = queue == nullptr;
        held = queue;
        if (queue && m_order)
            *m_order << name();
        return complete();
    }

    CLManager &m_manager;
    bool m_tryOnly;
    QStringList *m_order;
};

// Borrows a queue, hands it back with an event and waits for the event; completes after that.
class BlockingTask : public TestTask, public CLCompletionListener
{
public:
    BlockingTask(CLManager &manager, TMResource *resource, cl_event event)
        : TestTask(resource, [this](TestTask &) { return step(); }), m_manager(manager), m_event(event)
    {
    }

    void clCompleteCallback() override { ++completions; }

    std::atomic<int> completions{0};
    CommandQueue *used = nullptr;
    bool returned = false;

private:
    TMReturnStatus step()
    {
        if (!used) {
            used = m_manager.aquireQueue_p(this, false);
            m_manager.releaseAndBlock_p(used, m_event, this);
            returned = true;
        }
        return complete();
    }

    CLManager &m_manager;
    cl_event m_event;
};

} // namespace

class CLLendingTest : public ::testing::Test
{
protected:
    void SetUp() override { m_manager = make(0); }

    std::unique_ptr<CLManager> make(int utilization)
    {
        m_settings.get()->setValue("/Preferences/OpenCL/CLUtilization", utilization);
        auto manager = std::make_unique<CLManager>(machineOptions(m_settings.get()));
        EXPECT_TRUE(manager->useOpenCL_p());
        EXPECT_EQ(manager->queueCount(), 2);
        return manager;
    }

    // Runs every task that is ready, on this thread, in the scheduler's order.
    void run() { TMMangler::instance().processTasks(m_resource, 100000); }

    // Wakes and serves every waiter and gives every queue back.
    void drain(CLManager &manager, const std::vector<Borrower *> &borrowers)
    {
        for (int round = 0; round < 100; ++round) {
            bool held = false;
            for (Borrower *b : borrowers) {
                if (b->held) {
                    b->giveBack();
                    held = true;
                }
            }
            if (!held && manager.waiterCount() == 0)
                break;
            if (!held) {
                // The queues are held by nobody we know: hand one back on their behalf.
                manager.queue(0)->setInUse(true);
                manager.releaseQueue_p(manager.queue(0), nullptr);
            }
            run();
        }
        for (int i = 0; i < 2; ++i)
            manager.queue(i)->setInUse(false);
        ASSERT_EQ(manager.waiterCount(), 0);
    }

    cl_event userEvent(CLManager &manager)
    {
        cl_int status = CL_SUCCESS;
        cl_event event = clCreateUserEvent(manager.context_p(), &status);
        EXPECT_EQ(status, CL_SUCCESS);
        return event;
    }

    TestSettings m_settings{{{"/Preferences/OpenCL/Enabled", true}}};
    TMResource *m_resource = tmtest::manualResource();
    std::unique_ptr<CLManager> m_manager;
};

TEST_F(CLLendingTest, LendsOnlyTheQueueWithFewestPendingCompletions)
{
    CLManager &m = *m_manager;
    struct Case
    {
        bool inUse0;
        int pending0;
        bool inUse1;
        int pending1;
        int lent; // -1: the task waits
    };
    const Case cases[] = {
        {false, 0, false, 0, 0},
        {false, 1, false, 1, 0},
        {false, 1, false, 0, 1},
        {false, 2, false, 1, 1},
        // The least busy queue is held: the task waits although the other one is free.
        {true, 0, false, 1, -1},
        {true, 1, false, 1, -1},
        // Two pending completions keep a queue from being lent.
        {false, 2, false, 2, -1},
        {false, 2, true, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inUse0 << "/" << c.pending0 << " " << c.inUse1 << "/" << c.pending1);
        m.queue(0)->setInUse(c.inUse0);
        m.queue(0)->waitCount() = c.pending0;
        m.queue(1)->setInUse(c.inUse1);
        m.queue(1)->waitCount() = c.pending1;
        Borrower b(m, m_resource, "b");
        b.start();
        run();
        EXPECT_EQ(b.runs.load(), 1);
        if (c.lent >= 0) {
            EXPECT_EQ(b.held, m.queue(c.lent));
            EXPECT_TRUE(b.held->inUse());
            EXPECT_TRUE(m.isBoosted(&b));
            EXPECT_GE(b.priority(), CLManager::kBoostPriority);
            CommandQueue *held = b.held;
            b.giveBack();
            EXPECT_FALSE(held->inUse());
            EXPECT_FALSE(m.isBoosted(&b));
            EXPECT_LT(b.priority(), CLManager::kBoostPriority);
        } else {
            EXPECT_EQ(b.held, nullptr);
            EXPECT_EQ(m.waiterCount(), 1);
            EXPECT_FALSE(m.isBoosted(&b));
            for (int i = 0; i < 2; ++i) {
                m.queue(i)->setInUse(false);
                m.queue(i)->waitCount() = 0;
            }
            drain(m, {&b});
            EXPECT_EQ(b.runs.load(), 2);
        }
        for (int i = 0; i < 2; ++i)
            m.queue(i)->waitCount() = 0;
    }
}

TEST_F(CLLendingTest, WaitersWakeByPriorityAndTheLatestFirstAmongEquals)
{
    CLManager &m = *m_manager;
    m.queue(0)->setInUse(true);
    m.queue(1)->setInUse(true);
    QStringList order;
    Borrower a(m, m_resource, "a", false, &order);
    Borrower b(m, m_resource, "b", false, &order);
    Borrower c(m, m_resource, "c", false, &order);
    Borrower d(m, m_resource, "d", false, &order);
    a.setFloor(5);
    b.setFloor(10);
    c.setFloor(10);
    d.setFloor(5);
    for (Borrower *t : {&a, &b, &c, &d}) {
        t->start();
        run();
    }
    ASSERT_EQ(m.waiterCount(), 4);

    // A holder gives queue 0 back: one waiter is woken and boosted, not handed the queue.
    m.releaseQueue_p(m.queue(0), nullptr);
    EXPECT_EQ(m.waiterCount(), 3);
    EXPECT_TRUE(m.isBoosted(&c));
    EXPECT_GE(c.priority(), CLManager::kBoostPriority);
    EXPECT_FALSE(m.queue(0)->inUse());
    EXPECT_TRUE(order.isEmpty());
    run();
    ASSERT_EQ(order, QStringList({"c"}));
    EXPECT_EQ(c.held, m.queue(0));

    for (Borrower *holder : {&c, &b, &d}) {
        holder->giveBack();
        run();
    }
    EXPECT_EQ(order, QStringList({"c", "b", "d", "a"}));
    EXPECT_EQ(a.held, m.queue(0));
    drain(m, {&a, &b, &c, &d});
}

TEST_F(CLLendingTest, TryAquireGivesUpOnlyAtMinimumUtilizationWithFourWaiters)
{
    struct Case
    {
        int utilization;
        int waiting;
        bool gotNull;
    };
    const Case cases[] = {{0, 4, true}, {0, 3, false}, {1, 4, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "utilization " << c.utilization << ", " << c.waiting << " waiting");
        std::unique_ptr<CLManager> m = make(c.utilization);
        m->queue(0)->setInUse(true);
        m->queue(1)->setInUse(true);
        std::vector<std::unique_ptr<Borrower>> waiting;
        std::vector<Borrower *> all;
        for (int i = 0; i < c.waiting; ++i) {
            waiting.push_back(std::make_unique<Borrower>(*m, m_resource, "w"));
            all.push_back(waiting.back().get());
            waiting.back()->start();
            run();
        }
        ASSERT_EQ(m->waiterCount(), c.waiting);

        Borrower t(*m, m_resource, "t", true);
        all.push_back(&t);
        t.start();
        run();
        EXPECT_EQ(t.gotNull, c.gotNull);
        EXPECT_EQ(t.runs.load(), 1);
        EXPECT_EQ(m->waiterCount(), c.gotNull ? c.waiting : c.waiting + 1);
        EXPECT_FALSE(m->isBoosted(&t));
        drain(*m, all);
    }
}

TEST_F(CLLendingTest, ReleaseAndBlockSuspendsTheTaskUntilItsEventCompletes)
{
    CLManager &m = *m_manager;
    cl_event event = userEvent(m);
    BlockingTask a(m, m_resource, event);
    a.start();
    run();
    EXPECT_EQ(a.runs.load(), 1);
    EXPECT_FALSE(a.returned);
    ASSERT_EQ(a.used, m.queue(0));
    EXPECT_FALSE(m.queue(0)->inUse());
    EXPECT_EQ(m.queue(0)->waitCount().load(), 1);
    EXPECT_EQ(m.pendingCompletions(), 1);
    EXPECT_FALSE(m.isBoosted(&a));

    // Meanwhile the queues serve others.
    Borrower b(m, m_resource, "b");
    b.start();
    run();
    EXPECT_EQ(b.held, m.queue(1));
    b.giveBack();
    EXPECT_EQ(a.runs.load(), 1);

    // The runtime reports the completion on the thread that completes the event.
    ASSERT_EQ(clSetUserEventStatus(event, CL_COMPLETE), CL_SUCCESS);
    EXPECT_EQ(a.completions.load(), 1);
    EXPECT_EQ(m.queue(0)->waitCount().load(), 0);
    EXPECT_EQ(m.pendingCompletions(), 0);
    run();
    EXPECT_EQ(a.runs.load(), 2);
    EXPECT_FALSE(a.isActive());
    clReleaseEvent(event);
}

TEST_F(CLLendingTest, EventCompleteBeforeRegistrationIsHandledWithoutSuspending)
{
    // Some runtimes call the callback inside the registration, on the registering thread,
    // which holds the lending lock at that point.
    CLManager &m = *m_manager;
    cl_event event = userEvent(m);
    ASSERT_EQ(clSetUserEventStatus(event, CL_COMPLETE), CL_SUCCESS);
    BlockingTask a(m, m_resource, event);
    a.start();
    run();
    EXPECT_EQ(a.runs.load(), 1);
    EXPECT_TRUE(a.returned);
    EXPECT_EQ(a.completions.load(), 1);
    EXPECT_EQ(m.pendingCompletions(), 0);
    EXPECT_EQ(m.queue(0)->waitCount().load(), 0);
    EXPECT_FALSE(a.isActive());
    clReleaseEvent(event);

    // The wait list went back for reuse and serves the next task.
    cl_event later = userEvent(m);
    BlockingTask b(m, m_resource, later);
    b.start();
    run();
    EXPECT_FALSE(b.returned);
    ASSERT_EQ(clSetUserEventStatus(later, CL_COMPLETE), CL_SUCCESS);
    run();
    EXPECT_EQ(b.runs.load(), 2);
    clReleaseEvent(later);
}

TEST_F(CLLendingTest, QueueWithTwoPendingCompletionsWaitsForOneToComplete)
{
    CLManager &m = *m_manager;
    std::vector<cl_event> events;
    std::vector<std::unique_ptr<BlockingTask>> tasks;
    for (int i = 0; i < 4; ++i) {
        events.push_back(userEvent(m));
        tasks.push_back(std::make_unique<BlockingTask>(m, m_resource, events.back()));
        tasks.back()->start();
        run();
    }
    // Spread by pending completions, the first queue on a tie.
    EXPECT_EQ(tasks[0]->used, m.queue(0));
    EXPECT_EQ(tasks[1]->used, m.queue(1));
    EXPECT_EQ(tasks[2]->used, m.queue(0));
    EXPECT_EQ(tasks[3]->used, m.queue(1));
    EXPECT_EQ(m.queue(0)->waitCount().load(), 2);
    EXPECT_EQ(m.queue(1)->waitCount().load(), 2);

    Borrower e(m, m_resource, "e");
    e.start();
    run();
    EXPECT_EQ(e.held, nullptr);
    EXPECT_EQ(m.waiterCount(), 1);

    ASSERT_EQ(clSetUserEventStatus(events[0], CL_COMPLETE), CL_SUCCESS);
    EXPECT_EQ(m.waiterCount(), 0);
    EXPECT_TRUE(m.isBoosted(&e));
    run();
    EXPECT_EQ(e.held, m.queue(0));
    EXPECT_EQ(tasks[0]->runs.load(), 2);
    e.giveBack();

    for (size_t i = 1; i < events.size(); ++i)
        ASSERT_EQ(clSetUserEventStatus(events[i], CL_COMPLETE), CL_SUCCESS);
    run();
    for (const auto &task : tasks) {
        EXPECT_EQ(task->completions.load(), 1);
        EXPECT_FALSE(task->isActive());
    }
    EXPECT_EQ(m.pendingCompletions(), 0);
    for (cl_event event : events)
        clReleaseEvent(event);
}

TEST(CLLendingFake, FailedStrayAndImmediateCompletionsAreHandled)
{
    FakeCL fake({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}});
    TestSettings settings({{"/Preferences/OpenCL/Enabled", true}});
    CLManager::Options options;
    options.api = &fake;
    options.settings = settings.get();
    CLManager m(options);
    TMResource *resource = tmtest::manualResource();
    const auto run = [resource] { TMMangler::instance().processTasks(resource, 100000); };

    // An event that ends in an error completes the task as usual, with a log line.
    BlockingTask a(m, resource, fake.event(1));
    a.start();
    run();
    ASSERT_EQ(fake.callbacks.size(), 1u);
    {
        MessageCapture log;
        fake.complete(0, CL_OUT_OF_RESOURCES);
        EXPECT_TRUE(log.contains("Status:"));
    }
    EXPECT_EQ(a.completions.load(), 1);
    run();
    EXPECT_EQ(a.runs.load(), 2);

    // Reported a second time, or without a wait list: logged, and nothing is woken or counted.
    {
        MessageCapture log;
        fake.complete(0);
        fake.callbacks[0].function(fake.event(1), CL_COMPLETE, nullptr);
        EXPECT_FALSE(log.lines().isEmpty());
    }
    EXPECT_EQ(a.completions.load(), 1);
    EXPECT_EQ(m.queue(0)->waitCount().load(), 0);

    // Completed inside the registration.
    fake.eventsCompleteAtOnce = true;
    BlockingTask b(m, resource, fake.event(2));
    b.start();
    run();
    EXPECT_TRUE(b.returned);
    EXPECT_EQ(b.completions.load(), 1);
    EXPECT_EQ(m.pendingCompletions(), 0);
}

namespace {

// On worker threads: borrows a queue, enqueues a marker and waits for it without the queue.
class MarkerTask : public TestTask
{
public:
    MarkerTask(CLManager &manager, TMResource *resource)
        : TestTask(resource, [this](TestTask &) { return step(); }), m_manager(manager)
    {
    }

    std::atomic<int> enqueued{0};

private:
    TMReturnStatus step()
    {
        if (!m_marker) {
            CommandQueue *queue = m_manager.aquireQueue_p(this, false);
            if (clEnqueueMarkerWithWaitList(queue->queue(), 0, nullptr, &m_marker) != CL_SUCCESS) {
                m_manager.releaseQueue_p(queue, this);
                return complete(1);
            }
            ++enqueued;
            m_manager.releaseAndBlock_p(queue, m_marker, this);
        }
        clReleaseEvent(m_marker);
        return complete();
    }

    CLManager &m_manager;
    cl_event m_marker = nullptr;
};

} // namespace

TEST(CLLendingOnWorkers, ManyTasksShareTheQueuesWhileTheRuntimeCompletesTheirCommands)
{
    TestSettings settings({{"/Preferences/OpenCL/Enabled", true}});
    CLManager m(machineOptions(settings.get()));
    ASSERT_TRUE(m.useOpenCL_p());
    TMResource *resource = tmtest::workerResource(4, 0);
    std::vector<std::unique_ptr<MarkerTask>> tasks;
    for (int i = 0; i < 24; ++i)
        tasks.push_back(std::make_unique<MarkerTask>(m, resource));
    for (const auto &task : tasks)
        task->start();
    for (const auto &task : tasks) {
        task->waitDequeued();
        EXPECT_EQ(task->enqueued.load(), 1);
        EXPECT_FALSE(m.isBoosted(task.get()));
    }
    EXPECT_EQ(m.waiterCount(), 0);
    EXPECT_EQ(m.pendingCompletions(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(m.queue(i)->inUse());
        EXPECT_EQ(m.queue(i)->waitCount().load(), 0);
    }
}

// Thousands of tasks with random prerequisites, priorities and requestors on all cores. Tasks
// wait for their prerequisites the way assets do: by parking on the prerequisite's list, or by
// blocking in place while blocked-thread slotCount last. Priorities change underneath all the time.

#include "TMTestSupport.h"

#include "TMRequestor.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace tmtest;

namespace {

struct StressShared
{
    ConcurrencyMeter meter;
    std::atomic<int> violations{0};
    int finished = 0; // under Events' mutex
};

class StressTask : public TmTask
{
public:
    StressTask(TMResource *resource, StressShared *shared, bool inlineWait, bool requeueOnce)
        : m_resource(resource), m_shared(shared), m_inlineWait(inlineWait), m_requeueOnce(requeueOnce)
    {
    }

    TMResource *resource() const override { return m_resource; }
    int waitListPriority() override { return m_list.priority(); }
    QList<TMWaitList *> waitLists() override { return {&m_list}; }
    void queued() override { m_list.setComplete(false); }
    void dequeued() override
    {
        Events::instance().notify([this] { ++m_shared->finished; });
    }

    TMReturnStatus run() override
    {
        if (TMMangler::instance().isGui())
            ++m_shared->violations;
        m_shared->meter.enter();
        for (StressTask *p : prerequisites) {
            p->m_list.lock()->lock();
            if (p->m_done) {
                p->m_list.lock()->unlock();
                continue;
            }
            if (!p->isActive())
                TMMangler::instance().run(p, true);
            m_shared->meter.leave();
            if (m_inlineWait && TMMangler::instance().block(&p->m_list)) {
                m_shared->meter.enter();
                if (!p->m_done)
                    ++m_shared->violations;
                p->m_list.lock()->unlock();
                continue;
            }
            throw TMReturnStatus(TmTask::Wait, p->m_list);
        }
        if (m_requeueOnce && !m_requeued) {
            m_requeued = true;
            m_shared->meter.leave();
            return TMReturnStatus(TmTask::Requeue, nullptr);
        }
        m_list.lock()->lock();
        if (m_done)
            ++m_shared->violations;
        m_done = true;
        ++completions;
        m_shared->meter.leave();
        return TMReturnStatus(TmTask::Complete, m_list);
    }

    void start()
    {
        m_list.lock()->lock();
        if (!m_done && !isActive())
            TMMangler::instance().run(this, true);
        m_list.lock()->unlock();
    }

    void setFloor(int floor)
    {
        m_list.lock()->lock();
        m_list.setPriorityFloor(floor);
        m_list.lock()->unlock();
    }

    std::vector<StressTask *> prerequisites;
    std::atomic<int> completions{0};

private:
    TMResource *m_resource;
    StressShared *m_shared;
    const bool m_inlineWait;
    const bool m_requeueOnce;
    bool m_requeued = false;
    bool m_done = false; // under m_list's lock
    TMWaitList m_list{this};
};

} // namespace

TEST(TMStress, EveryTaskCompletesExactlyOnceWithinTheSlotLimit)
{
    constexpr int kTasks = 4000;
    const int slotCount = std::max(2, QThread::idealThreadCount());
    TMResource *resource = workerResource(slotCount, 4);
    StressShared shared;
    std::mt19937 random(20240611);
    auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };

    std::vector<std::unique_ptr<StressTask>> tasks;
    for (int i = 0; i < kTasks; ++i) {
        tasks.push_back(std::make_unique<StressTask>(resource, &shared, chance(30), chance(10)));
        StressTask *task = tasks.back().get();
        task->setFloor(static_cast<int>(random() % 2001) - 1000);
        const int count = i == 0 ? 0 : static_cast<int>(random() % 4);
        for (int k = 0; k < count; ++k) {
            const int lowest = std::max(0, i - 300);
            StressTask *p = tasks[lowest + random() % (i - lowest)].get();
            if (std::find(task->prerequisites.begin(), task->prerequisites.end(), p) != task->prerequisites.end())
                continue;
            task->prerequisites.push_back(p);
            p->addDependent(task, static_cast<int>(random() % 21) - 10);
        }
    }
    std::vector<std::unique_ptr<TMRequestor>> requestors;
    for (int r = 0; r < 4; ++r) {
        requestors.push_back(std::make_unique<TMRequestor>());
        for (int k = 0; k < 200; ++k) {
            StressTask *task = tasks[random() % kTasks].get();
            if (!requestors.back()->holds(task))
                requestors.back()->addTask(task, static_cast<int>(random() % 100));
        }
    }

    // Consumers first, so that most of them find their prerequisites idle and start them.
    for (int i = kTasks - 1; i >= 0; --i) {
        tasks[i]->start();
        if (i % 16 == 0)
            requestors[random() % requestors.size()]->setBasePriority(static_cast<int>(random() % 4000) - 2000);
        if (i % 7 == 0)
            tasks[random() % kTasks]->setFloor(static_cast<int>(random() % 2001) - 1000);
    }
    Events::instance().waitFor([&] { return shared.finished == kTasks; });

    EXPECT_EQ(shared.violations, 0);
    EXPECT_LE(shared.meter.max(), slotCount);
    int wrong = 0;
    for (const auto &task : tasks)
        if (task->completions != 1 || task->isActive())
            ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(resource->queuedCount(), 0);

    requestors.clear();
    for (const auto &task : tasks)
        for (StressTask *p : task->prerequisites)
            p->removeDependent(task.get());
}

namespace {

// Busy for the given time without sleeping, as a short task or a thread between two requests is.
void busyFor(std::chrono::nanoseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// A task that a producer queues again and again: a run completes at once, or (every third run)
// asks to be queued again first, and the run after that completes.
class BurstTask : public TmTask
{
public:
    BurstTask(TMResource *resource, ConcurrencyMeter *meter) : m_resource(resource), m_meter(meter) {}

    TMResource *resource() const override { return m_resource; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    void dequeued() override
    {
        Events::instance().notify([this] { ++completions; });
    }

    TMReturnStatus run() override
    {
        m_meter->enter();
        busyFor(std::chrono::nanoseconds(m_runs % 5 * 500));
        const bool requeue = m_runs++ % 3 == 1;
        if (requeue)
            ++requeues;
        m_meter->leave();
        return TMReturnStatus(requeue ? TmTask::Requeue : TmTask::Complete, nullptr);
    }

    int completions = 0; // under Events' mutex
    std::atomic<int> requeues{0};

private:
    TMResource *m_resource;
    ConcurrencyMeter *m_meter;
    int m_runs = 0; // by the runs only, one after the other
};

} // namespace

// Several producers queue small tasks in bursts and wait for each burst, so that the workers run
// dry, go idle and are woken again all the time, from several threads at once. A wake-up lost on
// the way leaves a task queued with nobody to run it, and the test hangs; a dispatch that wakes
// more workers than there are tasks to take shows in the count of workers woken. With one slot,
// a few and more than the producers, and with spinning for work allowed and not (a loaded
// machine).
TEST(TMStress, NoWakeUpIsLostUnderManyProducers)
{
    const struct {
        int producers;
        int threadSlots;
        int loaded;
    } cases[] = {{1, 1, 1}, {1, 1, 0}, {4, 1, 1}, {1, 3, 1}, {4, 3, 1}, {4, 3, 0}, {4, 8, 1}, {4, 8, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.producers << " producers, " << c.threadSlots << " slots, machine loaded "
                                        << c.loaded);
        lumoratest::expectEnds(lumoratest::kHangSeconds, [c] {
            TMResource::setMachineLoadedForTests(c.loaded);
            TMResource *resource = workerResource(c.threadSlots, 0);
            ConcurrencyMeter meter;
            const int producerCount = c.producers;
            constexpr int kBursts = 3000;
            constexpr int kMostPerBurst = 6;
            std::vector<std::vector<std::unique_ptr<BurstTask>>> tasks(producerCount);
            for (int p = 0; p < producerCount; ++p)
                for (int i = 0; i < kMostPerBurst; ++i)
                    tasks[p].push_back(std::make_unique<BurstTask>(resource, &meter));
            std::atomic<int> runs{0};
            std::vector<std::thread> producers;
            for (int p = 0; p < producerCount; ++p) {
                producers.emplace_back([&, p] {
                    std::mt19937 random(p + 1);
                    std::vector<int> expected(kMostPerBurst, 0);
                    for (int burst = 0; burst < kBursts; ++burst) {
                        const int count = 1 + static_cast<int>(random() % kMostPerBurst);
                        for (int i = 0; i < count; ++i) {
                            ++expected[i];
                            ++runs;
                            TMMangler::instance().run(tasks[p][i].get(), true);
                            // Spread out, so that tasks come at every moment of the workers'
                            // moves: taking a task, running dry, giving the slot back.
                            busyFor(std::chrono::nanoseconds(random() % 4000));
                        }
                        Events::instance().waitFor([&] {
                            for (int i = 0; i < count; ++i)
                                if (tasks[p][i]->completions < expected[i])
                                    return false;
                            return true;
                        });
                    }
                });
            }
            for (std::thread &producer : producers)
                producer.join();

            int requeues = 0;
            for (const auto &own : tasks)
                for (const auto &task : own)
                    requeues += task->requeues;
            EXPECT_LE(meter.max(), c.threadSlots);
            EXPECT_EQ(resource->queuedCount(), 0);
            EXPECT_LE(resource->workersWoken(), runs + requeues);
        });
    }
}

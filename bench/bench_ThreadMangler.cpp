// The scheduler against a plain thread pool of the same size (std::thread workers on one
// mutex-protected queue): throughput of empty tasks, and the latency of one task handed to an
// idle pool and reported back.

#include "TMMangler.h"
#include "TMResource.h"
#include "TMTask.h"
#include "TMWaitList.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int poolSize()
{
    return std::max(2, QThread::idealThreadCount());
}

// Counts finished tasks down; the last one wakes the submitting thread.
class Countdown
{
public:
    void reset(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_remaining.store(count);
        m_done = false;
    }
    void arrive()
    {
        if (m_remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        }
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
    }

private:
    std::atomic<int> m_remaining{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

class EmptyTask : public TmTask
{
public:
    EmptyTask(TMResource *resource, Countdown *countdown) : m_resource(resource), m_countdown(countdown) {}
    TMResource *resource() const override { return m_resource; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
    void dequeued() override { m_countdown->arrive(); }

private:
    TMResource *m_resource;
    Countdown *m_countdown;
};

TMResource *benchResource()
{
    // Like the application's resources, it lives as long as the process.
    static TMResource *const s_resource = new TMResource(poolSize(), 0, nullptr);
    return s_resource;
}

class PlainPool
{
public:
    struct Job
    {
        Countdown *countdown;
        void run() { countdown->arrive(); }
    };

    explicit PlainPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { loop(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    void submit(Job *job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(job);
        }
        m_changed.notify_one();
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            Job *job = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            job->run();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job *> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

constexpr int kBatch = 10000;

void BM_ManglerEmptyTasks(benchmark::State &state)
{
    Countdown countdown;
    std::vector<std::unique_ptr<EmptyTask>> tasks;
    for (int i = 0; i < kBatch; ++i)
        tasks.push_back(std::make_unique<EmptyTask>(benchResource(), &countdown));
    TMMangler &mangler = TMMangler::instance();
    for (auto _ : state) {
        countdown.reset(kBatch);
        for (auto &task : tasks)
            mangler.run(task.get(), true);
        countdown.wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["threads"] = poolSize();
}
BENCHMARK(BM_ManglerEmptyTasks)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainPoolEmptyTasks(benchmark::State &state)
{
    Countdown countdown;
    std::vector<PlainPool::Job> jobs(kBatch, PlainPool::Job{&countdown});
    PlainPool pool(poolSize());
    for (auto _ : state) {
        countdown.reset(kBatch);
        for (auto &job : jobs)
            pool.submit(&job);
        countdown.wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["threads"] = poolSize();
}
BENCHMARK(BM_PlainPoolEmptyTasks)->UseRealTime()->Unit(benchmark::kMillisecond);

// One task at a time into an idle pool: the time from queueing to hearing of its completion.
void BM_ManglerDispatchLatency(benchmark::State &state)
{
    Countdown countdown;
    EmptyTask task(benchResource(), &countdown);
    TMMangler &mangler = TMMangler::instance();
    for (auto _ : state) {
        countdown.reset(1);
        mangler.run(&task, true);
        countdown.wait();
    }
}
BENCHMARK(BM_ManglerDispatchLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainPoolDispatchLatency(benchmark::State &state)
{
    Countdown countdown;
    PlainPool::Job job{&countdown};
    PlainPool pool(poolSize());
    for (auto _ : state) {
        countdown.reset(1);
        pool.submit(&job);
        countdown.wait();
    }
}
BENCHMARK(BM_PlainPoolDispatchLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

#pragma once

// What the scheduler benchmarks share: a countdown that wakes the submitting thread, the plain
// thread pool they are measured beside (std::thread workers on one mutex-protected queue), the
// thread counts they run with, and one scheduler resource per thread count.

#include "TMResource.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace bench {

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

// The peer: a fixed number of std::thread workers taking jobs from one deque under one mutex,
// woken one per job.
class PlainPool
{
public:
    using Job = std::function<void()>;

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
    PlainPool(const PlainPool &) = delete;
    PlainPool &operator=(const PlainPool &) = delete;

    void submit(const Job *job)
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
            const Job *job = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            (*job)();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<const Job *> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

// A scheduler resource with the given number of thread slots and no blocked-thread slots. Like
// the application's resources, it lives as long as the process.
inline TMResource *resourceWithThreads(int threads)
{
    static std::mutex s_mutex;
    static std::map<int, TMResource *> *const s_resources = new std::map<int, TMResource *>;
    std::lock_guard<std::mutex> lock(s_mutex);
    TMResource *&resource = (*s_resources)[threads];
    if (!resource)
        resource = new TMResource(threads, 0, nullptr);
    return resource;
}

// Busy for the given time, as a task of real work is.
inline void spinFor(std::chrono::microseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// Threads that run one job each per round, all started at once: round() returns once every one
// has finished its job. The threads live as long as the object, so a round measures the jobs and
// not the making of threads.
class ProducerThreads
{
public:
    using Job = std::function<void(int index)>;

    ProducerThreads(int count, Job job) : m_job(std::move(job))
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, i] { loop(i); });
    }
    ~ProducerThreads()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    ProducerThreads(const ProducerThreads &) = delete;
    ProducerThreads &operator=(const ProducerThreads &) = delete;

    void round()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_round;
        m_running = static_cast<int>(m_threads.size());
        m_start.notify_all();
        m_finished.wait(lock, [this] { return m_running == 0; });
    }

private:
    void loop(int index)
    {
        long long seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_start.wait(lock, [&] { return m_stop || m_round != seen; });
            if (m_stop)
                return;
            seen = m_round;
            lock.unlock();
            m_job(index);
            lock.lock();
            if (--m_running == 0)
                m_finished.notify_all();
        }
    }

    Job m_job;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_finished;
    long long m_round = 0;
    int m_running = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// The voluntary context switches of the whole process so far: each is a thread that went to
// sleep (on a lock, a condition, a futex), so their growth per task counts sleeps and wake-ups.
inline long long voluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// 1, 2, 4 and 8 worker threads.
inline void threadCounts(benchmark::internal::Benchmark *b)
{
    for (int threads : {1, 2, 4, 8})
        b->Arg(threads);
    b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace bench

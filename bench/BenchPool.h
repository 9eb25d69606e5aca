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

// 1, 2, 4 and 8 worker threads.
inline void threadCounts(benchmark::internal::Benchmark *b)
{
    for (int threads : {1, 2, 4, 8})
        b->Arg(threads);
    b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace bench

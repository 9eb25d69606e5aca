#pragma once

#include <atomic>
#include <cstdint>

#include <pthread.h>

// A plain non-recursive mutex that also knows which thread holds it. The scheduler's invariants
// ("the caller holds the wait list's lock") are checked with isHeldByCurrentThread(), which a
// bare mutex cannot answer. It is BasicLockable, so it works with std::unique_lock,
// std::condition_variable_any and QMutexLocker. It is a pthread mutex destroyed explicitly, so
// that thread checkers forget it when its memory is reused. It is adaptive: a thread that finds
// it held spins a little before it sleeps, since the scheduler's critical sections are a few
// pointer moves long and a sleep and wake-up cost far more than they do.
class TMMutex
{
public:
    TMMutex() = default;
    ~TMMutex() { pthread_mutex_destroy(&m_mutex); }
    TMMutex(const TMMutex &) = delete;
    TMMutex &operator=(const TMMutex &) = delete;

    void lock()
    {
        pthread_mutex_lock(&m_mutex);
        m_owner.store(currentThreadTag(), std::memory_order_relaxed);
    }

    bool tryLock()
    {
        if (pthread_mutex_trylock(&m_mutex) != 0)
            return false;
        m_owner.store(currentThreadTag(), std::memory_order_relaxed);
        return true;
    }
    bool try_lock() { return tryLock(); }

    void unlock()
    {
        m_owner.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&m_mutex);
    }

    // Exact for the calling thread: true only while this thread holds the mutex.
    bool isHeldByCurrentThread() const
    {
        return m_owner.load(std::memory_order_relaxed) == currentThreadTag();
    }

private:
    static std::uintptr_t currentThreadTag()
    {
        static thread_local char tag;
        return reinterpret_cast<std::uintptr_t>(&tag);
    }

    pthread_mutex_t m_mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
    std::atomic<std::uintptr_t> m_owner{0};
};

#pragma once

#include <condition_variable>
#include <mutex>

class TMWaitList;

// Where one thread sleeps while it waits in place: a flag, the mutex that guards it and the
// condition the thread sleeps on. The waiting thread makes one on its stack for each sleep and
// hangs it on whatever may wake it (a wait list, the scheduler's list of threads that run a
// resource outside the workers); the waker calls signal() while it holds the lock under which
// the sleeper hangs there, and the sleeper takes itself off under the same lock before it goes.
// So no waker can still be signalling a sleeper that is gone, and a signal that comes before
// the thread sleeps is not lost.
class TMSleeper
{
public:
    TMSleeper() = default;
    TMSleeper(const TMSleeper &) = delete;
    TMSleeper &operator=(const TMSleeper &) = delete;

    void signal()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
        m_changed.notify_one();
    }

    // Sleeps until signalled (at once when already signalled).
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_signalled; });
    }

    // The wait list the sleeper hangs on, with its neighbours there; changed only under that
    // list's lock.
    TMWaitList *list = nullptr;
    TMSleeper *previous = nullptr;
    TMSleeper *next = nullptr;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled = false;
};

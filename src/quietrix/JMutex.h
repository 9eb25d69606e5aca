#pragma once

#include <mutex>

// The engine's recursive mutex: the thread that holds it may lock it again, and must unlock it
// as often. No engine code holds two of them at once, so there is no lock order to keep.
class JMutex
{
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds one JMutex at a time and unlocks it when it goes.
class JMutexLocker
{
public:
    JMutexLocker() = default;
    explicit JMutexLocker(JMutex *mutex) { acquire(mutex); }
    ~JMutexLocker();
    JMutexLocker(const JMutexLocker &) = delete;
    JMutexLocker &operator=(const JMutexLocker &) = delete;

    // Unlocks the mutex held, if any, then locks and holds the given one (null: none).
    void acquire(JMutex *mutex);

private:
    JMutex *m_mutex = nullptr;
};

#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qtless {

// A minimal thread: start runs run() on a new thread, wait joins it. A derived class makes its
// run() end in its own destructor; the base then joins, and never cancels or detaches a thread.
class QThread
{
public:
    enum Priority { InheritPriority };

    QThread() = default;
    virtual ~QThread();
    QThread(const QThread &) = delete;
    QThread &operator=(const QThread &) = delete;

    // The priority has no effect.
    void start(Priority priority = InheritPriority);
    // Joins the thread, without a time limit (time is not used); returns true.
    bool wait(unsigned long time = 0);
    bool isStarted() const { return m_started; }

protected:
    virtual void run() = 0;

private:
    // Runs run(), reporting an exception that leaves it on the standard error stream.
    static void entry(QThread *thread);

    std::thread m_thread;
    bool m_started = false;
};

// A counting semaphore of `total` units, count being the units taken. Acquiring waits, blocked
// on a condition, while all are taken; releasing one that is not taken does nothing.
class QSemaphore
{
public:
    explicit QSemaphore(int total) : m_total(total) {}

    // Acquires one unit; returns the new count.
    int operator++(int);
    // Releases one unit; returns the new count (0, unchanged, when none was taken).
    int operator--(int);

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    int m_total;
    int m_count = 0;
};

// Gives the processor to another ready thread.
void yield();

} // namespace qtless

/*
 * Runs a derived object's run() on a std::thread, and counts semaphore units under a mutex with a
 * condition variable for the waiters.
 */
#include "QtlessThread.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace qtless {

QThread::~QThread()
{
    if (m_started)
        wait();
}

void QThread::start(Priority)
{
    // Starting again needs a wait first: assigning over a joinable std::thread terminates the
    // program.
    m_thread = std::thread(&QThread::entry, this);
    m_started = true;
}

bool QThread::wait(unsigned long)
{
    if (!m_thread.joinable())
        return true;
    try {
        m_thread.join();
        m_started = false;
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "Thread::wait: error code: %i\n", e.code().value());
    }
    return true;
}

void QThread::entry(QThread *thread)
{
    // An exception leaving a std::thread's function would terminate the program.
    try {
        thread->run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Thread::run exception: %s\n", e.what());
    } catch (...) {
        std::fputs("Thread::run unknown exception\n", stderr);
    }
}

int QSemaphore::operator++(int)
{
    std::unique_lock lock(m_mutex);
    // With a total of 2, a third acquire sleeps until a release lowers the count to 1, then
    // returns 2.
    m_released.wait(lock, [this] { return m_count < m_total; });
    return ++m_count;
}

int QSemaphore::operator--(int)
{
    std::lock_guard lock(m_mutex);
    if (m_count == 0)
        return 0;
    --m_count;
    m_released.notify_all();
    return m_count;
}

void yield()
{
    std::this_thread::yield();
}

} // namespace qtless

#include "MSqlQueryBusyHandler.h"

#include "MAssert.h"

#include <QDebug>

#include <algorithm>

namespace {

// When the attempt of the calling thread began (its attempt 0).
thread_local std::chrono::steady_clock::time_point t_attemptStart;

// The longest sleep before the attempt-th retry: short at first, since most locks are short, then
// growing, as in SQLite's own handler.
std::chrono::milliseconds backOff(int attempt)
{
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kCount = int(sizeof kDelays / sizeof kDelays[0]);
    return std::chrono::milliseconds(kDelays[std::min(attempt, kCount - 1)]);
}

} // namespace

void MSqlQueryBusyHandler::active()
{
    m_active.fetch_add(1);
}

void MSqlQueryBusyHandler::inactive()
{
    M_ASSERT(m_active.load() > 0, "A connection ended more than it began");
    m_active.fetch_sub(1);
    wakeAll();
}

void MSqlQueryBusyHandler::wakeAll()
{
    // Without sleepers there is nobody to wake, and no lock is taken on the statements' common
    // path. A sleeper that starts just after this test sleeps its short while to the end.
    if (m_waiting.load() == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wait.notify_all();
}

bool MSqlQueryBusyHandler::tryBlock(int attempt)
{
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0)
        t_attemptStart = now;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - t_attemptStart);
    const std::chrono::milliseconds limit = giveUpAfter();
    if (waited >= limit) {
        qDebug() << "Giving up on a locked database after" << waited.count() << "ms";
        return false;
    }

    // The end of a statement or transaction of this process wakes us early: it may have held the
    // lock. Otherwise the sleeps grow, and a lock of another process is tried now and then. Sleepers
    // never wake each other, or two of them waiting for another process would spin.
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::chrono::milliseconds sleep = std::min(backOff(attempt), limit - waited);
    m_waiting.fetch_add(1);
    m_wait.wait_for(lock, sleep);
    m_waiting.fetch_sub(1);
    return true;
}

void MSqlQueryBusyHandler::setGiveUpAfter(std::chrono::milliseconds limit)
{
    m_giveUpAfter.store(limit.count());
}

std::chrono::milliseconds MSqlQueryBusyHandler::giveUpAfter() const
{
    return std::chrono::milliseconds(m_giveUpAfter.load());
}

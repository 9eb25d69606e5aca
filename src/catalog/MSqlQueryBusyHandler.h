#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// What SQLite's busy callback does when a database file is locked: the thread sleeps until a
// statement or transaction of this process ends, or for a short while that grows from 1 to 100 ms
// (the lock may belong to another process), and SQLite then tries again. It never spins, and it
// gives up once one attempt has waited longer than the limit, so that the statement fails with
// "database is locked" instead of hanging.
//
// One handler serves every connection of the process (DbManager::busy()). active() and inactive()
// bracket everything that runs on a connection: each statement outside an SQL transaction, each
// SQL transaction from its BEGIN to its end, and the opening of a catalog connection.
class MSqlQueryBusyHandler
{
public:
    static constexpr std::chrono::milliseconds kDefaultGiveUpAfter{60000};

    MSqlQueryBusyHandler() = default;
    MSqlQueryBusyHandler(const MSqlQueryBusyHandler &) = delete;
    MSqlQueryBusyHandler &operator=(const MSqlQueryBusyHandler &) = delete;

    void active();
    void inactive();
    // Wakes every sleeper, which then tries again (a query ended).
    void wakeAll();

    // One call of SQLite's busy callback: sleeps as above. attempt counts the calls for one lock
    // attempt from 0, as SQLite does. False when the attempt has waited past the limit.
    bool tryBlock(int attempt);

    // How long one lock attempt may wait before the statement fails; a seam for tests.
    void setGiveUpAfter(std::chrono::milliseconds limit);
    std::chrono::milliseconds giveUpAfter() const;

    // Threads asleep in tryBlock now.
    int waiting() const { return m_waiting.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wait;
    std::atomic<int> m_active{0};
    std::atomic<int> m_waiting{0};
    std::atomic<std::chrono::milliseconds::rep> m_giveUpAfter{kDefaultGiveUpAfter.count()};
};

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class QString;

// What SQLite's busy callback does when a database file is locked: the thread sleeps until a
// statement or transaction of this process ends, or for a short while that grows from 1 to 100 ms
// (the lock may belong to another process), and SQLite then tries again. It never spins, and it
// gives up once one attempt has waited longer than the limit, so that the statement fails with
// "database is locked" instead of hanging.
//
// One handler serves every connection of the process (DbManager::busy()). active() and inactive()
// bracket everything that runs on a connection: each statement outside an SQL transaction, each
// SQL transaction from its BEGIN to its end, and the opening of a catalog connection.
//
// A file held that long by another program is not a disk failure, and the program does not give
// up on it (askPastLimit, which its start turns on): the user is told through the prompter which
// file is busy, and offered to retry at once (and be asked again should the file stay busy a
// whole wait more) or to wait on without being asked again; either way the thread waits on, and
// its write lands once the file is free. The question never waits for its answer (the waiting
// thread may hold locks, or be the one the GUI thread waits for); several threads waiting for the
// same file share one question, which goes by itself once their waits have ended.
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

    // Past the limit: ask and wait on (true), or give up (false, the default: a tool or a test
    // that wants the statement to fail).
    void setAskPastLimit(bool ask) { m_askPastLimit.store(ask); }
    bool askPastLimit() const { return m_askPastLimit.load(); }

    // While one lives on a thread, a lock attempt there gives up after its limit, unasked, and the
    // statement fails with "database is locked"; that failure is no disk error (Database asks
    // gaveUp()). For the GUI thread, which must never wait out a file another program holds: its
    // window would freeze, and the question about the file, shown from its event loop, could not
    // come. The caller keeps what it could not write and tries again later.
    class ShortWait
    {
    public:
        explicit ShortWait(std::chrono::milliseconds limit);
        ~ShortWait();
        ShortWait(const ShortWait &) = delete;
        ShortWait &operator=(const ShortWait &) = delete;

        // Whether a lock attempt of the calling thread gave up on its short wait since the
        // innermost ShortWait began.
        static bool gaveUp();

    private:
        std::chrono::milliseconds::rep m_previous;
        bool m_previousGaveUp;
    };

    // The question about a busy file (the location a Place names), through the prompter; it never
    // waits for its answer. stillWaiting says whether it is still to be shown; answered gets
    // Retry (true) or Wait.
    static void askAboutBusyFile(const QString &location, std::function<bool()> stillWaiting,
                                 std::function<void(bool retry)> answered);

    // Names the file (a catalog's folder, the catalog list's file) the calling thread's statements
    // run on while it lives, for the question past the limit. Its end ends the thread's wait: a
    // question it shares goes once no thread waits on it any more.
    class Place
    {
    public:
        explicit Place(const QString &location);
        ~Place();
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;

    private:
        const QString *m_previous;
    };

private:
    // Asks about the calling thread's place, or joins the question other threads of the same
    // place wait on.
    void joinOrAsk();

    std::mutex m_mutex;
    std::atomic<bool> m_askPastLimit{false};
    std::condition_variable m_wait;
    std::atomic<int> m_active{0};
    std::atomic<int> m_waiting{0};
    std::atomic<std::chrono::milliseconds::rep> m_giveUpAfter{kDefaultGiveUpAfter.count()};
};

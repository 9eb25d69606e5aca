/*
 * Hands out serial numbers and keeps, in a thread-local map, the Databases a thread has opened
 * under them. One thread cannot reach into another's map, so a retired serial goes into a shared
 * set under a lock, and a counter tells the other threads to look there. find and keep check that
 * counter first, which makes them the points where a thread closes what was retired elsewhere.
 */
#include "ThreadDatabases.h"

#include "Database.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace {

std::atomic<quint64> g_nextSerial{1};

// Serials retired so far, and how many: a thread compares the count with the one it saw last.
std::mutex &retiredLock()
{
    // Allocated and never deleted, so a thread still running while the process's statics are
    // destroyed can lock it.
    static std::mutex *const s_lock = new std::mutex;
    return *s_lock;
}
std::set<quint64> &retiredSerials()
{
    static std::set<quint64> *const s_serials = new std::set<quint64>;
    return *s_serials;
}
std::atomic<quint64> g_retiredCount{0};

struct Kept
{
    std::map<quint64, std::unique_ptr<Database>> databases;
    quint64 retiredSeen = 0;

    void dropRetired()
    {
        const quint64 count = g_retiredCount.load(std::memory_order_acquire);
        if (count == retiredSeen)
            return;
        std::set<quint64> retired;
        {
            std::lock_guard<std::mutex> lock(retiredLock());
            retired = retiredSerials();
        }
        // The count read before the copy: a serial retired in between may already be in the copy,
        // and the newer count just makes the next call copy the set again.
        retiredSeen = count;
        // Closed outside the lock: closing a file may take a while.
        for (auto it = databases.begin(); it != databases.end();)
            it = retired.count(it->first) ? databases.erase(it) : std::next(it);
    }
};

thread_local Kept t_kept;

} // namespace

quint64 ThreadDatabases::newSerial()
{
    return g_nextSerial.fetch_add(1);
}

Database *ThreadDatabases::find(quint64 serial)
{
    t_kept.dropRetired();
    const auto it = t_kept.databases.find(serial);
    return it == t_kept.databases.end() ? nullptr : it->second.get();
}

Database *ThreadDatabases::keep(quint64 serial, std::unique_ptr<Database> database)
{
    t_kept.dropRetired();
    std::unique_ptr<Database> &slot = t_kept.databases[serial];
    slot = std::move(database);
    return slot.get();
}

void ThreadDatabases::retire(quint64 serial)
{
    {
        std::lock_guard<std::mutex> lock(retiredLock());
        retiredSerials().insert(serial);
        g_retiredCount.fetch_add(1, std::memory_order_release);
    }
    t_kept.databases.erase(serial);
}

void ThreadDatabases::closeAll()
{
    t_kept.databases.clear();
}

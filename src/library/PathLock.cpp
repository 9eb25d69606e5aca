/*
 * Splits each operation in two: the calling thread's own table answers nested requests and held
 * checks, and only a first hold or a last release reaches the counts behind m_mutex. A hold is
 * entered in the table after those counts have let the thread in, and erased before they let it
 * go. Blocked readers and writers sleep on one condition variable, which the release that frees
 * the lock notifies.
 */
#include "PathLock.h"

#include "MAssert.h"

#include <vector>

namespace {

// One thread's holds of one lock. An entry exists only while the thread holds the lock, so a
// thread's table stays as short as the number of locks it holds.
struct PathLockHold {
    const PathLock *lock;
    int reads;
    bool write;
};

thread_local std::vector<PathLockHold> t_pathLockHolds;

PathLockHold *holdOf(const PathLock *lock)
{
    for (PathLockHold &hold : t_pathLockHolds) {
        if (hold.lock == lock)
            return &hold;
    }
    return nullptr;
}

} // namespace

void PathLock::addHold(bool write)
{
    t_pathLockHolds.push_back(PathLockHold{this, write ? 0 : 1, write});
}

void PathLock::lockForRead()
{
    if (PathLockHold *hold = holdOf(this)) {
        ++hold->reads;
        return;
    }
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_released.wait(locker, [this] { return canRead(); });
        // Counts threads, not holds: a thread with three nested reads adds one here.
        ++m_readers;
    }
    addHold(false);
}

bool PathLock::tryLockForRead()
{
    if (PathLockHold *hold = holdOf(this)) {
        ++hold->reads;
        return true;
    }
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (!canRead())
            return false;
        ++m_readers;
    }
    addHold(false);
    return true;
}

void PathLock::lockForWrite()
{
    M_ASSERT(holdOf(this) == nullptr, "The path lock is not recursive: its holder may take it again for reading only");
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        // From here on canRead() is false, so first reads queue up behind this writer while the
        // present readers finish.
        ++m_waitingWriters;
        m_released.wait(locker, [this] { return canWrite(); });
        --m_waitingWriters;
        m_writer = true;
    }
    addHold(true);
}

bool PathLock::tryLockForWrite()
{
    if (holdOf(this) != nullptr)
        return false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (!canWrite())
            return false;
        m_writer = true;
    }
    addHold(true);
    return true;
}

void PathLock::unlock()
{
    PathLockHold *hold = holdOf(this);
    M_ASSERT(hold != nullptr, "The path lock was unlocked by a thread that does not hold it");
    // With a read nested in a write the entry is {reads 1, write true}: the first unlock lowers
    // reads to 0 and returns, the second finds 0 and gives up the write.
    const bool releasesWrite = hold->reads == 0;
    if (releasesWrite)
        hold->write = false;
    else
        --hold->reads;
    // A nested hold changes nothing other threads see.
    if (hold->reads > 0 || hold->write)
        return;
    // hold points into the vector and dangles after this, which is why releasesWrite was worked
    // out before.
    t_pathLockHolds.erase(t_pathLockHolds.begin() + (hold - t_pathLockHolds.data()));
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (releasesWrite)
            m_writer = false;
        else if (--m_readers > 0)
            return;
    }
    m_released.notify_all();
}

bool PathLock::isHeld() const
{
    return holdOf(this) != nullptr;
}

bool PathLock::isHeldForWrite() const
{
    const PathLockHold *hold = holdOf(this);
    return hold != nullptr && hold->write;
}

int PathLock::waitingWriters()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_waitingWriters;
}

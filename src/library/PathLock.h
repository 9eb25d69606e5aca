#pragma once

#include <condition_variable>
#include <mutex>

// The read-write lock of the folder tree (PathAsset::rwLock()). Unlike QReadWriteLock it knows
// which threads hold it, for two reasons:
// - code that reads or changes paths checks that its calling thread holds it (a failing
//   tryLockForWrite cannot tell whether the caller or another thread is the holder);
// - a thread that holds it, for reading or for writing, may take it again for reading at once,
//   even while a writer waits. Code that shows a path often calls other code that reads one, and
//   with a writer queued between the two reads a plain read-write lock deadlocks.
// A thread that holds nothing waits behind a waiting writer, so writers are not starved. Writes
// do not nest: taking the lock for writing while holding it can only deadlock, and is a
// programming error.
//
// Each thread's holds live in a thread-local table, so the held checks take no lock; m_mutex
// guards the counts of reading threads and waiting writers and the writer flag.
class PathLock
{
public:
    PathLock() = default;
    PathLock(const PathLock &) = delete;
    PathLock &operator=(const PathLock &) = delete;

    void lockForRead();
    void lockForWrite();
    // The same without waiting. A thread that holds the lock gets a nested read, never a write.
    bool tryLockForRead();
    bool tryLockForWrite();
    // Releases the calling thread's latest hold: nested reads before the write they are nested in.
    void unlock();

    // Whether the calling thread holds the lock, for reading or writing.
    bool isHeld() const;
    // Whether the calling thread holds it for writing.
    bool isHeldForWrite() const;

    // --- inspection, for tests ---
    int waitingWriters();

private:
    // Whether a thread that holds nothing may take the lock now; the caller holds m_mutex. A first
    // read waits for waiting writers too, so that a stream of readers cannot starve them.
    bool canRead() const { return !m_writer && m_waitingWriters == 0; }
    bool canWrite() const { return !m_writer && m_readers == 0; }
    // Enters a first hold of this lock in the calling thread's table.
    void addHold(bool write);

    std::mutex m_mutex;
    std::condition_variable m_released;
    // Threads that hold reads and no write.
    int m_readers = 0;
    int m_waitingWriters = 0;
    bool m_writer = false;
};

// Holds a path lock for its scope, for writing or for reading, as QWriteLocker and QReadLocker
// do a QReadWriteLock.
template <bool ForWrite>
class PathLocker
{
public:
    explicit PathLocker(PathLock *lock) : m_lock(lock) { relock(); }
    ~PathLocker() { unlock(); }
    PathLocker(const PathLocker &) = delete;
    PathLocker &operator=(const PathLocker &) = delete;

    void unlock()
    {
        if (m_held)
            m_lock->unlock();
        m_held = false;
    }
    void relock()
    {
        if (m_held)
            return;
        if constexpr (ForWrite)
            m_lock->lockForWrite();
        else
            m_lock->lockForRead();
        m_held = true;
    }

private:
    PathLock *m_lock;
    bool m_held = false;
};

using PathReadLocker = PathLocker<false>;
using PathWriteLocker = PathLocker<true>;

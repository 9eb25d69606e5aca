#include "PathLock.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using lumoratest::expectEnds;
using lumoratest::kHangSeconds;

namespace {

// What the calling thread and another thread see of a lock.
struct Seen {
    bool held;
    bool heldForWrite;
    bool otherHeld;
    bool otherCanRead;
    bool otherCanWrite;
};

Seen seen(PathLock &lock)
{
    Seen out{lock.isHeld(), lock.isHeldForWrite(), false, false, false};
    std::thread other([&] {
        out.otherHeld = lock.isHeld();
        out.otherCanRead = lock.tryLockForRead();
        if (out.otherCanRead)
            lock.unlock();
        out.otherCanWrite = lock.tryLockForWrite();
        if (out.otherCanWrite)
            lock.unlock();
    });
    other.join();
    return out;
}

void expectSeen(PathLock &lock, const Seen &expected)
{
    const Seen is = seen(lock);
    EXPECT_EQ(is.held, expected.held);
    EXPECT_EQ(is.heldForWrite, expected.heldForWrite);
    EXPECT_EQ(is.otherHeld, expected.otherHeld);
    EXPECT_EQ(is.otherCanRead, expected.otherCanRead);
    EXPECT_EQ(is.otherCanWrite, expected.otherCanWrite);
}

} // namespace

// Holds belong to the thread that took them; a holder gets nested reads but never a write, and
// releases its latest hold first.
TEST(PathLock, HoldsBelongToTheirThread)
{
    PathLock lock;
    expectSeen(lock, {false, false, false, true, true});
    {
        SCOPED_TRACE("read");
        PathReadLocker reading(&lock);
        expectSeen(lock, {true, false, false, true, false});
        EXPECT_FALSE(lock.tryLockForWrite());
        ASSERT_TRUE(lock.tryLockForRead());
        lock.unlock();
        expectSeen(lock, {true, false, false, true, false});
    }
    expectSeen(lock, {false, false, false, true, true});
    {
        SCOPED_TRACE("write, then a nested read");
        PathWriteLocker writing(&lock);
        expectSeen(lock, {true, true, false, false, false});
        EXPECT_FALSE(lock.tryLockForWrite());
        {
            PathReadLocker nested(&lock);
            expectSeen(lock, {true, true, false, false, false});
        }
        expectSeen(lock, {true, true, false, false, false});
        writing.unlock();
        expectSeen(lock, {false, false, false, true, true});
        writing.relock();
        expectSeen(lock, {true, true, false, false, false});
    }
    expectSeen(lock, {false, false, false, true, true});
}

// A thread that holds the lock, for reading or for writing, reads again at once while a writer
// waits; threads that hold nothing queue behind the writer. A deadlock ends the child process.
TEST(PathLock, NestedReadsPassAWaitingWriter)
{
    for (const bool holderWrites : {false, true}) {
        SCOPED_TRACE(holderWrites ? "holder writes" : "holder reads");
        expectEnds(kHangSeconds, [holderWrites] {
            PathLock lock;
            std::latch held(1);
            std::latch writerQueued(1);
            std::atomic<bool> writerDone{false};
            std::thread holder([&] {
                if (holderWrites)
                    lock.lockForWrite();
                else
                    lock.lockForRead();
                held.count_down();
                writerQueued.wait();
                lock.lockForRead();
                EXPECT_FALSE(writerDone.load());
                lock.unlock();
                lock.unlock();
            });
            held.wait();
            std::thread writer([&] {
                PathWriteLocker locker(&lock);
                writerDone.store(true);
            });
            // No signal says the writer is queued: its count does.
            while (lock.waitingWriters() == 0)
                std::this_thread::yield();
            EXPECT_FALSE(lock.tryLockForRead()) << "a thread that holds nothing waits behind the writer";
            writerQueued.count_down();
            holder.join();
            writer.join();
            EXPECT_TRUE(writerDone.load());
        });
    }
}

// Readers with nested reads and writers on several threads: every reader sees the writers'
// changes whole, and ThreadSanitizer sees the lock order the plain fields it guards.
TEST(PathLock, ReadersSeeWholeWrites)
{
    expectEnds(kHangSeconds, [] {
        PathLock lock;
        int first = 0;
        int second = 0;
        constexpr int kRounds = 2000;
        std::atomic<int> torn{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRounds; ++i) {
                    if (t % 2 == 0 && i % 4 == 0) {
                        PathWriteLocker writing(&lock);
                        ++first;
                        PathReadLocker nested(&lock);
                        ++second;
                    } else {
                        PathReadLocker reading(&lock);
                        const int seenFirst = first;
                        PathReadLocker nested(&lock);
                        if (seenFirst != second)
                            torn.fetch_add(1);
                    }
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(torn.load(), 0);
        EXPECT_EQ(first, 2 * kRounds / 4);
        EXPECT_EQ(second, first);
    });
}

// A holder that asks for a write, and a thread that unlocks what it does not hold, are
// programming errors: the first could only deadlock.
TEST(PathLockDeathTest, MisusesStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PathLock lock;
    const char *recursive = "The path lock is not recursive";
    EXPECT_DEATH(
        {
            lock.lockForRead();
            lock.lockForWrite();
        },
        recursive);
    EXPECT_DEATH(
        {
            lock.lockForWrite();
            lock.lockForWrite();
        },
        recursive);
    EXPECT_DEATH(lock.unlock(), "unlocked by a thread that does not hold it");
}

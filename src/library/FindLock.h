#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

// The find lock of a catalog-object allocator or asset manager: a recursive lock whose holder
// can wait for a key that another thread is making, letting go of every level it holds while it
// waits.
//
// Making a catalog object means catalog work (a Paths insert, a row read, a maker that reads its
// row), which runs without the lock so that look-ups of objects in memory are never held up by
// disk work, and so that no thread waits for the catalog's writer while holding the lock that
// the writer may need. While a key is being made it is marked; a look-up of a marked key waits
// until the maker has registered its asset (or given up) and then looks again, so one key gets
// one asset and no asset is made to be thrown away. Other keys go on meanwhile.
//
// A plain mutex with an owner and a depth, rather than std::recursive_mutex, because a waiter
// must release all of its levels (a recursive look-up holds several) and take them back after.
template <typename Key, typename Less = std::less<Key>>
class FindLock
{
public:
    void lock()
    {
        if (m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            ++m_depth;
            return;
        }
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        m_depth = 1;
    }
    void unlock()
    {
        if (--m_depth == 0) {
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
            m_mutex.unlock();
        }
    }
    bool heldByCaller() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // --- with the lock held ---

    bool isBeingMade(const Key &key) const { return m_making.count(key) != 0; }
    // Marks the key; the caller must end the mark with endMaking on every path.
    void beginMaking(const Key &key) { m_making.insert(key); }
    void endMaking(const Key &key)
    {
        m_making.erase(key);
        m_madeChanged.notify_all();
    }
    // Waits, with every level released, until the key is no longer being made.
    void waitWhileMade(const Key &key)
    {
        while (isBeingMade(key))
            waitReleased();
    }
    // Releases every level the caller holds, runs work, and takes them back.
    template <typename Work>
    auto released(Work &&work)
    {
        const int depth = m_depth;
        m_depth = 0;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
        struct Retake {
            FindLock *lock;
            int depth;
            ~Retake()
            {
                lock->m_mutex.lock();
                lock->m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
                lock->m_depth = depth;
            }
        } retake{this, depth};
        return work();
    }

private:
    void waitReleased()
    {
        const int depth = m_depth;
        m_depth = 0;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        std::unique_lock<std::mutex> guard(m_mutex, std::adopt_lock);
        m_madeChanged.wait(guard);
        guard.release();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        m_depth = depth;
    }

    std::mutex m_mutex;
    std::condition_variable m_madeChanged;
    // Written only by the holder; read by any thread that asks whether it is the holder, which
    // can be true only if that thread wrote it.
    std::atomic<std::thread::id> m_owner{std::thread::id()};
    int m_depth = 0;
    std::set<Key, Less> m_making;
};

// Holds one level of a find lock for a scope.
template <typename Key, typename Less = std::less<Key>>
using FindLocker = std::lock_guard<FindLock<Key, Less>>;

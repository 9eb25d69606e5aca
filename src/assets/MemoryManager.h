#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>

class Allocator;

// Owns one allocator per registered kind and sizes them from the machine's memory.
//
// The memory is measured once (the environment variable "MEMORY" in megabytes overrides the
// machine's figure) and turned into two factors: the size factor, by which every allocator
// scales its purge limit and the image pool its budget, and the cache factor, by which caching
// allocators scale their cache. "LMPMEMORY" multiplies the measured size and enters the size
// factor once more, so the size factor is clamp(MB / 1024, 0.5, 3) x P x P and the cache factor
// clamp(MB / 1024, 0.5, 3) x P x cache preference.
//
// Allocator kinds register a factory during static initialisation (one static registration
// object per kind); the manager calls every factory when it is first used and keeps the
// allocators, keyed by caption(), until the process ends.
class MemoryManager
{
public:
    using AllocatorFactory = Allocator *(*)();

    // The single manager, created on the first call and never destroyed. Factories run inside
    // that first call, so a factory must not call instance() itself.
    static MemoryManager *instance();

    // Appends a factory; called by the registration objects during static initialisation.
    static void registerAllocator(AllocatorFactory factory);
    // The process-wide factory list, built on first use so that registrations from any module,
    // in any order of static initialisation, land in it. Empty once the manager exists.
    static QList<AllocatorFactory> &registrations();

    // The machine's memory in megabytes: "MEMORY" when set, else the physical memory, else 1024.
    static double detectMemorySize();

    // The memory size in megabytes as computeFactors last measured it; measured on the first call
    // when nothing has measured it yet.
    static double memorySize();

    static double sizeFactor() { return s_size.load(std::memory_order_relaxed) * s_sizePreference.load(std::memory_order_relaxed); }
    static double cacheFactor() { return s_size.load(std::memory_order_relaxed) * s_cachePreference.load(std::memory_order_relaxed); }

    // The allocator with that caption, or null. Lock-free: the map is fixed once instance() has
    // returned.
    Allocator *getAllocatorByName(const QString &name) const;
    // Every allocator's caption, in name order.
    QStringList allocatorNames() const { return m_allocators.keys(); }

    // Stores the cache preference, then tells every allocator in name order.
    void setCachePreference(double preference);

    // --- seams for the start-up and for tests ---

    // Physical memory in megabytes from sysconf, else /proc/meminfo; negative when neither
    // answers.
    static double systemMemorySize();
    // Replaces the physical-memory query (null restores systemMemorySize).
    using MemoryQuery = double (*)();
    static void setMemoryQuery(MemoryQuery query);
    // Measures the memory and reads "LMPMEMORY" into the size and size preference; the
    // constructor runs it, tests run it again after changing the environment.
    static void computeFactors();
    static double size() { return s_size.load(std::memory_order_relaxed); }
    static double sizePreference() { return s_sizePreference.load(std::memory_order_relaxed); }
    static double cachePreference() { return s_cachePreference.load(std::memory_order_relaxed); }

private:
    MemoryManager();
    MemoryManager(const MemoryManager &) = delete;
    MemoryManager &operator=(const MemoryManager &) = delete;

    QMap<QString, Allocator *> m_allocators;

    // Written during construction and by setCachePreference on the GUI thread, read by any
    // thread; relaxed atomics keep those reads free and race-free.
    static std::atomic<double> s_memorySize; // negative until measured
    static std::atomic<double> s_size;
    static std::atomic<double> s_sizePreference;
    static std::atomic<double> s_cachePreference;
};

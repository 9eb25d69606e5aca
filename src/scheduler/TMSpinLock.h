#pragma once

#include <atomic>
#include <thread>

// Tells the core that this thread is in a spin loop (it lends the core to its hyper-thread twin).
inline void tmRelaxCpu()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A lock for critical sections a few pointer moves long that many threads take at a high rate (a
// resource's ready queue). A thread that finds it taken spins, then yields, and never sleeps in
// the kernel: with sections this short, a futex sleep and wake-up cost many times the section
// and, under contention, turn every hand-over into two system calls. Atomics make it visible to
// ThreadSanitizer. BasicLockable.
class TMSpinLock
{
public:
    void lock()
    {
        for (int round = 0; !try_lock(); ++round) {
            if (round < 128)
                tmRelaxCpu();
            else
                std::this_thread::yield(); // the holder may have been descheduled
        }
    }
    bool try_lock() { return !m_taken.load(std::memory_order_relaxed) && !m_taken.exchange(true, std::memory_order_acquire); }
    void unlock() { m_taken.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_taken{false};
};

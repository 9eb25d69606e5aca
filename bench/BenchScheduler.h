#pragma once

// What the tile benchmarks share: an application, 256-pixel tiles, the scheduler's workers and a
// monitor that wakes a waiting thread when a given number of stack tiles has completed.

#include "MemoryManager.h"
#include "ResourceManager.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TileSize.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lumorabench {

// Counts completed stack tiles down and wakes the waiting thread at zero, or at each completion
// for a thread that watches. Other tasks (renderers, assets the tiles wait for) are not counted.
class TileCompletionCount : public TMMonitor
{
public:
    void reset(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_remaining = count;
    }
    void taskComplete(TmTask *task, int) override
    {
        if (!dynamic_cast<StackTile *>(task))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_completed;
        if (--m_remaining <= 0 || m_watching)
            m_done.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_remaining <= 0; });
    }

    // Waits until one more stack tile completes or the limit passes.
    void waitForAnother(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const long long seen = m_completed;
        m_watching = true;
        m_done.wait_for(lock, limit, [&] { return m_completed != seen; });
        m_watching = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_remaining = 0;
    long long m_completed = 0;
    bool m_watching = false;
};

// Made once per program: the application (the resource manager's GUI-thread runner needs one),
// 256-pixel tiles with a pad of 4, the memory manager, the scheduler's resources unless another
// benchmark made them, and the completion monitor.
inline TileCompletionCount &tileScheduler()
{
    static TileCompletionCount *const s_completions = [] {
        static int argc = 1;
        static char name[] = "lumora_bench";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        TileSize::setSize(256, 256, 4);
        MemoryManager::instance();
        if (!ResourceManager::cpu())
            new ResourceManager();
        auto *completions = new TileCompletionCount;
        TMMangler::instance().setMonitor(completions);
        return completions;
    }();
    return *s_completions;
}

} // namespace lumorabench

#pragma once

// What the tile benchmarks share: an application, 256-pixel tiles, the scheduler's workers and a
// monitor that wakes a waiting thread when a given number of stack tiles has completed. The
// monitor passes every notice on to the asset hub, so requestors (a view image) still hear of
// their assets on the GUI thread and every benchmark of the program can run in one process.

#include "AssetHub.h"
#include "MemoryManager.h"
#include "ResourceManager.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TMResource.h"
#include "TileSize.h"
#include "TMWaitList.h"
#include "TMRequestor.h"
#include "TileStack.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lumorabench {

// Counts completed stack tiles down and wakes the waiting thread at zero, or at each completion
// for a thread that watches. Other tasks (renderers, assets the tiles wait for) are not counted.
// Every notice goes on to the monitor it replaced, except the completions of stack tiles: the
// benchmarks request those in bulk, and the hub would hold each one in an event until an event
// loop runs; nothing in a benchmark hears of a stack tile through the hub.
class TileCompletionCount : public TMMonitor
{
public:
    explicit TileCompletionCount(TMMonitor *next) : m_next(next) {}

    void taskQueued(TmTask *task) override
    {
        if (m_next)
            m_next->taskQueued(task);
    }
    void taskHeapExhausted(TmTask *task) override
    {
        if (m_next)
            m_next->taskHeapExhausted(task);
    }
    void reset(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_remaining = count;
    }
    void taskComplete(TmTask *task, int error) override
    {
        if (!dynamic_cast<StackTile *>(task)) {
            if (m_next)
                m_next->taskComplete(task, error);
            return;
        }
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
    TMMonitor *const m_next;
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_remaining = 0;
    long long m_completed = 0;
    bool m_watching = false;
};

// Made once per program: the application (the resource manager's GUI-thread runner needs one),
// 256-pixel tiles with a pad of 4, the memory manager, the scheduler's resources unless another
// benchmark made them, the asset hub and the completion monitor in front of it.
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
        // The hub installs itself as the monitor; the count takes its place and passes on.
        AssetHub *hub = AssetHub::instance();
        auto *completions = new TileCompletionCount(hub);
        TMMangler::instance().setMonitor(completions);
        return completions;
    }();
    return *s_completions;
}

// Leaves one worker of the CPU resource to the tiles.
class OneWorker
{
public:
    OneWorker() : m_cpu(ResourceManager::cpu())
    {
        const int take = std::max(m_cpu->maxConcurrent() - 1, 0);
        while (m_taken < take) {
            if (m_cpu->tryAddThread())
                ++m_taken;
            else
                std::this_thread::yield();
        }
    }
    ~OneWorker()
    {
        for (; m_taken > 0; --m_taken)
            m_cpu->removeThread();
    }

private:
    TMResource *m_cpu;
    int m_taken = 0;
};

// The tiles of the stack's last step, row by row over the image of the tile size's grid, each
// requested by the requestor.
inline std::vector<AssetPtr<StackTile>> requestLastStepTiles(TileStack &stack, int tileSide, TMRequestor &requestor)
{
    std::vector<AssetPtr<StackTile>> tiles;
    const QSize size = stack.size();
    for (int row = 0; row * tileSide < size.height(); ++row)
        for (int column = 0; column * tileSide < size.width(); ++column)
            tiles.push_back(stack.tileAt(column, row, -1));
    for (const AssetPtr<StackTile> &t : tiles)
        requestor.addTask(t.get(), 0);
    return tiles;
}

// Runs the tiles again from the step on, once the runs before have ended, and waits for them.
inline void rerunTiles(TileStack &stack, const std::vector<AssetPtr<StackTile>> &tiles, int fromStep,
                       TileCompletionCount &completions)
{
    for (const AssetPtr<StackTile> &tile : tiles)
        while (tile->isActive())
            std::this_thread::yield();
    stack.versionSettingsChanged(fromStep);
    completions.reset(int(tiles.size()));
    for (const AssetPtr<StackTile> &tile : tiles)
        tile->waitRedispatch()->lock()->unlock();
    completions.wait();
}

} // namespace lumorabench

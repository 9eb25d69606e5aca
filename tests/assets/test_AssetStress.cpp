// Random dependency graphs of assets on a CPU, an IO and a GUI resource, run on 1, 2 and 8 cores
// (the process confined to that many processors, as far as the machine has them, and the CPU
// resource given as many thread slots) with 0, 1 and 8 blocked-thread slots. Assets wait for their
// prerequisites by parking on them or by blocking inside their runs; some runs run out of memory
// (some while holding their own list); a purging thread and the allocator's own limit make
// assets compute again; the GUI thread and an outside thread wait for random assets while the
// GUI thread also runs its resource in slices. Every wait must end, every run must keep to its
// resource's slot limit, and GUI-resource runs must happen on the GUI thread. Each mix runs in a
// child process under a watchdog.
//
// CI runs a small graph per mix. LUMORA_STRESS_SCALE=n (say 20) runs graphs n times as large,
// with n seeds per mix, for a long run by hand.

#include "AssetTestSupport.h"
#include "TMTestSupport.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include <sched.h>

using namespace assettest;

namespace {

// Confines the calling thread, and every thread it or they start later (the scheduler's workers
// included), to the first processors it may use, at most the given number; answers how many.
int confineToCores(int cores)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int count = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && count < cores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++count;
        }
    }
    return sched_setaffinity(0, sizeof chosen, &chosen) == 0 ? count : 0;
}

int stressScale()
{
    const int scale = qEnvironmentVariableIntValue("LUMORA_STRESS_SCALE");
    return scale > 0 ? scale : 1;
}

struct StressWorld
{
    TMResource *cpu = nullptr;
    TMResource *io = nullptr;
    TMResource *gui = nullptr;
    QThread *guiThread = nullptr;
    tmtest::ConcurrencyMeter cpuMeter, ioMeter, guiMeter;
    std::atomic<int> violations{0};
    std::atomic<int> outOfMemory{0};

    tmtest::ConcurrencyMeter &meter(TMResource *resource)
    {
        return resource == cpu ? cpuMeter : resource == io ? ioMeter : guiMeter;
    }
};

class StressAsset : public Asset
{
public:
    struct Prerequisite
    {
        StressAsset *asset;
        bool park; // park on its list; otherwise block inside the run
    };

    StressAsset(Allocator *allocator, StressWorld *world, TMResource *resource, unsigned seed)
        : Asset(BaseAssetPtr(), allocator), m_world(world), m_resource(resource), m_random(seed)
    {
    }

    TMResource *resource() const override { return m_resource; }
    bool valid() override { return m_data.load(); }
    void purge() override { m_data.store(false); }

    TMReturnStatus run() override
    {
        if (TMMangler::instance().isGui())
            ++m_world->violations;
        if (m_resource == m_world->gui && QThread::currentThread() != m_world->guiThread)
            ++m_world->violations;
        tmtest::ConcurrencyMeter &meter = m_world->meter(m_resource);
        meter.enter();
        for (const Prerequisite &p : prerequisites) {
            if (p.park) {
                TMWaitList *list = p.asset->waitRedispatch();
                if (!list->isComplete()) {
                    meter.leave();
                    throw TMReturnStatus(TmTask::Wait, list);
                }
                list->lock()->unlock();
                continue;
            }
            meter.leave();
            AutoUser user;
            const int error = p.asset->waitBlock(user);
            meter.enter();
            if (error != 0) {
                meter.leave();
                return finish(error);
            }
        }
        const int roll = static_cast<int>(m_random() % 100);
        if (roll < outOfMemoryPercent && m_outOfMemoryLeft > 0) {
            --m_outOfMemoryLeft;
            ++m_world->outOfMemory;
            meter.leave();
            if (roll % 2)
                waitList()->lock()->lock(); // on its way to complete on it
            throw std::bad_alloc();
        }
        m_data.store(true);
        meter.leave();
        return finish(0);
    }

    std::vector<Prerequisite> prerequisites;
    int outOfMemoryPercent = 0;

private:
    TMReturnStatus finish(int error)
    {
        waitList()->lock()->lock();
        waitList()->setError(error);
        return TMReturnStatus(TmTask::Complete, waitList());
    }

    StressWorld *m_world;
    TMResource *m_resource;
    std::mt19937 m_random; // used by one run at a time
    int m_outOfMemoryLeft = 2;
    std::atomic<bool> m_data{false};
};

// The GUI thread's event loop: a task queued on the GUI resource wakes it, and it runs the
// resource in slices until told to stop. Built on standard primitives rather than Qt's events,
// whose cross-thread posting ThreadSanitizer cannot follow (Qt is not built with it).
class GuiLoop : public TMResourceDispatcher
{
public:
    void aboutToDispatch(TMResource *) override { wakeUp(); }
    void wakeUp()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
        m_changed.notify_one();
    }
    // Runs the resource until done() answers true; whoever makes it true calls wakeUp().
    void runUntil(TMResource *resource, const std::function<bool()> &done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!done()) {
            if (!m_woken && resource->queuedCount() == 0) {
                m_changed.wait(lock);
                continue;
            }
            m_woken = false;
            lock.unlock();
            TMMangler::instance().processTasks(resource, 5);
            lock.lock();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_woken = false;
};

// Counts the runs the scheduler starts and sees end, and wakes the GUI loop once every run that
// was started has ended.
class RunCounter : public TMMonitor
{
public:
    explicit RunCounter(GuiLoop *loop) : m_loop(loop) {}
    void taskQueued(TmTask *) override { ++m_started; }
    void taskComplete(TmTask *, int) override
    {
        if (++m_ended == m_started.load())
            m_loop->wakeUp();
    }
    bool allEnded() const { return m_ended.load() == m_started.load(); }
    int started() const { return m_started.load(); }

private:
    GuiLoop *m_loop;
    std::atomic<int> m_started{0};
    std::atomic<int> m_ended{0};
};

// Waits for the asset and answers its run's error: a computed asset and a failed run are both
// fine; a wait that does not end is not.
int waitForAsset(StressAsset *asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

void runGraph(int cores, int blockedSlots, unsigned seed, int assetCount)
{
    const int processors = confineToCores(cores);
    std::fprintf(stderr, "stress: %d cores (%d processors), %d blocked slots, seed %u, %d assets\n", cores, processors, blockedSlots,
                 seed, assetCount);
    // The GUI resource runs in slices from this thread's event loop, as in the program.
    GuiLoop *guiLoop = lumoratest::keepForProcess(new GuiLoop);
    StressWorld world;
    world.cpu = workerResource(cores, blockedSlots);
    world.io = workerResource(1, blockedSlots);
    world.gui = lumoratest::keepForProcess(new TMResource(1, 0, guiLoop));
    world.guiThread = QThread::currentThread();
    TMMangler::instance().serveOnThisThread(world.gui);
    RunCounter runs(guiLoop);
    TMMonitor *previousMonitor = TMMangler::instance().monitor();
    TMMangler::instance().setMonitor(&runs);
    // A small limit, so that the allocator purges on its own as assets are used.
    Allocator *allocator = lumoratest::keepForProcess(new AnonAllocator(nullptr, 16, false, QStringLiteral("Stress")));

    std::mt19937 random(seed);
    auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
    std::vector<AssetPtr<StressAsset>> assets;
    for (int i = 0; i < assetCount; ++i) {
        const int kind = static_cast<int>(random() % 100);
        TMResource *resource = kind < 60 ? world.cpu : kind < 85 ? world.io : world.gui;
        assets.emplace_back(new StressAsset(allocator, &world, resource, static_cast<unsigned>(random())));
        StressAsset *asset = assets.back().get();
        asset->outOfMemoryPercent = chance(10) ? 30 : 0;
        const int count = i == 0 ? 0 : static_cast<int>(random() % 4);
        for (int k = 0; k < count; ++k) {
            // Mostly near neighbours, so that chains run deep.
            const int lowest = std::max(0, i - 40);
            StressAsset *p = assets[lowest + static_cast<int>(random() % (i - lowest))].get();
            asset->prerequisites.push_back({p, chance(50)});
        }
    }

    // Starts work everywhere, then waits for random assets: from the GUI thread (outside a
    // slice, between slices of its resource) and from an outside thread; a third thread purges.
    // The helpers end the GUI thread's event loop once both are done.
    std::atomic<bool> stop{false};
    std::atomic<int> helpersLeft{2};
    auto helperDone = [&] {
        --helpersLeft;
        guiLoop->wakeUp();
    };
    std::thread outsider([&, seed] {
        std::mt19937 r(seed + 1);
        while (!stop.load())
            waitForAsset(assets[r() % assets.size()].get());
        helperDone();
    });
    std::thread purger([&, seed] {
        std::mt19937 r(seed + 2);
        for (int i = 0; i < assetCount && !stop.load(); ++i) {
            assets[r() % assets.size()]->doPurge();
            std::this_thread::yield();
        }
        helperDone();
    });
    for (int i = assetCount - 1; i >= 0; i -= 3)
        assets[i]->validate();
    for (int round = 0; round < assetCount; ++round) {
        if (chance(30))
            TMMangler::instance().processTasks(world.gui, 1);
        if (chance(20))
            assets[random() % assets.size()]->validate();
        waitForAsset(assets[random() % assets.size()].get());
    }
    stop.store(true);
    guiLoop->runUntil(world.gui, [&] { return helpersLeft.load() == 0; });
    purger.join();
    outsider.join();
    // Everything started has to end: wait for every asset once more, then for the runs still
    // under way (an asset whose data is back is not waited for while its run finishes).
    for (const auto &asset : assets)
        waitForAsset(asset.get());
    guiLoop->runUntil(world.gui, [&] { return runs.allEnded(); });
    TMMangler::instance().setMonitor(previousMonitor);

    EXPECT_GT(runs.started(), assetCount);
    EXPECT_GT(world.outOfMemory.load(), 0) << "no run ran out of memory";
    EXPECT_EQ(world.violations.load(), 0);
    EXPECT_LE(world.cpuMeter.max(), cores);
    EXPECT_LE(world.ioMeter.max(), 1);
    EXPECT_LE(world.guiMeter.max(), 1);
    TMMangler::instance().stopServingOnThisThread(world.gui);
}

} // namespace

TEST(AssetStress, EveryWaitEndsForEveryMixOfSlots)
{
    const int scale = stressScale();
    unsigned mix = 0;
    for (const int cores : {1, 2, 8}) {
        for (const int blockedSlots : {0, 1, 8}) {
            ++mix;
            SCOPED_TRACE(testing::Message() << cores << " cores, " << blockedSlots << " blocked slots");
            lumoratest::expectEnds(lumoratest::kHangSeconds * static_cast<unsigned>(scale), [=] {
                for (int round = 0; round < scale; ++round)
                    runGraph(cores, blockedSlots, 1000u * mix + static_cast<unsigned>(round), 150 * scale);
            });
        }
    }
}

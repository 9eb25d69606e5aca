// Thread counts from the machine, the preferences and "CORES"; halting with roll-back; the
// application's three resources.

#include "TMTestSupport.h"

#include "ResourceManager.h"

#include <gtest/gtest.h>

#include <QThread>

#include <optional>

using namespace tmtest;

namespace {

ResourceManager &applicationResources()
{
    static ResourceManager *const s_manager = new ResourceManager(0, 0);
    return *s_manager;
}

std::optional<QByteArray> environmentCores()
{
    if (!qEnvironmentVariableIsSet("CORES"))
        return std::nullopt;
    return qgetenv("CORES");
}

} // namespace

TEST(ResourceManager, CpuThreadCounts)
{
    struct Case
    {
        int processors;
        int maxCpuPreference;
        std::optional<QByteArray> cores;
        int expected;
    };
    const Case cases[] = {
        {8, 0, std::nullopt, 8},     // the machine
        {8, 0, QByteArray("0"), 1},  // clamped up
        {8, 0, QByteArray("word"), 1},
        {8, 0, QByteArray(""), 1},
        {8, 0, QByteArray("-3"), 1},
        {4, 0, QByteArray("100"), 64}, // clamped down, and no machine limit
        {8, 0, QByteArray("4"), 4},
        {8, 0, QByteArray(" 12 threads"), 12},
        {8, 0, QByteArray("99999999999999999999"), 64},
        {8, 16, std::nullopt, 8},    // preference above the machine: cut to the maximum
        {8, 3, std::nullopt, 3},
        {8, -2, std::nullopt, 8},    // 0 or less: not set
        {8, 3, QByteArray("6"), 6},  // the variable wins over the preference
        {1, 0, std::nullopt, 2},     // one processor: at least two threads
        {0, 5, std::nullopt, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ResourceManager::cpuThreadCount(c.processors, c.maxCpuPreference, c.cores), c.expected)
            << c.processors << " processors, preference " << c.maxCpuPreference << ", CORES "
            << (c.cores ? c.cores->constData() : "unset");
    }
}

TEST(ResourceManager, IoThreadCountsAndDefaults)
{
    struct IoCase
    {
        int processors;
        int maxIoPreference;
        int expected;
    };
    const IoCase ioCases[] = {
        {8, 0, 1}, {8, 20, 4}, {2, 20, 4}, {16, 20, 8}, {8, 3, 3}, {8, -1, 1}, {1, 9, 4},
    };
    for (const IoCase &c : ioCases)
        EXPECT_EQ(ResourceManager::ioThreadCount(c.processors, c.maxIoPreference), c.expected)
            << c.processors << " processors, preference " << c.maxIoPreference;
    // Without a preference the IO resource has two lanes, one of which an import closes; a
    // preference's count is kept whatever runs.
    const IoCase idleCases[] = {
        {8, 0, 2}, {1, 0, 2}, {8, -1, 2}, {8, 1, 1}, {8, 3, 3}, {16, 20, 8},
    };
    for (const IoCase &c : idleCases)
        EXPECT_EQ(ResourceManager::idleIoThreadCount(c.processors, c.maxIoPreference), c.expected)
            << c.processors << " processors, preference " << c.maxIoPreference;

    struct DefaultCase
    {
        int processors;
        int cpu;
        int maxIo;
        int batch;
    };
    const DefaultCase defaults[] = {
        {0, 2, 4, 1}, {1, 2, 4, 1}, {2, 2, 4, 1}, {3, 3, 4, 2}, {5, 5, 4, 2},
        {6, 6, 4, 3}, {8, 8, 4, 3}, {11, 11, 5, 3}, {12, 12, 6, 4}, {64, 64, 32, 4},
    };
    for (const DefaultCase &c : defaults) {
        EXPECT_EQ(ResourceManager::defaultCpuThreadsFor(c.processors), c.cpu) << c.processors;
        EXPECT_EQ(ResourceManager::maxIoThreadsFor(c.processors), c.maxIo) << c.processors;
        EXPECT_EQ(ResourceManager::defaultBatchItemsFor(c.processors), c.batch) << c.processors;
    }
    EXPECT_EQ(ResourceManager::maxCpuThreads(), ResourceManager::defaultCpuThreads());
    EXPECT_EQ(ResourceManager::defaultIoThreads(), 1);
    EXPECT_EQ(ResourceManager::maxBatchItems(), ResourceManager::defaultBatchItems() + 2);
}

// A stop succeeds only when no worker holds a slot; any failure gives back what was taken.
TEST(ResourceManager, HaltRollsBackWhenAResourceIsBusy)
{
    TMResource *cpu = workerResource(4, 2);
    TMResource *io = workerResource(2, 2);
    TMResource *gui = new TMResource(1, 0, new CountingDispatcher);
    auto freeSlots = [&] { return std::vector<int>{cpu->freeThreadSlots(), io->freeThreadSlots(), gui->freeThreadSlots()}; };

    for (TMResource *busy : {cpu, io, gui}) {
        ASSERT_TRUE(busy->tryAddThread()); // a worker at work
        EXPECT_FALSE(ResourceManager::haltResources(cpu, io, gui));
        busy->removeThread();
        EXPECT_EQ(freeSlots(), (std::vector<int>{4, 2, 1}));
    }
    // A worker blocked in place holds a blocked slot only, which does not prevent the stop.
    ASSERT_TRUE(cpu->tryAddThread());
    ASSERT_TRUE(cpu->tryBlock());
    EXPECT_TRUE(ResourceManager::haltResources(cpu, io, gui));
    EXPECT_EQ(freeSlots(), (std::vector<int>{0, 0, 0}));
    for (TMResource *resource : {cpu, io, gui})
        ResourceManager::resume(resource);
    cpu->unBlock();
    EXPECT_EQ(freeSlots(), (std::vector<int>{4, 2, 1}));
}

// Tasks queued while a resource was stopped get workers when it resumes.
TEST(ResourceManager, ResumeDispatchesWhatQueuedMeanwhile)
{
    TMResource *resource = workerResource(2, 1);
    ASSERT_TRUE(resource->tryStop());
    TestTask task(resource);
    task.start();
    EXPECT_EQ(resource->queuedCount(), 1);
    EXPECT_EQ(resource->runningCount(), 0);
    ResourceManager::resume(resource);
    task.waitDequeued();
    EXPECT_FALSE(task.isActive());
}

TEST(ResourceManager, ApplicationResources)
{
    applicationResources();
    TMResource *cpu = ResourceManager::cpu();
    TMResource *io = ResourceManager::io("/some/path");
    TMResource *gui = ResourceManager::gui();
    ASSERT_NE(cpu, nullptr);
    ASSERT_NE(io, nullptr);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(ResourceManager::io("/another/path"), io);
    EXPECT_EQ(ResourceManager::io(), io);
    for (TMResource *resource : {cpu, io, gui})
        EXPECT_EQ(resource->description(), "Generic Resource");

    EXPECT_EQ(cpu->maxConcurrent(), ResourceManager::cpuThreadCount(QThread::idealThreadCount(), 0, environmentCores()));
    EXPECT_EQ(io->maxConcurrent(), ResourceManager::kIdleIoLanes);
    EXPECT_EQ(gui->maxConcurrent(), 1);
    EXPECT_EQ(gui->freeBlockedSlots(), 0);
    EXPECT_FALSE(gui->tryBlock());

    // The versions' writers have workers of their own beside the IO lanes.
    TMResource *cache = ResourceManager::cacheWriting();
    ASSERT_NE(cache, nullptr);
    EXPECT_NE(cache, io);
    EXPECT_EQ(cache->maxConcurrent(), ResourceManager::kCacheWriterThreads);
    EXPECT_GT(cache->maxConcurrent(), 1);

    // The IO resource is busy: halting fails and gives the CPU and cache writers' slots taken
    // meanwhile back; so it does while a cache writer works.
    ASSERT_TRUE(io->tryAddThread());
    EXPECT_FALSE(ResourceManager::haltAll());
    io->removeThread();
    EXPECT_EQ(cpu->freeThreadSlots(), cpu->maxConcurrent());
    EXPECT_EQ(cache->freeThreadSlots(), cache->maxConcurrent());
    ASSERT_TRUE(cache->tryAddThread());
    EXPECT_FALSE(ResourceManager::haltAll());
    cache->removeThread();
    EXPECT_EQ(cpu->freeThreadSlots(), cpu->maxConcurrent());
    EXPECT_EQ(io->freeThreadSlots(), io->maxConcurrent());

    // The batch items' catalog reads have a few workers of their own, beside the IO thread and
    // the cache writers; halting waits for them as for the others.
    TMResource *readers = ResourceManager::catalogReading();
    ASSERT_NE(readers, nullptr);
    EXPECT_NE(readers, io);
    EXPECT_NE(readers, cache);
    EXPECT_NE(readers, cpu);
    EXPECT_EQ(readers->maxConcurrent(), ResourceManager::kCatalogReaderThreads);
    ASSERT_TRUE(readers->tryAddThread());
    EXPECT_FALSE(ResourceManager::haltAll());
    readers->removeThread();
    for (TMResource *resource : {cpu, io, cache})
        EXPECT_EQ(resource->freeThreadSlots(), resource->maxConcurrent());

    // While imports run one IO lane is closed; it opens when the last of them ends, not before.
    ResourceManager::importBegan();
    ResourceManager::importBegan();
    EXPECT_EQ(io->freeThreadSlots(), ResourceManager::kIdleIoLanes - 1);
    ResourceManager::importEnded();
    EXPECT_EQ(io->freeThreadSlots(), ResourceManager::kIdleIoLanes - 1);
    ResourceManager::importEnded();
    EXPECT_EQ(io->freeThreadSlots(), ResourceManager::kIdleIoLanes);
    EXPECT_EQ(io->heldSlots(), 0);

    // A task on the CPU resource runs on a worker.
    TestTask task(cpu, [](TestTask &self) {
        EXPECT_FALSE(TMMangler::instance().isGui());
        return self.complete();
    });
    task.start();
    task.waitDequeued();

    ResourceManager::snatch();
    ResourceManager::snatch();
    EXPECT_EQ(cpu->queuedCount(), 0);
}

TEST(ResourceManagerDeathTest, OnlyOneManager)
{
    EXPECT_DEATH(
        {
            applicationResources();
            ResourceManager second;
        },
        "Only make one ResourceManager");
}

/*
 * Works out thread counts with functions of the processor count, a preference and the environment
 * text, then builds five resources once and keeps them in static pointers. The getters return
 * these pointers as they stand, so they give null until the constructor has run. Imports share a
 * counter that holds one IO slot from the first overlapping import to the last. Halting stops the
 * resources one after another and resumes those already stopped when one refuses. Slots given
 * back, by the last import or by resume(), are followed by a dispatch so that queued tasks get
 * workers.
 */
#include "ResourceManager.h"

#include "GuiMangler.h"
#include "MAssert.h"
#include "Snatch.h"
#include "TMMangler.h"
#include "TMResource.h"

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {
constexpr int kBlockedSlots = 80;
constexpr int kMinCores = 1;
constexpr int kMaxCores = 64;
} // namespace

TMResource *ResourceManager::s_cpu = nullptr;
TMResource *ResourceManager::s_io = nullptr;
TMResource *ResourceManager::s_cacheWriting = nullptr;
TMResource *ResourceManager::s_catalogReading = nullptr;
TMResource *ResourceManager::s_gui = nullptr;
bool ResourceManager::s_importsNarrowIo = false;

namespace {
std::mutex g_importsLock;
int g_imports = 0;
} // namespace

ResourceManager::ResourceManager(int maxCpuPreference, int maxIoPreference)
{
    // s_cpu is the first pointer set and is never cleared, so it still marks that an instance was
    // made after that object is gone.
    M_ASSERT(s_cpu == nullptr, "Something has gone wrong.  Only make one ResourceManager");
    const int processors = QThread::idealThreadCount();

    // Unset and set stay distinct: without the variable the preference counts, while a text such
    // as abc reads as 0 and clamps to one thread.
    std::optional<QByteArray> cores;
    if (qEnvironmentVariableIsSet("CORES")) {
        cores = qgetenv("CORES");
        qDebug("cores set to %d", coresFromText(*cores));
    }
    const int cpuThreads = cpuThreadCount(processors, maxCpuPreference, cores);
    s_cpu = new TMResource(cpuThreads, kBlockedSlots, nullptr);
    qDebug("Cpu Manager init: %d", cpuThreads);

    const int ioThreads = idleIoThreadCount(processors, maxIoPreference);
    // With 8 processors and no preference this compares 2 lanes with 1 and gives true; with a
    // preference of 3 both counts are 3, so imports hold nothing.
    s_importsNarrowIo = ioThreads > ioThreadCount(processors, maxIoPreference);
    s_io = new TMResource(ioThreads, kBlockedSlots, nullptr);
    s_cacheWriting = new TMResource(kCacheWriterThreads, kBlockedSlots, nullptr);
    s_cacheWriting->setDescription(QStringLiteral("Cache writing"));
    s_catalogReading = new TMResource(kCatalogReaderThreads, kBlockedSlots, nullptr);
    s_catalogReading->setDescription(QStringLiteral("Catalog reading"));

    // The runner lives for the whole run; only its resource is kept.
    auto *runner = new GuiMangler();
    s_gui = runner->resource();
}

TMResource *ResourceManager::cpu()
{
    return s_cpu;
}

TMResource *ResourceManager::gui()
{
    return s_gui;
}

TMResource *ResourceManager::io(const QString &)
{
    return s_io;
}

void ResourceManager::importBegan()
{
    if (!s_io || !s_importsNarrowIo)
        return;
    // The lock covers the slot call as well as the count, so the hold and release of overlapping
    // imports cannot change places.
    std::lock_guard<std::mutex> locker(g_importsLock);
    if (g_imports++ == 0)
        s_io->holdSlot();
}

void ResourceManager::importEnded()
{
    if (!s_io || !s_importsNarrowIo)
        return;
    {
        std::lock_guard<std::mutex> locker(g_importsLock);
        // An import that began before the resources were made held nothing.
        if (g_imports == 0 || --g_imports > 0)
            return;
        s_io->releaseHeldSlot();
    }
    // The lane opened again takes what queued behind the import.
    TMMangler::instance().dispatchWorkers(s_io);
}

TMResource *ResourceManager::cacheWriting()
{
    return s_cacheWriting;
}

TMResource *ResourceManager::catalogReading()
{
    return s_catalogReading;
}

int ResourceManager::defaultCpuThreadsFor(int processors)
{
    return std::max(2, processors);
}

int ResourceManager::maxIoThreadsFor(int processors)
{
    // Half the CPU threads, but at least 4: 8 processors give 4, 16 give 8.
    return std::max(defaultCpuThreadsFor(processors) / 2, 4);
}

int ResourceManager::defaultBatchItemsFor(int processors)
{
    // Adding 0.5 before the floor rounds log2 to the nearest whole number: 6 processors give about
    // 2.58, so 3; 32 give 5, capped at 4.
    const int items = static_cast<int>(std::floor(std::log2(static_cast<double>(defaultCpuThreadsFor(processors))) + 0.5));
    return std::min(items, 4);
}

int ResourceManager::defaultCpuThreads()
{
    return defaultCpuThreadsFor(QThread::idealThreadCount());
}

int ResourceManager::maxCpuThreads()
{
    return defaultCpuThreads();
}

int ResourceManager::defaultIoThreads()
{
    return 1;
}

int ResourceManager::maxIoThreads()
{
    return maxIoThreadsFor(QThread::idealThreadCount());
}

int ResourceManager::defaultBatchItems()
{
    return defaultBatchItemsFor(QThread::idealThreadCount());
}

int ResourceManager::maxBatchItems()
{
    return defaultBatchItems() + 2;
}

int ResourceManager::coresFromText(const QByteArray &text)
{
    // atoi's reading (leading blanks, a sign, digits, anything after ignored), without its
    // undefined behaviour on overflow.
    const long value = std::strtol(text.constData(), nullptr, 10);
    // Clamped while still a long: strtol saturates on overflow, so a huge number ends as 64, not
    // as a truncated int.
    return static_cast<int>(std::clamp<long>(value, kMinCores, kMaxCores));
}

int ResourceManager::cpuThreadCount(int processors, int maxCpuPreference, const std::optional<QByteArray> &cores)
{
    // The variable wins over the preference and over the machine limit.
    if (cores)
        return coresFromText(*cores);
    const int machine = defaultCpuThreadsFor(processors);
    // A preference can only lower the count: on 8 processors 3 gives 3, and 12 gives 8.
    if (maxCpuPreference > 0)
        return std::min(maxCpuPreference, machine);
    return machine;
}

int ResourceManager::ioThreadCount(int processors, int maxIoPreference)
{
    if (maxIoPreference > 0)
        return std::min(maxIoPreference, maxIoThreadsFor(processors));
    return 1;
}

int ResourceManager::idleIoThreadCount(int processors, int maxIoPreference)
{
    if (maxIoPreference > 0)
        return ioThreadCount(processors, maxIoPreference);
    return std::min(kIdleIoLanes, maxIoThreadsFor(processors));
}

bool ResourceManager::haltAll()
{
    if (s_cacheWriting && !s_cacheWriting->tryStop())
        return false;
    if (s_catalogReading && !s_catalogReading->tryStop()) {
        if (s_cacheWriting)
            resume(s_cacheWriting);
        return false;
    }
    if (haltResources(s_cpu, s_io, s_gui))
        return true;
    // haltResources has already resumed whatever it stopped, so just these two are left to undo.
    if (s_catalogReading)
        resume(s_catalogReading);
    if (s_cacheWriting)
        resume(s_cacheWriting);
    return false;
}

bool ResourceManager::haltResources(TMResource *cpu, TMResource *io, TMResource *gui)
{
    if (!cpu->tryStop())
        return false;
    if (!io->tryStop()) {
        resume(cpu);
        return false;
    }
    if (!gui->tryStop()) {
        resume(io);
        resume(cpu);
        return false;
    }
    // The slots stay taken: no worker is dispatched for these resources any more.
    return true;
}

void ResourceManager::resume(TMResource *resource)
{
    // The slots come back before the dispatch, which starts workers only for slots it can take.
    resource->releaseStop();
    // Tasks queued while the resource was stopped found no slot, and a worker woken from an
    // in-place wait meanwhile sits on the reintegration stack: both need a dispatch now.
    TMMangler::instance().dispatchWorkers(resource);
}

void ResourceManager::snatch()
{
    // Built on the first call with the s_cpu of that moment and kept from then on, so the first
    // call belongs after the constructor.
    static Snatch s_snatch(s_cpu);
    s_snatch.snatch();
}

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
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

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

// The imports running, the room given beside their pass and the holds it takes, under
// g_importsLock; the reviewer that reads the room while imports run.
std::mutex g_importsLock;
int g_imports = 0;
int g_room = 0;
bool g_ioHeld = false;
int g_cpuHolds = 0;
bool g_roomReviews = true;

struct RoomReviewer
{
    std::mutex lock;
    std::condition_variable stop;
    bool stopping = false;
    std::thread thread;
};
// Not destroyed at exit: an import may still run then, and its reviewer with it.
RoomReviewer *g_reviewer = nullptr;

// The machine's busy and counted clock ticks so far over all processors, from /proc/stat's
// first line, and the program's own (all its threads), from /proc/self/stat; false when either
// cannot be read.
struct Ticks
{
    unsigned long long busy = 0;
    unsigned long long total = 0;
    unsigned long long own = 0;
};

bool readTicks(Ticks &ticks)
{
    std::ifstream machine("/proc/stat");
    std::string label;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    if (!(machine >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) || label != "cpu")
        return false;
    ticks.busy = user + nice + system + irq + softirq + steal;
    ticks.total = ticks.busy + idle + iowait;
    std::ifstream self("/proc/self/stat");
    std::string line;
    if (!std::getline(self, line))
        return false;
    // The command may hold blanks and parentheses: the fields are counted after its last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // State is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        else if (index == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    if (!fields)
        return false;
    ticks.own = utime + stime;
    return true;
}

// Every kRoomReviewMs while imports run: the processors other programs kept busy since the last
// look (the machine's busy ones less the program's own, so that previews filling idle
// processors do not count against themselves) give the room beside the pass.
void reviewRoom(RoomReviewer *reviewer, int processors, int cpuSlots)
{
    Ticks before;
    bool have = readTicks(before);
    int logged = 0;
    std::unique_lock<std::mutex> lock(reviewer->lock);
    while (!reviewer->stop.wait_for(lock, std::chrono::milliseconds(ResourceManager::kRoomReviewMs),
                                    [reviewer] { return reviewer->stopping; })) {
        Ticks now;
        if (!readTicks(now)) {
            have = false;
            continue;
        }
        if (have && now.total > before.total) {
            const double span = double(now.total - before.total);
            const double busy = processors * double(now.busy - before.busy) / span;
            const double own = processors * double(now.own - before.own) / span;
            const double others = std::max(0.0, busy - own);
            const int room = ResourceManager::roomBesidePass(processors, others, cpuSlots);
            ResourceManager::setRoomBesidePass(room);
            // Said as the room opens and closes, for a run's log to show when previews went
            // beside the pass.
            if ((room > 0) != (logged > 0)) {
                qDebug("Room beside the import's pass: %d CPU workers (other programs kept %.1f of %d processors busy)",
                       room, others, processors);
                logged = room;
            }
        }
        before = now;
        have = true;
    }
}

} // namespace

ResourceManager::ResourceManager(int maxCpuPreference, int maxIoPreference)
{
    M_ASSERT(s_cpu == nullptr, "Something has gone wrong.  Only make one ResourceManager");
    const int processors = QThread::idealThreadCount();

    std::optional<QByteArray> cores;
    if (qEnvironmentVariableIsSet("CORES")) {
        cores = qgetenv("CORES");
        qDebug("cores set to %d", coresFromText(*cores));
    }
    const int cpuThreads = cpuThreadCount(processors, maxCpuPreference, cores);
    s_cpu = new TMResource(cpuThreads, kBlockedSlots, nullptr);
    qDebug("Cpu Manager init: %d", cpuThreads);

    const int ioThreads = idleIoThreadCount(processors, maxIoPreference);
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
    std::lock_guard<std::mutex> locker(g_importsLock);
    if (g_imports++ > 0)
        return;
    // The pass begins with the lane to itself; the first review gives what room there is.
    g_room = 0;
    g_ioHeld = true;
    s_io->holdSlot();
    if (g_roomReviews) {
        g_reviewer = new RoomReviewer;
        g_reviewer->thread = std::thread(reviewRoom, g_reviewer, QThread::idealThreadCount(), s_cpu->maxConcurrent());
    }
}

void ResourceManager::importEnded()
{
    if (!s_io || !s_importsNarrowIo)
        return;
    RoomReviewer *reviewer = nullptr;
    {
        std::lock_guard<std::mutex> locker(g_importsLock);
        // An import that began before the resources were made held nothing.
        if (g_imports == 0 || --g_imports > 0)
            return;
        if (g_ioHeld)
            s_io->releaseHeldSlot();
        for (; g_cpuHolds > 0; --g_cpuHolds)
            s_cpu->releaseHeldSlot();
        g_ioHeld = false;
        g_room = 0;
        reviewer = std::exchange(g_reviewer, nullptr);
    }
    // The reviewer finds no import any more and changes nothing on its way out; it is let go
    // outside the lock, which its last review may be waiting for.
    if (reviewer) {
        {
            std::lock_guard<std::mutex> lock(reviewer->lock);
            reviewer->stopping = true;
        }
        reviewer->stop.notify_all();
        reviewer->thread.join();
        delete reviewer;
    }
    // The lanes and slots opened again take what queued behind the import.
    TMMangler::instance().dispatchWorkers(s_cpu);
    TMMangler::instance().dispatchWorkers(s_io);
}

int ResourceManager::roomBesidePass(int processors, double othersBusy, int cpuSlots)
{
    // Only a machine at least half idle beside the pass: measured at loads where other programs
    // kept 5 to 10 of 15 processors busy, previews in the 2 to 6 processors left delayed the
    // first thumbnails (the pass shares the catalog's writer and its readers' locks with them
    // too, and waits whenever a holder is preempted).
    const double left = double(processors) - othersBusy - kPassProcessors;
    if (!(left >= std::max(1.0, processors / 2.0)))
        return 0;
    return std::clamp(int(left), 0, std::max(0, cpuSlots - 1));
}

void ResourceManager::setRoomBesidePass(int workers)
{
    if (!s_io || !s_importsNarrowIo)
        return;
    bool opened = false;
    {
        std::lock_guard<std::mutex> locker(g_importsLock);
        if (g_imports == 0)
            return;
        const int cpuSlots = s_cpu->maxConcurrent();
        const int room = std::clamp(workers, 0, std::max(0, cpuSlots - 1));
        // Without room the CPU resource stays whole, as for work of the user's beside an import
        // on a busy machine; the few previews still in flight then end at its width.
        const int cpuHolds = room > 0 ? cpuSlots - room : 0;
        for (; g_cpuHolds < cpuHolds; ++g_cpuHolds)
            s_cpu->holdSlot();
        for (; g_cpuHolds > cpuHolds; --g_cpuHolds) {
            s_cpu->releaseHeldSlot();
            opened = true;
        }
        const bool ioHeld = room == 0;
        if (ioHeld && !g_ioHeld)
            s_io->holdSlot();
        if (!ioHeld && g_ioHeld) {
            s_io->releaseHeldSlot();
            opened = true;
        }
        g_ioHeld = ioHeld;
        g_room = room;
    }
    if (opened) {
        TMMangler::instance().dispatchWorkers(s_cpu);
        TMMangler::instance().dispatchWorkers(s_io);
    }
}

int ResourceManager::roomBesidePass()
{
    std::lock_guard<std::mutex> locker(g_importsLock);
    return g_room;
}

void ResourceManager::setRoomReviewsForTests(bool reviews)
{
    std::lock_guard<std::mutex> locker(g_importsLock);
    g_roomReviews = reviews;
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
    return std::max(defaultCpuThreadsFor(processors) / 2, 4);
}

int ResourceManager::defaultBatchItemsFor(int processors)
{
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
    return static_cast<int>(std::clamp<long>(value, kMinCores, kMaxCores));
}

int ResourceManager::cpuThreadCount(int processors, int maxCpuPreference, const std::optional<QByteArray> &cores)
{
    // The variable wins over the preference and over the machine limit.
    if (cores)
        return coresFromText(*cores);
    const int machine = defaultCpuThreadsFor(processors);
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
    resource->releaseStop();
    // Tasks queued while the resource was stopped found no slot, and a worker woken from an
    // in-place wait meanwhile sits on the reintegration stack: both need a dispatch now.
    TMMangler::instance().dispatchWorkers(resource);
}

void ResourceManager::snatch()
{
    static Snatch s_snatch(s_cpu);
    s_snatch.snatch();
}

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class TMResource;

// Creates the application's three thread resources — CPU work, file IO, and GUI-thread work —
// and answers which one a task runs on. It decides how many worker threads each may use from
// the machine, the preferences and the "CORES" environment variable, supplies the defaults and
// limits the performance preferences offer, and can halt all resources at once for shut-down.
class ResourceManager
{
public:
    // The one instance, made by the globals during their late start-up on the GUI thread, with
    // the preferences "/Preferences/Devel/maxCPU" and "/Preferences/Devel/maxIO" (0 or less:
    // not set).
    explicit ResourceManager(int maxCpuPreference = 0, int maxIoPreference = 0);

    static TMResource *cpu();
    static TMResource *gui();
    // Every path shares the one IO resource. Without an IO preference it has kIdleIoLanes
    // threads, one of them closed while an import runs (importBegan to importEnded, counted over
    // the jobs): the import's pass keeps the IO lane to itself, since a second one lets the
    // previews' loads in beside it and delays every file's first thumbnail, and once it ends the
    // previews' loads (version, master, EXIF, reader) have two lanes rather than one thread.
    static TMResource *io(const QString &path = QString());
    static constexpr int kIdleIoLanes = 2;
    static void importBegan();
    static void importEnded();
    // The versions' writers' own IO resource (kCacheWriterThreads workers): they write the
    // preview cache and the catalog's thumbnails, not the photographer's files, each with a sync
    // of its own, and a browse's previews queued behind the one IO thread, one sync after the
    // other. Null until the one instance is made.
    static TMResource *cacheWriting();
    static constexpr int kCacheWriterThreads = 4;
    // The catalog reads of batch items (kCatalogReaderThreads workers): their proxy versions'
    // rows and settings, which only read the catalog, each thread on a connection of its own
    // beside the IO thread's. A few threads, not the processing resource: every thread's
    // connection keeps a page cache of its own, which over a browse's thousands of settings fills
    // to its limit in each. Null until the one instance is made.
    static TMResource *catalogReading();
    static constexpr int kCatalogReaderThreads = 2;

    static int defaultCpuThreads();
    static int maxCpuThreads();
    static int defaultIoThreads();
    static int maxIoThreads();
    static int defaultBatchItems();
    static int maxBatchItems();

    // The same for a machine that reports the given number of processors.
    static int defaultCpuThreadsFor(int processors);
    static int maxIoThreadsFor(int processors);
    static int defaultBatchItemsFor(int processors);

    // The thread counts the constructor uses. cores is the value of "CORES", or none when the
    // variable is not set.
    static int cpuThreadCount(int processors, int maxCpuPreference, const std::optional<QByteArray> &cores);
    static int ioThreadCount(int processors, int maxIoPreference);
    // The IO resource's threads when no import runs: the preference's count, else kIdleIoLanes
    // (an import then closes all but ioThreadCount's one).
    static int idleIoThreadCount(int processors, int maxIoPreference);
    // "CORES" read as C's atoi reads a number (text that is no number gives 0), then clamped to
    // 1..64 (decision 42).
    static int coresFromText(const QByteArray &text);

    // Tries to stop all resources (the cache writers' first); on any failure leaves every resource
    // as it was.
    static bool haltAll();
    // The same over the given resources.
    static bool haltResources(TMResource *cpu, TMResource *io, TMResource *gui);
    // Gives a stopped resource its slots back and puts workers on whatever queued meanwhile.
    static void resume(TMResource *resource);

    // The painting hook; the snatch object is disabled, so this has no effect on scheduling.
    static void snatch();

private:
    static TMResource *s_cpu;
    static TMResource *s_io;
    static TMResource *s_cacheWriting;
    static TMResource *s_catalogReading;
    static TMResource *s_gui;
    // Whether imports close an IO lane (no preference set).
    static bool s_importsNarrowIo;
};

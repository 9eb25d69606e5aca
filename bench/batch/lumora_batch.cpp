// The batch yardstick: image files opened in the default catalog of a temporary home, one version
// each with the default settings, sent to one batch queue with one full-size output (a JPEG of
// quality 90 in sRGB, or a 16-bit TIFF in sRGB) and written by the program's own batch controller,
// batch assets, proxies and output assets, with the controller's flight limit given. Each item is
// queued as soon as its version is made, so the first items run while the later versions are made.
// LUMORA_BATCH_PHASES set prints on stderr when each phase of the process ended, in seconds since
// it started. It prints the wall and CPU time of the batch run alone (from the first item queued to
// the last retired), its busy share CPU / (wall x worker threads), and the peak memory of the whole
// process, so that bench/batch.sh can set it beside other raw developers' batch runs. A run that
// succeeds ends at once after its figures, with its temporary home removed (quickEnd).
//
//   lumora_batch FLIGHT jpeg|tiff16 OUTPUT_FOLDER INPUT...
//
// A file that cannot be opened, a failed item or an output folder that cannot be written end it
// with a message and exit status 1; wrong arguments with status 2.

#include "BenchScheduler.h"
#include "BenchVersion.h"
#include "batch/BenchBatchRun.h"

#include "AssetHub.h"
#include "BatchControllerAsset.h"
#include "BatchItem.h"
#include "BatchQueue.h"
#include "DbManager.h"
#include "Rename.h"
#include "WorkieHub.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "lumora_batch: %s\n", qPrintable(message));
    return 1;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Seconds since the process started (its start time from /proc/self/stat), so that the phases
// before the batch run (loading the libraries, the start-up, the catalog, the versions) and after
// it show beside the whole process's wall time.
double sinceStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    static const double started = [&stat] {
        if (!stat.open(QIODevice::ReadOnly))
            return -1.0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Field 22 of the line (the 20th after the state), in clock ticks since the boot.
        return fields.size() > 19 ? fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK)) : -1.0;
    }();
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    return started < 0 ? 0.0 : double(boot.tv_sec) + double(boot.tv_nsec) / 1e9 - started;
}

void phase(const char *name)
{
    if (qEnvironmentVariableIsSet("LUMORA_BATCH_PHASES"))
        std::fprintf(stderr, "phase %-10s %.3f s\n", name, sinceStart());
}

// An orderly but quick end once the run is over: every output has been written, synced and
// counted, and the catalogs live in the yardstick's temporary home, which is removed here. Closing
// them one file after another (a checkpoint and two syncs each), the layers' destructors and the
// removal of the home by its static object would only come before the same end.
[[noreturn]] void quickEnd(int status)
{
    phase("exit");
    std::fflush(stdout);
    std::fflush(stderr);
    QTemporaryDir &home = benchcatalog::temporaryHome();
    if (home.isValid())
        QDir(home.path()).removeRecursively();
    _exit(status);
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    phase("main");
    std::atexit([] { phase("exit"); });
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: lumora_batch FLIGHT jpeg|tiff16 OUTPUT_FOLDER INPUT...\n");
        return 2;
    }
    bool numeric = false;
    const int flight = arguments.at(1).toInt(&numeric);
    const QString format = arguments.at(2);
    if (!numeric || flight < 1 || (format != QLatin1String("jpeg") && format != QLatin1String("tiff16"))) {
        std::fprintf(stderr, "usage: lumora_batch FLIGHT jpeg|tiff16 OUTPUT_FOLDER INPUT...\n");
        return 2;
    }
    const QString output = QFileInfo(arguments.at(3)).absoluteFilePath();
    QString error;
    const MString srgb = benchbatch::startUp(output, error);
    if (srgb.isEmpty())
        return fail(error);

    phase("startup");
    // The versions go into the catalog the catalog manager makes at its first start in the
    // yardstick's home, as a running program's batch works in a catalog it has open; a catalog
    // of the yardstick's own beside it was made, initialised and closed for nothing.
    const QList<DbIndex> mounted = DbManager::instance()->mountedDbs();
    if (mounted.isEmpty())
        return fail(QStringLiteral("the catalog manager made no catalog in %1").arg(globals->getUserHome().qstring()));
    const DbIndex catalog = mounted.first();
    phase("catalog");
    const QStringList inputs = arguments.mid(4);
    const double cpuBefore = cpuSeconds();
    benchbatch::Output file;
    file.fileFormat = format == QLatin1String("jpeg") ? OutputFormat::Jpeg : OutputFormat::Tiff16;
    file.profile = srgb;
    // The versions are made as the first items run (benchbatch::runAsMade).
    const double wall = benchbatch::runAsMade(inputs, catalog, output, flight, file, error);
    if (wall < 0)
        return fail(error);
    const double cpu = cpuSeconds() - cpuBefore;
    phase("run");
    // The worker threads of the CPU resource: CORES when set (clamped as the scheduler does),
    // else every processor.
    const int cores = qEnvironmentVariableIntValue("CORES");
    const int workers = cores > 0 ? std::min(cores, 64) : QThread::idealThreadCount();

    const QStringList written = QDir(output).entryList(QDir::Files);
    std::printf("%d items -> %s: %lld files, flight %d, %d workers\n", int(inputs.size()), qPrintable(output),
                static_cast<long long>(written.size()), flight, workers);
    std::printf("batch wall %.3f s, cpu %.3f s, busy %.1f %%, peak %.1f MB\n", wall, cpu,
                wall > 0 ? 100.0 * cpu / (wall * workers) : 0.0, peakMegabytes());
    if (written.size() != inputs.size())
        return fail(QStringLiteral("%1 of %2 items were not written").arg(inputs.size() - written.size()).arg(inputs.size()));
    phase("printed");
    quickEnd(0);
}

// The batch yardstick: image files opened in a temporary catalog, one version each with the
// default settings, sent to one batch queue with one full-size output (a JPEG of quality 90 in
// sRGB, or a 16-bit TIFF in sRGB) and written by the program's own batch controller, batch
// assets, proxies and output assets, with the controller's flight limit given. It prints the
// wall and CPU time of the batch run alone (from the first item queued to the last retired), its
// busy share CPU / (wall x worker threads), and the peak memory of the whole process, so that
// bench/batch.sh can set it beside other raw developers' batch runs.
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
#include "Rename.h"
#include "WorkieHub.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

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

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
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

    benchcatalog::BenchCatalog catalog;
    const QList<AssetPtr<VersionAsset>> versions = benchbatch::versionsOf(arguments.mid(4), catalog.index, error);
    if (versions.isEmpty())
        return fail(error);

    const double cpuBefore = cpuSeconds();
    benchbatch::Output file;
    file.fileFormat = format == QLatin1String("jpeg") ? OutputFormat::Jpeg : OutputFormat::Tiff16;
    file.profile = srgb;
    const double wall = benchbatch::run(versions, output, flight, file);
    const double cpu = cpuSeconds() - cpuBefore;
    // The worker threads of the CPU resource: CORES when set (clamped as the scheduler does),
    // else every processor.
    const int cores = qEnvironmentVariableIntValue("CORES");
    const int workers = cores > 0 ? std::min(cores, 64) : QThread::idealThreadCount();

    const QStringList written = QDir(output).entryList(QDir::Files);
    std::printf("%d items -> %s: %lld files, flight %d, %d workers\n", int(versions.size()), qPrintable(output),
                static_cast<long long>(written.size()), flight, workers);
    std::printf("batch wall %.3f s, cpu %.3f s, busy %.1f %%, peak %.1f MB\n", wall, cpu,
                wall > 0 ? 100.0 * cpu / (wall * workers) : 0.0, peakMegabytes());
    if (written.size() != versions.size())
        return fail(QStringLiteral("%1 of %2 items were not written").arg(versions.size() - written.size()).arg(versions.size()));
    return 0;
}

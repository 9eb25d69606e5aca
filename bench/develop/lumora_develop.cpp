// The develop yardstick: one image file opened in the catalog that the program's first start
// makes in a temporary home, a version of it with the default settings (mirrored and turned as
// its orientation says), developed at full size and converted into sRGB by the post pipeline as
// the program outputs it, and written as a JPEG of quality 90 with the sRGB profile embedded,
// through the program's own readers, steps, renderers and output assets. It prints the wall time, the CPU time of all threads and the peak memory of the whole
// process, so that bench/develop.sh can set it beside other raw developers.
//
//   lumora_develop INPUT OUTPUT.jpg
//
// A missing or unsupported file, an output folder that cannot be written and a failed render
// end it with a message and exit status 1; wrong arguments with status 2.

#include "BenchScheduler.h"
#include "BenchVersion.h"

#include "DbManager.h"
#include "ICCTypes.h"
#include "JpegOutputAsset.h"
#include "Pipes.h"
#include "PostImageExtraPipeSettings.h"
#include "TileStack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

using benchcatalog::versionOf;
using benchcatalog::waitFor;

constexpr int kQuality = 90;
// The resolution other developers write by default; EXIF readers expect one.
constexpr int kDotsPerInch = 300;

int fail(const QString &message)
{
    std::fprintf(stderr, "lumora_develop: %s\n", qPrintable(message));
    return 1;
}

struct Usage {
    double cpuSeconds;
    double peakMegabytes;
};

Usage processUsage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_maxrss) / 1024.0};
}

} // namespace

int main(int argc, char **argv)
{
    const auto started = std::chrono::steady_clock::now();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: lumora_develop INPUT OUTPUT.jpg\n");
        return 2;
    }
    const QFileInfo input(arguments.at(1));
    const QString output = QFileInfo(arguments.at(2)).absoluteFilePath();
    if (!input.isFile() || !input.isReadable())
        return fail(QStringLiteral("cannot read %1: %2").arg(input.filePath(),
                                                             input.exists() ? QStringLiteral("not a readable file")
                                                                            : QStringLiteral("no such file")));
    const QFileInfo folder(QFileInfo(output).absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return fail(QStringLiteral("cannot write into %1: %2").arg(folder.filePath(),
                                                                   folder.isDir() ? QStringLiteral("not writable")
                                                                                  : QStringLiteral("no such folder")));

    QString startError;
    const MString srgb = benchcatalog::programStartUp(startError);
    if (srgb.isEmpty())
        return fail(startError);

    // The catalog a first start makes in the temporary home: a catalog of its own beside it
    // cost a third set of catalog files (about 20 ms of every run).
    const QList<DbIndex> catalogs = DbManager::instance()->mountedDbs();
    if (catalogs.isEmpty())
        return fail(QStringLiteral("the start-up made no catalog"));
    QString error;
    int turns = 0;
    const AssetPtr<VersionAsset> version = versionOf(QFileInfo(input.canonicalFilePath()), catalogs.first(), turns, error);
    if (version.isNull())
        return fail(error);
    if (version->tileStack(0).isNull() || version->tileStack(0)->size().isEmpty())
        return fail(QStringLiteral("%1 gives no image to develop").arg(input.filePath()));
    // As the program outputs a version: the post pipeline takes the developed image in the
    // working space and converts it into the output profile.
    auto *post = new PostImageExtraPipeSettings;
    post->setWProfile(MString(QString::fromLatin1(kLinearWorkingProfileName)));
    post->setProfile(srgb);
    const AssetPtr<TileStack> stack(new TileStack(PostPipe::instance(), post, BaseAssetPtr(version.get()), 0, true));
    if (stack->size().isEmpty())
        return fail(QStringLiteral("%1 gives no image to output").arg(input.filePath()));

    AssetPtr<JpegOutputAsset> jpeg(new JpegOutputAsset(BaseAssetPtr(version.get())));
    jpeg->setImage(stack);
    jpeg->setQuality(kQuality);
    // Upright, as the other developers write it.
    jpeg->setRotate(turns);
    jpeg->setFilename(MString(output));
    jpeg->setOverwrite(true);
    jpeg->setEmbedProfile(true);
    jpeg->setOutputProfilePath(srgb);
    jpeg->setEmbedExif(true);
    jpeg->setOutputDPI(kDotsPerInch);
    jpeg->setExifAsset(version->imageMaster()->exifAsset());
    jpeg->setSettingsAsset(version->settingsAsset());
    if (waitFor(BaseAssetPtr(jpeg.get())) != 0)
        return fail(QStringLiteral("developing %1 into %2 failed").arg(input.filePath(), output));

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Usage usage = processUsage();
    const QSize size = (turns & 1) ? stack->size().transposed() : stack->size();
    std::printf("%s -> %s: %d x %d, JPEG quality %d\n", qPrintable(input.filePath()), qPrintable(jpeg->filename().qstring()),
                size.width(), size.height(), kQuality);
    std::printf("wall %.3f s, cpu %.3f s, peak %.1f MB\n", wall, usage.cpuSeconds, usage.peakMegabytes);
    return 0;
}

// The develop yardstick: one image file opened in the catalog that the program's first start
// makes in a temporary home, a version of it with the default settings (mirrored and turned as
// its orientation says), developed at full size and converted into sRGB by the post pipeline as
// the program outputs it, and written as a JPEG of quality 90 with the sRGB profile embedded,
// through the program's own readers, steps, renderers and output assets. It prints the wall time, the CPU time of all threads and the peak memory of the whole
// process, so that bench/develop.sh can set it beside other raw developers.
//
//   lumora_develop INPUT OUTPUT.jpg [REGION.xmp ...]
//
// Each REGION.xmp is one local adjustment region's record as the catalog keeps it (the region's
// own packet, its kind in "mreg:type"): they are read as the program reads such a record and put
// into a layer of their own at one stop more exposure, so that the develop makes their masks
// (how much a hostile or large region costs is measured so, with /usr/bin/time -v).
//
// A missing or unsupported file, an output folder that cannot be written, a region record that
// does not read and a failed render end it with a message and exit status 1; wrong arguments
// with status 2.

#include "BenchScheduler.h"
#include "BenchVersion.h"

#include "DbManager.h"
#include "ICCTypes.h"
#include "JpegOutputAsset.h"
#include "Pipes.h"
#include "PostImageExtraPipeSettings.h"
#include "TileStack.h"

#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsRegion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>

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

// The layer (id and position 1) of the region records in the files, at one stop more exposure,
// applied to the version's settings; the reason when a file or record does not read.
QString addRegionLayer(VersionAsset &version, const QStringList &files)
{
    constexpr int kExposureOption = 46;
    const AssetPtr<SettingsAsset> settings = version.settingsAsset();
    if (settings.isNull() || waitFor(BaseAssetPtr(settings.get())) != 0)
        return QStringLiteral("cannot read the version's settings");
    Settings change(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(1);
    layer->setLayerPos(1);
    layer->setOptions(new OptionList(true));
    layer->options()->setDouble(kExposureOption, 0, 1.0, false);
    change.addLayer(layer);
    const QRegularExpression kind(QStringLiteral("mreg:type=\"([^\"]+)\""));
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1: %2").arg(name, file.errorString());
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch match = kind.match(text);
        std::unique_ptr<SettingsRegion> region(match.hasMatch() ? SettingsRegion::makeKind(match.captured(1)) : nullptr);
        if (!region)
            return QStringLiteral("%1 holds no region record of a known kind").arg(name);
        if (!region->fromString(text))
            return QStringLiteral("the region record in %1 does not read").arg(name);
        region->setRegionID(layer->nextRegionID());
        region->setRegionPos(-1);
        layer->addRegion(region.release());
    }
    if (!settings->changeSettings(&change))
        return QStringLiteral("the version takes no settings change");
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    const auto started = std::chrono::steady_clock::now();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: lumora_develop INPUT OUTPUT.jpg [REGION.xmp ...]\n");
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
    if (arguments.size() > 3) {
        const QString regionsError = addRegionLayer(*version.get(), arguments.mid(3));
        if (!regionsError.isEmpty())
            return fail(regionsError);
    }
    if (version->tileStack(0).isNull() || version->tileStack(0)->size().isEmpty())
        return fail(QStringLiteral("%1 gives no image to develop").arg(input.filePath()));
    // As the program outputs a version: the post pipeline takes the developed image in the
    // working space and converts it into the output profile.
    auto *post = new PostImageExtraPipeSettings;
    post->setWProfile(MString(QString::fromLatin1(kLinearWorkingProfileName)));
    post->setProfile(srgb);
    // The JPEG takes the 8-bit tiles a batch's JPEG output asks for.
    post->setEightBitOutput(true);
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

// The colour yardstick's program (bench/develop_colour.sh): one image file opened in the catalog
// that the program's first start makes in a temporary home, a version of it with the default
// settings, and the three pictures of it a user sees, written into a folder:
//   develop.jpg   the full-size develop converted into sRGB by the post pipeline, as
//                 lumora_develop writes it (JPEG quality 90, the sRGB profile embedded);
//   develop8.tif  the same 8-bit tiles as an 8-bit TIFF, which sets the JPEG's coding apart from
//                 the 8-bit encoding;
//   develop16.tif the same develop as a 16-bit TIFF (the sRGB profile embedded), which sets the
//                 8-bit encoding apart from the steps before it;
//   thumbnail.jpg the thumbnail the version's writer stores in the catalog's thumbs file;
//   preview.jpg   the preview file the version's writer keeps beside the catalog;
//   preview16.tif the preview's develop (its level, working space 0) as a 16-bit TIFF, which sets
//                 the preview's and the thumbnail's 8-bit coding apart from their develop.
// The thumbnail and the preview are what the writer made, read back from where it put them,
// with the profile it embedded.
//
//   lumora_outputs INPUT FOLDER
//
// A file that does not open or develop, a writer that stores nothing and a folder that cannot be
// written end it with a message and exit status 1; wrong arguments with status 2.

#include "BenchScheduler.h"
#include "BenchVersion.h"

#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "ICCManager.h"
#include "ICCTypes.h"
#include "JpegOutputAsset.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "Pipes.h"
#include "PostImageExtraPipeSettings.h"
#include "ThumbTable.h"
#include "TiffOutputAsset.h"
#include "TileStack.h"
#include "VersionWriterAsset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <tuple>

namespace {

using benchcatalog::versionOf;
using benchcatalog::waitFor;

int fail(const QString &message)
{
    std::fprintf(stderr, "lumora_outputs: %s\n", qPrintable(message));
    return 1;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: lumora_outputs INPUT FOLDER\n");
        return 2;
    }
    const QFileInfo input(arguments.at(1));
    const QDir folder(arguments.at(2));
    if (!input.isFile() || !input.isReadable())
        return fail(QStringLiteral("cannot read %1").arg(input.filePath()));
    if (!folder.exists() || !QFileInfo(folder.path()).isWritable())
        return fail(QStringLiteral("cannot write into %1").arg(folder.path()));

    QString error;
    const MString srgb = benchcatalog::programStartUp(error);
    if (srgb.isEmpty())
        return fail(error);
    const QList<DbIndex> catalogs = DbManager::instance()->mountedDbs();
    if (catalogs.isEmpty())
        return fail(QStringLiteral("the start-up made no catalog"));
    const DbIndex catalog = catalogs.first();
    int turns = 0;
    const AssetPtr<VersionAsset> version = versionOf(QFileInfo(input.canonicalFilePath()), catalog, turns, error);
    if (version.isNull())
        return fail(error);
    if (version->tileStack(0).isNull() || version->tileStack(0)->size().isEmpty())
        return fail(QStringLiteral("%1 gives no image to develop").arg(input.filePath()));

    // The develop, as lumora_develop writes it (from the 8-bit tiles a batch's JPEG output asks
    // for), the same tiles uncompressed, and at 16 bits; the preview's develop at 16 bits, at the
    // level and in the working space the version's writer renders it.
    const auto postStack = [&](bool eightBit, int mip, const MString &profile) {
        auto *post = new PostImageExtraPipeSettings;
        post->setWProfile(MString(QString::fromLatin1(kLinearWorkingProfileName)));
        post->setProfile(profile);
        post->setEightBitOutput(eightBit);
        return AssetPtr<TileStack>(new TileStack(PostPipe::instance(), post, BaseAssetPtr(version.get()), mip, true));
    };
    const MString space0 = ICCManager::workingSpace(0);
    const int previewMip = VersionWriterAsset::previewMip([&version](int level) {
        const AssetPtr<TileStack> stack = version->tileStack(level);
        return stack.isNull() ? 0 : stack->size().width();
    });
    AssetPtr<JpegOutputAsset> jpeg(new JpegOutputAsset(BaseAssetPtr(version.get())));
    jpeg->setQuality(90);
    AssetPtr<TiffOutputAsset> tiff8(new TiffOutputAsset(BaseAssetPtr(version.get())));
    AssetPtr<TiffOutputAsset> tiff(new TiffOutputAsset(BaseAssetPtr(version.get())));
    tiff->set16Bit(true);
    AssetPtr<TiffOutputAsset> preview16(new TiffOutputAsset(BaseAssetPtr(version.get())));
    preview16->set16Bit(true);
    const std::tuple<OutputAsset *, const char *, AssetPtr<TileStack>, MString> develops[] = {
        {jpeg.get(), "develop.jpg", postStack(true, 0, srgb), srgb},
        {tiff8.get(), "develop8.tif", postStack(true, 0, srgb), srgb},
        {tiff.get(), "develop16.tif", postStack(false, 0, srgb), srgb},
        {preview16.get(), "preview16.tif", postStack(false, previewMip, space0), space0}};
    for (const auto &[output, name, stack, profile] : develops) {
        output->setImage(stack);
        output->setFilename(MString(folder.absoluteFilePath(QString::fromLatin1(name))));
        output->setOverwrite(true);
        output->setEmbedProfile(true);
        output->setOutputProfilePath(profile);
        if (waitFor(BaseAssetPtr(output)) != 0)
            return fail(QStringLiteral("developing %1 into %2 failed").arg(input.filePath(), QString::fromLatin1(name)));
    }

    // The version takes its place in its folder's container, as an import gives it, so that its
    // writer finds the folder its preview file goes into.
    const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(input.canonicalPath()), catalog);
    ContainerItem container;
    container.setPathID(node->id());
    if (!CatalogTables::instance().containerInfoTable()->addItem(container, catalog))
        return fail(QStringLiteral("cannot make the folder's container"));
    ContainerChildItem child;
    child.setID(version->getID());
    child.setMaster(version->imageMaster()->getID());
    child.setType(2);
    if (!CatalogTables::instance().containerTable()->addChildItem(container, child, false))
        return fail(QStringLiteral("cannot put the version into its folder's container"));
    version->imageMaster()->setMasterVersionHID(child.hid());

    version->setDirty(true);
    if (waitFor(version->versionWriterAsset()) != 0)
        return fail(QStringLiteral("the version's writer failed"));
    const QByteArray thumbnail = CatalogTables::instance().thumbTable()->getThumb(version->getThumbID()).bytes();
    if (thumbnail.isEmpty())
        return fail(QStringLiteral("the writer stored no thumbnail"));
    QString previewPath;
    {
        const AssetPtr<PathAsset> path(node);
        PathReadLocker read(PathAsset::rwLock());
        previewPath = version->getPreviewFileName(path).qstring();
    }
    QFile previewFile(previewPath);
    if (previewPath.isEmpty() || !previewFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("the writer kept no preview file (%1)").arg(previewPath));
    const QByteArray preview = previewFile.readAll();
    if (!writeFile(folder.filePath(QStringLiteral("thumbnail.jpg")), thumbnail, error) ||
        !writeFile(folder.filePath(QStringLiteral("preview.jpg")), preview, error))
        return fail(error);
    std::printf("%s: develop.jpg, develop8.tif, develop16.tif, preview16.tif, thumbnail.jpg (%lld bytes), preview.jpg (%lld bytes) in %s\n", qPrintable(input.filePath()),
                static_cast<long long>(thumbnail.size()), static_cast<long long>(preview.size()), qPrintable(folder.path()));
    return 0;
}

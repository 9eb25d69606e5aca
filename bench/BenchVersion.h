#pragma once

// A version of an image file in a catalog of the catalog benchmarks, made as a user's "new
// version" is, with the build tree's support files (the shipped profiles) in use: what the
// benchmarks and the develop yardstick that run a file through the whole program start from.

#include "BenchCatalog.h"
#include "BenchCatalogAssets.h"
#include "BenchScheduler.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "FileUtils.h"
#include "Globals.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "MModulator.h"
#include "OptionList.h"
#include "PathAllocator.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>

namespace benchcatalog {

// Waits for the asset to run and answers its wait list's error.
inline int waitFor(const BaseAssetPtr &asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

// The support files (profiles) of the build tree, which the start-up of the catalog benchmarks
// leaves pointing at their temporary home: the monitor step needs its default profile.
inline bool useBuildTreeSupportFiles()
{
    const MString bundle = bundleResourcesPath();
    if (bundle.isEmpty())
        return false;
    globals->setFolders(globals->getUserHome(), MString(bundle.qstring() + QStringLiteral("/supportfiles")));
    return true;
}

// The start-up of the yardsticks that run files through the whole program: 256-pixel tiles and
// every worker thread the machine offers (CORES as the program reads it), the catalog object
// assets' tables and the build tree's profiles. The shipped sRGB profile's path, or an empty one
// with the reason.
inline MString programStartUp(QString &error)
{
    lumorabench::tileScheduler();
    if (!catalogAssetsStartUp()) {
        error = QStringLiteral("the XMP toolkit did not start");
        return MString();
    }
    if (!useBuildTreeSupportFiles()) {
        error = QStringLiteral("the support files are missing beside %1").arg(QCoreApplication::applicationDirPath());
        return MString();
    }
    const MString srgb(globals->getSystemHome().qstring() + QStringLiteral("/Profiles/srgb.icm"));
    if (!QFileInfo::exists(srgb.qstring())) {
        error = QStringLiteral("the sRGB profile %1 is missing").arg(srgb.qstring());
        return MString();
    }
    return srgb;
}

inline AssetPtr<VersionAsset> newVersionOf(const AssetPtr<ImageMasterAsset> &master, int &turns, QString &error);

// The version of the master of the file, made with default settings as a user's "new version"
// is, mirrored when the file's orientation is, and the quarter turns of that orientation; an
// error message when the file cannot be opened or read.
inline AssetPtr<VersionAsset> versionOf(const QFileInfo &file, DbIndex catalog, int &turns, QString &error)
{
    const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString(file.absolutePath()), catalog);
    if (folder.isNull() || waitFor(folder) != 0) {
        error = QStringLiteral("cannot add the folder %1 to the catalog").arg(file.absolutePath());
        return {};
    }
    const AssetPtr<ImageMasterAsset> master =
        ImageMasterAllocator::instance()->findAsset(MString(file.fileName()), folder->id());
    if (master.isNull() || waitFor(BaseAssetPtr(master.get())) != 0 || !master->valid()) {
        error = QStringLiteral("cannot open %1 in the catalog").arg(file.filePath());
        return {};
    }
    // The camera and the image size come from the reader once it has read the file's metadata,
    // as an import stores them.
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    if (reader.isNull() || waitFor(BaseAssetPtr(reader.get())) != 0 || !reader->cameraReader()) {
        error = QStringLiteral("%1 is not a supported image file").arg(file.filePath());
        return {};
    }
    if (waitFor(BaseAssetPtr(master->exifAsset().get())) != 0) {
        error = QStringLiteral("cannot read the metadata of %1").arg(file.filePath());
        return {};
    }
    master->updateProperties();
    return newVersionOf(master, turns, error);
}

// A new version of the master with default settings, as the program's "new version" makes one,
// mirrored when the file's orientation is, and the quarter turns of that orientation; the master
// and its camera reader are loaded. Not put in the master's list of versions. An error message
// when it cannot be made.
inline AssetPtr<VersionAsset> newVersionOf(const AssetPtr<ImageMasterAsset> &master, int &turns, QString &error)
{
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    const QString file = master->filePathName().qstring();
    int orientation = 1;
    {
        std::lock_guard<TMMutex> lock(reader->readerLock());
        orientation = reader->cameraReader()->orientation();
    }
    turns = MModulator::TIFFOrientationToAutoRotate(orientation);
    const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), master->database());
    const DbID id = master->createVersion(settings, DbID());
    const BaseAssetPtr version = id.isValid() ? VersionAllocator::instance()->findAsset(id) : BaseAssetPtr();
    auto *made = dynamic_cast<VersionAsset *>(version.asset());
    if (!made || waitFor(version) != 0) {
        error = QStringLiteral("cannot make a version of %1").arg(file);
        return {};
    }
    // As a first version takes them from its file: the turn, which the caller applies, and the
    // mirror of the orientation in the main layer's options.
    if (MModulator::TIFFOrientationMirrors(orientation)) {
        const AssetPtr<SettingsAsset> settingsAsset = made->settingsAsset();
        if (settingsAsset.isNull() || waitFor(BaseAssetPtr(settingsAsset.get())) != 0) {
            error = QStringLiteral("cannot read the settings of the version of %1").arg(file);
            return {};
        }
        Settings change(false);
        auto *layer = new SettingsLayer;
        layer->setLayerID(0);
        layer->setLayerPos(0);
        layer->setOptions(new OptionList(true));
        MModulator::setOrientationOptions(*layer->options(), orientation);
        change.addLayer(layer);
        settingsAsset->changeSettings(&change);
    }
    return AssetPtr<VersionAsset>(made);
}

// --- copies of one file in one catalog, a new version each ---
// A catalog with a temporary folder into which copies of files are made, one version each.
struct CopiesCatalog {
    BenchCatalog catalog;
    QTemporaryDir folder;
    int copies = 0;

    CopiesCatalog() { removeAtExit(folder.path()); }

    // A version of a new copy of the file under the name stem and the next number; empty with
    // the reason when it cannot be made.
    AssetPtr<VersionAsset> versionOfCopy(const std::string &file, const QString &stem, QString &error)
    {
        const QString copy = QDir(folder.path()).canonicalPath() + QStringLiteral("/%1%2.%3")
                                     .arg(stem).arg(copies++).arg(QFileInfo(QString::fromStdString(file)).suffix());
        QFile::copy(QString::fromStdString(file), copy);
        int turns = 0;
        return versionOf(QFileInfo(copy), catalog.index, turns, error);
    }
};

} // namespace benchcatalog

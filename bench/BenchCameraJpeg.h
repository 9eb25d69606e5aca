#pragma once

// The version the drag benchmarks change: a copy of a camera JPEG of the shared test images.

#include "BenchSupport.h"
#include "BenchVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace benchcatalog {

// A version of a copy of the Sony camera JPEG of the shared test images, on a catalog of its own;
// null when the images are missing or the copy fails. The drag benchmarks change its settings.
struct CopiedCameraJpeg {
    BenchCatalog catalog;
    QTemporaryDir files;
    AssetPtr<VersionAsset> version;

    explicit CopiedCameraJpeg(const QString &name)
    {
        const std::string jpeg = lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG");
        if (jpeg.empty() || !catalogAssetsStartUp())
            return;
        const QString path = files.path() + QLatin1Char('/') + name;
        if (!QFile::copy(QString::fromStdString(jpeg), path))
            return;
        int turns = 0;
        QString error;
        version = versionOf(QFileInfo(path), catalog.index, turns, error);
    }
};

} // namespace benchcatalog

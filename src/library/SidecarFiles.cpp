#include "SidecarFiles.h"

#include "CameraReaderFactory.h"
#include "CheckedSave.h"
#include "FileWatcher.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace sidecars {

namespace {

// The first of the two letter cases that exists, else the lower-case one.
QString existingOrLower(const QString &lower)
{
    if (QFileInfo::exists(lower))
        return lower;
    const QString upper = lower.left(lower.size() - 3) + QStringLiteral("XMP");
    return QFileInfo::exists(upper) ? upper : lower;
}

QString standardLower(const QString &imagePath)
{
    const QFileInfo image(imagePath);
    return image.absolutePath() + u'/' + image.completeBaseName() + QStringLiteral(".xmp");
}

// The readers of rendered files; every other reader reads a camera's raw files.
bool isGenericReader(const CameraReaderFactoryInstance *factory)
{
    const QString name = factory->qualName().qstring();
    return name == QLatin1String("GenericJpeg") || name == QLatin1String("GenericTiff");
}

bool isRenderedFile(const QString &path)
{
    const CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
    return factory && isGenericReader(factory);
}

} // namespace

bool hasRawNamesake(const QString &imagePath)
{
    const QFileInfo image(imagePath);
    const QString base = image.absolutePath() + u'/' + image.completeBaseName();
    for (const CameraReaderFactoryInstance *factory : CameraReaderFactory::orderedFactories()) {
        if (isGenericReader(factory))
            continue;
        for (const MString &extension : {factory->extension(), factory->extension1()}) {
            if (extension.isEmpty())
                continue;
            // Cameras write their extensions in capitals; copies may have them in small letters.
            for (const QString &written : {extension.qstring().toUpper(), extension.qstring().toLower()}) {
                const QString candidate = base + written;
                if (candidate != image.absoluteFilePath() && QFileInfo(candidate).isFile())
                    return true;
            }
        }
    }
    return false;
}

QString ownSidecarPath(const QString &imagePath)
{
    return existingOrLower(imagePath + QStringLiteral(".xmp"));
}

QString standardSidecarPath(const QString &imagePath)
{
    if (isRenderedFile(imagePath) && hasRawNamesake(imagePath))
        return ownSidecarPath(imagePath);
    return existingOrLower(standardLower(imagePath));
}

QString existingStandardSidecar(const QString &imagePath)
{
    const QString path = standardSidecarPath(imagePath);
    return QFileInfo::exists(path) ? path : QString();
}

bool readSidecar(const QString &path, QByteArray &bytes, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool commitSidecar(const QString &path, const QByteArray &bytes, QString &error)
{
    const QFileInfo existing(path);
    // A sidecar without write permission is left alone, also for root, whom the permission would
    // not stop.
    constexpr QFile::Permissions kWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (existing.exists() && (!existing.isWritable() || !(existing.permissions() & kWrite))) {
        error = QCoreApplication::translate("ImageMasterAsset", "The file is read-only");
        return false;
    }
    FileWatcher *watcher = FileWatcher::instance();
    watcher->ignoreXmp(path);
    const bool committed = checkedsave::writeWhole(path, bytes, error);
    watcher->noticeXmp(path);
    return committed;
}

void tellRefusedOnce(const QString &path, const QString &reason)
{
    static QMutex mutex;
    static QSet<QString> told;
    {
        QMutexLocker lock(&mutex);
        if (told.contains(path))
            return;
        told.insert(path);
    }
    qDebug().noquote() << "The sidecar" << path << "is refused:" << reason;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    Prompter::current()->showTransientMessage(
        QCoreApplication::translate("ImageMasterAsset", "Unable to write XMP %1: %2").arg(name, reason), 5.0);
}

} // namespace sidecars

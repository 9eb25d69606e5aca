#include "SidecarFiles.h"

#include "FileWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

} // namespace

QString ownSidecarPath(const QString &imagePath)
{
    return existingOrLower(imagePath + QStringLiteral(".xmp"));
}

QString standardSidecarPath(const QString &imagePath)
{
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    FileWatcher *watcher = FileWatcher::instance();
    watcher->ignoreXmp(path);
    const bool committed = file.commit();
    watcher->noticeXmp(path);
    if (!committed)
        error = file.errorString();
    return committed;
}

} // namespace sidecars

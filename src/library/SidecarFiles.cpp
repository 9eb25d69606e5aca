#include "SidecarFiles.h"

#include "CameraReaderFactory.h"
#include "CheckedSave.h"
#include "FileWatcher.h"
#include "OutsideFile.h"
#include "Prompter.h"
#include "XMPPacketScan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMultiHash>
#include <QSet>
#include <qplatformdefs.h>

#include <dirent.h>

#include <cerrno>
#include <list>
#include <memory>
#include <optional>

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

namespace {

// The spellings a camera raw file's name may end in: each raw reader's extensions in capitals,
// as cameras write them, and in small letters, as copies may have them.
QStringList rawEndings()
{
    QStringList endings;
    for (const CameraReaderFactoryInstance *factory : CameraReaderFactory::orderedFactories()) {
        if (isGenericReader(factory))
            continue;
        for (const MString &extension : {factory->extension(), factory->extension1()}) {
            if (extension.isEmpty())
                continue;
            for (const QString &written : {extension.qstring().toUpper(), extension.qstring().toLower()}) {
                if (!endings.contains(written))
                    endings << written;
            }
        }
    }
    return endings;
}

// The candidates' way: one stat a spelling, about forty for a JPEG.
bool hasRawNamesakeByStats(const QFileInfo &image, const QStringList &endings)
{
    const QString base = image.absolutePath() + u'/' + image.completeBaseName();
    const QString self = image.absoluteFilePath();
    for (const QString &written : endings) {
        const QString candidate = base + written;
        if (candidate != self && QFileInfo(candidate).isFile())
            return true;
    }
    return false;
}

// A folder's raw files by the name before their raw ending, read from one listing of the folder:
// a browse asks for every JPEG of a folder, and asking the file system for each spelling of each
// was about forty stat calls a file, a tenth of the import's processor. A listing stands for the
// folder while the folder's modification time is the one it was taken at; it is kept only when
// that time was two seconds old at least when it was read, so that an entry made in the same tick
// of the file system's clock, after the listing, cannot hide behind an unchanged time.
struct RawListing
{
    QString folder;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    struct Entry
    {
        QString name;
        unsigned char type = DT_UNKNOWN;
    };
    QMultiHash<QString, Entry> byBase;
};

constexpr int kKeptListings = 2;

std::optional<RawListing> listRawFiles(const QString &folder, const QStringList &endings)
{
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return std::nullopt;
    RawListing listing;
    listing.folder = folder;
    errno = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        for (const QString &written : endings) {
            if (name.size() > written.size() && name.endsWith(written))
                listing.byBase.insert(name.left(name.size() - written.size()), {name, entry->d_type});
        }
    }
    const bool complete = errno == 0;
    ::closedir(directory);
    if (!complete)
        return std::nullopt;
    return listing;
}

} // namespace

bool hasRawNamesake(const QString &imagePath)
{
    static const QStringList endings = rawEndings();
    const QFileInfo image(imagePath);
    const QString folder = image.absolutePath();
    QT_STATBUF status;
    if (QT_STAT(QFile::encodeName(folder).constData(), &status) != 0)
        return hasRawNamesakeByStats(image, endings);
    const qint64 seconds = qint64(status.st_mtim.tv_sec);
    const qint64 nanoseconds = qint64(status.st_mtim.tv_nsec);
    // A folder changed within the last second is asked name by name; its listing is not kept.
    if (QDateTime::currentSecsSinceEpoch() - seconds < 2)
        return hasRawNamesakeByStats(image, endings);

    static QMutex mutex;
    static std::list<std::shared_ptr<const RawListing>> kept;
    std::shared_ptr<const RawListing> listing;
    {
        QMutexLocker lock(&mutex);
        for (auto at = kept.begin(); at != kept.end(); ++at) {
            if ((*at)->folder != folder)
                continue;
            if ((*at)->seconds == seconds && (*at)->nanoseconds == nanoseconds)
                listing = *at;
            else
                kept.erase(at);
            break;
        }
    }
    if (!listing) {
        std::optional<RawListing> made = listRawFiles(folder, endings);
        if (!made)
            return hasRawNamesakeByStats(image, endings);
        made->seconds = seconds;
        made->nanoseconds = nanoseconds;
        listing = std::make_shared<const RawListing>(std::move(*made));
        QMutexLocker lock(&mutex);
        kept.push_front(listing);
        while (int(kept.size()) > kKeptListings)
            kept.pop_back();
    }
    const QString self = image.fileName();
    const auto range = listing->byBase.equal_range(image.completeBaseName());
    for (auto at = range.first; at != range.second; ++at) {
        const RawListing::Entry &entry = *at;
        if (entry.name == self || entry.type == DT_DIR)
            continue;
        // A link, or a file system that does not say what an entry is: asked as before.
        if (entry.type == DT_REG || QFileInfo(folder + u'/' + entry.name).isFile())
            return true;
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
    // A sidecar is anybody's file: a FIFO, a device or a huge file at its name must neither hold
    // the reader nor fill the memory, and a packet the toolkit would refuse for its size is not
    // read at all.
    if (outsidefile::readWhole(path, qint64(xmppacket::kMaxBytes), bytes, error))
        return true;
    qDebug().noquote() << "The sidecar" << path << "is not read:" << error;
    return false;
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

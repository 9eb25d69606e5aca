#include "QuaZipUtil.h"

#include "CheckedSave.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDebug>
#include <QDir>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>

namespace {

// The path of an entry under the destination, or an empty string when the entry would land
// outside it (an absolute name, or parent steps that climb above it).
QString entryTarget(const QString &destination, const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        return QString();
    const QString target = QDir::cleanPath(destination + u'/' + name);
    const QString prefix = destination.endsWith(u'/') ? destination : destination + u'/';
    if (target == destination || target.startsWith(prefix))
        return target;
    return QString();
}

// Whether a folder that exists lies inside the destination once links are resolved.
bool resolvesInside(const QString &folder, const QString &canonicalDestination)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    const QString prefix = canonicalDestination.endsWith(u'/') ? canonicalDestination : canonicalDestination + u'/';
    return canonical == canonicalDestination || canonical.startsWith(prefix);
}

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool makeFolder(const QString &folder, const QString &canonicalDestination)
{
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        qDebug() << "Error - unable to create path: " << folder;
        return false;
    }
    if (!resolvesInside(folder, canonicalDestination)) {
        qDebug() << "QuaZipUtil::unzip: refusing a folder that leads outside the destination: " << folder;
        return false;
    }
    return true;
}

// The bytes the archive's entries declare, or -1 when that is more than `limit`. The reader
// never gives an entry more than its declared size, so this bounds what extraction writes.
qint64 declaredBytes(QuaZip &zip, qint64 limit)
{
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            continue; // reported when the entry is extracted
        if (info.uncompressedSize > quint64(limit - total))
            return -1;
        total += qint64(info.uncompressedSize);
    }
    return total;
}

bool extractFile(QuaZip &zip, const QString &target, quint64 declaredSize, const QString &canonicalDestination)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        qDebug() << "Error openening file in archive: " << entry.getActualFileName() << ": " << entry.getZipError();
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!makeFolder(folder, canonicalDestination)) {
        entry.close();
        return false;
    }
    // A link at the target would have the file written wherever it points: it is replaced itself.
    if (isLink(target))
        QFile::remove(target);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        qDebug() << "Unable to open file for writing: " << target;
        entry.close();
        return false;
    }
    qint64 read = 0, written = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = entry.read(buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0)
                read = -1;
            break;
        }
        read += n;
        if (quint64(read) > declaredSize) {
            // More than the entry declared: its size was checked against the archive's limits.
            read = -1;
            break;
        }
        const qint64 w = out.write(buffer.constData(), n);
        if (w > 0)
            written += w;
        if (w != n)
            break;
    }
    entry.close();
    bool ok = true;
    if (read != written) {
        qDebug() << "QuaZipUtil::unzip - bytes read (" << read << ") != bytes written (" << written << ").";
        ok = false;
    }
    // The entry's checksum is known only now: a damaged entry never replaces the file there.
    const int entryError = entry.getZipError(); // read first: asking for the name resets it
    if (entryError != 0) {
        qDebug() << "QuaZipUtil::unzip: damaged entry " << entry.getActualFileName() << ": err = " << entryError;
        ok = false;
    }
    if (!ok) {
        checkedsave::discard(out);
        return false;
    }
    QString error;
    if (!checkedsave::commit(out, error)) {
        qDebug() << "Unable to write file: " << target << error;
        return false;
    }
    return true;
}

} // namespace

bool QuaZipUtil::unzip(const QFileInfo &archive, const QString &destination)
{
    if (!archive.exists())
        return false;
    const QString folder = QDir::cleanPath(
        QFileInfo(destination.isEmpty() ? archive.absolutePath() : destination).absoluteFilePath());

    QuaZip zip(archive.absoluteFilePath());
    if (!zip.open(QuaZip::mdUnzip)) {
        qDebug() << "QuaZipUtil::unzip: Error opening zip archive: " << zip.getZipError();
        return false;
    }
    const qint64 allowed = std::min(kMaxTotalBytes, std::max(kRatioFloorBytes, kMaxRatio * archive.size()));
    if (declaredBytes(zip, allowed) < 0) {
        qDebug().nospace() << "QuaZipUtil::unzip: refusing " << archive.absoluteFilePath()
                           << ": its entries would take more than " << allowed << " bytes";
        zip.close();
        return false;
    }
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        qDebug() << "Error - unable to create path: " << folder;
        zip.close();
        return false;
    }
    const QString canonicalDestination = QFileInfo(folder).canonicalFilePath();

    bool ok = true;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            qDebug() << "Error getting file information: " << zip.getZipError();
            ok = false;
            continue;
        }
        const bool isFolder = info.name.endsWith(u'/') && info.uncompressedSize == 0;
        // An empty file is still a file a plug-in may look for.
        const bool isFile = !info.name.endsWith(u'/');
        const QString target = entryTarget(folder, info.name);
        if (target.isEmpty()) {
            qDebug() << "QuaZipUtil::unzip: refusing an entry outside the destination: " << info.name;
            ok = false;
            continue;
        }
        if (isFolder) {
            if (!makeFolder(target, canonicalDestination))
                ok = false;
        } else if (isFile) {
            if (target == folder || !extractFile(zip, target, info.uncompressedSize, canonicalDestination))
                ok = false;
        }
    }
    zip.close();
    if (zip.getZipError() != 0) {
        qDebug() << "Error unzipping file: " << archive.absoluteFilePath() << ", zip.close(): err = " << zip.getZipError();
        return false;
    }
    return ok;
}

#include "FileUtils.h"

#include "CameraReaderFactory.h"
#include "DurableFiles.h"
#include "PosixFileCalls.h"
#include "MUuid.h"
#include "PartFile.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPrinterInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace posixfile;

namespace {

QMutex s_renameLock;

} // namespace

bool posixfile::renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray src = native(from), dst = native(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without no-replace renames: a hard link claims the name atomically.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Folders, or no hard links either: the check and the rename are not atomic here.
    if (entryExists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(src.constData(), dst.constData()) == 0;
}

// ---------------------------------------------------------------------------------------------
// Names and destinations

QString datedName(const QString &path)
{
    const QString base = path + u' ' + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString named = base;
    for (int number = 2; QFileInfo::exists(named); ++number)
        named = base + QStringLiteral(" (%1)").arg(number);
    return named;
}

MString uniqueName(const MString &path)
{
    const QString given = path;
    if (!entryExists(given))
        return path;

    const QFileInfo info(given);
    QString folder = info.absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString fileName = info.fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    QString base = dot < 0 ? fileName : fileName.left(dot);
    QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);

    // A sidecar keeps the raw file's extension next to its own: x.NEF.XMP becomes x_1.NEF.XMP.
    if (extension.toLower() == QStringLiteral("xmp") && base.contains(u'.')
        && CameraReaderFactory::supportedExtension(MString(base))) {
        const qsizetype rawDot = base.lastIndexOf(u'.');
        extension = base.mid(rawDot + 1) + u'.' + extension;
        base = base.left(rawDot);
    }

    for (int n = 1;; ++n) {
        // All parts are substituted in one pass, so a "%" inside a name is left alone. A name
        // without an extension gets none, rather than a trailing dot.
        const QString candidate = dot < 0
            ? QStringLiteral("%1%2_%3").arg(folder, base, QString::number(n))
            : QStringLiteral("%1%2_%3.%4").arg(folder, base, QString::number(n), extension);
        if (!entryExists(candidate))
            return MString(candidate);
    }
}

namespace {

bool anySpellingExists(const QString &path, qsizetype suffixLength)
{
    if (entryExists(path))
        return true;
    const QString stem = path.left(path.size() - suffixLength);
    const QString suffix = path.right(suffixLength);
    return entryExists(stem + suffix.toLower()) || entryExists(stem + suffix.toUpper());
}

} // namespace

QString uniqueBaseName(const QString &folder, const QString &base, const QStringList &suffixes,
                       const QSet<QString> &promised)
{
    constexpr qsizetype kNameBytes = 255;
    qsizetype longest = 0;
    for (const QString &suffix : suffixes)
        longest = std::max(longest, suffix.toUtf8().size());
    QString prefix = folder;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    for (int n = 0;; ++n) {
        const QString counter = n == 0 ? QString() : u'_' + QString::number(n);
        // Substituted in one pass, so a "%" inside the name is left alone.
        const QString candidate = QStringLiteral("%1%2").arg(leadingUtf8(base, kNameBytes - longest - counter.size()), counter);
        bool taken = false;
        for (const QString &suffix : suffixes) {
            const QString path = prefix + candidate + suffix;
            if (promised.contains(path) || anySpellingExists(path, suffix.size())) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return candidate;
    }
}

bool checkDestination(MString &destination, CopyMode mode, CopyState &state, QWidget *parent)
{
    if (state == CopyCancel)
        return false;
    switch (mode) {
    case CopyUnique:
        destination = uniqueName(destination);
        state = CopyYes;
        break;
    case CopyAsk:
        if (state != CopyYesToAll && state != CopyNoToAll) {
            if (entryExists(destination)) {
                const QString text = QCoreApplication::translate("FileUtils", "The folder already contains a file named:\n %1")
                                         .arg(destination.qstring());
                // A dialog closed without an answer stops the run, like its Cancel button.
                state = Prompter::current()->askReplaceFile(text, parent).value_or(CopyCancel);
            } else {
                state = CopyYes;
            }
        }
        break;
    case CopyOverwrite:
        break;
    }
    return state == CopyYes || state == CopyYesToAll;
}

MString makeTmpDBPath(const MString &folder)
{
    const QString path = folder;
    return path.startsWith(u'/') ? folder : MString(u'/' + path);
}

// ---------------------------------------------------------------------------------------------
// Folders

bool mkdirRecursive(const MString &folder)
{
    const QString path = folder;
    if (path.isEmpty())
        return false;
    const QStringList parts = absoluteClean(path).split(u'/', Qt::SkipEmptyParts);
    QString partial = QStringLiteral("/");
    QDir root;
    for (const QString &part : parts) {
        partial += part;
        // A folder another thread made at the same moment is as good as one made here.
        if (!QFileInfo(partial).isDir() && !root.mkdir(partial) && !QFileInfo(partial).isDir())
            return false;
        partial += u'/';
    }
    return true;
}

bool checkAndCreate(const MString &folder)
{
    if (entryExists(folder))
        return true;
    return mkdirRecursive(folder);
}

namespace {

bool removeTree(const QString &folder, bool logFolders)
{
    // A link is removed, never followed, also when it is the folder given.
    struct stat st;
    if (::lstat(native(folder).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return ::unlink(native(folder).constData()) == 0;

    bool ok = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!entry.isSymLink() && entry.isDir()) {
            if (logFolders)
                qDebug() << "removing old cache folder" << path;
            ok = removeTree(path, logFolders) && ok;
        } else {
            ok = ::unlink(native(path).constData()) == 0 && ok;
        }
    }
    return ::rmdir(native(folder).constData()) == 0 && ok;
}

} // namespace

bool rmdirRecursive(const MString &folder, bool result)
{
    const QString path = folder;
    if (path.isEmpty())
        return false;
    return removeTree(path, true) && result;
}

namespace marlet {

bool rmdir(const MString &folder)
{
    const QString path = folder;
    return !path.isEmpty() && removeTree(path, false);
}

namespace {

void copyMissing(const QString &source, const QString &target, QSet<QString> &visited)
{
    if (!QFileInfo(source).isDir() || !QFileInfo(target).isDir())
        return;
    // A linked folder that leads back up the tree is walked once only.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString targetPath = target + u'/' + entry.fileName();
        if (entryExists(targetPath))
            continue; // nothing is ever replaced, and an existing folder is left as it is
        if (entry.isDir()) {
            if (QDir().mkdir(targetPath))
                copyMissing(entry.absoluteFilePath(), targetPath, visited);
        } else {
            QFile::copy(entry.absoluteFilePath(), targetPath);
        }
    }
}

} // namespace

void copyFiles(const MString &source, const MString &target)
{
    QSet<QString> visited;
    copyMissing(source, target, visited);
}

} // namespace marlet

// ---------------------------------------------------------------------------------------------
// Standard folders

MString macUserApplicationSupportPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QFileInfo(path).isDir() ? MString(path) : MString();
}

MString macSystemApplicationSupportPath()
{
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &path : all) {
        if (path != user && QFileInfo(path).isDir())
            return MString(path);
    }
    return MString();
}

MString bundleResourcesPath()
{
    if (!QCoreApplication::instance())
        return MString();
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lumora"));
    return QFileInfo(path).isDir() ? MString(path) : MString();
}

// ---------------------------------------------------------------------------------------------
// Copies

namespace marlet {

bool copyAndRename(const MString &source, const MString &destination, MString &finalPath)
{
    // The same complete, synced copy under a hidden name as every durable copy; only the name it
    // ends under may move on to the next free one.
    MString placed;
    if (!copyComplete(source, destination, false, placed))
        return false;
    if (!syncFolder(QFileInfo(placed.qstring()).absolutePath())) {
        QFile::remove(placed.qstring());
        return false;
    }
    finalPath = placed;
    return true;
}

bool copyComplete(const MString &source, const MString &destination, bool replace, MString &finalPath)
{
    const QString sourcePath = source;
    if (!QFileInfo(sourcePath).isFile())
        return false;
    // What a killed run left for this destination goes before the new copy is made, and at the
    // first copy into the folder, what it left for other destinations.
    partfile::sweepStaleInFolderOnce(QFileInfo(destination.qstring()).absolutePath());
    partfile::sweepStale(destination.qstring());
    QString temporary;
    bool copied = false;
    for (int attempt = 0; attempt < 10 && !copied; ++attempt) {
        temporary = partfile::temporaryFor(destination.qstring());
        copied = copyToNewFile(sourcePath, temporary, true);
    }
    if (!copied)
        return false;
    if (placeFile(temporary, destination, replace, finalPath))
        return true;
    const int error = errno;
    QFile::remove(temporary);
    errno = error;
    return false;
}

namespace {

// The process's umask, read without changing it where the system tells it ("Umask:" in
// /proc/self/status); elsewhere it is set and put back under a lock, the only way to read it.
mode_t processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    static QMutex lock;
    QMutexLocker locker(&lock);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask & 0777;
}

} // namespace

bool giveCreationMode(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0666 & ~processUmask()) == 0;
}

bool placeFile(const QString &temporary, const MString &target, bool replace, MString &finalPath)
{
    const QFileInfo targetInfo(target.qstring());
    const QString folder = targetInfo.absolutePath();
    const QString wantedName = targetInfo.fileName();
    if (replace) {
        const QString path = folder + u'/' + wantedName;
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
            return false;
        finalPath = path;
        return true;
    }
    // Another thread may take a free name between the look-up and the rename; the rename then
    // fails with "exists" and the next free name is tried. Any other failure will not go away.
    constexpr int kMaxRenames = 1000;
    QString name = wantedName;
    int lastError = 0;
    for (int attempt = 0; attempt < kMaxRenames; ++attempt) {
        const QString path = folder + u'/' + name;
        bool renamed;
        {
            QMutexLocker lock(&s_renameLock);
            renamed = renameNoReplace(temporary, path);
            lastError = errno;
        }
        if (renamed) {
            finalPath = path;
            return true;
        }
        if (lastError != EEXIST)
            break;
        name = QFileInfo(uniqueName(MString(folder + u'/' + wantedName)).qstring()).fileName();
    }
    qWarning().noquote() << "placeFile: cannot rename" << temporary << "to" << folder + u'/' + name << ":"
                         << QString::fromLocal8Bit(std::strerror(lastError));
    errno = lastError;
    return false;
}

} // namespace marlet

// ---------------------------------------------------------------------------------------------
// Printers

namespace marlet {

bool printerExists(const MString &printerName)
{
    const QString name = printerName;
    return !name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name);
}

} // namespace marlet

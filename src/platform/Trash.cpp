// The freedesktop trash (the home trash and the volumes' own), and deleting at once.

#include "FileUtils.h"
#include "PosixFileCalls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace posixfile;

namespace {

struct Trash
{
    QString root;   // the trash folder, holding "files" and "info"
    QString topdir; // the volume's top folder for a volume trash; empty for the home trash
};

QString homeTrashRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

bool deviceOf(const QString &path, dev_t &device)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    return true;
}

// The device of the nearest folder of the path that exists.
bool deviceOfNearest(QString path, dev_t &device)
{
    for (;;) {
        if (deviceOf(path, device))
            return true;
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return false;
        path = parent;
    }
}

// The top folder of the mount that holds the folder.
QString mountTop(const QString &folder, dev_t device)
{
    QString current = folder;
    while (current != QStringLiteral("/")) {
        const QString parent = QFileInfo(current).absolutePath();
        dev_t parentDevice;
        if (!deviceOf(parent, parentDevice) || parentDevice != device)
            return current;
        current = parent;
    }
    return current;
}

bool ownedFolder(const QString &path, bool &exists)
{
    struct stat st;
    exists = ::lstat(native(path).constData(), &st) == 0;
    return exists && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool writable(const QString &path) { return ::access(native(path).constData(), W_OK) == 0; }

// The trash serving the entry at an absolute path (which must exist), following the freedesktop
// trash rules. A trash that does not exist yet counts when it could be created.
std::optional<Trash> trashFor(const QString &absolutePath)
{
    struct stat st;
    if (::lstat(native(absolutePath).constData(), &st) != 0)
        return std::nullopt;
    const QString folder = QFileInfo(absolutePath).absolutePath();
    dev_t device;
    if (!deviceOf(folder, device))
        return std::nullopt;

    dev_t homeDevice;
    const QString home = homeTrashRoot();
    if (deviceOfNearest(home, homeDevice) && homeDevice == device)
        return Trash{home, QString()};

    const QString top = mountTop(folder, device);
    const QString uid = QString::number(::getuid());
    const QString base = top == QStringLiteral("/") ? QString() : top;

    // The administrator's trash: "$top/.Trash", a real folder with the sticky bit.
    const QString shared = base + QStringLiteral("/.Trash");
    struct stat sharedSt;
    if (::lstat(native(shared).constData(), &sharedSt) == 0 && S_ISDIR(sharedSt.st_mode) && (sharedSt.st_mode & S_ISVTX)) {
        bool exists;
        const QString mine = shared + u'/' + uid;
        if (ownedFolder(mine, exists) || (!exists && writable(shared)))
            return Trash{mine, top};
    }
    bool exists;
    const QString own = base + QStringLiteral("/.Trash-") + uid;
    if (ownedFolder(own, exists) || (!exists && writable(top)))
        return Trash{own, top};
    return std::nullopt;
}

QString trashCandidate(const QString &name, int counter)
{
    if (counter == 0)
        return name;
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return name + u'.' + QString::number(counter);
    return name.left(dot) + u'.' + QString::number(counter) + u'.' + name.mid(dot + 1);
}

QString infoPath(const Trash &trash, const QString &name)
{
    return trash.root + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
}

bool makeTrashFolders(const Trash &trash)
{
    if (trash.topdir.isEmpty() && !QDir().mkpath(QFileInfo(trash.root).absolutePath()))
        return false;
    for (const QString &path : {trash.root, trash.root + QStringLiteral("/files"), trash.root + QStringLiteral("/info")}) {
        if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!isRealDir(path))
            return false;
    }
    return true;
}

// The path recorded in a trash info file: absolute for the home trash, relative to the volume's
// top folder for a volume trash.
QString recordedPath(const Trash &trash, const QString &absolutePath)
{
    if (trash.topdir.isEmpty() || trash.topdir == QStringLiteral("/"))
        return absolutePath;
    return QDir(trash.topdir).relativeFilePath(absolutePath);
}

QString trashOne(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString absolute = absoluteClean(path);
    const QString name = QFileInfo(absolute).fileName();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QString();
    const std::optional<Trash> trash = trashFor(absolute);
    if (!trash || !makeTrashFolders(*trash))
        return QString();

    const QByteArray info = "[Trash Info]\nPath="
        + QUrl::toPercentEncoding(recordedPath(*trash, absolute), "/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    for (int counter = 0; counter < 100000; ++counter) {
        const QString candidate = trashCandidate(name, counter);
        const QString target = trash->root + QStringLiteral("/files/") + candidate;
        if (entryExists(target))
            continue;
        // The info file is made first and exclusively: it reserves the name in the trash.
        const QString infoFile = infoPath(*trash, candidate);
        const int fd = ::open(native(infoFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        ::close(fd);
        if (written && renameNoReplace(absolute, target))
            return target;
        const int error = errno;
        ::unlink(native(infoFile).constData());
        if (!written || error != EEXIST)
            return QString();
    }
    return QString();
}

// The former path recorded for a trashed entry, or an empty string when no info file is there.
QString recordedFormerPath(const Trash &trash, const QString &name)
{
    QFile file(infoPath(trash, name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Path="))
            continue;
        const QString recorded = QUrl::fromPercentEncoding(line.mid(5).trimmed());
        if (recorded.startsWith(u'/'))
            return QDir::cleanPath(recorded);
        return QDir::cleanPath(trash.topdir + u'/' + recorded);
    }
    return QString();
}

bool restoreOne(const QString &formerPath, const QString &trashedPath)
{
    if (formerPath.isEmpty() || trashedPath.isEmpty())
        return false;
    const QString trashed = absoluteClean(trashedPath);
    const QString name = QFileInfo(trashed).fileName();
    if (!entryExists(trashed) || name.isEmpty() || name == QStringLiteral("..") || name == QStringLiteral("."))
        return false;
    // Only an entry that lies directly in the files folder of its volume's trash is taken out.
    const std::optional<Trash> trash = trashFor(trashed);
    if (!trash)
        return false;
    const QString files = QFileInfo(trash->root + QStringLiteral("/files")).canonicalFilePath();
    if (files.isEmpty() || QFileInfo(QFileInfo(trashed).absolutePath()).canonicalFilePath() != files)
        return false;

    const QString former = absoluteClean(formerPath);
    // It goes back only where it came from, when the trash recorded that.
    const QString recorded = recordedFormerPath(*trash, name);
    if (!recorded.isEmpty() && recorded != former)
        return false;
    if (entryExists(former) || !mkdirRecursive(MString(QFileInfo(former).absolutePath())))
        return false;
    if (!renameNoReplace(trashed, former))
        return false;
    ::unlink(native(infoPath(*trash, name)).constData());
    return true;
}

} // namespace

namespace marlet {

MString trashLocation(const MString &path)
{
    const QString p = path;
    if (p.isEmpty())
        return MString();
    const std::optional<Trash> trash = trashFor(absoluteClean(p));
    return trash ? MString(trash->root + QStringLiteral("/files")) : MString();
}

MString trashPath(const MString &path)
{
    const QString p = path;
    if (p.isEmpty())
        return MString();
    const QString absolute = absoluteClean(p);
    const std::optional<Trash> trash = trashFor(absolute);
    if (!trash)
        return MString();
    const QString name = QFileInfo(absolute).fileName();
    for (int counter = 0;; ++counter) {
        const QString candidate = trashCandidate(name, counter);
        if (!entryExists(trash->root + QStringLiteral("/files/") + candidate) && !entryExists(infoPath(*trash, candidate)))
            return MString(trash->root + QStringLiteral("/files/") + candidate);
    }
}

bool moveToTrash(const QStringList &paths, QStringList &trashPaths)
{
    trashPaths.clear();
    bool all = true;
    for (const QString &path : paths) {
        const QString moved = trashOne(path);
        trashPaths << moved;
        all = !moved.isEmpty() && all;
    }
    return all;
}

bool removeFromTrash(const QStringList &paths, const QStringList &trashPaths)
{
    if (paths.size() != trashPaths.size())
        return false;
    bool all = true;
    for (qsizetype i = 0; i < paths.size(); ++i)
        all = restoreOne(paths[i], trashPaths[i]) && all;
    return all;
}

bool canMoveToTrash(const MString &path)
{
    return !path.isEmpty() && !trashLocation(path).isEmpty();
}

bool deleteImmediately(const QStringList &paths)
{
    bool all = true;
    for (const QString &path : paths) {
        const bool deleted = !path.isEmpty() && !isRealDir(path) && ::unlink(native(path).constData()) == 0;
        all = deleted && all;
    }
    return all;
}

} // namespace marlet

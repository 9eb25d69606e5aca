#include "CatalogLockFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock files this process holds, by path, with the descriptor that holds each flock.
struct HeldLockFiles
{
    std::mutex lock;
    QHash<QString, int> descriptors;
};

HeldLockFiles &heldLockFiles()
{
    static HeldLockFiles *const s_held = new HeldLockFiles;
    return *s_held;
}

// Takes the descriptor of a held file out of the table; -1 when the file is not held.
int takeHeldDescriptor(HeldLockFiles &held, const QString &lockPath)
{
    const auto it = held.descriptors.find(lockPath);
    if (it == held.descriptors.end())
        return -1;
    const int fd = it.value();
    held.descriptors.erase(it);
    return fd;
}

// The first line of the file, as text: the holder's id.
QString firstLineOf(int fd)
{
    char buffer[256];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return QString();
    QByteArray line(buffer, int(got));
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    return QString::fromUtf8(line);
}

QUuid holderOf(int fd)
{
    return QUuid::fromString(firstLineOf(fd).trimmed());
}

// Takes the flock without waiting. False only when another open file holds it; a file system
// without flock counts as taken, leaving the decision to the file's content.
bool takeFlock(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    return errno != EWOULDBLOCK;
}

// Whether the path still names the open file: a holder deletes the file before it lets go, so a
// flock won after that is on a file nobody finds any more.
bool stillNamedBy(int fd, const QByteArray &path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// Writes the station's id as the whole file and syncs it: a lock whose text never reached the disk
// would name nobody after a power cut.
bool writeHolder(int fd, const QUuid &station)
{
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, station.toString().toLatin1()))
        return false;
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL;
}

// How long a maker takes at most between making a lock file and writing its id into it.
constexpr time_t kWritingTime = 5; // seconds

// Whether the file was last changed long enough ago that whoever made it has written its text:
// a lock file is made and written in one step, so one that still names nobody after that was
// left by a run that ended (a power cut loses text that was never synced).
bool leftLongAgo(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && ::time(nullptr) - info.st_mtime >= kWritingTime;
}

int openExisting(const QByteArray &path)
{
    // Read and write where allowed: flock over NFS needs a file open for writing.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    return fd >= 0 || errno == ENOENT ? fd : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}

// The lock file's path in a catalog folder.
QString lockPathIn(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absoluteFilePath(QLatin1String(CatalogLockFile::kFileName)));
}

} // namespace

namespace CatalogLockFile {

QString lockPathFor(const QString &location)
{
    const QFileInfo entry(location);
    return lockPathIn(entry.isDir() ? entry.absoluteFilePath() : entry.absolutePath());
}

Result lock(const QString &location, const QUuid &station)
{
    Result result;
    if (location.isEmpty() || !QFileInfo::exists(location))
        return result;
    result.path = lockPathFor(location);
    const QByteArray path = QFile::encodeName(result.path);

    HeldLockFiles &held = heldLockFiles();
    std::lock_guard<std::mutex> guard(held.lock);
    if (const auto it = held.descriptors.constFind(result.path); it != held.descriptors.cend()) {
        result.hadPrevious = true;
        result.wasHeld = true;
        result.holder = holderOf(it.value());
        result.outcome = result.holder == station ? Outcome::Locked : Outcome::InUse;
        return result;
    }

    const auto namingDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWritingTime + 1);
    // A file that vanishes between the two steps (its holder let go) is tried again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (!takeFlock(fd)) {
                // Another process opened the new file first and holds it (it cannot be its lock:
                // the file is still empty), so it goes rather than stay as an empty lock.
                ::unlink(path.constData());
                ::close(fd);
                result.hadPrevious = true;
                result.outcome = Outcome::InUse;
                return result;
            }
            if (!writeHolder(fd, station)) {
                ::unlink(path.constData());
                ::close(fd);
                result.outcome = Outcome::Unavailable;
                return result;
            }
            held.descriptors.insert(result.path, fd);
            result.created = true;
            result.outcome = Outcome::Locked;
            return result;
        }
        if (errno != EEXIST) {
            result.outcome = Outcome::Unavailable;
            return result;
        }
        fd = openExisting(path);
        if (fd < 0 && errno == ENOENT)
            continue;
        result.hadPrevious = true;
        if (fd < 0) {
            result.outcome = Outcome::InUse;
            return result;
        }
        result.holder = holderOf(fd);
        if (result.holder.isNull() && !leftLongAgo(fd) && std::chrono::steady_clock::now() < namingDeadline) {
            // Made a moment ago and naming nobody yet: either its maker is writing its id or it
            // was killed before it could. Waiting out the writing time tells the two apart,
            // where answering "in use" would lock out every start after a killed one.
            ::close(fd);
            result.hadPrevious = false;
            --attempt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // A lock that names no station and that nobody holds is stale: taken over with this
        // station's id.
        const bool stale = result.holder.isNull() && leftLongAgo(fd);
        if ((result.holder != station && !stale) || !takeFlock(fd)) {
            ::close(fd);
            result.outcome = Outcome::InUse;
            return result;
        }
        if (!stillNamedBy(fd, path)) {
            ::close(fd);
            result.hadPrevious = false;
            result.holder = QUuid();
            continue;
        }
        if (stale && !writeHolder(fd, station)) {
            ::close(fd);
            result.outcome = Outcome::Unavailable;
            return result;
        }
        held.descriptors.insert(result.path, fd);
        result.outcome = Outcome::Locked;
        return result;
    }
    result.outcome = Outcome::InUse;
    return result;
}

void release(const QString &lockPath, bool removeFile)
{
    HeldLockFiles &held = heldLockFiles();
    std::lock_guard<std::mutex> guard(held.lock);
    const int fd = takeHeldDescriptor(held, lockPath);
    if (fd < 0)
        return;
    // Deleted before the flock ends, so nobody takes a lock on a file that is about to go.
    if (removeFile)
        ::unlink(QFile::encodeName(lockPath).constData());
    ::close(fd);
}

bool unlock(const QString &folder, const QUuid &station)
{
    const QString lockPath = lockPathIn(folder);
    const QByteArray path = QFile::encodeName(lockPath);
    HeldLockFiles &held = heldLockFiles();
    std::lock_guard<std::mutex> guard(held.lock);
    int fd = takeHeldDescriptor(held, lockPath);
    if (fd < 0) {
        // Not held here: a lock of this station left by an earlier run, unless another copy of
        // the program holds it.
        fd = openExisting(path);
        if (fd < 0)
            return false;
        if (!takeFlock(fd) || !stillNamedBy(fd, path)) {
            ::close(fd);
            return false;
        }
    }
    const bool deleted = firstLineOf(fd) == station.toString() && ::unlink(path.constData()) == 0;
    ::close(fd);
    return deleted;
}

bool heldElsewhere(const QString &folder)
{
    const QString lockPath = lockPathIn(folder);
    HeldLockFiles &held = heldLockFiles();
    std::lock_guard<std::mutex> guard(held.lock);
    if (held.descriptors.contains(lockPath))
        return false;
    const int fd = openExisting(QFile::encodeName(lockPath));
    if (fd < 0)
        return false;
    const bool elsewhere = !takeFlock(fd);
    ::close(fd);
    return elsewhere;
}

} // namespace CatalogLockFile

#include "ProfileFileReader.h"

#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What tells one version of a file from another at the same path.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit FileIdentity(const struct stat &info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {
    }
    FileIdentity() = default;

    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
               && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct Failure {
    // False when the path could not even be looked at (a missing file); any file appearing there
    // is then new.
    bool exists = false;
    FileIdentity identity;
    QString reason;
};

std::mutex s_failuresMutex;
QHash<QString, Failure> s_failures; // guarded by s_failuresMutex
std::atomic<int> s_opens{0};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The path's identity; false (exists false) when it cannot be looked at.
bool identityOf(const QString &path, FileIdentity &identity, struct stat &info, int &error)
{
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        error = errno;
        return false;
    }
    identity = FileIdentity(info);
    return true;
}

QString tooLarge()
{
    return QCoreApplication::translate("ProfileFileReader", "larger than %1 MB, no colour profile")
        .arg(ProfileFileReader::kMaxBytes / (1024 * 1024));
}

// Why a file of this kind and size is no profile to read; empty when it may be read.
QString refusal(const struct stat &info)
{
    if (!S_ISREG(info.st_mode))
        return QCoreApplication::translate("ProfileFileReader", "not a regular file");
    if (info.st_size > ProfileFileReader::kMaxBytes)
        return tooLarge();
    return {};
}

void remember(const QString &path, bool exists, const FileIdentity &identity, const QString &reason)
{
    {
        std::lock_guard<std::mutex> lock(s_failuresMutex);
        const auto it = s_failures.constFind(path);
        if (it != s_failures.constEnd() && it->exists == exists && (!exists || it->identity == identity)
            && it->reason == reason)
            return;
        s_failures.insert(path, Failure{exists, identity, reason});
    }
    const QString text =
        QCoreApplication::translate("ProfileFileReader", "The colour profile %1 cannot be used: %2").arg(path, reason);
    // Profile names are also tried as files before other sources (a camera's own profile), so a
    // missing file is only logged; a file that is there and cannot be used is the user's to hear.
    if (!exists) {
        qDebug().noquote() << text;
        return;
    }
    qWarning().noquote() << text;
    Prompter::current()->showTransientMessage(text, 10.0);
}

} // namespace

bool ProfileFileReader::read(const QString &path, QByteArray &bytes, QString &reason)
{
    bytes.clear();
    struct stat info {};
    FileIdentity identity;
    int error = 0;
    const bool exists = identityOf(path, identity, info, error);
    {
        std::lock_guard<std::mutex> lock(s_failuresMutex);
        const auto it = s_failures.constFind(path);
        if (it != s_failures.constEnd() && it->exists == exists && (!exists || it->identity == identity)) {
            reason = it->reason;
            return false;
        }
    }
    if (!exists) {
        reason = errnoText(error);
        remember(path, false, identity, reason);
        return false;
    }
    reason = refusal(info);
    if (!reason.isEmpty()) {
        remember(path, true, identity, reason);
        return false;
    }

    // Non-blocking, so that a FIFO put in the file's place since the stat cannot hold the open.
    s_opens.fetch_add(1, std::memory_order_relaxed);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = errnoText(errno);
        remember(path, true, identity, reason);
        return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        reason = errnoText(errno);
    } else {
        reason = refusal(opened);
        identity = FileIdentity(opened);
    }
    if (reason.isEmpty()) {
        // One byte more than allowed shows a file that grew past the limit since the stat.
        bytes.resize(qsizetype(opened.st_size) + 1);
        qsizetype total = 0;
        while (total < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                reason = errnoText(errno);
                break;
            }
            if (n == 0)
                break;
            total += n;
            if (total > kMaxBytes) {
                reason = tooLarge();
                break;
            }
            if (total == bytes.size())
                bytes.resize(std::min<qsizetype>(total * 2, kMaxBytes + 1));
        }
        bytes.truncate(total);
    }
    ::close(fd);
    if (!reason.isEmpty()) {
        bytes.clear();
        remember(path, true, identity, reason);
        return false;
    }
    return true;
}

void ProfileFileReader::rememberFailure(const QString &path, const QString &reason)
{
    struct stat info {};
    FileIdentity identity;
    int error = 0;
    const bool exists = identityOf(path, identity, info, error);
    remember(path, exists, identity, reason);
}

QString ProfileFileReader::notAProfile()
{
    return QCoreApplication::translate("ProfileFileReader", "not an ICC profile the colour engine can open");
}

int ProfileFileReader::openCount()
{
    return s_opens.load(std::memory_order_relaxed);
}

void ProfileFileReader::forgetFailures()
{
    std::lock_guard<std::mutex> lock(s_failuresMutex);
    s_failures.clear();
}

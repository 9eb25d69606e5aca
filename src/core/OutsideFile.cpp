#include "OutsideFile.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace outsidefile {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Errors that say the process ran out of something, not that the file is at fault.
bool isProcessError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

void tell(Failure *failure, Failure value)
{
    if (failure)
        *failure = value;
}

// The descriptor of the path when it is a regular file of at most maxBytes; -1 with the reason.
int openChecked(const QString &path, qint64 maxBytes, struct stat &info, QString &reason, Failure *failure)
{
    tell(failure, Failure::File);
    // Non-blocking: opening a FIFO for reading otherwise waits for a writer, for good. Without a
    // controlling terminal, so that a terminal put at the path cannot become the program's.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all (ENXIO): said as what it is.
        reason = error == ENXIO ? QCoreApplication::translate("OutsideFile", "not a regular file") : errnoText(error);
        if (isProcessError(error))
            tell(failure, Failure::Process);
        errno = error;
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        reason = errnoText(error);
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = QCoreApplication::translate("OutsideFile", "not a regular file");
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (info.st_size > maxBytes) {
        reason = tooLarge(maxBytes);
        ::close(fd);
        errno = EFBIG;
        return -1;
    }
    // A regular file's reads never wait for a writer; the flag stays, it changes nothing for them.
    tell(failure, Failure::None);
    return fd;
}

} // namespace

QString tooLarge(qint64 maxBytes)
{
    if (maxBytes >= 1024 * 1024 && maxBytes % (1024 * 1024) == 0)
        return QCoreApplication::translate("OutsideFile", "larger than %1 MiB").arg(maxBytes / (1024 * 1024));
    if (maxBytes >= 1024 && maxBytes % 1024 == 0)
        return QCoreApplication::translate("OutsideFile", "larger than %1 KiB").arg(maxBytes / 1024);
    return QCoreApplication::translate("OutsideFile", "larger than %1 bytes").arg(maxBytes);
}

bool open(const QString &path, QFile &file, QString &reason, qint64 maxBytes, Failure *failure)
{
    reason.clear();
    if (file.isOpen())
        file.close();
    struct stat info {};
    const int fd = openChecked(path, maxBytes, info, reason, failure);
    if (fd < 0)
        return false;
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        ::close(fd);
        tell(failure, Failure::Process);
        return false;
    }
    return true;
}

bool readWhole(const QString &path, qint64 maxBytes, QByteArray &bytes, QString &reason, Failure *failure)
{
    bytes.clear();
    reason.clear();
    struct stat info {};
    const int fd = openChecked(path, maxBytes, info, reason, failure);
    if (fd < 0)
        return false;
    // Room for what the file says it holds and one byte more, which shows a file grown since;
    // past that, room doubles as bytes arrive, never beyond the limit's one byte more.
    const qint64 limit = maxBytes == kAnySize ? maxBytes : maxBytes + 1;
    qint64 room = std::min<qint64>(qint64(info.st_size) + 1, limit);
    // Memory the process does not have is its own failure, not the file's.
    const auto makeRoom = [&](qint64 size) {
        try {
            bytes.resize(qsizetype(size));
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    };
    if (!makeRoom(room)) {
        ::close(fd);
        reason = errnoText(ENOMEM);
        tell(failure, Failure::Process);
        return false;
    }
    qint64 total = 0;
    while (reason.isEmpty()) {
        if (total == room) {
            if (room >= limit) {
                reason = tooLarge(maxBytes);
                break;
            }
            room = std::min<qint64>(room * 2, limit);
            if (!makeRoom(room)) {
                ::close(fd);
                bytes.clear();
                reason = errnoText(ENOMEM);
                tell(failure, Failure::Process);
                return false;
            }
        }
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(room - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = errnoText(errno);
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (total > maxBytes)
            reason = tooLarge(maxBytes);
    }
    ::close(fd);
    if (!reason.isEmpty()) {
        bytes.clear();
        tell(failure, Failure::File);
        return false;
    }
    bytes.truncate(qsizetype(total));
    tell(failure, Failure::None);
    return true;
}

} // namespace outsidefile

#pragma once

// Things that stand at a file's name and are no file to read whole: a FIFO (an open for reading
// waits for a writer), a socket, a link to /dev/zero (endless bytes), a sparse file of 6 GiB (no
// disk, all memory if read whole), and a small JPEG followed by 10 GiB of holes. Each is made on
// demand in a folder the caller owns.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include "Watchdog.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumoratest {

enum class Hostile {
    Fifo,
    Socket,
    LinkToDevZero,
    SparseSixGiB,
    JpegThenHoles,
};

inline const char *hostileName(Hostile kind)
{
    switch (kind) {
    case Hostile::Fifo: return "a FIFO";
    case Hostile::Socket: return "a socket";
    case Hostile::LinkToDevZero: return "a link to /dev/zero";
    case Hostile::SparseSixGiB: return "a sparse file of 6 GiB";
    case Hostile::JpegThenHoles: return "a small JPEG followed by 10 GiB of holes";
    }
    return "?";
}

inline constexpr Hostile kHostileKinds[] = {Hostile::Fifo, Hostile::Socket, Hostile::LinkToDevZero,
                                            Hostile::SparseSixGiB, Hostile::JpegThenHoles};

// Each kind beside the reason a read of it with a limit of 16 MiB is refused with: the first three
// are no regular file, the two others are larger than any sidecar or keyword list.
struct HostileRefusal
{
    Hostile kind;
    const char *reason;
};
inline constexpr HostileRefusal kRefusalsUnder16MiB[] = {
    {Hostile::Fifo, "not a regular file"},
    {Hostile::Socket, "not a regular file"},
    {Hostile::LinkToDevZero, "not a regular file"},
    {Hostile::SparseSixGiB, "larger than 16 MiB"},
    {Hostile::JpegThenHoles, "larger than 16 MiB"},
};

// Makes the thing at the path; the JPEG's bytes start the last kind. Empty when made, else why not.
inline QString makeHostile(Hostile kind, const QString &path, const QByteArray &jpeg = QByteArray())
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Hostile::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    case Hostile::Socket: {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return QStringLiteral("the socket's path is too long");
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        // Left bound and closed: the name stays, as a socket entry nobody listens on.
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        const int error = errno;
        ::close(fd);
        return bound ? QString() : QString::fromLocal8Bit(std::strerror(error));
    }
    case Hostile::LinkToDevZero:
        return ::symlink("/dev/zero", name.constData()) == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    case Hostile::SparseSixGiB:
    case Hostile::JpegThenHoles: {
        const qint64 holes = kind == Hostile::SparseSixGiB ? qint64(6) << 30 : qint64(10) << 30;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        const QByteArray head = kind == Hostile::JpegThenHoles ? jpeg : QByteArray();
        bool made = head.isEmpty() || ::write(fd, head.constData(), size_t(head.size())) == head.size();
        made = made && ::ftruncate(fd, off_t(head.size() + holes)) == 0;
        const int error = errno;
        made = ::close(fd) == 0 && made;
        return made ? QString() : QString::fromLocal8Bit(std::strerror(error));
    }
    }
    return QStringLiteral("unknown kind");
}

// The address space the reads of such things run in: far below what any of them would take read
// whole, far above what a read that keeps to its bounds needs.
inline constexpr rlim_t kHostileAddressLimit = rlim_t(3) << 29; // 1.5 GiB

// The process's address space in bytes, from /proc/self/status; -1 when it cannot be read. A
// process already using half the limit cannot run its reads under it.
inline qint64 addressSpaceBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Runs the body in a child under the address limit and a watchdog: its reads must end within the
// seconds and never take the memory a file's size, a device or holes would have them take.
template <typename Body>
void readWithinLimits(unsigned int seconds, Body body)
{
    expectEnds(seconds, [&] {
        const rlimit limit{kHostileAddressLimit, kHostileAddressLimit};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
        body();
    });
}

} // namespace lumoratest

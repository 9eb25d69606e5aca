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

#include <fcntl.h>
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

} // namespace lumoratest

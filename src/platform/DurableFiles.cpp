#include "DurableFiles.h"

#include "PartFile.h"
#include "PosixFileCalls.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>

#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace posixfile;

namespace {

// Keeps errno across clean-up calls that may change it.
class ErrnoKeeper
{
public:
    ErrnoKeeper() : m_error(errno) {}
    ~ErrnoKeeper() { errno = m_error; }

private:
    int m_error;
};

bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Copies to a hidden temporary beside the destination and gives it the destination's name; the
// temporary is gone whatever happens.
bool copyIntoPlace(const QString &source, const QString &destination)
{
    // What a killed run left for this destination goes before the new copy is made.
    partfile::sweepStale(destination);
    const QString temporary = partfile::temporaryFor(destination);
    if (!copyToNewFile(source, temporary, true))
        return false;
    if (!renameNoReplace(temporary, destination)) {
        const ErrnoKeeper keep;
        ::unlink(native(temporary).constData());
        return false;
    }
    return true;
}

bool sameFileSystem(const QString &source, const QString &destinationFolder)
{
    struct stat from;
    struct stat to;
    return ::stat(native(source).constData(), &from) == 0 && ::stat(native(destinationFolder).constData(), &to) == 0
           && from.st_dev == to.st_dev;
}

} // namespace

QString posixfile::leadingUtf8(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const qsizetype size = QStringView(text).mid(end, length).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return text.left(end);
}

bool posixfile::copyToNewFile(const QString &source, const QString &destination, bool sync)
{
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info;
    const bool stated = ::fstat(in, &info) == 0;
    if (!stated || !S_ISREG(info.st_mode)) {
        const int error = stated ? EISDIR : errno;
        ::close(in);
        errno = error;
        return false;
    }
    const QByteArray target = native(destination);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        const ErrnoKeeper keep;
        ::close(in);
        return false;
    }
    constexpr ssize_t kBlock = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), kBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!writeAll(out, buffer.get(), got)) {
            ok = false;
            break;
        }
    }
    ok = ok && (!sync || ::fsync(out) == 0);
    // A file system may report a failed write only when the file is closed.
    ok = ::close(out) == 0 && ok;
    {
        const ErrnoKeeper keep;
        ::close(in);
        if (!ok)
            ::unlink(target.constData());
    }
    return ok;
}

namespace marlet {

bool syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const ErrnoKeeper keep;
    ::close(fd);
    return synced;
}

bool copyFileDurably(const QString &source, const QString &destination)
{
    if (!copyIntoPlace(source, destination))
        return false;
    if (syncFolder(QFileInfo(destination).absolutePath()))
        return true;
    // A name that may not survive is no copy to build on.
    const ErrnoKeeper keep;
    ::unlink(native(destination).constData());
    return false;
}

bool moveFileDurably(const QString &source, const QString &destination)
{
    const QString sourceFolder = QFileInfo(source).absolutePath();
    const QString destinationFolder = QFileInfo(destination).absolutePath();
    if (sameFileSystem(source, destinationFolder)) {
        // The rename is the move: the file is in one place whatever the syncs answer.
        if (!renameNoReplace(source, destination))
            return false;
        if (!syncFolder(destinationFolder) || (sourceFolder != destinationFolder && !syncFolder(sourceFolder)))
            qWarning().noquote() << "moveFileDurably: the folders of" << destination << "could not be synced";
        return true;
    }
    if (!entryExists(source)) {
        errno = ENOENT;
        return false;
    }
    // The copy is whole and durable under its name before the source goes, so a kill or a crash
    // at any point leaves the file in at least one complete place.
    if (!copyFileDurably(source, destination))
        return false;
    if (::unlink(native(source).constData()) == 0) {
        syncFolder(sourceFolder);
        return true;
    }
    const ErrnoKeeper keep;
    ::unlink(native(destination).constData());
    syncFolder(destinationFolder);
    return false;
}

void transferDurably(QList<DurableTransfer> &transfers, bool move)
{
    // Moves on one file system are renames; everything else is copied first.
    QList<qsizetype> copies;
    QList<bool> renamed(transfers.size(), false);
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        DurableTransfer &transfer = transfers[i];
        transfer.done = false;
        transfer.error = 0;
        if (move && sameFileSystem(transfer.source, QFileInfo(transfer.destination).absolutePath())) {
            transfer.done = renameNoReplace(transfer.source, transfer.destination);
            transfer.error = transfer.done ? 0 : errno;
            renamed[i] = true;
        } else if (!entryExists(transfer.source)) {
            transfer.error = ENOENT;
        } else {
            copies << i;
        }
    }

    QList<QString> temporaries(transfers.size());
    std::atomic<qsizetype> next{0};
    const auto copyNext = [&] {
        for (qsizetype at = next++; at < copies.size(); at = next++) {
            DurableTransfer &transfer = transfers[copies[at]];
            const QString temporary = partfile::temporaryFor(transfer.destination);
            if (copyToNewFile(transfer.source, temporary, true))
                temporaries[copies[at]] = temporary;
            else
                transfer.error = errno;
        }
    };
    constexpr qsizetype kThreads = 8;
    std::vector<std::thread> threads;
    for (qsizetype t = 1; t < std::min(kThreads, copies.size()); ++t)
        threads.emplace_back(copyNext);
    copyNext();
    for (std::thread &thread : threads)
        thread.join();
    for (const qsizetype i : std::as_const(copies)) {
        DurableTransfer &transfer = transfers[i];
        if (temporaries[i].isEmpty())
            continue;
        transfer.done = renameNoReplace(temporaries[i], transfer.destination);
        if (!transfer.done) {
            transfer.error = errno;
            ::unlink(native(temporaries[i]).constData());
        }
    }

    // Each folder once; a copy whose name may not survive is taken back (a rename stays: the file
    // is in one place whatever the sync answers).
    QHash<QString, int> syncErrors;
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        DurableTransfer &transfer = transfers[i];
        if (!transfer.done)
            continue;
        const QString folder = QFileInfo(transfer.destination).absolutePath();
        if (!syncErrors.contains(folder))
            syncErrors.insert(folder, syncFolder(folder) ? 0 : (errno ? errno : EIO));
        if (syncErrors.value(folder) == 0 || renamed[i])
            continue;
        transfer.error = syncErrors.value(folder);
        transfer.done = false;
        ::unlink(native(transfer.destination).constData());
    }
    if (!move)
        return;
    QSet<QString> sources;
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        DurableTransfer &transfer = transfers[i];
        if (!transfer.done)
            continue;
        if (!renamed[i] && ::unlink(native(transfer.source).constData()) != 0) {
            // The copy would be a second place.
            transfer.error = errno;
            transfer.done = false;
            ::unlink(native(transfer.destination).constData());
            continue;
        }
        const QString folder = QFileInfo(transfer.source).absolutePath();
        if (!sources.contains(folder)) {
            sources.insert(folder);
            syncFolder(folder);
        }
    }
}

} // namespace marlet

#include "CheckedSave.h"

#include "DiskPresence.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace checkedsave {

namespace {

// Gives up the save and removes its temporary file now, so that the space it held is free again.
bool cancel(QSaveFile &file, QString &error, const QString &reason)
{
    error = reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    discard(file);
    return false;
}

} // namespace

void discard(QSaveFile &file)
{
    file.cancelWriting();
    file.commit(); // removes the temporary file; answers false after cancelWriting()
}

bool commit(QSaveFile &file, QString &error)
{
    // A file whose disk went while it was written would be renamed into the empty mount point.
    if (QString gone; !diskpresence::mayWrite(file.fileName(), &gone))
        return cancel(file, error, gone);
    if (!settle(file, error))
        return false;
    if (!file.commit()) {
        error = file.errorString();
        if (error.isEmpty())
            error = QStringLiteral("the file could not be replaced");
        return false;
    }
    return true;
}

bool settle(QSaveFile &file, QString &error)
{
    if (!file.isOpen())
        return cancel(file, error, file.errorString());
    if (!file.flush()) {
        // A write the system cut short (a file size limit, an I/O error part way) takes some of
        // the bytes and sets no reason; writing the rest fails with the system's own.
        const QString first = file.errorString();
        return cancel(file, error, file.flush() ? first : file.errorString());
    }
    if (file.error() != QFileDevice::NoError)
        return cancel(file, error, file.errorString());
    const int handle = file.handle();
    if (handle >= 0) {
        int result = 0;
        do {
            result = ::fsync(handle);
        } while (result != 0 && errno == EINTR);
        // A file system that cannot sync (EINVAL) is no failure of this file; any other error
        // means the bytes may not be on the disk.
        if (result != 0 && errno != EINVAL && errno != ENOTSUP)
            return cancel(file, error, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return true;
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString &error)
{
    // Not even the temporary file goes where the disk was.
    if (!diskpresence::mayWrite(path, &error))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // A write the system cuts short answers the bytes it took and no reason; the write of the
    // rest is the one that fails with the system's own.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return cancel(file, error, file.errorString());
        written += step;
    }
    return commit(file, error);
}

} // namespace checkedsave

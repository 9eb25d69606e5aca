#include "CheckedSave.h"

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
    if (!file.flush() || file.error() != QFileDevice::NoError)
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size())
        return cancel(file, error, file.errorString());
    return commit(file, error);
}

} // namespace checkedsave

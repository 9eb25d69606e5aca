#include "DatabaseCopy.h"

#include "MSqlQuery.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace databasecopy {

namespace {

// Writes a file's pages to the disk; false, errno telling why, when it cannot be opened, synced
// or closed.
bool syncFile(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    const int error = errno;
    const bool closed = ::close(descriptor) == 0;
    if (!synced)
        errno = error;
    return synced && closed;
}

} // namespace

bool write(MSqlQuery &query, const QString &schema, const QString &path, QString *reason)
{
    if (!query.run(QStringLiteral("VACUUM %1 INTO ?").arg(schema), {path})) {
        *reason = QStringLiteral("%1: %2").arg(path, query.lastError().text());
        QFile::remove(path);
        return false;
    }
    if (!syncFile(path)) {
        *reason = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace databasecopy

#include "CacheFileWrite.h"

#include "CheckedSave.h"
#include "DiskPresence.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cachefile {

namespace {

enum class NewFile { Written, Exists, Unsupported, Failed };

QString reasonOf(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool writeAll(int handle, const QByteArray &bytes, int &code)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(handle, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            code = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// An unnamed file in the folder, linked under the name once whole. A name already taken is left
// alone (Exists): replacing a file is the checked save's.
NewFile writeNew(const QString &path, const QByteArray &bytes, QString &error)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int handle = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (handle < 0) {
        // A file system without unnamed files; a missing or unwritable folder is the checked
        // save's to report as it always has.
        return NewFile::Unsupported;
    }
    int code = 0;
    bool written = writeAll(handle, bytes, code);
    NewFile result = NewFile::Written;
    if (written) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_FOLLOW) != 0) {
            code = errno;
            written = false;
            // Without /proc the unnamed file cannot be named; the checked save writes it.
            result = code == EEXIST ? NewFile::Exists : code == ENOENT ? NewFile::Unsupported : NewFile::Failed;
        }
    } else {
        result = NewFile::Failed;
    }
    // Closing an unnamed file that was never linked frees it. A linked file whose close fails
    // may not hold its bytes: its name goes again.
    if (::close(handle) != 0 && written) {
        code = errno;
        result = NewFile::Failed;
        ::unlink(QFile::encodeName(path).constData());
    }
    if (result == NewFile::Failed)
        error = reasonOf(code);
    return result;
}

} // namespace

bool write(const QString &path, const QByteArray &bytes, QString &error)
{
    if (!diskpresence::mayWrite(path, &error))
        return false;
    switch (writeNew(path, bytes, error)) {
    case NewFile::Written:
        return true;
    case NewFile::Failed:
        return false;
    case NewFile::Exists:
    case NewFile::Unsupported:
        break;
    }
    return checkedsave::writeWhole(path, bytes, error);
}

} // namespace cachefile

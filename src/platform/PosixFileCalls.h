#pragma once

// The POSIX file calls that the file helpers (FileUtils.cpp, DurableFiles.cpp), the trash
// (Trash.cpp) and the batch outputs share: paths in the file system's encoding, existence checks
// that never follow a link, whether two paths are one file, a rename that never replaces what
// exists, and a copy to a new file.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace posixfile {

inline QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Whether anything, a dangling link included, exists at the path.
inline bool entryExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0;
}

inline bool isRealDir(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the two paths name one file (the same device and inode, links followed); false when
// either does not exist.
inline bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (a.isEmpty() || b.isEmpty() || ::stat(native(a).constData(), &sa) != 0 || ::stat(native(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

inline QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Renames without ever replacing what exists at the destination. errno tells why it failed.
bool renameNoReplace(const QString &from, const QString &to);

// The longest start of the text whose UTF-8 form takes at most the bytes, never splitting a
// character (DurableFiles.cpp).
QString leadingUtf8(const QString &text, qsizetype bytes);

// Copies a file's bytes and permissions to a path at which nothing may exist yet; with sync the
// copy is on the disk when this answers true. A failed copy leaves nothing behind, errno telling
// why (DurableFiles.cpp).
bool copyToNewFile(const QString &source, const QString &destination, bool sync = false);

} // namespace posixfile

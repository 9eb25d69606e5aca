/*
 * Remembers which disk was mounted above a folder and later refuses writes to paths below that
 * mount point if something else is found there. A disk is recognised by the device and inode
 * numbers of its mount directory, recorded by remember and compared afresh by mayWrite. One mutex
 * guards the shared list, and a path under no remembered disk may be written.
 */
#include "DiskPresence.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace diskpresence {

namespace {

struct Disk
{
    QString mountedAt; // cleaned, absolute, without a trailing "/" (but "/" itself)
    QByteArray encoded;
    dev_t device;
    ino_t inode;
};

std::mutex g_lock;
std::vector<Disk> g_disks;

QString cleanAbsolute(const QString &path)
{
    // Works on the text of the path and does not resolve symbolic links, so a path is matched by
    // the way it is spelled.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool statOf(const QByteArray &path, struct stat &info)
{
    return ::stat(path.constData(), &info) == 0;
}

bool lies(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    // The slash check keeps "/media/ab" from counting as inside "/media/a". The index is in range
    // because a longer path is the only case left; "/" is handled above since it already ends in
    // the slash.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

} // namespace

void remember(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QString at = cleanAbsolute(folder);
    struct stat info {};
    if (!statOf(QFile::encodeName(at), info) || !S_ISDIR(info.st_mode))
        return;
    // Up to the mount point: the highest folder still on the folder's device.
    const dev_t device = info.st_dev;
    struct stat top = info;
    // With a disk mounted at "/media/a", "/media/a/x/y" climbs to "/media/a" and stops there,
    // because "/media" is on another device. top follows at, so the stored inode belongs to the
    // mount directory.
    while (at != QLatin1String("/")) {
        const QString parent = QFileInfo(at).path();
        struct stat above {};
        if (!statOf(QFile::encodeName(parent), above) || above.st_dev != device)
            break;
        at = parent;
        top = above;
    }
    std::lock_guard lock(g_lock);
    for (const Disk &disk : g_disks)
        if (disk.mountedAt == at && disk.device == top.st_dev && disk.inode == top.st_ino)
            return;
    g_disks.push_back({at, QFile::encodeName(at), top.st_dev, top.st_ino});
}

bool mayWrite(const QString &path, QString *reason)
{
    if (path.isEmpty())
        return true;
    const QString target = cleanAbsolute(path);
    std::lock_guard lock(g_lock);
    // Disks can be nested, so the loop goes on after a match: every remembered disk that contains
    // the target has to be in place.
    for (const Disk &disk : g_disks) {
        if (!lies(target, disk.mountedAt))
            continue;
        // Asked each time: the same disk mounted there again is the same device and directory.
        struct stat info {};
        // A successful stat is not enough: after an unmount the bare directory may remain, but
        // with its parent's device number.
        if (!statOf(disk.encoded, info) || info.st_dev != disk.device || info.st_ino != disk.inode) {
            if (reason)
                *reason = QCoreApplication::translate("DiskPresence",
                                                      "the disk that was at %1 is no longer there")
                                  .arg(QDir::toNativeSeparators(disk.mountedAt));
            return false;
        }
    }
    return true;
}

void forgetAll()
{
    std::lock_guard lock(g_lock);
    g_disks.clear();
}

} // namespace diskpresence

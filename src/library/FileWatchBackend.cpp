/*
 * Keeps a set of the paths that QFileSystemWatcher accepted, so watches() need not search the
 * system's list. addPath and removePath change both together, and changed() corrects the set
 * before it passes the signal on.
 */
#include "FileWatchBackend.h"

#include <QFile>
#include <QFileSystemWatcher>

QString FileWatchBackend::limitText() const
{
    return QStringLiteral("the system's limit of watched files");
}

SystemWatchBackend::SystemWatchBackend(QObject *parent)
    : FileWatchBackend(parent), m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &SystemWatchBackend::changed);
}

bool SystemWatchBackend::addPath(const QString &path)
{
    if (!m_watcher->addPath(path))
        return false;
    m_watched.insert(path);
    return true;
}

void SystemWatchBackend::removePath(const QString &path)
{
    // A path that was refused or has dropped off is not in the set, and the watcher is not asked
    // about it.
    if (m_watched.remove(path))
        m_watcher->removePath(path);
}

bool SystemWatchBackend::watches(const QString &path) const
{
    return m_watched.contains(path);
}

// A file that was deleted or replaced by a rename has left the system's list.
void SystemWatchBackend::changed(const QString &path)
{
    // Done before the signal, so a receiver calling watches() learns that the file was dropped and
    // can add it again.
    if (m_watched.contains(path) && !m_watcher->files().contains(path))
        m_watched.remove(path);
    emit fileChanged(path);
}

QString SystemWatchBackend::limitText() const
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!limit.open(QIODevice::ReadOnly))
        return FileWatchBackend::limitText();
    return QStringLiteral("fs.inotify.max_user_watches = %1").arg(QString::fromLatin1(limit.readAll().trimmed()));
}

// The cache reducer's work on the cache folder: measuring it, and deleting old and reduced
// previews. Every folder is opened relative to its parent with O_NOFOLLOW and every entry is
// looked at with its own status, so no symbolic link is followed, even one swapped in while the
// walk runs, and nothing outside the canonical cache folder is measured or deleted.

#include "CacheReducer.h"

#include "Globals.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// Deeper cache trees are not walked further: each level holds a descriptor open.
constexpr int kMaxCacheDepth = 256;
constexpr quint64 kFolderBytes = 4096;
constexpr quint64 kBytesPerMB = 1024 * 1024;

// An open folder descriptor, closed with the object.
class CacheDirFd
{
public:
    explicit CacheDirFd(int fd = -1) : m_fd(fd) {}
    ~CacheDirFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CacheDirFd(CacheDirFd &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CacheDirFd(const CacheDirFd &) = delete;
    CacheDirFd &operator=(const CacheDirFd &) = delete;
    CacheDirFd &operator=(CacheDirFd &&other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

    // A sub-folder by its name, never through a link.
    CacheDirFd openChild(const char *name) const
    {
        return CacheDirFd(::openat(m_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

private:
    int m_fd;
};

QString cacheFolderPath()
{
    return globals ? globals->getCacheHome().qstring() : QString();
}

// The cache folder resolved (links and "..") to its real path; empty when it does not exist.
QString canonicalCacheFolder()
{
    const QString folder = cacheFolderPath();
    return folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

// The folder opened, when it resolves inside the canonical cache folder (or is it).
CacheDirFd openInsideCache(const QString &folder)
{
    const QString root = canonicalCacheFolder();
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty())
        return CacheDirFd();
    if (real != root && !real.startsWith(root + QLatin1Char('/'))) {
        qDebug().noquote() << "CacheReducer: the folder" << folder << "lies outside the cache folder; left alone";
        return CacheDirFd();
    }
    return CacheDirFd(::open(QFile::encodeName(real).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Calls visit(name, status) for each entry of the folder but "." and "..", with the entry's own
// status (a link's, not its target's). Entries that vanish meanwhile are skipped.
template <typename Visit> void forEachCacheEntry(const CacheDirFd &folder, Visit visit)
{
    const int listFd = ::dup(folder.get());
    if (listFd < 0)
        return;
    DIR *listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return;
    }
    // The listing's own position is reset: a duplicated descriptor shares it with the folder's.
    ::rewinddir(listing);
    while (const dirent *entry = ::readdir(listing)) {
        const char *name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat status;
        if (::fstatat(folder.get(), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        visit(name, status);
    }
    ::closedir(listing);
}

void logTooDeep()
{
    static bool s_logged = false;
    if (!s_logged) {
        s_logged = true;
        qDebug() << "CacheReducer: cache folders deeper than" << kMaxCacheDepth << "levels are not walked";
    }
}

quint64 treeSize(const CacheDirFd &folder, int depth)
{
    quint64 total = 0;
    forEachCacheEntry(folder, [&](const char *name, const struct stat &status) {
        if (S_ISLNK(status.st_mode))
            return;
        if (!S_ISDIR(status.st_mode)) {
            total += static_cast<quint64>(std::max<off_t>(status.st_size, 0));
            return;
        }
        total += kFolderBytes;
        if (depth >= kMaxCacheDepth) {
            logTooDeep();
            return;
        }
        const CacheDirFd child = folder.openChild(name);
        if (child.isOpen())
            total += treeSize(child, depth + 1);
    });
    return total;
}

bool endsWithPreviewSuffix(const char *name)
{
    static const QByteArray kSuffix("prv.noindex");
    return QByteArray::fromRawData(name, int(qstrlen(name))).endsWith(kSuffix);
}

qint64 modifiedMs(const struct stat &status)
{
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

void deleteOldPreviews(const CacheDirFd &folder, qint64 cutoffMs, int depth)
{
    forEachCacheEntry(folder, [&](const char *name, const struct stat &status) {
        if (S_ISDIR(status.st_mode)) {
            if (depth >= kMaxCacheDepth) {
                logTooDeep();
                return;
            }
            {
                const CacheDirFd child = folder.openChild(name);
                if (!child.isOpen())
                    return;
                deleteOldPreviews(child, cutoffMs, depth + 1);
            }
            // Fails, silently, while the folder still holds something.
            ::unlinkat(folder.get(), name, AT_REMOVEDIR);
        } else if (S_ISREG(status.st_mode) && endsWithPreviewSuffix(name) && modifiedMs(status) < cutoffMs) {
            ::unlinkat(folder.get(), name, 0);
        }
    });
}

// Opens a catalog folder's preview folder below the cache root one name at a time, never
// through a link. The relative path starts with "/" (or is empty, for the root's previews).
CacheDirFd openPreviewFolder(const CacheDirFd &root, const QString &relative)
{
    QStringList names = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    names << QStringLiteral(".cache.noindex");
    CacheDirFd folder = root.openChild(".");
    for (const QString &name : names) {
        if (!folder.isOpen())
            break;
        folder = CacheDirFd(::openat(folder.get(), QFile::encodeName(name).constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

} // namespace

namespace CacheReducer {

bool killOldFiles(const QString &folder, const QDateTime &cutoff)
{
    const QString start = folder.isEmpty() ? cacheFolderPath() + QStringLiteral("/assets") : folder;
    const CacheDirFd opened = openInsideCache(start);
    if (opened.isOpen())
        deleteOldPreviews(opened, cutoff.toMSecsSinceEpoch(), 0);
    return true;
}

bool killPreviews(const IdList &paths, const DbSpec &spec)
{
    const QString rootPath = canonicalCacheFolder();
    if (rootPath.isEmpty())
        return true;
    const CacheDirFd root(::open(QFile::encodeName(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen())
        return true;
    bool ok = true;
    for (const qint64 path : paths) {
        const std::optional<QString> relative = getPreviewsAt(path, QString(), spec);
        if (!relative)
            continue;
        const CacheDirFd previews = openPreviewFolder(root, *relative);
        if (!previews.isOpen())
            continue;
        forEachCacheEntry(previews, [&](const char *name, const struct stat &status) {
            if (S_ISREG(status.st_mode) && ::unlinkat(previews.get(), name, 0) != 0)
                ok = false;
        });
    }
    return ok;
}

quint64 folderSize(const QString &folder, quint64 start)
{
    const CacheDirFd opened = openInsideCache(folder.isEmpty() ? cacheFolderPath() : folder);
    return opened.isOpen() ? start + treeSize(opened, 0) : start;
}

int availableDiskSpace(const QString &folder)
{
    const QString path = folder.isEmpty() ? cacheFolderPath() : folder;
    struct statvfs volume;
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return -1;
    const quint64 megabytes = quint64(volume.f_bavail) * quint64(volume.f_frsize) / kBytesPerMB;
    return int(std::min<quint64>(megabytes, INT_MAX));
}

} // namespace CacheReducer

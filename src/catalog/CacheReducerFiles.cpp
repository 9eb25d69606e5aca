// The cache reducer's work on the cache folder: measuring it, and deleting the previews of
// removed versions and those no version owns. Every folder is opened relative to its parent with O_NOFOLLOW and every entry is
// looked at with its own status, so no symbolic link is followed, even one swapped in while the
// walk runs, and nothing outside the canonical cache folder is measured or deleted.

#include "CacheReducer.h"

#include "Globals.h"
#include "MSqlQuery.h"
#include "StoredUuid.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>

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

constexpr char kPreviewSuffix[] = ".prv.noindex";
constexpr char kPreviewFolder[] = ".cache.noindex";

qint64 modifiedMs(const struct stat &status)
{
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

// Deletes the preview files no version owns below the folder, and the folders left empty.
// inPreviews: the folder is a preview folder, whose "<name>.prv.noindex" files are a version's.
void deleteOrphans(const CacheDirFd &folder, bool inPreviews, const QSet<QByteArray> &owned, qint64 cutoffMs,
                   int depth, qsizetype &deleted)
{
    static const QByteArray kSuffix(kPreviewSuffix);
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
                deleteOrphans(child, qstrcmp(name, kPreviewFolder) == 0, owned, cutoffMs, depth + 1, deleted);
            }
            // Fails, silently, while the folder still holds something.
            ::unlinkat(folder.get(), name, AT_REMOVEDIR);
            return;
        }
        if (!inPreviews || !S_ISREG(status.st_mode) || modifiedMs(status) >= cutoffMs)
            return;
        const QByteArray file = QByteArray::fromRawData(name, int(qstrlen(name)));
        if (!file.endsWith(kSuffix))
            return;
        if (!owned.contains(file.chopped(kSuffix.size())) && ::unlinkat(folder.get(), name, 0) == 0)
            ++deleted;
    });
}

// Whether the catalog is the one in the cache folder: the only one whose versions own the
// previews below its "assets".
bool isCacheCatalog(const DbSpec &spec)
{
    const QString root = canonicalCacheFolder();
    return !root.isEmpty() && QFileInfo(spec.url().qstring()).canonicalFilePath() == root;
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

qsizetype reclaimOrphanPreviews(const DbSpec &spec)
{
    if (!isCacheCatalog(spec)) {
        qDebug("CacheReducer: the catalog is not the cache's; no orphan previews are reclaimed");
        return 0;
    }
    const CacheDirFd assets = openInsideCache(cacheFolderPath() + QStringLiteral("/assets"));
    if (!assets.isOpen())
        return 0;
    // Files changed from here on may belong to versions the reading below does not see yet.
    const qint64 cutoffMs = QDateTime::currentMSecsSinceEpoch() - 1000;
    QSet<QByteArray> owned;
    {
        MSqlQuery query(spec.connectionId(), false);
        if (!query.run(QStringLiteral("SELECT uuid FROM Version WHERE uuid IS NOT NULL")))
            return 0;
        while (query.next()) {
            const QString uuid = StoredUuid::fromStored(query.value(0));
            const QString name = uuid.mid(uuid.lastIndexOf(u'/') + 1);
            if (!name.isEmpty())
                owned.insert(QFile::encodeName(name));
        }
    }
    qsizetype deleted = 0;
    deleteOrphans(assets, false, owned, cutoffMs, 0, deleted);
    qDebug().noquote() << "CacheReducer reclaimed" << deleted << "previews of no version";
    return deleted;
}

bool killVersionPreviews(qint64 pathId, const QStringList &names, const DbSpec &spec)
{
    const QString rootPath = canonicalCacheFolder();
    if (rootPath.isEmpty() || names.isEmpty())
        return true;
    const std::optional<QString> relative = getPreviewsAt(pathId, QString(), spec);
    if (!relative)
        return true;
    const CacheDirFd root(::open(QFile::encodeName(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen())
        return true;
    const CacheDirFd previews = openPreviewFolder(root, *relative);
    if (!previews.isOpen())
        return true;
    bool ok = true;
    for (const QString &name : names) {
        // A name is one entry of the folder, never a path.
        if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QByteArray file = QFile::encodeName(name) + kPreviewSuffix;
        struct stat status;
        if (::fstatat(previews.get(), file.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (::unlinkat(previews.get(), file.constData(), 0) != 0)
            ok = false;
    }
    return ok;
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

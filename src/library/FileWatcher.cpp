#include "FileWatcher.h"

#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "FileWatchBackend.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "MUuid.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kSettleMs = 1000;
constexpr int kIgnoreMs = 1000;
constexpr int kPollMs = 5000;

// The settings of a folder import that re-reads changed files in place.
ImportSettings watcherImportSettings(const QString &folder, quint64 database)
{
    return ImportSettings::inPlace(folder, DbManager::guidOf(database).toString());
}

} // namespace

FileWatcher *FileWatcher::s_pWatcher = nullptr;
std::mutex FileWatcher::s_watcherLock;

// The timers are children so that they move to the GUI thread with the watcher.
FileWatcher::FileWatcher()
    : m_backend(new SystemWatchBackend(this)), m_settleTimer(this), m_expiryTimer(this), m_pollTimer(this)
{
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    m_expiryTimer.setSingleShot(true);
    // A coarse timer may fire a little early, which found the ignored sidecar not yet expired and
    // kept it ignored for a second period: an outside edit then went unnoticed.
    m_expiryTimer.setTimerType(Qt::PreciseTimer);
    m_expiryTimer.setInterval(kIgnoreMs);
    m_pollTimer.setInterval(kPollMs);
    connect(m_backend, &FileWatchBackend::fileChanged, this, &FileWatcher::fileChanged);
    connect(&m_settleTimer, &QTimer::timeout, this, &FileWatcher::updateFiles);
    connect(&m_expiryTimer, &QTimer::timeout, this, &FileWatcher::updateIgnoredFiles);
    connect(&m_pollTimer, &QTimer::timeout, this, &FileWatcher::pollRefused);
}

FileWatcher::~FileWatcher() = default;

FileWatcher *FileWatcher::instance()
{
    std::lock_guard<std::mutex> guard(s_watcherLock);
    if (!s_pWatcher) {
        s_pWatcher = new FileWatcher;
        // The timers and the watch list belong to the GUI thread, whoever asks first.
        if (QCoreApplication *app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread())
            s_pWatcher->moveToThread(app->thread());
    }
    return s_pWatcher;
}

void FileWatcher::destroy()
{
    std::lock_guard<std::mutex> guard(s_watcherLock);
    delete s_pWatcher;
    s_pWatcher = nullptr;
}

void FileWatcher::setBackend(FileWatchBackend *backend)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    delete m_backend;
    m_backend = backend;
    m_backend->setParent(this);
    connect(m_backend, &FileWatchBackend::fileChanged, this, &FileWatcher::fileChanged);
}

void FileWatcher::setPollInterval(int milliseconds)
{
    m_pollTimer.setInterval(milliseconds);
}

bool FileWatcher::isSidecar(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0;
}

QString FileWatcher::imageOfSidecar(const QString &sidecar)
{
    const QFileInfo info(sidecar);
    return info.dir().absoluteFilePath(info.completeBaseName());
}

void FileWatcher::addItems(const QMap<QString, PathData> &items)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (m_hids.contains(it->hid))
            continue;
        m_paths.insert(it.key(), *it);
        m_hids.insert(it->hid, it.key());
        requestWatch(it.key(), true);
        if (!it->extraPath.isEmpty())
            requestWatch(it->extraPath, true);
    }
}

void FileWatcher::removeItem(const HID &hid)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_hids.constFind(hid);
    if (found == m_hids.cend())
        return;
    const QString path = *found;
    const QString extra = m_paths.value(path).extraPath;
    requestWatch(path, false);
    if (!extra.isEmpty())
        requestWatch(extra, false);
    m_hids.erase(found);
    m_paths.remove(path);
}

void FileWatcher::ignoreXmp(const QString &sidecar)
{
    if (!isSidecar(sidecar))
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_ignored.insert(sidecar, QDateTime::currentMSecsSinceEpoch());
    const auto entry = m_paths.constFind(imageOfSidecar(sidecar));
    if (entry != m_paths.cend() && !entry->extraPath.isEmpty())
        requestWatch(sidecar, false);
}

void FileWatcher::noticeXmp(const QString &sidecar)
{
    if (!isSidecar(sidecar))
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (QThread::currentThread() == thread())
        startExpiryTimer();
    else
        QMetaObject::invokeMethod(this, &FileWatcher::startExpiryTimer, Qt::QueuedConnection);
    const auto entry = m_paths.constFind(imageOfSidecar(sidecar));
    if (entry != m_paths.cend() && !entry->extraPath.isEmpty())
        requestWatch(sidecar, true);
}

QMap<HID, QString> FileWatcher::hids() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_hids;
}

void FileWatcher::tellMoved(const QString &from, const QString &to)
{
    FileWatcher *watcher = nullptr;
    {
        // Not held while the watcher's own lock is taken (the lock order above).
        std::lock_guard<std::mutex> guard(s_watcherLock);
        watcher = s_pWatcher;
    }
    if (watcher && !from.isEmpty() && !to.isEmpty() && from != to)
        watcher->followMove(QDir::cleanPath(from), QDir::cleanPath(to));
}

void FileWatcher::followMove(const QString &from, const QString &to)
{
    const QString fromFolder = from + u'/';
    const auto moved = [&](const QString &path) { return path == from || path.startsWith(fromFolder); };
    const auto follow = [&](const QString &path) { return moved(path) ? to + path.mid(from.size()) : path; };
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    QStringList keys;
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        if (moved(it.key()) || (!it->extraPath.isEmpty() && moved(it->extraPath)))
            keys << it.key();
    }
    for (const QString &key : std::as_const(keys)) {
        PathData data = m_paths.take(key);
        const QString oldExtra = data.extraPath;
        const QString newKey = follow(key);
        data.extraPath = follow(oldExtra);
        // The old places' watches go before the new ones come: the system may hand the moved
        // file's watch back under either name.
        if (newKey != key)
            requestWatch(key, false);
        if (data.extraPath != oldExtra)
            requestWatch(oldExtra, false);
        // A registered path where nothing was (moves never replace a file) names this entry now.
        if (const auto taken = m_paths.constFind(newKey); taken != m_paths.cend())
            m_hids.remove(taken->hid);
        m_paths.insert(newKey, data);
        m_hids.insert(data.hid, newKey);
        if (newKey != key)
            requestWatch(newKey, true);
        if (data.extraPath != oldExtra)
            requestWatch(data.extraPath, true);
    }
    // A signal of the move that came already (an event loop ran between the move and this, a
    // question about another file) names the old place, which no entry has now; the next settle
    // passes it over. The signals still to come are dropped there as well.
    if (QThread::currentThread() == thread()) {
        for (auto it = m_changed.begin(); it != m_changed.end();) {
            if (moved(*it))
                it = m_changed.erase(it);
            else
                ++it;
        }
    }
}

void FileWatcher::startExpiryTimer()
{
    if (!m_expiryTimer.isActive())
        m_expiryTimer.start(kIgnoreMs);
}

void FileWatcher::updateIgnoredFiles()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 oldest = now;
    for (auto it = m_ignored.begin(); it != m_ignored.end();) {
        if (now - *it >= kIgnoreMs) {
            it = m_ignored.erase(it);
        } else {
            oldest = std::min(oldest, *it);
            ++it;
        }
    }
    // The next look comes when the oldest entry left expires, not a whole period later.
    if (!m_ignored.isEmpty() && !m_expiryTimer.isActive())
        m_expiryTimer.start(int(std::clamp<qint64>(kIgnoreMs - (now - oldest), 1, kIgnoreMs)));
}

void FileWatcher::fileChanged(const QString &sPath)
{
    QString key = sPath;
    if (isSidecar(sPath)) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_ignored.contains(sPath))
            return;
        key = imageOfSidecar(sPath);
    }
    m_signalled.insert(sPath);
    m_changed.insert(key);
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
}

void FileWatcher::updateFiles()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    QMap<quint64, FolderFiles> catalogs;
    for (const QString &path : std::as_const(m_changed)) {
        const auto entry = m_paths.constFind(path);
        if (entry == m_paths.cend())
            continue;
        const QFileInfo info(path);
        catalogs[entry->hid.database()].insert(info.absolutePath(), qMakePair(entry->hid, info.fileName()));
    }
    m_changed.clear();
    importItems(catalogs);
    rewatchDropped();
}

void FileWatcher::importItems(const QMap<quint64, FolderFiles> &catalogs)
{
    for (auto it = catalogs.cbegin(); it != catalogs.cend(); ++it)
        importItems(it.key(), *it);
}

void FileWatcher::importItems(quint64 database, const FolderFiles &files)
{
    const bool temporary = database == DbManager::tmpDb();
    ContainerTable &containers = *CatalogTables::instance().containerTable();
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    FileWatcher *watcher = instance();
    for (const QString &folder : files.uniqueKeys()) {
        // One job per parent container: rows of one folder may sit in two folder containers.
        QMap<quint64, ImportSettings> byParent;
        QMap<quint64, bool> missing;
        const QDir dir(folder);
        for (const QPair<HID, QString> &file : files.values(folder)) {
            ContainerChildItem row;
            row.setHid(file.first);
            if (!containers.getItemByHid(row) || !row.id().isValid() || row.parentID().isNull())
                continue;
            const quint64 parent = row.parentID().id();
            if (!byParent.contains(parent))
                byParent.insert(parent, watcherImportSettings(folder, database));
            if (dir.exists(file.second))
                byParent[parent].SelectedFiles << file.second;
            else
                missing[parent] = true;
            watcher->removeItem(file.first);
        }
        // A folder none of whose files has a row still gets a job, so the catalog catches up.
        if (byParent.isEmpty())
            byParent.insert(0, watcherImportSettings(folder, database));
        for (auto job = byParent.begin(); job != byParent.end(); ++job) {
            if (temporary) {
                if (missing.value(job.key()))
                    job->SelectedFiles.clear();
                job->LibraryID = job.key();
            } else {
                job->LibraryID = 1;
            }
            const ImportJobTable::ImportJob record(QUuid(job->LibraryUuid), false, MString(job->toString()));
            jobs.createJob(record, MUuid::createUuid());
        }
    }
}

void FileWatcher::requestWatch(const QString &path, bool watch)
{
    m_pendingWatches.append(qMakePair(path, watch));
    if (QThread::currentThread() == thread()) {
        applyWatchChanges();
    } else if (!m_applyQueued) {
        m_applyQueued = true;
        QMetaObject::invokeMethod(this, &FileWatcher::applyWatchChanges, Qt::QueuedConnection);
    }
}

void FileWatcher::applyWatchChanges()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_applyQueued = false;
    const QList<QPair<QString, bool>> pending = std::exchange(m_pendingWatches, {});
    for (const QPair<QString, bool> &change : pending) {
        if (change.second)
            watchNow(change.first);
        else
            unwatchNow(change.first);
    }
}

void FileWatcher::watchNow(const QString &path)
{
    if (m_backend->watches(path) || m_polled.contains(path) || m_backend->addPath(path))
        return;
    const Stamp stamp = stampOf(path);
    // A file that is not there is not watched (it counts as watched all the same); one that is
    // there was refused by the system's limit, and is polled instead.
    if (!stamp.exists)
        return;
    if (!m_refusalLogged) {
        m_refusalLogged = true;
        qWarning().noquote() << QStringLiteral("File watcher: the system refused to watch %1 (%2); such files are "
                                               "checked every %3 seconds instead")
                                    .arg(path, m_backend->limitText())
                                    .arg(m_pollTimer.interval() / 1000.0);
    }
    m_polled.insert(path, stamp);
    if (!m_pollTimer.isActive())
        m_pollTimer.start();
}

void FileWatcher::unwatchNow(const QString &path)
{
    if (m_polled.remove(path)) {
        if (m_polled.isEmpty())
            m_pollTimer.stop();
        return;
    }
    m_backend->removePath(path);
}

bool FileWatcher::isWanted(const QString &path) const
{
    if (m_paths.contains(path))
        return true;
    if (!isSidecar(path) || m_ignored.contains(path))
        return false;
    const auto entry = m_paths.constFind(imageOfSidecar(path));
    return entry != m_paths.cend() && entry->extraPath == path;
}

// A file replaced by a rename (a safe save, exiftool) leaves the system's list: watch its new
// file when it is still wanted.
void FileWatcher::rewatchDropped()
{
    const QSet<QString> signalled = std::exchange(m_signalled, {});
    for (const QString &path : signalled) {
        if (isWanted(path) && !m_backend->watches(path) && !m_polled.contains(path))
            watchNow(path);
    }
}

FileWatcher::Stamp FileWatcher::stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

void FileWatcher::pollRefused()
{
    QStringList changed;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (auto it = m_polled.begin(); it != m_polled.end(); ++it) {
            const Stamp now = stampOf(it.key());
            if (now == *it)
                continue;
            *it = now;
            changed << it.key();
        }
    }
    for (const QString &path : std::as_const(changed))
        fileChanged(path);
}

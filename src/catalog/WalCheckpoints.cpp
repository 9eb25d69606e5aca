#include "WalCheckpoints.h"

#include "CatalogSchema.h"
#include "SqliteProcess.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <map>

namespace {

std::atomic<int> g_backgroundPages{1000};
std::atomic<int> g_writerPages{8000};

std::mutex g_registryLock;
// The live checkpointers by folder; a stopped one is replaced at the next ask unless all stopped.
std::map<QString, std::weak_ptr<WalCheckpoints>> &registry()
{
    static std::map<QString, std::weak_ptr<WalCheckpoints>> s_registry;
    return s_registry;
}
bool g_allStopped = false;

std::mutex g_observerLock;
std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> s_observer;
    return s_observer;
}

} // namespace

std::shared_ptr<WalCheckpoints> WalCheckpoints::forCatalog(const QString &folder, const Files &files)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    std::weak_ptr<WalCheckpoints> &entry = registry()[folder];
    std::shared_ptr<WalCheckpoints> found = entry.lock();
    if (found && (!found->stopped() || g_allStopped))
        return found;
    std::shared_ptr<WalCheckpoints> made(new WalCheckpoints(folder, files));
    // After the program's end began nothing starts a thread: commits checkpoint themselves.
    if (g_allStopped)
        made->stop();
    entry = made;
    return made;
}

std::shared_ptr<WalCheckpoints> WalCheckpoints::forCatalog(const QString &folder)
{
    Files files;
    for (const CatalogSchema::File &file : CatalogSchema::files())
        files.append({QString::fromLatin1(file.schemaName), QDir(folder).filePath(QString::fromLatin1(file.fileName))});
    return forCatalog(folder, files);
}

QString WalCheckpoints::filePath(const QString &schema) const
{
    // The files are fixed at construction.
    for (const auto &[name, path] : m_files) {
        if (name == schema)
            return path;
    }
    return QString();
}

void WalCheckpoints::stopFor(const QString &folder)
{
    std::shared_ptr<WalCheckpoints> found;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        const auto entry = registry().find(folder);
        if (entry != registry().end())
            found = entry->second.lock();
    }
    if (found)
        found->stop();
}

void WalCheckpoints::stopAll()
{
    QList<std::shared_ptr<WalCheckpoints>> live;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        g_allStopped = true;
        for (auto &[folder, entry] : registry()) {
            if (std::shared_ptr<WalCheckpoints> checkpoints = entry.lock())
                live << checkpoints;
        }
    }
    // Stopped outside the registry's lock: a last checkpoint may take a while. The catalogs' own
    // connections stay open to the process's end, so no last close folds their logs back: every
    // file's log is folded here, or a catalog's last commits would be in its logs alone.
    for (const std::shared_ptr<WalCheckpoints> &checkpoints : std::as_const(live))
        checkpoints->stop(true);
}

void WalCheckpoints::setPageLimits(int backgroundPages, int writerPages)
{
    g_backgroundPages.store(backgroundPages);
    g_writerPages.store(writerPages);
}

void WalCheckpoints::setObserver(std::function<void(const QString &)> watcher)
{
    std::lock_guard<std::mutex> lock(g_observerLock);
    observer() = std::move(watcher);
}

WalCheckpoints::WalCheckpoints(QString folder, Files files)
    : m_folder(std::move(folder)), m_files(std::move(files)), m_pending(m_files.size(), false),
      m_connections(m_files.size(), nullptr)
{
}

WalCheckpoints::~WalCheckpoints()
{
    stop();
}

int WalCheckpoints::fileIndex(const char *schema) const
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files.at(i).first == QLatin1String(schema))
            return int(i);
    }
    return -1;
}

void WalCheckpoints::committed(sqlite3 *connection, const char *schema, int frames, const char *catalogSchema)
{
    const int background = g_backgroundPages.load();
    if (frames < background)
        return;
    const int file = fileIndex(catalogSchema ? catalogSchema : schema);
    // A file the catalog does not list (none is attached later) is left to the writer.
    bool writerRuns = frames >= g_writerPages.load() || file < 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping || m_stopped) {
            writerRuns = true;
        } else if (!writerRuns && !m_pending.at(file)) {
            m_pending[file] = true;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            m_wake.notify_one();
        }
    }
    if (!writerRuns)
        return;
    // As SQLite's own automatic checkpoint does, on the connection that committed. Most of the
    // log is folded back already by then: a checkpoint running beside a writer that goes on never
    // finds the log all folded back, and only a log all folded back is started afresh (by the next
    // transaction), so without this the log would grow as long as the writer writes.
    if (sqlite3_wal_checkpoint_v2(connection, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK) {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_figures.byWriter;
    }
}

void WalCheckpoints::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_pending.contains(true); });
        if (m_stopping)
            break;
        const int file = int(m_pending.indexOf(true));
        m_pending[file] = false;
        lock.unlock();
        int folded = 0;
        const bool complete = checkpoint(file, &folded);
        lock.lock();
        ++m_figures.background;
        if (folded > 0)
            ++m_figures.folding;
        if (complete)
            ++m_figures.completed;
    }
}

bool WalCheckpoints::checkpoint(int file, int *foldedPages, bool truncate)
{
    {
        std::lock_guard<std::mutex> lock(g_observerLock);
        if (observer())
            observer()(m_files.at(file).first);
    }
    sqlite3 *&connection = m_connections[file];
    if (!connection) {
        // The file is the catalog's and exists; a missing one is not made here.
        const QByteArray path = QFile::encodeName(m_files.at(file).second);
        sqliteprocess::configure();
        if (sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK
            || !sqliteprocess::defend(connection)) {
            qDebug().noquote() << "The write-ahead log of" << m_files.at(file).second
                               << "cannot be folded back:" << sqlite3_errmsg(connection);
            sqlite3_close(connection);
            connection = nullptr;
            return false;
        }
        // A connection learns that its file uses a log only from reading it: until then a
        // checkpoint finds no log and does nothing.
        if (sqlite3_exec(connection, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
            qDebug().noquote() << "The write-ahead log of" << m_files.at(file).second
                               << "cannot be folded back:" << sqlite3_errmsg(connection);
            sqlite3_close(connection);
            connection = nullptr;
            return false;
        }
    }
    int logged = 0;
    int folded = 0;
    // The connection has no busy handler, so TRUNCATE waits for nobody either: a writer or a
    // reader that holds the log makes it go on as PASSIVE does and answer busy, the log kept.
    const int code = sqlite3_wal_checkpoint_v2(connection, "main",
                                               truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &logged, &folded);
    if (truncate && code == SQLITE_BUSY) {
        qDebug().noquote() << "The write-ahead log of" << m_files.at(file).second << "stays at its length:"
                           << (logged >= 0 && logged == folded ? "a reader still reads it" : "a reader holds an older snapshot")
                           << QStringLiteral("(%1 of %2 pages folded back)").arg(folded).arg(logged);
        if (foldedPages)
            *foldedPages = folded;
        return logged >= 0 && logged == folded;
    }
    // Busy is another checkpoint running now (a writer's own): the next commit asks again.
    if (code != SQLITE_OK && code != SQLITE_BUSY)
        qDebug().noquote() << "Checkpoint of" << m_files.at(file).second << "failed:" << sqlite3_errmsg(connection);
    // A truncated log reads as 0 of 0 pages.
    if (foldedPages)
        *foldedPages = code == SQLITE_OK ? folded : 0;
    // No log at all (-1) is a file this connection could not read as one: nothing was folded.
    return code == SQLITE_OK && logged >= 0 && logged == folded;
}

void WalCheckpoints::stop(bool everyLog)
{
    std::thread thread;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_stopped)
            return;
        // A second closer waits for the first: neither may let the catalog close before the
        // last checkpoint is over.
        if (m_stopping) {
            m_wake.wait(lock, [this] { return m_stopped; });
            return;
        }
        m_stopping = true;
        thread = std::move(m_thread);
        m_wake.notify_all();
    }
    if (thread.joinable())
        thread.join();
    // The thread is gone; its connections are this call's now. Files it never opened had logs
    // below its page count; at a catalog's close the catalog's last connection folds those back,
    // at the program's end (everyLog) this does.
    int closing = 0;
    bool complete = true;
    for (qsizetype file = 0; file < m_connections.size(); ++file) {
        if (!m_connections.at(file) && !(everyLog && holdsLog(m_files.at(file).second)))
            continue;
        // At the program's end the log is also cut to nothing, so that the files on disk are what
        // the catalog holds rather than the log's longest length of the run (tens of MB after an
        // import); at a catalog's close its last connection deletes the log anyway.
        complete = checkpoint(int(file), nullptr, everyLog) && complete;
        ++closing;
        sqlite3_close(m_connections.at(file));
        m_connections[file] = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_figures.closing += closing;
    m_figures.closingComplete = complete;
    m_stopped = true;
    m_stopping = false;
    m_wake.notify_all();
}

bool WalCheckpoints::truncateLog(const QString &path)
{
    if (!holdsLog(path))
        return true;
    sqlite3 *connection = nullptr;
    const QByteArray name = QFile::encodeName(path);
    bool truncated = false;
    // As the thread's own connections: opened read and write, never made, and read once so that
    // it knows of the log.
    sqliteprocess::configure();
    if (sqlite3_open_v2(name.constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || !sqliteprocess::defend(connection) || sqlite3_exec(connection, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qDebug().noquote() << "The write-ahead log of" << path << "cannot be folded back:" << sqlite3_errmsg(connection);
    } else {
        int logged = 0;
        int folded = 0;
        const int code = sqlite3_wal_checkpoint_v2(connection, "main", SQLITE_CHECKPOINT_TRUNCATE, &logged, &folded);
        truncated = code == SQLITE_OK;
        if (code == SQLITE_BUSY)
            qDebug().noquote() << "The write-ahead log of" << path << "stays at its length:"
                               << (logged >= 0 && logged == folded ? "a reader still reads it" : "a reader holds an older snapshot")
                               << QStringLiteral("(%1 of %2 pages folded back)").arg(folded).arg(logged);
        else if (code != SQLITE_OK)
            qDebug().noquote() << "Checkpoint of" << path << "failed:" << sqlite3_errmsg(connection);
    }
    // Another connection of the process stays open, so this close deletes nothing.
    sqlite3_close(connection);
    return truncated;
}

bool WalCheckpoints::holdsLog(const QString &path)
{
    // An empty log (one started afresh) has nothing to fold; a missing file is not made here.
    return QFileInfo(path + QStringLiteral("-wal")).size() > 0 && QFileInfo::exists(path);
}

bool WalCheckpoints::stopped() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stopped;
}

WalCheckpoints::Figures WalCheckpoints::figures() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_figures;
}

#include "Database.h"

#include "AssetHub.h"
#include "CatalogSchema.h"
#include "DbManager.h"
#include "DiskPresence.h"
#include "MAssert.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"
#include "SqliteProcess.h"
#include "WalCheckpoints.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QSqlDriver>
#include <QStringList>

#include <sqlite3.h>

#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<Database::JournalPolicy> g_journalPolicy{Database::JournalPolicy::ByFileSystem};

// File systems on which SQLite's WAL is unsafe: it needs memory shared between the processes that
// use a file, which these do not give across machines.
bool onNetworkFileSystem(const QString &folder)
{
    constexpr unsigned long kNfs = 0x6969, kSmb = 0x517B, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42;
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
    return type == kNfs || type == kSmb || type == kCifs || type == kSmb2;
}

// A file as SQLite's URI form, so that mode=rw refuses to make a missing file. The path is
// percent-encoded, so "?", "#" and "%" in folder names stay part of the path.
QString fileUri(const QString &path, Database::FileMode mode)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded());
    switch (mode) {
    case Database::FileMode::MustExist:
    case Database::FileMode::AsIs:
        return uri + QStringLiteral("?mode=rw");
    case Database::FileMode::CreateIfMissing:
        return uri + QStringLiteral("?mode=rwc");
    case Database::FileMode::ReadOnly:
        break;
    }
    return uri + QStringLiteral("?mode=ro");
}

QString sqliteText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// Runs a statement of the connection's own (no bound values) and logs it when it fails.
bool runOwn(QSqlDatabase &db, const QString &statement, QString *reason = nullptr)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    if (reason)
        *reason = sqliteText(query.lastError());
    qDebug().noquote() << statement;
    qDebug().noquote() << query.lastError().text();
    return false;
}

// The calling thread's open Databases, for holdCheckpoints to find one by its connection. Held
// through a plain pointer that the last Database of the thread frees: a thread_local with a
// destructor may be destroyed at the thread's end before the Databases the thread keeps
// (ThreadDatabases), whose destructors still take themselves out of the list.
thread_local std::vector<Database *> *t_databases = nullptr;
thread_local bool t_deferredBegins = false;

void listDatabase(Database *database)
{
    if (!t_databases)
        t_databases = new std::vector<Database *>;
    t_databases->push_back(database);
}

void unlistDatabase(Database *database)
{
    if (!t_databases)
        return;
    t_databases->erase(std::remove(t_databases->begin(), t_databases->end(), database), t_databases->end());
    if (t_databases->empty()) {
        delete t_databases;
        t_databases = nullptr;
    }
}

} // namespace

Database::Database(DbIndex index) : m_name(QStringLiteral("lumora-%1").arg(quintptr(this)))
{
    const DbSpec spec = DbManager::instance()->spec(index);
    m_location = spec.url();
    if (m_location.isEmpty())
        return;
    // Every thread opens its own connection: the catalog's opening is logged once a run.
    {
        static QMutex loggedLock;
        static QSet<QString> logged;
        QMutexLocker<QMutex> locker(&loggedLock);
        if (!logged.contains(m_location)) {
            logged.insert(m_location);
            qDebug().noquote() << "Opening DB" << m_location;
        }
    }
    const MSqlQueryBusyHandler::Place place(m_location);
    const QString &folder = m_location;
    const QList<CatalogSchema::File> &files = CatalogSchema::files();
    if (!openFile(fileUri(QDir(folder).filePath(QString::fromLatin1(files.first().fileName)),
                          FileMode::MustExist)))
        return;

    MSqlQueryBusyHandler *busy = DbManager::busy();
    busy->active();
    const bool wal = usesWal(folder);
    bool ok = runOwn(m_db, QStringLiteral("PRAGMA foreign_keys=ON"), &m_openError);
    configure(QStringLiteral("main"), wal);
    m_files.append({QStringLiteral("main"), QString::fromLatin1(files.first().fileName)});
    for (qsizetype i = 1; ok && i < files.size(); ++i) {
        const QString schema = QString::fromLatin1(files[i].schemaName);
        ok = attach(fileUri(QDir(folder).filePath(QString::fromLatin1(files[i].fileName)), FileMode::MustExist), schema,
                    wal);
        m_files.append({schema, QString::fromLatin1(files[i].fileName)});
    }
    busy->inactive();
    // A catalog with a file missing or unreadable is not used at all: its writes would reach some
    // files and not others.
    if (!ok) {
        closeAfterFailure();
        return;
    }
    // The disk the catalog opened on: once it is pulled, files are no longer made where it was.
    diskpresence::remember(folder);
    if (wal) {
        m_checkpoints = WalCheckpoints::forCatalog(folder);
        // Replaces SQLite's automatic checkpoint, which is the same hook.
        sqlite3_wal_hook(handle(), &Database::walCommitted, this);
        listDatabase(this);
    }
}

Database::Database(const QString &path, FileMode mode)
    : m_name(QStringLiteral("lumora-%1").arg(quintptr(this))), m_location(path)
{
    if (path.isEmpty())
        return;
    const MSqlQueryBusyHandler::Place place(m_location);
    const bool memory = path == QLatin1String(":memory:");
    if (!openFile(memory ? path : fileUri(path, mode)))
        return;
    m_files.append({QStringLiteral("main"), QFileInfo(path).fileName()});
    if (memory || mode == FileMode::ReadOnly || mode == FileMode::AsIs)
        return;
    const bool wal = usesWal(QFileInfo(path).absolutePath());
    if (!runOwn(m_db, QStringLiteral("PRAGMA foreign_keys=ON"), &m_openError)) {
        closeAfterFailure();
        return;
    }
    configure(QStringLiteral("main"), wal);
}

Database::~Database()
{
    unlistDatabase(this);
    finalizeSnapshotStatements();
    // The query layer closes every level before the thread lets the connection go; a Database
    // destroyed inside a transaction (its thread ended) loses that transaction, as SQLite does.
    m_statements.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool Database::openFile(const QString &uri)
{
    sqliteprocess::configure();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // A database in memory takes URIs too, so that the files it attaches can be named read-only
    // (mode=ro), as the thumbnail filter attaches catalogs.
    if (uri.startsWith(QLatin1String("file:")) || uri == QLatin1String(":memory:"))
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    m_db.setDatabaseName(uri);
    if (!m_db.open()) {
        m_openError = m_db.lastError().text();
        qDebug().noquote() << "Cannot open" << m_location << ":" << m_openError;
        closeAfterFailure();
        return false;
    }
    DbManager::setupConnection(m_db);
    // Every file is read as one from elsewhere may be: a catalog keeps whatever triggers and views
    // its last writer left, and they would run on this program's statements.
    if (!sqliteprocess::defend(handle())) {
        m_openError = QStringLiteral("SQLite refused the connection's defences");
        qDebug().noquote() << "Cannot open" << m_location << ":" << m_openError;
        closeAfterFailure();
        return false;
    }
    // A statement that may stop halfway (an insert of many rows) and every savepoint keep the
    // pages they change in a journal of their own, which SQLite writes to a temporary file past
    // 64 KiB: an import batch's browse rows passed it at every batch, and the file's writes were
    // a sixth of the import thread's time. Kept in memory they cost what the pages they change
    // cost, which the transaction already holds.
    runOwn(m_db, QStringLiteral("PRAGMA temp_store=MEMORY"));
    m_open = true;
    return true;
}

void Database::configure(const QString &schema, bool wal)
{
    // journal_mode answers the mode in force, which stays as it was when the file cannot change
    // it (a read-only file): the file is still read, and writing it fails clearly at BEGIN.
    const QString mode = wal ? QStringLiteral("wal") : QStringLiteral("delete");
    QSqlQuery query(m_db);
    // A new file (no page yet: the journal mode writes the first) keeps a map of its pages, so
    // that the pages rows leave can be given back to the disk at a quiet time
    // (DbManager::releaseFreePages) rather than kept for ever. A file that holds pages keeps
    // its form: only a whole rewrite could change it.
    if (query.exec(QStringLiteral("PRAGMA %1.page_count").arg(schema)) && query.next() && query.value(0).toLongLong() == 0) {
        query.finish();
        runOwn(m_db, QStringLiteral("PRAGMA %1.auto_vacuum=INCREMENTAL").arg(schema));
    }
    query.finish();
    if (!query.exec(QStringLiteral("PRAGMA %1.journal_mode=%2").arg(schema, mode))) {
        qDebug().noquote() << m_location << schema << "keeps its journal mode:" << query.lastError().text();
    } else if (query.next() && query.value(0).toString().compare(mode, Qt::CaseInsensitive) != 0) {
        qDebug().noquote() << m_location << schema << "keeps journal mode" << query.value(0).toString();
    }
    query.finish();
    runOwn(m_db, QStringLiteral("PRAGMA %1.synchronous=%2").arg(schema, wal ? QLatin1String("NORMAL") : QLatin1String("FULL")));
}

bool Database::attach(const QString &uri, const QString &schema, bool wal)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema));
    query.addBindValue(uri);
    if (!query.exec()) {
        m_openError = query.lastError().text();
        qDebug().noquote() << "Cannot attach" << uri << "as" << schema << ":" << m_openError;
        return false;
    }
    configure(schema, wal);
    return true;
}

int Database::walCommitted(void *database, sqlite3 *connection, const char *schema, int frames)
{
    auto *self = static_cast<Database *>(database);
    if (!self->m_checkpointsHeld)
        self->m_checkpoints->committed(connection, schema, frames, self->m_catalogSchema);
    return SQLITE_OK;
}

void Database::holdCheckpoints(const QSqlDriver *connection, bool hold)
{
    sqlite3 *wanted = sqliteHandle(connection);
    if (!wanted)
        return;
    if (!t_databases)
        return;
    for (Database *database : *t_databases) {
        if (database->handle() == wanted)
            database->m_checkpointsHeld = hold;
    }
}

void Database::closeAfterFailure()
{
    finalizeSnapshotStatements();
    m_statements.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_open = false;
}

bool Database::usesWal(const QString &folder)
{
    switch (g_journalPolicy.load()) {
    case JournalPolicy::Wal:
        return true;
    case JournalPolicy::Delete:
        return false;
    case JournalPolicy::ByFileSystem:
        break;
    }
    return !onNetworkFileSystem(folder);
}

void Database::setDeferredBegins(bool deferred)
{
    t_deferredBegins = deferred;
}

bool Database::deferredBegins()
{
    return t_deferredBegins;
}

void Database::setJournalPolicy(JournalPolicy policy)
{
    g_journalPolicy.store(policy);
}

bool Database::createCatalogFiles(const QString &folder, QString *error)
{
    // Each file is made on a thread of its own, on a connection of that thread: a file's making
    // is two synced transactions (its first page, then its journal mode), whose waits for the
    // disk then overlap instead of following each other four times over.
    struct Made {
        QString path;
        QString reason;
        bool failed = false;
    };
    std::vector<Made> made;
    for (const CatalogSchema::File &file : CatalogSchema::files()) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(file.fileName));
        if (!QFileInfo::exists(path))
            made.push_back({path, QString(), false});
    }
    const auto makeFile = [](Made &file) {
        // Opening it makes the file and sets its journal mode, which the file keeps.
        const Database database(file.path, FileMode::CreateIfMissing);
        file.failed = !database.isOpen();
        if (file.failed)
            file.reason = database.openError();
    };
    std::vector<std::thread> threads;
    threads.reserve(made.size());
    for (Made &file : made) {
        // A system out of threads makes the file here instead: a thread that cannot start must not
        // end the program with the others still running.
        try {
            threads.emplace_back(makeFile, std::ref(file));
        } catch (const std::system_error &) {
            makeFile(file);
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    // The first file that failed, in the files' order, names the reason.
    for (const Made &file : made) {
        if (file.failed) {
            if (error)
                *error = QStringLiteral("cannot create %1: %2").arg(file.path, file.reason);
            return false;
        }
    }
    return true;
}

bool Database::transaction(bool exclusiveNow)
{
    ++m_transactionCount;
    if (exclusiveNow && !m_begun && !m_inRollback) {
        try {
            begin();
        } catch (...) {
            --m_transactionCount;
            throw;
        }
    }
    return true;
}

bool Database::commit()
{
    M_ASSERT(m_transactionCount > 0, "Commit without an open transaction level");
    --m_transactionCount;
    if (m_inRollback) {
        if (m_transactionCount == 0)
            endRollback();
        return false;
    }
    if (m_transactionCount > 0 || !m_begun)
        return true;
    QString reason;
    const MSqlQueryBusyHandler::Place place(m_location);
    const bool committed = runOwn(m_db, QStringLiteral("COMMIT"), &reason);
    if (!committed) {
        reason = withSystemCause(reason);
        // A COMMIT that failed may leave the transaction open (SQLite rolls it back itself only
        // for some errors): end it, so the store holds exactly what was committed before.
        runOwn(m_db, QStringLiteral("ROLLBACK"));
    }
    m_begun = false;
    DbManager::busy()->inactive();
    if (!committed)
        failWrite(reason);
    return true;
}

bool Database::rollback()
{
    M_ASSERT(m_transactionCount > 0, "Rollback without an open transaction level");
    if (m_begun && !m_inRollback)
        runOwn(m_db, QStringLiteral("ROLLBACK"));
    --m_transactionCount;
    if (m_transactionCount > 0)
        m_inRollback = true;
    else
        endRollback();
    return true;
}

void Database::endRollback()
{
    m_inRollback = false;
    if (m_begun) {
        m_begun = false;
        DbManager::busy()->inactive();
    }
}

bool Database::exec(MSqlQuery &query, const QString &statement, bool isWrite)
{
    if (isWrite && m_inRollback) {
        qDebug().noquote() << "Not written, an enclosing transaction has been rolled back:"
                           << (statement.isEmpty() ? query.lastQuery() : statement);
        return false;
    }
    const MSqlQueryBusyHandler::Place place(m_location);
    if (isWrite && m_transactionCount > 0 && !m_begun)
        begin();
    const bool own = !m_begun;
    if (own)
        DbManager::busy()->active();
    const bool ok = statement.isEmpty() ? query.superExec() : query.superExec(statement);
    if (own)
        DbManager::busy()->inactive();
    return ok;
}

void Database::begin()
{
    // After a disk error the program ends, and no catalog takes a write meanwhile (decision 3601):
    // what each holds is what was committed before, also where the disk has room again by now.
    if (AssetHub::writesStopped()) {
        const QString message = QStringLiteral("Not written to %1: writing stopped after a disk error").arg(m_location);
        qDebug().noquote() << message;
        THROW_MERROR(message, MError::eDatabase);
    }
    m_begun = true;
    DbManager::busy()->active();
    const MSqlQueryBusyHandler::Place place(m_location);
    QString reason;
    if (!runOwn(m_db, t_deferredBegins ? QStringLiteral("BEGIN DEFERRED TRANSACTION") : QStringLiteral("BEGIN EXCLUSIVE TRANSACTION"),
                &reason)) {
        reason = withSystemCause(reason);
    } else {
        // SQLite begins on a file it may only read and fails each write later; a transaction
        // that cannot be written whole fails here, before any of it runs.
        const QString readOnly = readOnlyFile();
        if (readOnly.isEmpty())
            return;
        runOwn(m_db, QStringLiteral("ROLLBACK"));
        reason = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)), readOnly);
    }
    m_begun = false;
    DbManager::busy()->inactive();
    failWrite(reason);
}

void Database::finalizeSnapshotStatements()
{
    // Finalised before the connection closes, which refuses to while statements of its own live.
    endSnapshot();
    for (sqlite3_stmt **statement : {&m_snapshotBegin, &m_snapshotTake, &m_snapshotEnd}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
}

namespace {

// Steps a statement of the connection's own that gives no rows, and resets it.
bool stepOwn(sqlite3 *connection, sqlite3_stmt *statement, const char *what)
{
    int code = sqlite3_step(statement);
    while (code == SQLITE_ROW)
        code = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (code == SQLITE_DONE)
        return true;
    qDebug().noquote() << what << "failed:" << sqlite3_errmsg(connection);
    return false;
}

} // namespace

bool Database::beginSnapshot()
{
    sqlite3 *connection = handle();
    if (!m_open || !connection || m_inSnapshot)
        return m_inSnapshot;
    if (!m_snapshotBegin) {
        // One subquery a file: SQLite opens a file's read transaction, and so takes its snapshot,
        // at the start of the first statement that names it.
        QStringList files;
        for (const auto &file : std::as_const(m_files))
            files.append(QStringLiteral("(SELECT 1 FROM %1.sqlite_master LIMIT 1)").arg(file.first));
        const QByteArray take = QStringLiteral("SELECT %1").arg(files.join(u',')).toUtf8();
        const auto prepare = [connection](const char *text, sqlite3_stmt **statement) {
            return sqlite3_prepare_v3(connection, text, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
        };
        if (!prepare("BEGIN DEFERRED TRANSACTION", &m_snapshotBegin) || !prepare(take.constData(), &m_snapshotTake)
            || !prepare("COMMIT", &m_snapshotEnd)) {
            qDebug().noquote() << m_location << "takes no snapshots:" << sqlite3_errmsg(connection);
            finalizeSnapshotStatements();
            return false;
        }
    }
    MSqlQueryBusyHandler *busy = DbManager::busy();
    busy->active();
    if (stepOwn(connection, m_snapshotBegin, "A snapshot's BEGIN")) {
        if (stepOwn(connection, m_snapshotTake, "A snapshot")) {
            m_inSnapshot = true;
            return true;
        }
        if (sqlite3_get_autocommit(connection) == 0)
            stepOwn(connection, m_snapshotEnd, "A snapshot's end");
    }
    busy->inactive();
    return false;
}

void Database::endSnapshot()
{
    if (!m_inSnapshot)
        return;
    m_inSnapshot = false;
    sqlite3 *connection = handle();
    // Only reads ran in it: the end gives the snapshot back and writes nothing.
    if (connection && sqlite3_get_autocommit(connection) == 0)
        stepOwn(connection, m_snapshotEnd, "A snapshot's end");
    DbManager::busy()->inactive();
}

QString Database::readOnlyFile()
{
    sqlite3 *connection = handle();
    for (const auto &[schema, file] : m_files) {
        if (sqlite3_db_readonly(connection, schema.toUtf8().constData()) == 1)
            return file;
    }
    return QString();
}

sqlite3 *Database::handle() const
{
    return sqliteHandle(m_db.driver());
}

sqlite3 *Database::sqliteHandle(const QSqlDriver *driver)
{
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void Database::foldLogsWith(std::shared_ptr<WalCheckpoints> checkpoints, const char *catalogSchema)
{
    sqlite3 *connection = handle();
    if (!m_open || !connection || !checkpoints || m_checkpoints)
        return;
    m_checkpoints = std::move(checkpoints);
    m_catalogSchema = catalogSchema;
    // Replaces SQLite's automatic checkpoint, which is the same hook.
    sqlite3_wal_hook(connection, &Database::walCommitted, this);
    listDatabase(this);
}

QString Database::withSystemCause(const QString &reason) const
{
    // SQLite's text for a failed write ("disk I/O error") leaves the cause out; the system's says
    // it ("File too large", "No space left on device"). Read at once: the next call may reset it.
    sqlite3 *connection = handle();
    const int error = connection ? sqlite3_system_errno(connection) : 0;
    return error == 0 ? reason : QStringLiteral("%1 (%2)").arg(reason, QString::fromLocal8Bit(std::strerror(error)));
}

namespace {
thread_local bool t_writeTrial = false;
} // namespace

Database::WriteTrial::WriteTrial() : m_outer(!t_writeTrial)
{
    t_writeTrial = true;
}

Database::WriteTrial::~WriteTrial()
{
    if (m_outer)
        t_writeTrial = false;
}

void Database::failWrite(const QString &reason)
{
    const QString message = QStringLiteral("Cannot write to %1: %2").arg(m_location, reason);
    qDebug().noquote() << message;
    // A file another program holds past a short wait (the GUI thread's) is no failing disk: its
    // caller keeps the write for later.
    if (!t_writeTrial && !MSqlQueryBusyHandler::ShortWait::gaveUp())
        AssetHub::diskError(message);
    THROW_MERROR(message, MError::eDatabase);
}

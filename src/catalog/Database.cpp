#include "Database.h"

#include "AssetHub.h"
#include "CatalogSchema.h"
#include "DbManager.h"
#include "MAssert.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sys/vfs.h>

#include <atomic>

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
    return QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded())
        + (mode == Database::FileMode::MustExist ? QStringLiteral("?mode=rw") : QStringLiteral("?mode=rwc"));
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

} // namespace

Database::Database(DbIndex index) : m_name(QStringLiteral("lumora-%1").arg(quintptr(this)))
{
    const DbSpec spec = DbManager::instance()->spec(index);
    m_location = spec.url();
    if (m_location.isEmpty())
        return;
    qDebug().noquote() << "Opening DB" << m_location;
    const QString folder = m_location;
    const QList<CatalogSchema::File> &files = CatalogSchema::files();
    if (!openFile(fileUri(QDir(folder).filePath(QString::fromLatin1(files.first().fileName)),
                          FileMode::MustExist)))
        return;

    MSqlQueryBusyHandler *busy = DbManager::busy();
    busy->active();
    const bool wal = usesWal(folder);
    bool ok = runOwn(m_db, QStringLiteral("PRAGMA foreign_keys=ON"), &m_openError) && configure(QStringLiteral("main"), wal);
    for (qsizetype i = 1; ok && i < files.size(); ++i) {
        ok = attach(fileUri(QDir(folder).filePath(QString::fromLatin1(files[i].fileName)), FileMode::MustExist),
                    QString::fromLatin1(files[i].schemaName), wal);
    }
    busy->inactive();
    // A catalog with a file missing or unreadable is not used at all: its writes would reach some
    // files and not others.
    if (!ok)
        closeAfterFailure();
}

Database::Database(const QString &path, FileMode mode)
    : m_name(QStringLiteral("lumora-%1").arg(quintptr(this))), m_location(path)
{
    if (path.isEmpty())
        return;
    const bool memory = path == QLatin1String(":memory:");
    if (!openFile(memory ? path : fileUri(path, mode)))
        return;
    if (memory)
        return;
    const bool wal = usesWal(QFileInfo(path).absolutePath());
    if (!runOwn(m_db, QStringLiteral("PRAGMA foreign_keys=ON"), &m_openError) || !configure(QStringLiteral("main"), wal))
        closeAfterFailure();
}

Database::~Database()
{
    // The query layer closes every level before the thread lets the connection go; a Database
    // destroyed inside a transaction (its thread ended) loses that transaction, as SQLite does.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool Database::openFile(const QString &uri)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (uri.startsWith(QLatin1String("file:")))
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    m_db.setDatabaseName(uri);
    if (!m_db.open()) {
        m_openError = m_db.lastError().text();
        qDebug().noquote() << "Cannot open" << m_location << ":" << m_openError;
        closeAfterFailure();
        return false;
    }
    DbManager::setupConnection(m_db);
    m_open = true;
    return true;
}

bool Database::configure(const QString &schema, bool wal)
{
    // journal_mode answers the mode in force, which stays as it was when the file cannot change it.
    const QString mode = wal ? QStringLiteral("wal") : QStringLiteral("delete");
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA %1.journal_mode=%2").arg(schema, mode))) {
        m_openError = query.lastError().text();
        qDebug().noquote() << query.lastQuery();
        qDebug().noquote() << m_openError;
        return false;
    }
    if (query.next() && query.value(0).toString().compare(mode, Qt::CaseInsensitive) != 0)
        qDebug().noquote() << m_location << schema << "keeps journal mode" << query.value(0).toString();
    query.finish();
    return runOwn(m_db, QStringLiteral("PRAGMA %1.synchronous=%2").arg(schema, wal ? "NORMAL" : "FULL"), &m_openError);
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
    return configure(schema, wal);
}

void Database::closeAfterFailure()
{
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

void Database::setJournalPolicy(JournalPolicy policy)
{
    g_journalPolicy.store(policy);
}

bool Database::createCatalogFiles(const QString &folder, QString *error)
{
    for (const CatalogSchema::File &file : CatalogSchema::files()) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(file.fileName));
        if (QFileInfo::exists(path))
            continue;
        // Opening it makes the file and sets its journal mode, which the file keeps.
        const Database made(path, FileMode::CreateIfMissing);
        if (!made.isOpen()) {
            if (error)
                *error = QStringLiteral("cannot create %1: %2").arg(path, made.openError());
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
    const bool committed = runOwn(m_db, QStringLiteral("COMMIT"), &reason);
    if (!committed) {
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
    m_begun = true;
    DbManager::busy()->active();
    QString reason;
    if (runOwn(m_db, QStringLiteral("BEGIN EXCLUSIVE TRANSACTION"), &reason))
        return;
    m_begun = false;
    DbManager::busy()->inactive();
    failWrite(reason);
}

void Database::failWrite(const QString &reason)
{
    const QString message = QStringLiteral("Cannot write to %1: %2").arg(m_location, reason);
    qDebug().noquote() << message;
    AssetHub::diskError();
    THROW_MERROR(message, MError::eDatabase);
}

#include "ThumbFilterDbConnection.h"

#include "CatalogSchema.h"
#include "Database.h"
#include "DbManager.h"
#include "MSqlQuery.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <sqlite3.h>

namespace {

QString fileName(const char *schemaName)
{
    for (const CatalogSchema::File &file : CatalogSchema::files()) {
        if (qstrcmp(file.schemaName, schemaName) == 0)
            return QString::fromLatin1(file.fileName);
    }
    return QString();
}

// The connection of the last filter that ended on the GUI thread, with the catalogs it had
// attached, for the next filter: a view makes a new filter for every container it shows, and a
// new connection began with no catalog attached and an empty page cache, which cost the first
// output of the next folder about a tenth of its time at 10,000 versions. A catalog it holds is
// let go when the manager unmounts it, and the whole connection when the application quits.
struct SpareConnection {
    std::unique_ptr<Database> database;
    QSet<DbIndex> attached;
    QHash<DbIndex, QString> folders;
};

SpareConnection *s_spare = nullptr;
// Set as the application quits: the views' filters end after that, and what they would keep
// would outlive the catalogs' own connections.
bool s_quitting = false;

bool onApplicationThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void dropSpare()
{
    delete s_spare;
    s_spare = nullptr;
}

// Detaches the catalog from the kept connection; the whole connection goes when that fails.
void letSpareGoOf(DbIndex catalog)
{
    if (!s_spare || !s_spare->attached.contains(catalog))
        return;
    QSqlQuery query(s_spare->database->database());
    const QString base = QStringLiteral("db%1").arg(catalog);
    if (!query.exec(QStringLiteral("detach database %1").arg(base))
        || !query.exec(QStringLiteral("detach database %1_meta").arg(base))) {
        dropSpare();
        return;
    }
    s_spare->attached.remove(catalog);
    s_spare->folders.remove(catalog);
}

void watchUnmounts()
{
    static bool s_watching = false;
    if (s_watching)
        return;
    s_watching = true;
    QObject::connect(DbManager::instance(), &DbManager::databaseUnmounted, QCoreApplication::instance(), &letSpareGoOf);
    // Before the catalogs close at the end of the run, so that the last of their connections to
    // close is their own, which folds the write-ahead log into the file.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(), [] {
        s_quitting = true;
        dropSpare();
    });
    qAddPostRoutine(&dropSpare);
}

} // namespace

ThumbFilterDbConnection::ThumbFilterDbConnection()
{
    if (onApplicationThread() && s_spare) {
        m_database = std::move(s_spare->database);
        m_attached = std::move(s_spare->attached);
        m_folders = std::move(s_spare->folders);
        dropSpare();
        return;
    }
    m_database = std::make_unique<Database>(QStringLiteral(":memory:"), Database::FileMode::CreateIfMissing);
    // The filter's tables are temporary ones, rebuilt whole on every sort or rating change: kept
    // in memory like the rest of this database, rather than in a temporary file written page by
    // page (tens of thousands of writes for one change of a large folder).
    if (m_database->isOpen()) {
        QSqlQuery pragma(m_database->database());
        if (!pragma.exec(QStringLiteral("PRAGMA temp_store = MEMORY")))
            qDebug().noquote() << "The filter's temporary tables stay in a file:" << pragma.lastError().text();
    }
}

ThumbFilterDbConnection::~ThumbFilterDbConnection()
{
    // Kept only as a new one would be: open, outside a transaction, its tables gone (the filter
    // table lives in the main database, its id table among the temporary ones).
    if (!m_database || !m_database->isOpen() || !onApplicationThread() || s_quitting)
        return;
    sqlite3 *db = Database::sqliteHandle(m_database->database().driver());
    if (!db || sqlite3_get_autocommit(db) == 0)
        return;
    m_database->statements().clear();
    sqlite3_stmt *tables = nullptr;
    bool empty = false;
    if (sqlite3_prepare_v2(db, "select (select count(*) from temp.sqlite_master) + (select count(*) from main.sqlite_master)", -1, &tables, nullptr) == SQLITE_OK
        && sqlite3_step(tables) == SQLITE_ROW)
        empty = sqlite3_column_int64(tables, 0) == 0;
    sqlite3_finalize(tables);
    if (!empty)
        return;
    watchUnmounts();
    dropSpare();
    s_spare = new SpareConnection{std::move(m_database), std::move(m_attached), std::move(m_folders)};
}

bool ThumbFilterDbConnection::isOpen() const
{
    return m_database->isOpen();
}

namespace {

QString readOnlyUri(const QString &file)
{
    // mode=ro: SQLite neither creates a missing file nor writes one it reads.
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded())
           + QStringLiteral("?mode=ro");
}

} // namespace

bool ThumbFilterDbConnection::catalogUris(DbIndex catalog, QString *baseUri, QString *metaUri, QString *folder)
{
    *folder = DbManager::instance()->spec(catalog).url();
    if (folder->isEmpty())
        return false;
    *baseUri = readOnlyUri(QDir(*folder).filePath(fileName("main")));
    *metaUri = readOnlyUri(QDir(*folder).filePath(fileName("metaDb")));
    return true;
}

bool ThumbFilterDbConnection::adoptMain(unsigned char *image, qint64 size)
{
    sqlite3 *db = Database::sqliteHandle(m_database->database().driver());
    if (!db) {
        sqlite3_free(image);
        return false;
    }
    // SQLite frees the image itself when it refuses it.
    const int code = sqlite3_deserialize(db, "main", image, size, size,
                                         SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (code == SQLITE_OK)
        return true;
    qDebug().noquote() << "The filter's connection did not take the worker's table:" << sqlite3_errstr(code);
    return false;
}

bool ThumbFilterDbConnection::use(DbIndex catalog)
{
    const QString folder = DbManager::instance()->spec(catalog).url();
    const QString base = QStringLiteral("db%1").arg(catalog);
    const QString mainFile = QDir(folder).filePath(fileName("main"));
    const QString metaFile = QDir(folder).filePath(fileName("metaDb"));
    if (m_attached.contains(catalog)) {
        // Kept from an earlier pass while it is the same catalog: the one the manager has under
        // that index, its files where they were. Otherwise it is let go and attached anew, which
        // fails for a catalog that went away.
        if (!folder.isEmpty() && m_folders.value(catalog) == folder && QFileInfo::exists(mainFile)
            && QFileInfo::exists(metaFile))
            return true;
        detachCatalog(catalog);
    }
    if (folder.isEmpty()) {
        qDebug().noquote() << "Could not attach a database to the filter connection: no catalog" << catalog;
        return false;
    }
    if (!attach(mainFile, base))
        return false;
    if (!attach(metaFile, base + QStringLiteral("_meta"))) {
        detach(base);
        return false;
    }
    m_attached.insert(catalog);
    m_folders.insert(catalog, folder);
    return true;
}

bool ThumbFilterDbConnection::detachCatalog(DbIndex catalog)
{
    const QString base = QStringLiteral("db%1").arg(catalog);
    bool ok = detach(base);
    ok = detach(base + QStringLiteral("_meta")) && ok;
    m_attached.remove(catalog);
    m_folders.remove(catalog);
    return ok;
}

bool ThumbFilterDbConnection::unuse()
{
    bool ok = true;
    for (DbIndex catalog : QSet<DbIndex>(m_attached))
        ok = detachCatalog(catalog) && ok;
    return ok;
}

bool ThumbFilterDbConnection::attach(const QString &file, const QString &schema)
{
    const QString uri = readOnlyUri(file);
    QSqlQuery query(m_database->database());
    query.prepare(QStringLiteral("attach database ? as %1").arg(schema));
    query.addBindValue(uri);
    if (m_failing.isEmpty() || !query.lastQuery().contains(m_failing)) {
        if (query.exec())
            return true;
    }
    qDebug().noquote() << "Could not attach a database to the filter connection:" << query.lastError().text();
    qDebug().noquote() << query.lastQuery() << uri;
    return false;
}

namespace {

void logFailure(sqlite3 *db, const QString &statement)
{
    qDebug().noquote() << statement;
    qDebug().noquote() << QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database");
}

// A statement prepared on the handle, finalized when it goes.
struct Prepared {
    sqlite3_stmt *statement = nullptr;
    Prepared(sqlite3 *db, const QString &text)
    {
        if (sqlite3_prepare16_v2(db, text.utf16(), int(text.size() * sizeof(QChar)), &statement, nullptr) != SQLITE_OK)
            statement = nullptr;
    }
    ~Prepared() { sqlite3_finalize(statement); }
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;
};

bool runPlain(sqlite3 *db, const QString &text)
{
    Prepared prepared(db, text);
    if (prepared.statement && sqlite3_step(prepared.statement) == SQLITE_DONE)
        return true;
    logFailure(db, text);
    return false;
}

} // namespace

bool ThumbFilterDbConnection::readRows(const QString &statement, const std::function<void(sqlite3_stmt *)> &row)
{
    sqlite3 *db = Database::sqliteHandle(m_database->database().driver());
    if (!db || (!m_failing.isEmpty() && statement.contains(m_failing))) {
        logFailure(db, statement);
        return false;
    }
    Prepared prepared(db, statement);
    if (!prepared.statement) {
        logFailure(db, statement);
        return false;
    }
    int code = sqlite3_step(prepared.statement);
    for (; code == SQLITE_ROW; code = sqlite3_step(prepared.statement))
        row(prepared.statement);
    if (code == SQLITE_DONE)
        return true;
    logFailure(db, statement);
    return false;
}

qint64 ThumbFilterDbConnection::changeCount() const
{
    sqlite3 *db = Database::sqliteHandle(m_database->database().driver());
    return db ? qint64(sqlite3_total_changes64(db)) : -1;
}

bool ThumbFilterDbConnection::storeRanges(const QString &table, QList<quint64> ids)
{
    sqlite3 *db = Database::sqliteHandle(m_database->database().driver());
    const QString insert = QStringLiteral("insert into temp.%1 (lo, hi) values (?, ?)").arg(table);
    if (!db || (!m_failing.isEmpty() && insert.contains(m_failing))) {
        logFailure(db, insert);
        return false;
    }
    if (!runPlain(db, QStringLiteral("delete from temp.%1").arg(table)))
        return false;
    // An id told twice is one run's member once: every row is read once, as "in (...)" reads it.
    // The slices of a first output and of a fill come sorted, each id once: sorting them again
    // cost the GUI thread some 3 ms at 100,000 entries.
    if (std::adjacent_find(ids.cbegin(), ids.cend(), std::greater_equal<quint64>()) != ids.cend()) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    // One transaction on the temporary table alone (no catalog is read in it): a statement's own
    // transaction for each run cost more than the insert.
    if (!runPlain(db, QStringLiteral("begin")))
        return false;
    bool ok = true;
    {
        Prepared prepared(db, insert);
        ok = prepared.statement != nullptr;
        for (qsizetype first = 0; ok && first < ids.size();) {
            qsizetype last = first;
            while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1)
                ++last;
            ok = sqlite3_bind_int64(prepared.statement, 1, sqlite3_int64(ids[first])) == SQLITE_OK
                 && sqlite3_bind_int64(prepared.statement, 2, sqlite3_int64(ids[last])) == SQLITE_OK
                 && sqlite3_step(prepared.statement) == SQLITE_DONE;
            sqlite3_reset(prepared.statement);
            first = last + 1;
        }
        if (!ok)
            logFailure(db, insert);
    }
    if (!ok) {
        runPlain(db, QStringLiteral("rollback"));
        return false;
    }
    return runPlain(db, QStringLiteral("commit"));
}

bool ThumbFilterDbConnection::detach(const QString &schema)
{
    QSqlQuery query(m_database->database());
    if (query.exec(QStringLiteral("detach database %1").arg(schema)))
        return true;
    qDebug().noquote() << "Could not detach a database from the filter connection:" << query.lastError().text();
    return false;
}

QSqlDatabase &ThumbFilterDbConnection::database()
{
    return m_database->database();
}

StatementCache &ThumbFilterDbConnection::statements()
{
    return m_database->statements();
}

bool ThumbFilterDbConnection::transaction(bool exclusiveNow)
{
    return m_database->transaction(exclusiveNow);
}

bool ThumbFilterDbConnection::commit()
{
    return m_database->commit();
}

bool ThumbFilterDbConnection::rollback()
{
    return m_database->rollback();
}

bool ThumbFilterDbConnection::exec(MSqlQuery &query, const QString &statement)
{
    const QString &text = statement.isEmpty() ? query.lastQuery() : statement;
    if (!m_failing.isEmpty() && text.contains(m_failing))
        return false;
    return m_database->exec(query, statement, true);
}

bool ThumbFilterDbConnection::exec(MSqlQuery &query)
{
    return exec(query, QString());
}

#pragma once

#include "DbSpec.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <memory>

class DbConnection;
struct sqlite3;
struct sqlite3_stmt;

// Every SQL statement of the program, on a catalog or on the root database, runs through an
// MSqlQuery: a QSqlQuery bound to one connection for the calling thread. Constructing it acquires
// the connection (as a reader, or with forWrite as the catalog's writer; this may wait), and
// destroying it releases it, after rolling back any transaction level it opened and left open
// (an exception unwinding through it). A query belongs to the thread that made it.
//
// Statements run through exec, never the base class's own exec, which exec hides: the connection
// decides under which locks and in which transaction they run. Results, bound values and errors
// are the base class's; results are read forwards only (next()). A failed statement answers false
// and throws nothing; a catalog that cannot be reached, or a BEGIN or COMMIT that fails, throws
// MError (kind eDatabase) after the asset hub has reported a disk error.
//
// Statements are compiled once per thread and connection: prepare takes a statement of the same
// text from the connection's StatementCache when one is kept there, and the statement goes back
// there, reset, when the query prepares the next one or ends. A statement whose last run failed is
// not kept.
//
// A statement without result columns (an insert, update or delete) has its values bound by
// position straight on SQLite's statement and is stepped there: Qt's binding gives every value a
// generated placeholder name and a hash entry, which was a tenth of a folder import. Such a run
// answers lastError, numRowsAffected and lastInsertId here as Qt's driver would; the base class's
// own answers for it are empty.
//
// Statements name their result columns. SQLite compiles a statement again when another connection
// changed the schema under it, and "SELECT *" may then give it more columns than Qt's SQLite
// driver sized its row for when it was prepared (the driver writes past that row).
//
// Transactions nest within a thread: transaction() opens a level, commit() and rollback() close
// one. Only the outermost commit issues COMMIT; a rollback at any level rolls everything back,
// and the outermost commit then answers false. A transaction in which only reads ran on a catalog
// issues no SQL at all.
class MSqlQuery : public QSqlQuery
{
public:
    // A query on the open catalog with this index. No catalog under the index: disk error, then
    // MError "No connection in MSqlQuery constructor".
    MSqlQuery(DbIndex index, bool forWrite);
    // A query on an explicit connection (the root database).
    MSqlQuery(DbConnection &connection, bool forWrite);
    // Takes over one acquisition of the connection that the calling thread has already made.
    explicit MSqlQuery(DbConnection *acquired);
    ~MSqlQuery();
    MSqlQuery(const MSqlQuery &) = delete;
    MSqlQuery &operator=(const MSqlQuery &) = delete;

    // Prepares and runs a statement without bound values.
    bool exec(const QString &statement);
    // Prepares a statement for bound values. When it fails (a statement SQLite cannot compile),
    // exec() answers false without running anything and lastError() keeps SQLite's reason.
    bool prepare(const QString &statement);
    // Binds the next positional value of the prepared statement (hides the base class's, to count
    // the values bound).
    void addBindValue(const QVariant &value);
    // Runs the prepared statement with the values bound since it was prepared or last run.
    bool exec();
    // Prepares the statement, binds the values in order and runs it. A failure is logged (the
    // statement and the database's error text, two lines) and answered false.
    bool run(const QString &statement, const QVariantList &values = {});
    // Runs a statement whose first column counts something and tells whether it counted any
    // (`any`); false, logged as run's, when the statement fails or gives no row.
    bool countsAny(const QString &statement, bool &any);
    // Prepares a statement without result columns and runs it with its valueCount values bound by
    // the caller straight on SQLite's statement (sqlite3_bind_*, answering SQLite's code): for
    // rows written in bulk, where making a QVariant of every value cost more than storing it.
    // Texts bound SQLITE_STATIC must live until this returns. Failures are logged as run's.
    bool runBound(const QString &statement, int valueCount, const std::function<int(sqlite3_stmt *)> &bind);

    bool transaction(bool exclusiveNow = false);
    bool commit();
    bool rollback();
    void lockExclusive();
    void unlockExclusive();

    // The statement, or the prepared one, straight on the base class: only for the connection
    // layer, once it has settled locks and transactions.
    bool superExec(const QString &statement);
    bool superExec();

    // "?,?,..." for the values of a list, or "(?),(?),..." for the rows of a VALUES.
    static QString boundMarks(qsizetype count, bool asRows = false);

    // Writes the failed statement and the database's error text to the debug log, two lines.
    void logFailure() const;
    // Whether the query's connection holds a write transaction on the file of that schema name.
    bool writesTo(const char *schema) const;

    // The last run's error, rows changed and new row id, whichever way it ran (these hide the
    // base class's).
    QSqlError lastError() const;
    int numRowsAffected() const;
    QVariant lastInsertId() const;

private:
    // Steps the prepared statement without result columns with the values bound here.
    bool stepDirect();
    bool stepBound(sqlite3_stmt *statement, sqlite3 *db);
    // Steps to the end, keeps what the run answers and resets the statement.
    bool stepToEnd(sqlite3_stmt *statement, sqlite3 *db);

    bool prepareNew(const QString &statement);
    // Resets the statement in use and keeps it in the connection's cache, or lets it go.
    void putStatementBack();

    DbConnection *m_connection;
    int m_openLevels = 0;
    bool m_prepareFailed = false;
    // While a statement is in use, the query's own empty result, swapped out for it.
    std::unique_ptr<QSqlQuery> m_ownResult;
    QString m_statementText;
    bool m_fromCache = false;
    bool m_keep = false;
    int m_bound = 0;
    // The prepared statement has no result columns: its values are kept here and bound on SQLite's
    // statement when it runs.
    bool m_direct = false;
    QVariantList m_values;
    // Or the caller's binding of the next run (runBound), and how many values it binds.
    const std::function<int(sqlite3_stmt *)> *m_binder = nullptr;
    int m_binderCount = 0;
    // What the last run answers when it was stepped here.
    bool m_ranDirect = false;
    QSqlError m_directError;
    int m_directChanges = 0;
    qint64 m_directInsertId = 0;
};

// One transaction on a catalog, owning its query while it is open.
class MSqlTransaction
{
public:
    MSqlTransaction(DbIndex index, bool forWrite);
    // Rolls back a transaction still open (an exception unwinding through it).
    virtual ~MSqlTransaction();
    MSqlTransaction(const MSqlTransaction &) = delete;
    MSqlTransaction &operator=(const MSqlTransaction &) = delete;

    // Makes the query and opens one level; only while closed.
    bool transaction();
    // Close the level and let the query go; false when no transaction is open.
    bool commit();
    bool rollback();
    // The open transaction's query, or null.
    MSqlQuery *query() const { return m_query.get(); }

private:
    std::unique_ptr<MSqlQuery> m_query;
    DbIndex m_index;
    bool m_forWrite;
};

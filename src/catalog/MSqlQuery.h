#pragma once

#include "DbSpec.h"

#include <QSqlQuery>
#include <QVariant>

#include <memory>

class DbConnection;

// Every SQL statement of the program, on a catalog or on the root database, runs through an
// MSqlQuery: a QSqlQuery bound to one connection for the calling thread. Constructing it acquires
// the connection (as a reader, or with forWrite as the catalog's writer; this may wait), and
// destroying it releases it, after rolling back any transaction level it opened and left open
// (an exception unwinding through it). A query belongs to the thread that made it.
//
// Statements run through exec, never the base class's own exec, which exec hides: the connection
// decides under which locks and in which transaction they run. Results, bound values and errors
// are the base class's. A failed statement answers false and throws nothing; a catalog that
// cannot be reached, or a BEGIN or COMMIT that fails, throws MError (kind eDatabase) after the
// asset hub has reported a disk error.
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

    bool exec(const QString &statement);
    // Prepares a statement for bound values. When it fails (a statement SQLite cannot compile),
    // exec() answers false without running anything and lastError() keeps SQLite's reason.
    bool prepare(const QString &statement);
    // Runs the prepared statement.
    bool exec();
    // Prepares the statement, binds the values in order and runs it. A failure is logged (the
    // statement and the database's error text, two lines) and answered false.
    bool run(const QString &statement, const QVariantList &values = {});

    bool transaction(bool exclusiveNow = false);
    bool commit();
    bool rollback();
    void lockExclusive();
    void unlockExclusive();

    // The statement, or the prepared one, straight on the base class: only for the connection
    // layer, once it has settled locks and transactions.
    bool superExec(const QString &statement);
    bool superExec();

    // Writes the failed statement and the database's error text to the debug log, two lines.
    void logFailure() const;

private:
    DbConnection *m_connection;
    int m_openLevels = 0;
    bool m_prepareFailed = false;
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

#pragma once

class MSqlQuery;
class QSqlDatabase;
class StatementCache;
class QString;

// One database as every thread of the program sees it: a catalog (ThreadedDbConnection: a SQLite
// connection per thread, one writer at a time) or the root database (SimpleDbConnection: one
// thread at a time). Only queries (MSqlQuery) call these operations, and the catalog manager,
// which makes and keeps the connections.
class DbConnection
{
public:
    virtual ~DbConnection();

    // Makes the connection usable by the calling thread; with forWrite the thread asks to be the
    // writer. May wait. Every acquisition is undone by one release on the same thread.
    virtual bool aquire(bool forWrite) = 0;
    virtual void release() = 0;
    // The SQLite connection of the calling thread, which has acquired this connection.
    virtual QSqlDatabase &database() = 0;
    // The prepared statements of the calling thread's SQLite connection, which it has acquired.
    virtual StatementCache &statements() = 0;
    // Called now and then by the catalog manager's idle timer.
    virtual void idle() = 0;

    // Nested transaction levels of the calling thread; see Database.
    virtual bool transaction(bool exclusiveNow) = 0;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
    // Runs a statement text, or the query's prepared statement, for the calling thread.
    virtual bool exec(MSqlQuery &query, const QString &statement) = 0;
    virtual bool exec(MSqlQuery &query) = 0;

    // The writer keeps every reader out until it unlocks, without running SQL.
    virtual void lockExclusive();
    virtual void unlockExclusive();
    // Threads waiting inside the connection now.
    virtual int blockedReaderCount() = 0;
};

#pragma once

#include "Database.h"
#include "DbConnection.h"

#include <QString>

#include <chrono>
#include <mutex>

// A plain SQLite database used by one thread at a time: the root database. A thread holds the
// connection's mutex from its outermost query to the end of that query; each thread has its own
// Database on the file (ThreadDatabases keeps it). Every statement counts as a write, so the first
// statement inside a transaction begins it.
class SimpleDbConnection : public DbConnection
{
public:
    SimpleDbConnection();
    ~SimpleDbConnection() override;

    // Opens the file for the calling thread (closing what was open before); other threads open
    // it on their first query. False when the file cannot be opened; every statement then fails.
    // No thread may hold the connection meanwhile.
    bool open(const QString &path, Database::FileMode mode = Database::FileMode::CreateIfMissing);
    void close();
    // The file, or empty when closed.
    QString path() const;
    // Whether the calling thread's connection may write the file (it is open, and neither the
    // file, its folder nor its disk is read-only).
    bool writable();
    // Whether the calling thread holds the connection (a query or transaction of its own is open).
    bool heldByCallingThread();

    // Holds the connection as a query does, waiting at most limit for another thread to let it
    // go; false (nothing held) when that one still holds it. release() ends a hold taken.
    bool aquireWithin(std::chrono::milliseconds limit);

    bool aquire(bool forWrite) override;
    void release() override;
    QSqlDatabase &database() override;
    StatementCache &statements() override;
    void idle() override {}
    bool transaction(bool exclusiveNow) override;
    bool commit() override;
    bool rollback() override;
    bool exec(MSqlQuery &query, const QString &statement) override;
    bool exec(MSqlQuery &query) override;
    int blockedReaderCount() override { return 0; }

private:
    // The calling thread's Database, opened again when it failed before and the thread starts
    // a new outermost query.
    Database *threadDatabase(bool retry);

    mutable std::recursive_timed_mutex m_mutex;
    // Guards m_path for path(), which must not wait for the connection: a thread that waits out a
    // file another program holds keeps m_mutex all that while, and the GUI thread names the file
    // (in its log, its question to the user and the kept writes' file) meanwhile. Taken after
    // m_mutex, never before it.
    mutable std::mutex m_pathLock;
    QString m_path;
    Database::FileMode m_mode = Database::FileMode::CreateIfMissing;
    quint64 m_serial;
    int m_depth = 0; // acquisitions of the holding thread
};

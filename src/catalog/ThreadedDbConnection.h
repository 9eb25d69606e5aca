#pragma once

#include "DbConnection.h"
#include "DbSpec.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

class Database;

// One open catalog as all threads see it. Each thread that uses the catalog has a SQLite
// connection of its own (a Database, kept for the thread by ThreadDatabases), so any number of
// threads read at once; one thread at a time is the designated writer.
//
// A thread's role is decided by its outermost query: with forWrite it becomes the writer (waiting
// while another thread is), without it a reader. A reader's statements all see the catalog as one
// committed state, kept one of two ways.
//
// On a catalog whose files use WAL, readers run beside the writer's transactions. A reader's
// first query statement (SELECT or WITH) begins a read transaction holding a snapshot of all the
// files, which its outermost release ends; while the snapshot is being taken the writer's commits
// wait, and the other way round (m_commitGate), since a transaction over several files commits
// them one after the other and a snapshot taken between two would see half of it. A reader thus
// never waits for a write transaction, only for a commit in progress; an import's passes, the
// thumbnails' commits and the readers that load previews go on side by side.
//
// With a rollback journal (a catalog on a network file system) SQLite's own locks would make a
// reader fail or the writer's commit wait for every reader, so the writer shares the catalog with
// the readers until it runs a write or opens a transaction with exclusiveNow: it then waits until
// no reader holds the catalog (draining) and becomes exclusive, and every reader's statement waits
// until that ends, which is when the writer's outermost transaction level closes (or its
// statement ends outside a transaction). Readers already holding the catalog run on while the
// writer drains; a thread starting to read waits for a draining writer.
//
// Either way lockExclusive drains the readers and keeps them out until it ends (unlock, or as
// the writer's exclusivity above ends), and opening a thread's Database counts as a write: it
// waits for the writer role and for the readers to go.
//
// A thread that holds the catalog must not wait for another thread that may want to write to it
// (a drain would wait for ever); the asset layer checks this before every wait.
//
// All writer state is guarded by m_lock and changes only under it; waits release it. No lock but
// the commit gate is held while a statement runs or a Database opens.
class ThreadedDbConnection : public DbConnection
{
public:
    // keepOpen marks the cache catalog's connection, which idle handling leaves alone.
    ThreadedDbConnection(DbIndex index, bool keepOpen);
    // No thread may hold the connection any more.
    ~ThreadedDbConnection() override;

    bool aquire(bool forWrite) override;
    void release() override;
    QSqlDatabase &database() override;
    StatementCache &statements() override;
    void idle() override;
    bool transaction(bool exclusiveNow) override;
    bool commit() override;
    bool rollback() override;
    bool exec(MSqlQuery &query, const QString &statement) override;
    bool exec(MSqlQuery &query) override;
    void lockExclusive() override;
    void unlockExclusive() override;
    int blockedReaderCount() override;

    // Whether a statement changes the catalog: it begins, ignoring case and surrounding blanks,
    // with insert, update, delete, create, alter, drop, reindex or replace. An empty text stands
    // for the query's prepared statement.
    static bool isAWrite(MSqlQuery &query, const QString &statement);
    // Whether a statement is a query, which begins a reader's snapshot: it begins, ignoring case
    // and leading blanks, with select or with.
    static bool isAQuery(MSqlQuery &query, const QString &statement);

    // Where the writer is: no writer; a writer sharing the catalog with the readers; draining
    // them; exclusive.
    enum class WriterState { NoWriter, Shared, Draining, Exclusive };
    WriterState writerState();
    // Whether readers run beside the writer's transactions, on snapshots (the catalog's files
    // use WAL).
    bool readsBesideWrites() const { return m_readsBesideWrites; }

    DbIndex index() const { return m_index; }
    bool keepOpen() const { return m_keepOpen; }

private:
    struct ThreadState
    {
        int acquisitions = 0;
        bool reader = false;
    };

    Database *threadDatabase() const;
    void openThreadDatabase(std::unique_lock<std::mutex> &lock);
    void drainReaders(std::unique_lock<std::mutex> &lock);
    template <typename Predicate>
    void waitBlocked(std::unique_lock<std::mutex> &lock, std::condition_variable &condition, Predicate ready);
    // Ends the writer's exclusivity when the calling thread is the writer and has no level open.
    void endExclusivityIfIdle(Database *database);
    void levelClosed(Database *database);
    void reportMissing();
    // Whether readers' statements must wait now.
    bool readersKeptOut() const { return m_writeExclusive && (!m_readsBesideWrites || m_readersLockedOut); }
    bool runWrite(Database *database, MSqlQuery &query, const QString &statement, bool isWrite);

    const DbIndex m_index;
    const bool m_keepOpen;
    const quint64 m_serial;
    // The catalog's folder, whose write-ahead log checkpointer stops with the connection.
    const QString m_folder;
    const bool m_readsBesideWrites;

    std::mutex m_lock;
    std::condition_variable m_exclusiveEnded;
    std::condition_variable m_readersGone;
    std::condition_variable m_writerFree;
    std::unordered_map<std::thread::id, ThreadState> m_threads; // threads that have used the catalog
    int m_activeReaders = 0;                                    // of them, those holding it as readers
    std::thread::id m_designatedWriter;                         // none: the default id
    bool m_exclusivePending = false;
    bool m_writeExclusive = false;
    // With readsBesideWrites: the writer's exclusivity keeps the readers out too (lockExclusive, a
    // Database opening).
    bool m_readersLockedOut = false;
    // Held shared while a reader takes its snapshot, exclusively while the writer commits.
    std::shared_mutex m_commitGate;
    int m_blockedReaders = 0;
    std::atomic<bool> m_missingReported{false};
};

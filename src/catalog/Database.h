#pragma once

#include "DbSpec.h"
#include "StatementCache.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class MSqlQuery;
class QSqlDriver;
class WalCheckpoints;
struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection through Qt's "QSQLITE" driver, with its nested transaction levels. It is
// opened, used and closed by one thread, as Qt requires (ThreadDatabases keeps it for that thread).
//
// A catalog's Database opens the folder's file "base" and attaches "thumbs", "settings" and "meta"
// (CatalogSchema names them). The files must exist: only Database::createCatalogFiles makes them,
// so a catalog whose folder went missing cannot come back as new, empty files. Every file runs
// with WAL and synchronous=NORMAL, and foreign keys are enforced. WAL commits a transaction over
// several files one file after another, each file atomic on its own: after a crash the files
// taken first (base first) may hold one transaction more than the others, so readers take a
// missing dependent row as missing. A folder on a network file system (NFS, SMB) runs with
// journal_mode=DELETE and synchronous=FULL instead, since WAL needs shared memory there; that
// commits all four files at once.
//
// Transactions nest. A level opened without exclusiveNow issues no SQL; "BEGIN EXCLUSIVE
// TRANSACTION" comes just before the first write inside the outermost level, or at once for
// exclusiveNow, and COMMIT only when the outermost level closes. A rollback at any level rolls
// the whole SQL transaction back; writes are refused from then on, and the commit of every
// enclosing level answers false, until the outermost level has closed. A BEGIN or COMMIT that
// fails means the store cannot be written: the asset hub reports a disk error and an MError of
// kind eDatabase names the folder and SQLite's reason; the Database is back outside any
// transaction, with the failed transaction absent.
//
// A catalog's write-ahead logs are folded back by the catalog's WalCheckpoints thread, not inside
// this connection's commits (its WAL hook asks that thread; SQLite's automatic checkpoint is off).
class Database
{
public:
    // ReadOnly opens an existing file only to read it, leaving its journal mode alone: looking at
    // a file changes none of its bytes. AsIs opens an existing file to read and write it, its
    // journal mode left as it is: a file of an older layout, whose hot journal the first read
    // rolls back (a connection that only reads could not).
    enum class FileMode { MustExist, CreateIfMissing, ReadOnly, AsIs };
    enum class JournalPolicy { ByFileSystem, Wal, Delete };

    // The catalog that the catalog manager knows under the index.
    explicit Database(DbIndex index);
    // One plain SQLite file (the root database), or ":memory:".
    Database(const QString &path, FileMode mode);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool isOpen() const { return m_open; }
    // Why the open failed, as the driver said it.
    const QString &openError() const { return m_openError; }
    // The catalog folder or the file, as messages name it.
    const QString &location() const { return m_location; }
    QSqlDatabase &database() { return m_db; }
    // The connection's prepared statements that no query is using.
    StatementCache &statements() { return m_statements; }

    bool transaction(bool exclusiveNow);
    bool commit();
    bool rollback();
    int transactionCount() const { return m_transactionCount; }
    // Runs the statement text, or with an empty text the query's prepared statement.
    bool exec(MSqlQuery &query, const QString &statement, bool isWrite);

    // Makes the catalog files that are missing in the folder (which must exist), each empty and
    // set to the folder's journal mode. False with the reason in error when one cannot be made.
    static bool createCatalogFiles(const QString &folder, QString *error);

    // Which journal mode files get: by the file system (the default), or always one of the two;
    // a seam for tests.
    static void setJournalPolicy(JournalPolicy policy);
    // Whether files in the folder get WAL under the current policy.
    static bool usesWal(const QString &folder);

    // While one lives on a thread, a write that fails there still throws but is no disk error of
    // the program's (no notice, and writing goes on): for a trial whose failure its caller
    // handles, such as the start's open of the temporary catalog, which is set aside when its
    // file cannot be written and made anew.
    class WriteTrial
    {
    public:
        WriteTrial();
        ~WriteTrial();
        WriteTrial(const WriteTrial &) = delete;
        WriteTrial &operator=(const WriteTrial &) = delete;

    private:
        bool m_outer;
    };

    // Holds the calling thread's connection's checkpoints, or lets them run again: a connection
    // that folds the logs back itself at moments of its choosing (the cache cleaning).
    static void holdCheckpoints(const QSqlDriver *connection, bool hold);
    // The SQLite connection behind a driver of Qt's "QSQLITE"; null for any other.
    static sqlite3 *sqliteHandle(const QSqlDriver *driver);
    // For a connection opened on one file of a catalog alone: its commits' logs go to the
    // catalog's checkpointer, as a catalog connection's do, under the file's schema name there.
    void foldLogsWith(std::shared_ptr<WalCheckpoints> checkpoints, const char *catalogSchema);

    // While on, the calling thread's transactions begin deferred: each file is locked for
    // writing at the transaction's first write to it, not all at BEGIN. For a writer that leaves
    // one file of its catalog to a connection of its own meanwhile (SettingsRowsWriter): that
    // writer must then not read a file the other connection commits to and write it later in the
    // same transaction, which SQLite refuses (SQLITE_BUSY_SNAPSHOT).
    static void setDeferredBegins(bool deferred);
    static bool deferredBegins();

    // The first file of the connection that SQLite may only read (a read-only file, folder or
    // mount), or empty.
    QString readOnlyFile();

    // A read transaction that holds one snapshot of every file of the catalog until
    // endSnapshot, for a reader beside the writer on a catalog whose files use WAL: its
    // statements then all see the same committed state, whatever commits meanwhile. Each file's
    // snapshot is taken in the one statement that begins it; the caller keeps commits out while
    // it runs (a transaction over several files commits them one after the other). False, with
    // no transaction open, when SQLite could not begin one (the reader's statements then each see
    // the state committed when they run).
    bool beginSnapshot();
    void endSnapshot();
    bool inSnapshot() const { return m_inSnapshot; }
    // Whether the outermost transaction level has begun its SQL transaction (a write ran in it,
    // or it began at once).
    bool begun() const { return m_begun; }

private:
    bool openFile(const QString &uri);
    void configure(const QString &schema, bool wal);
    bool attach(const QString &uri, const QString &schema, bool wal);
    void closeAfterFailure();
    void finalizeSnapshotStatements();
    void begin();
    sqlite3 *handle() const;
    // The outermost level of a rolled-back transaction has closed.
    void endRollback();
    QString withSystemCause(const QString &reason) const;
    [[noreturn]] void failWrite(const QString &reason);
    static int walCommitted(void *database, sqlite3 *connection, const char *schema, int frames);

    QString m_name;
    QString m_location;
    QString m_openError;
    QSqlDatabase m_db;
    StatementCache m_statements;
    // Each file's schema name in SQL and its file name.
    QList<QPair<QString, QString>> m_files;
    bool m_open = false;
    int m_transactionCount = 0;
    bool m_begun = false;
    bool m_inRollback = false;
    std::shared_ptr<WalCheckpoints> m_checkpoints;
    // The file's schema name on the catalog's connections, for a connection to that file alone.
    const char *m_catalogSchema = nullptr;
    bool m_checkpointsHeld = false;
    // The snapshot's three statements, compiled at its first use and kept while the connection is
    // open.
    sqlite3_stmt *m_snapshotBegin = nullptr;
    sqlite3_stmt *m_snapshotTake = nullptr;
    sqlite3_stmt *m_snapshotEnd = nullptr;
    bool m_inSnapshot = false;
};

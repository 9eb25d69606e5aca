#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

// Folds a catalog's write-ahead logs back into its files on a thread of its own, so that the
// thread writing the catalog never stops for it. SQLite's automatic checkpoint ran inside the
// COMMIT that crossed its page count, on the writer's thread while it still held the catalog's
// writer role: for an import, 5 % of the job's thread.
//
// One object per catalog folder, shared by every connection of the catalog (each thread's
// Database holds it and routes its commits' WAL hook here). A commit that leaves a file's log at
// backgroundPages or more asks this thread for a PASSIVE checkpoint of that file, made on a
// connection of the thread's own (PASSIVE waits for nobody and holds no lock a writer needs). A
// log that reaches writerPages is checkpointed by the committing connection itself, as SQLite did
// by default: SQLite starts a log afresh only when a transaction begins with all of it folded
// back, which a checkpoint beside a writer that goes on never leaves, and a lagging thread or a
// reader holding an old snapshot must not let a log grow without end. By then the thread has
// folded most of the log back, so the writer's checkpoint copies little. Once stopped, commits
// fall back to checkpointing at backgroundPages.
//
// stop() (the catalog's close, or stopAll at the program's end before the catalog locks go)
// joins the thread, makes a last checkpoint of every file it opened (at the program's end a
// TRUNCATE one, which leaves the log empty unless a reader holds it; decision 3680) and closes its
// connections, so that the catalog's last own connection to close is again the one that folds
// the log back and deletes it. The program's end closes no catalog connection, so stopAll also
// folds back the logs the thread never opened (decision 3591): a catalog's main files then hold
// every commit, whether or not its logs are copied with them. m_lock guards the requests and the
// state; no statement runs under it.
class WalCheckpoints
{
public:
    // The files of a catalog: each file's schema name on the catalog's connections ("main" for
    // the first) and its path.
    using Files = QList<QPair<QString, QString>>;

    // The checkpointer of the catalog in the folder, made at the first call; one object per folder
    // while any holder keeps it.
    static std::shared_ptr<WalCheckpoints> forCatalog(const QString &folder, const Files &files);
    // The same for a catalog folder's files as its schema lists them.
    static std::shared_ptr<WalCheckpoints> forCatalog(const QString &folder);
    // Stops the checkpointer of the catalog in the folder, if one runs (the catalog's close).
    static void stopFor(const QString &folder);
    // Stops the checkpointer of every catalog (the program's end, before the locks are let go).
    static void stopAll();

    ~WalCheckpoints();
    WalCheckpoints(const WalCheckpoints &) = delete;
    WalCheckpoints &operator=(const WalCheckpoints &) = delete;

    // From a connection's WAL hook after its commit: the file's log holds frames pages. A
    // connection that has the file under a name of its own (one opened on that file alone, where
    // it is "main") gives the catalog's schema name for it as catalogSchema.
    void committed(sqlite3 *connection, const char *schema, int frames, const char *catalogSchema = nullptr);
    // The path of the catalog's file with the schema name; empty for none.
    QString filePath(const QString &schema) const;
    // everyLog: also folds back the logs of the files the thread never opened (the program's end,
    // where the catalogs' own connections are never closed).
    void stop(bool everyLog = false);
    bool stopped() const;

    // Folds the log of the SQLite file at the path back and cuts it to nothing, on a connection of
    // its own without a busy handler, so that it waits for nobody: a reader or writer holding the
    // log leaves it folded as far as PASSIVE goes, logged. False when the log was kept.
    static bool truncateLog(const QString &path);

    // The page counts above (defaults 1,000, SQLite's own, and 8,000); tests lower them.
    static void setPageLimits(int backgroundPages, int writerPages);

    struct Figures
    {
        int background = 0;   // checkpoints this thread ran
        int folding = 0;      // of them, those that found pages of the log folded back
        int completed = 0;    // of them, those that folded the whole log back
        int byWriter = 0;     // checkpoints committing connections ran themselves (not refused as busy)
        int closing = 0;      // files checkpointed by stop()
        bool closingComplete = true; // every closing checkpoint folded its whole log back
    };
    Figures figures() const;
    // Called on the thread before each of its checkpoints with the file's schema name; for tests.
    static void setObserver(std::function<void(const QString &)> observer);

private:
    WalCheckpoints(QString folder, Files files);
    void run();
    // Runs a PASSIVE checkpoint of the file on the thread's own connection to it: whether it
    // folded the whole log back, and in foldedPages the log's pages folded back by then. truncate
    // makes it a TRUNCATE checkpoint, which also cuts the log to nothing when nobody holds it.
    bool checkpoint(int file, int *foldedPages = nullptr, bool truncate = false);
    int fileIndex(const char *schema) const;
    static bool holdsLog(const QString &path);

    const QString m_folder;
    const Files m_files;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    QList<bool> m_pending;
    QList<sqlite3 *> m_connections; // the thread's own, one a file; opened on first use
    std::thread m_thread;
    bool m_stopping = false;
    bool m_stopped = false;
    Figures m_figures;
};

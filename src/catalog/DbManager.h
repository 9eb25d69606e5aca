#pragma once

#include "CatalogPaths.h"
#include "DbSpec.h"
#include "SimpleDbConnection.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUuid>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

class DbConnection;
struct ListWrite;
class MSqlQueryBusyHandler;
class QSqlDatabase;

// The catalog manager: the root database, and the table of the catalogs opened in this run, in
// which each catalog has its index (DbIndex), its description, its connection and its path
// remappings. A catalog stays in the table until the process ends; unmounting only takes it off
// the mounted list. Catalogs are opened, mounted and unmounted on the GUI thread; lookups and the
// path conversions are made from any thread.
//
// Locks: the open lock is held for the whole of every open, so opens run one at a time; the table
// lock (a read-write lock) guards the tables, and is taken after the open lock. Lookups take it
// for reading and answer copies. No dialog is shown while it is held: a paint that looks a catalog
// up would wait for it while the dialog's event loop runs.
//
// Start-up: the first call of instance() opens the root database in the user home and the cache
// catalog, mounts the catalogs mounted at the end of the last run and, on a first start, makes the
// default catalog. It needs the globals object (folders, reset flags, settings); without one
// (tools, tests of the tables alone) the manager starts with no root database and no catalogs. At
// the end of the run, unlockAllCatalogs() lets go of this station's lock files.
class DbManager : public QObject
{
    Q_OBJECT

public:
    // The one manager, made on first use and never destroyed; the first call runs the start-up.
    static DbManager *instance();
    // The root database's connection.
    static SimpleDbConnection &rootDb();
    // The index of the cache catalog; 0 while it is not open.
    static DbIndex tmpDb();
    // The busy handler of every SQLite connection of the process.
    static MSqlQueryBusyHandler *busy();
    // Whether the start-up (the list opened and cleaned up, the catalogs of the last run opened)
    // has ended. Its writes to the list wait for it, however long another program holds it: the
    // start needs their answers before it goes on.
    static bool startUpDone();
    // SQLite's busy callback: sleeps in the busy handler and asks SQLite to try again, until the
    // handler gives up (then the statement fails with "database is locked").
    static int busyCallback(void *unused, int attempt);
    // Installs busyCallback on a connection that has just opened, before any statement.
    static void setupConnection(QSqlDatabase &database);

    // The description at the index (during an open also the catalog being opened); Invalid past
    // the table. Index 0 answers entry 0, which equals Invalid.
    DbSpec spec(DbIndex index) const;
    // The first description with that guid, or Invalid.
    DbSpec spec(const QUuid &guid) const;
    // The description of the first mounted catalog, or Invalid.
    DbSpec firstSpec() const;
    // The index of an open catalog's guid, 0 when none is open with it.
    static DbIndex indexOf(const QUuid &guid);
    // The guid of an open catalog, the null QUuid for other indexes.
    static QUuid guidOf(DbIndex index);
    bool isMounted(DbIndex index) const;
    // The mounted catalogs, in the order in which they were mounted.
    QList<DbIndex> mountedDbs() const;
    // Every description, by index.
    QVector<DbSpec> openDbs() const;
    // The connection of the catalog with this index (also of one being opened), or null.
    DbConnection *connection(DbIndex index) const;

    // --- Opening, mounting, unmounting --------------------------------------------------------
    //
    // The opens answer the catalog's index, or 0 when it was not opened; a failed open leaves the
    // table as it was and the index free for the next. They never mount. Each locks the catalog
    // folder, brings an older file layout up to date, makes the connection, validates (or, for a
    // new catalog, creates) the schema, checks the catalog's identity and loads its remappings;
    // the cache catalog's removed rows are purged when it opens. The user is told why an open was
    // refused, after the table lock was let go.

    // A catalog listed in the root database, by its row. One open already answers its index and
    // nothing else happens. A refused open (lock, format, validation, identity) marks the row
    // unmounted; a catalog whose folder is merely missing (a drive not attached) keeps its mark,
    // so that it is tried again at the next start.
    DbIndex open(quint64 databaseId);
    // A catalog by its full description: addToList finds its row by guid or adds one (mounted
    // 'true'); keepOpen marks the cache catalog's connection; isNew makes the catalog's files and
    // schema instead of validating them. A failed row insert or schema creation fails the open.
    DbIndex open(const MString &localName, const MString &name, const QUuid &guid, const MString &url,
                 bool addToList, bool keepOpen, bool isNew);
    // The catalog in a folder the user picked, read first on a connection of its own: one open in
    // this run answers its index (telling the user when it is mounted), one listed at this folder
    // opens by its row, one listed elsewhere loses that row and, with addIfUnknown, is added as new.
    DbIndex open(const MString &folder, bool addIfUnknown);
    // True, after telling the user, when a catalog with the description's guid is open already.
    bool checkAlreadyActive(const DbSpec &spec);
    // Marks the catalog mounted in the root database and, when it was not mounted, appends it to
    // the mounted list and announces it. Index 0 does nothing.
    void mount(DbIndex index);

    // --- Locks ---------------------------------------------------------------------------------

    // Locks the catalog's folder for this station (CatalogLockFile), telling the user when it is
    // in use or cannot be locked. True when this station holds the lock now.
    bool lockCatalog(const DbSpec &spec);

    // --- Paths -----------------------------------------------------------------------------

    // The real path of a stored folder path of the catalog, and the stored form of a real one
    // (CatalogPaths); empty for an index that is not open. Any thread.
    MString expandFilesystemPath(DbIndex index, const MString &stored) const;
    MString compressFilesystemPath(DbIndex index, const MString &path) const;
    // Reads the catalog's remappings ("remap||" Info keys) with this station's overrides from the
    // root database ("remap|<guid>|<from>").
    void loadPathRemappings(DbIndex index);

    // --- Maintenance -------------------------------------------------------------------------

    // Brings a catalog of an older file layout (files named after their folder, the cache's
    // "cachedb", an inner folder in place of "assets") to the current one, asking the user first
    // unless it is the cache. The description's url becomes the folder; its root row follows.
    // False when the layout is old and was not brought up to date: the catalog must not open.
    bool updateDbFileFormat(DbSpec &spec);
    // Deletes the rows flagged removed in the open catalog, when the application's scheduled
    // cache cleaning ran and removed something. False when a delete failed. Runs on the calling
    // thread, a few hundred rows a statement.
    bool purgeRemoved(const DbSpec &spec);
    // Gives the free pages of the open catalog's files back to the disk, a few at a time as the
    // cleaning's batches go (the pages last in a file move into free ones nearer its start, and
    // the file ends sooner once the write-ahead log is folded back). Only files that keep a map
    // of their pages can (those made by this program; see Database); the others keep their free
    // pages for their later rows. False when a step failed. Runs on the calling thread.
    bool releaseFreePages(const DbSpec &spec);
    // Runs purgeRemoved on the cache catalog on a thread of its own (the start-up calls it once
    // the window shows, so that a cache over its limit does not keep the window waiting); a
    // second call while it runs does nothing.
    void startCacheCleaning();
    // Waits for that thread's end; with stop, the pass stops after its current batch first. The
    // end of the run stops it before the catalogs are let go.
    void finishCacheCleaning(bool stop);

signals:
    void databaseMounted(DbIndex index);
    void databaseUnmounted(DbIndex index);

public slots:
    // Gives each catalog connection its idle call, unless an open is running.
    void idle();
    // Marks the catalog unmounted in the root database and, when it was mounted, takes it off the
    // list, removes this station's lock file and announces it.
    void unmount(DbIndex index);
    // Removes this station's lock files of every catalog of the run (the end of the run).
    void unlockAllCatalogs();
    // Folds the root database's write-ahead log back into its file (the program's end).
    void foldRootLog();
    void reloadPathRemappings(DbIndex index);
    // The menu commands: make a new catalog in an empty folder, open an existing one.
    void newCatalog(bool checked);
    void openCatalog(bool checked);

private:
    DbManager();

    // The start-up of the first instance() call.
    void init();
    void openRootDatabase(const QString &path, bool firstStart);
    void openCacheCatalog();
    void flattenCacheHistory();
    void mountLastRun();
    // Whether the root database lists a catalog besides the cache (true when it cannot be read,
    // so that no catalog is made on a guess).
    bool anyCatalogListed();
    void createDefaultCatalog();
    // Tells the user the catalogs cannot start and ends the program.
    [[noreturn]] void giveUp(const QString &text);

    // The lock an open took: its file, whether the open made it, whether it was held before.
    struct OpenLock
    {
        QString path;
        bool created = false;
        bool wasHeld = false;
        // The lock file was there, held by nobody: the run that last used the catalog did not end
        // cleanly (a clean end deletes it), so rows it wrote between two commits may be unnamed.
        bool leftByEarlierRun = false;
    };
    // The part of the opens after the entry was added: lock, layout, connection, schema (made for
    // a new catalog, else validated). The entry and spec follow a layout change of the url.
    bool prepareEntry(DbIndex index, DbSpec &spec, bool keepOpen, bool isNew, OpenLock &lock);
    // Undoes a failed open: the entry goes with its connection, the lock this open took is let go
    // (its file deleted when the open made it), and with markUnmounted the row is marked so.
    void failOpen(DbIndex index, const DbSpec &spec, const OpenLock &lock, bool markUnmounted);
    // Completes a successful open: the index taken, remappings loaded.
    DbIndex finishOpen(DbIndex index);
    // Queues the sidecar writes of the catalog's masters marked out of date (Master.dirty), as
    // far as the preference lets the catalog have sidecars (the temporary catalog always does).
    void queueOutdatedSidecars(DbIndex index);
    // Reads the guid and name of the catalog in a folder without the manager's connections.
    static bool readCatalogIdentity(const QString &folder, QUuid *guid, QString *name);
    // The catalog's row in the list marked mounted or not; kept for later on the GUI thread while
    // another program holds the list. False when the write failed, reason getting why.
    static bool setMountedInRoot(const DbSpec &spec, bool mounted, QString *reason);
    // A write of the catalogs' rows in the list (ListWriteBacklog::write, which on the GUI thread
    // keeps it for later while another program holds the list: written, for the caller). False
    // when it failed, reason getting why. An MError (a disk error, told by the asset hub, after
    // which the program ends) is caught and answers false: nothing unwinds into the caller's
    // event handler.
    static bool writeCatalogRows(ListWrite write, QString *reason);
    // Tells the user, without waiting (an open holds its lock, a mount may run inside a notice),
    // that the list could not be written, naming its file, what that leaves where (consequence)
    // and why. Nothing after a disk error: the asset hub's message names the file and the program
    // ends.
    void tellListNotWritten(const QString &consequence, const QString &reason);
    // The id of the list's row of the catalog of that guid at that url; 0 when there is none.
    quint64 listedId(const QString &guid, const QString &url);
    // A catalog listed while another program held the list takes its row's id once it landed.
    void takeListedId(DbIndex index, const QUuid &guid, const QString &url);
    // Locks the catalog's folder, with the log lines and the user's warnings.
    OpenLock lockCatalogFolder(const DbSpec &spec, bool *locked);
    // Removes this station's lock file of the catalog (unmount, end of the run).
    void unlockCatalog(const DbSpec &spec);
    // The station id from the root database; null when missing.
    QUuid stationId();
    // The url and remappings of an open catalog, for the path conversions; false when not open.
    bool pathContext(DbIndex index, QString *url, CatalogPaths::Remappings *remappings) const;
    // Where the folder choosers of the commands start.
    QString chooserStartFolder(bool forNewCatalog);

    // The steps of an open, for the opening code: all under the open lock.
    friend class DbManagerTestAccess;
    // Adds a tentative entry for the next index with the description (its connection id set to
    // that index) and no connection; answers the index.
    DbIndex addEntry(const DbSpec &spec);
    void setEntrySpec(DbIndex index, const DbSpec &spec);
    void setEntryConnection(DbIndex index, std::unique_ptr<DbConnection> connection);
    // The open succeeded: the guid is registered and the index taken for good.
    void confirmEntry(DbIndex index);
    // The open failed: the tentative entry goes, with its connection.
    void dropEntry(DbIndex index);
    // Puts the index on the mounted list or takes it off; false when it was there already (not).
    bool addMounted(DbIndex index);
    bool removeMounted(DbIndex index);

    mutable std::shared_mutex m_tableLock;
    std::mutex m_openLock;
    SimpleDbConnection m_root;
    // Set by the first instance() call, which runs the start-up.
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_startUpDone{false};
    // How many times tellListNotWritten told the user: a command whose open failed so says no
    // more of it.
    std::atomic<int> m_listNotWrittenTold{0};
    // Fires idle() every 10 seconds once the start-up has started it.
    QTimer m_idleTimer;
    DbIndex m_nextId = 0;
    QVector<DbSpec> m_specs;
    QVector<DbConnection *> m_connections;
    QList<DbIndex> m_mounted;
    QMap<QUuid, DbIndex> m_indexes;
    QMap<DbIndex, QUuid> m_guids;
    QVector<CatalogPaths::Remappings> m_remappings;

    // The cache cleaning's thread, started and joined under its lock.
    std::mutex m_cleaningLock;
    std::thread m_cleaning;

    static DbIndex s_tmpDb;
};

#pragma once

#include "DbSpec.h"

#include <QList>

#include <atomic>
#include <functional>

class AssetDB;
class DbConnection;
class MSqlQuery;
struct sqlite3;

// Tells the progress of long work on one connection by the instructions SQLite runs for it (the
// connection's progress handler, which it holds while it lives) against an estimate of them. The
// work goes in parts, each with the instructions it is expected to take: the figure never passes
// the end of the part in hand before that part has ended, and never goes back; a part that takes
// fewer jumps to its end when it ends. The figure runs to kMaximum, whose last fiftieth only
// finish() reaches: the commit that ends the work writes the pages and runs no instructions.
// Progress is told on the thread that runs the work, once each time the figure moves.
class WorkMeter
{
public:
    static constexpr int kMaximum = 1000;
    // With a stop flag, the statement running when it is set is interrupted (SQLite's progress
    // handler answers to stop), and so is every later one while the meter lives.
    WorkMeter(MSqlQuery &query, qint64 expected, std::function<void(int value, int maximum)> progress,
              const std::atomic<bool> *stop = nullptr);
    ~WorkMeter();
    WorkMeter(const WorkMeter &) = delete;
    WorkMeter &operator=(const WorkMeter &) = delete;

    void beginPart(qint64 instructions);
    void endPart();
    void finish();
    // Lets go of the connection's progress handler before the meter ends (a rollback runs
    // uninterrupted).
    void detach();

private:
    static int counted(void *meter);
    void moveTo(qint64 done);

    sqlite3 *m_connection = nullptr;
    const std::atomic<bool> *const m_stop;
    const qint64 m_expected;
    const std::function<void(int, int)> m_progress;
    qint64 m_counted = 0;  // every instruction counted
    qint64 m_done = 0;     // counted so far, never past the part's end
    qint64 m_partEnd = 0;
    int m_told = -1;
};

// Compares the schema version a database records (Info "SchemaVersion") with the one this program
// writes, and brings an older database up to date by running each table object's upgrade step
// for every version from the stored one up to the current one, all in one exclusive transaction:
// the database either reaches the current version with its record written or stays as it was.
// Catalogs from version 20 are brought up when they are opened (AssetDB::validateDb); the root
// database's work tables are brought from any older version.
class DBUpdate
{
public:
    enum Outcome {
        UpToDate = 0,
        CanUpdate = 1,    // older than this program and updatable
        Newer = 2,        // written by a newer program
        Incompatible = 3, // too old, or without a version record
    };
    // Catalogs below this version are not compatible.
    static constexpr unsigned kLowestUpdatable = 20;
    // The Info key a catalog's upgrade writes in its own transaction (its value the version the
    // upgrade started from) for the work owed after the commit: WAL commits the files one after the other, so
    // a crash may leave the later files without the last step, and the compaction of the files
    // (AssetDB::compactCatalogFile) runs outside the transaction. AssetDB::validateDb does that
    // work while the key is there and takes it away once it is done. Older programs read only
    // "SchemaVersion" of Info.
    static constexpr const char *kUnfinishedKey = "UpgradeUnfinished";

    // Told how far the upgrade is: value of maximum (WorkMeter::kMaximum), more at each call, the
    // maximum once it committed. The figure follows the instructions SQLite runs against the work
    // each table's step expects (AssetDB::upgradeWork), so it moves within a long step too; it is
    // told on the thread that runs the upgrade.
    using Progress = std::function<void(int value, int maximum)>;

    // The one driver, never destroyed.
    static DBUpdate *instance();

    // Where a catalog stands, read from its main file on a connection of its own that only reads
    // (the catalog's own connection is not opened): a file that cannot be read counts as one
    // without a version record.
    int NeedsToUpdate(DbIndex db);
    // The same read on a query the caller holds.
    int NeedsToUpdate(MSqlQuery &query, DbIndex db);

    // Runs the driver on the catalog's writer, or on an explicit connection (the root database),
    // for the tables whose isRootDbTable() equals rootTables. True when every statement and step
    // succeeded. A catalog's upgrade (not the root database's) leaves kUnfinishedKey behind. A failed BEGIN or COMMIT throws, as every transaction does. A stop flag set
    // while it runs ends it, rolled back, false, unless it was committing already.
    bool Update(DbIndex db, bool rootTables, const Progress &progress = {}, const std::atomic<bool> *stop = nullptr);
    bool Update(DbConnection &connection, bool rootTables);
    // The driver itself, on the caller's query, over the table objects in upgrade order (by
    // default every table object, in the order of CatalogTables::tables()).
    bool Update(DbIndex db, bool rootTables, MSqlQuery &query, const Progress &progress);
    bool Update(DbIndex db, bool rootTables, MSqlQuery &query, const Progress &progress,
                const QList<AssetDB *> &tables, const std::atomic<bool> *stop = nullptr);

    // Steps first to last of the tables whose isRootDbTable() equals rootTables, in that order,
    // in one transaction on the query, with the progress followed as Update's; atStart and atEnd
    // (when given) run inside the transaction before and after the steps, and a false from either
    // rolls it back. True once committed; a stop flag set meanwhile rolls it back, false, unless
    // it was committing already. Update runs it, and the open's catch-up of an upgrade a crash cut
    // short runs it again over the steps owed.
    static bool runSteps(DbIndex db, MSqlQuery &query, unsigned first, unsigned last, const QList<AssetDB *> &tables,
                         bool rootTables, const Progress &progress, const std::atomic<bool> *stop,
                         const std::function<bool()> &atStart = {}, const std::function<bool()> &atEnd = {});

private:
    DBUpdate() = default;
};

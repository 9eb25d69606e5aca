#pragma once

#include "DbID.h"
#include "DbSpec.h"
#include "MString.h"

#include <QStringList>
#include <QVariant>

class DbConnection;
class MSqlQuery;

// The base of every table object of a catalog or of the root database. There is one object per
// table class for the whole process (CatalogTables holds them); it keeps no per-catalog state,
// and every operation names its catalog, by the database part of an id or by a catalog index.
// Failed statements are logged (the statement, then the database's error) and answered with the
// operation's failure result; what the query layer throws passes through.
class AssetDB
{
public:
    explicit AssetDB(const char *name);
    virtual ~AssetDB();
    AssetDB(const AssetDB &) = delete;
    AssetDB &operator=(const AssetDB &) = delete;

    // The table's name; the base's statements address the table by it, without a file prefix
    // (SQLite finds a plain name in the main file first, then in the attached ones).
    MString tableName() const { return m_name; }

    // Marks the rows whose id column holds the id's row as removed (remove = 1), or present again.
    // A null id: removeID answers true and unRemoveID false, without a statement.
    virtual bool removeID(DbID id);
    virtual bool unRemoveID(DbID id);
    // Whether the table belongs to the root database rather than to catalogs.
    virtual bool isRootDbTable() const;
    // One schema step of the upgrade driver, inside its transaction on its query. A table answers
    // true for every step it has no work for; at schema version 20 no catalog table has a step of
    // its own above 20.
    virtual bool upgrade(unsigned step, DbIndex db, MSqlQuery &query);
    // About how many instructions SQLite runs for that step, read on the driver's query before its
    // transaction begins: what the upgrade's progress is measured against. A table whose step
    // grows with its rows reads their number; the others answer the few statements' worth a step
    // on small tables takes (also for steps they have no work for).
    virtual qint64 upgradeWork(unsigned step, DbIndex db, MSqlQuery &query);
    // Rewrites one file of the catalog ("main", "metaDb", "settingsDb") with VACUUM, giving the
    // disk the pages an upgrade left free, and with the map of its pages that later cleanings give
    // free pages back by (DbManager::releaseFreePages), as a new file has. Outside any
    // transaction; false (logged) on failure, which leaves the file as it was.
    static bool compactCatalogFile(DbIndex db, const QString &schema);

    // Creates a new catalog's schema: Info with "guid" and "dbname" from the description, every
    // table and index, and the standard rows (checkSetup), in one transaction; then, once that is
    // committed, "SchemaVersion". False, without a schema version, when any of it failed: a
    // half-made catalog is never taken for a whole one. Running it again on a whole catalog
    // changes only the Info values.
    static bool initializeDb(DbIndex db, const DbSpec &spec);
    // Writes the standard rows a catalog needs where they are missing: the top container (id 1,
    // the folder "assets" in the catalog folder, which is made on disk) and the metadata root
    // with its six top-level nodes. A catalog whose root exists is left as it is. Each part is
    // one transaction (the caller's, when it holds one); true when both sets of rows are there.
    static bool checkSetup(DbIndex db);
    // Whether an existing catalog may be opened. Its schema version is read first, on a
    // connection of its own that only reads, before the catalog's connection (which turns on
    // its journal mode) is used: a catalog written by a newer program or too old is refused with
    // a warning and stays byte for byte as it was. A catalog whose Info cannot be read is refused
    // without one. Then the rows of import jobs that no longer exist go, the thumbnails nobody
    // names are swept (ThumbTable::deleteUnclaimed; with ThumbSweep::Later only made ready for a
    // sweep on another thread, which leaves the rows added meanwhile; with ThumbSweep::None, after
    // a clean end, only the quick thumbnails the masters let go of at this open are deleted), and
    // the catalog's next revision number is loaded.
    enum class ThumbSweep { AtOpen, Later, None };
    static bool validateDb(DbIndex db, ThumbSweep sweep = ThumbSweep::AtOpen);
    // Makes the indexes and columns that came after the files' format where they are missing (on
    // every open: they change nothing an older program reads). False when one cannot be made.
    static bool addLateIndexes(DbIndex db);
    // Makes the soft-delete indexes a catalog made before holds with every row again as the
    // schema's, with the flagged rows alone (an older program reads them alike), in one
    // transaction; the indexes already in that form are left alone. False when one could not be
    // made again, the catalog's indexes then as they were.
    static bool narrowRemoveIndexes(DbIndex db);

    // Creates the root database's tables on the connection (DB, Info, the work queues, the file
    // moves' journal) and
    // records the schema version; a StationID already there is kept, otherwise a new one is
    // made. False when the catalog list DB cannot be made, without which the start cannot go on.
    static bool initializeRootdb(DbConnection &connection);
    // The start-up check of an existing root database (the catalog manager's): after a crash with
    // work queued, or when the cache was purged, asks whether to resume the interrupted work;
    // then cleans up the work queues by that answer (the file moves' journal is kept, made when
    // missing), makes a StationID when there is none, and brings the root tables to the current
    // schema version (the driver's answer).
    static bool validateRootdb();
    // This start's answer: true when the user declined to resume the interrupted work, which
    // the work queues and each catalog's import files then drop.
    static bool s_removeImports;
    // Where this start sets the cache catalog aside when the user declined (the user home's
    // "cache" renamed with the date and time); empty otherwise. The cache holds the edits made on
    // browsed folders, which declining must not destroy: the catalog manager renames the folder
    // there (no copy: it may hold gigabytes) and starts a new cache.
    static QString s_cacheAside;

protected:
    // The row part of an id as a bound value: SQLite's 64-bit integer, which its integer columns
    // and primary keys compare with directly.
    static QVariant rowValue(const DbID &id) { return QVariant(qint64(id.id())); }
    static QVariant rowValue(const HID &id) { return QVariant(qint64(id.id())); }
    // A text as a bound value: empty text is stored as the empty text, never as NULL.
    static QVariant textValue(const QString &text) { return text.isNull() ? QVariant(QLatin1String("")) : text; }

    // Deletes at once the rows whose id column holds the id's row; false for a null id.
    bool deleteRows(DbID id);
    // Whether a row has the id in its id column: any row, or only a live one (remove = 0).
    enum class Rows { Any, Live };
    bool hasRow(DbID id, Rows rows);

    // Runs the statements of a schema step on the driver's query in order, up to the first that
    // fails (logged); true when all of them ran. A step that goes on after a failure could drop
    // the only copy of a table that its rename did not move.
    static bool runStatements(MSqlQuery &query, const QStringList &statements);
    // The debug line of a schema step that did work, with its outcome.
    void logUpgrade(unsigned step, DbIndex db, bool ok) const;

private:
    bool setRemoved(DbID id, bool removed);

    MString m_name;
};

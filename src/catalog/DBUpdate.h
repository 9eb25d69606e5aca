#pragma once

#include "DbSpec.h"

#include <QList>

#include <functional>

class AssetDB;
class DbConnection;
class MSqlQuery;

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

    // Told the step reached after each table of each schema step: value and maximum.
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
    // succeeded. A failed BEGIN or COMMIT throws, as every transaction does.
    bool Update(DbIndex db, bool rootTables, const Progress &progress = {});
    bool Update(DbConnection &connection, bool rootTables);
    // The driver itself, on the caller's query, over the table objects in upgrade order (by
    // default every table object, in the order of CatalogTables::tables()).
    bool Update(DbIndex db, bool rootTables, MSqlQuery &query, const Progress &progress);
    bool Update(DbIndex db, bool rootTables, MSqlQuery &query, const Progress &progress,
                const QList<AssetDB *> &tables);

private:
    DBUpdate() = default;
};

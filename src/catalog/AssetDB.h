#pragma once

#include "DbID.h"
#include "DbSpec.h"
#include "MString.h"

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

    // Creates a new catalog's schema: Info with "guid" and "dbname" from the description, and
    // every table and index, in one transaction; then, once that is committed, "SchemaVersion".
    // False, without a schema version, when any creation failed: a half-made catalog is never
    // taken for a whole one. Running it again on a whole catalog changes only the Info values.
    static bool initializeDb(DbIndex db, const DbSpec &spec);

private:
    bool setRemoved(DbID id, bool removed);

    MString m_name;
};

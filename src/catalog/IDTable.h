#pragma once

#include "AssetDB.h"

#include <functional>

// Hands out the ids of a catalog's objects (masters, versions, settings sets, containers, folder
// path nodes, metadata nodes) and records the kind of object each belongs to. Ids are unique in
// their catalog across every table that takes ids from here. Ids 1 to 1023 are reserved: callers
// place them themselves (the catalog's top container is id 1); the catalog's row 1023 makes the
// ids that the table chooses start at 1024.
class IDTable : public AssetDB
{
public:
    enum IDType {
        NullType = 0, // no kind: a null id, one without a live row
        MasterType = 1,
        VersionType = 2,
        SettingsType = 3,
        ContainerType = 4,
        PathType = 7,
        MetaDataType = 8,
    };
    static constexpr quint64 MagicLast = 1023;

    IDTable() : AssetDB("ID") {}

    // Adds a live row of the type: with id 0 under a new id, else under that reserved id (at most
    // MagicLast). The new id, or an invalid DbID when the insert failed (a reserved id placed
    // twice).
    DbID addID(IDType type, DbIndex db, quint64 id = 0);
    // Allocates a new id of the type in catalog db and writes the object's row with it (insertRow,
    // on the query it is given), in one transaction, the caller's when it holds one. The new id, or
    // a null id with neither the id nor the row stored.
    DbID addWithRow(IDType type, DbIndex db, const std::function<bool(MSqlQuery &query, DbID id)> &insertRow);
    // Whether a live row has the id.
    bool isIDValid(DbID id);
    // Deletes the row outright; false for a null id or one without a live row.
    bool deleteID(DbID id);
    // The row's reference count (0 for ids that addID made, 1 for the row 1023); 0 without a live row.
    unsigned getRefCount(DbID id);
    // The kind of the live row; NullType without one.
    IDType getIDType(DbID id);
    // Changes the kind; false without a statement for a null id or NullType.
    bool setIDType(DbID id, IDType type);

private:
    enum class Column { Type, RefCount };
    // Selects the column of the id's live row; true when there is one (the query is on it).
    static bool selectLive(MSqlQuery &query, Column column, DbID id);
};

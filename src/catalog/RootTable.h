#pragma once

#include "AssetDB.h"

// The root entry of a catalog: a single id.
class RootItem
{
public:
    RootItem() = default;
    explicit RootItem(const DbID &id) : m_id(id) {}
    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }

private:
    DbID m_id;
};

// The catalog's root entry, one row written as a whole.
class RootTable : public AssetDB
{
public:
    RootTable() : AssetDB("Root") {}

    // The catalog's root id; an item with a null id when there is none or the read fails.
    RootItem getRootItem(DbIndex db);
    // Replaces the root row by the item's id, in one transaction; false for a null id.
    bool setRootItem(const RootItem &item);
};

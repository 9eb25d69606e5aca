#pragma once

#include "AssetDB.h"

#include <QString>

// One Paths row in memory: a folder path node, its parent node and its name. A plain value; the
// parent of a root node has row part 0.
class PathTableItem
{
public:
    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    DbID parentID() const { return m_parentID; }
    void setParentID(const DbID &id) { m_parentID = id; }
    const MString &nodeName() const { return m_nodeName; }
    void setNodeName(const MString &name) { m_nodeName = name; }
    void setNodeName(const QString &name) { m_nodeName = MString(name); }

private:
    DbID m_id;
    DbID m_parentID;
    MString m_nodeName;
};

// The folder paths of a catalog, one row per path component under its parent component. Paths
// arrive in their stored form: "__CATALOG_ROOT__/..." inside the catalog's own folder, absolute
// otherwise. A path is split at "/" with empty parts dropped; one that begins with "/" starts at
// the root node "/". Names compare exactly (case-sensitively); removed nodes are invisible.
class PathTable : public AssetDB
{
public:
    PathTable() : AssetDB("Paths") {}

    // Loads the live row of item's id (its name and parent); false, item unchanged, for a null
    // id, a missing or removed row, or a failed read.
    bool getItem(PathTableItem &item);
    // Finds the live node named item's name under item's parent in catalog db and sets item's id.
    // False for an item that has an id already (logged), an empty name, no such node, or a failed
    // read.
    bool getItemByPath(PathTableItem &item, DbIndex db);
    // Inserts item as a new node under a new path id of catalog db, in one transaction; false
    // (nothing stored, item unchanged) for an empty name or a failure.
    bool addItem(PathTableItem &item, DbIndex db);
    // Finds the live node named item's name under item's parent in catalog db, or adds it, in one
    // write transaction (the caller's, when it holds one), so two threads never add one folder
    // twice. True with item holding the node's id; false (logged, item unchanged) for an empty
    // name, an item that has an id already, or a failed read or insert.
    bool getChildOrAdd(PathTableItem &item, DbIndex db);
    // Walks the path from its root. True with item holding the last node's row when every node
    // is there and live; false otherwise (and for a path without components), item unchanged.
    bool doesPathExist(PathTableItem &item, DbIndex db, const MString &path);
    // Walks the path and adds the missing nodes, all in one transaction (the caller's, when it
    // holds one). True with item holding the last node's row; false, with nothing added, when an
    // insert fails or the path has no components.
    bool addItems(PathTableItem &item, DbIndex db, const MString &path);
    // The node of a folder path, added when missing; false for an empty path.
    bool getItemOrAdd(PathTableItem &item, DbIndex db, const MString &path);
    // Renames or moves one node (and so the subtree below it); its remove flag stays. False
    // without a statement for a null id or an empty name. A caller must not move a node below
    // itself.
    bool updateItem(const PathTableItem &item);
    // Deletes the row at once (its children stay); false for a null id.
    bool deleteID(DbID id);
    // Whether the node has a live row.
    bool isIDValid(DbID id);
    // The node's whole path, "/" between names but never doubled after the root "/"; it starts
    // at the highest ancestor that still loads. Empty when the node has no live row, or when its
    // parent links run in a circle (a damaged catalog; logged).
    MString getNameRecursive(DbID id);

    // Step 4 rebuilds the table, 5 makes the catalog folder's node the catalog-relative root
    // "__CATALOG_ROOT__", 6 makes the look-up index again.
    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;

private:
    // Why a path walk stopped.
    enum class Walk { Found, Missing, Failed };
    // Finds the live child of the parent with that name; the query is prepared for the lookup
    // before the first call.
    static Walk findChild(MSqlQuery &query, DbIndex db, PathTableItem &node);
    // Inserts the node under a new path id; on success it holds the id.
    static bool insertNode(DbIndex db, PathTableItem &node);
    static bool walk(PathTableItem &item, DbIndex db, const MString &path, bool addMissing);
    static bool makeCatalogRelative(DbIndex db, MSqlQuery &query);
};

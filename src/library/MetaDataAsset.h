#pragma once

#include "IoAsset.h"
#include "MetaNodeStore.h"
#include "MetaTableItem.h"

#include <QList>

class BrowseTableItem;

// The live object of one node of a catalog's metadata tree, found by its path (the names from
// the root down, joined by ";") under the catalog's (catalog, 0) key of the asset manager. Its
// run loads the node's row and finds the asset of the parent node (not waited for: whoever needs
// the parent waits for it); the root has none. Valid once the row is loaded; a path without a
// node fails the run with error 1.
//
// The asset mutex guards the row in memory.
class MetaDataAsset : public IoAsset
{
public:
    MetaDataAsset(const MString &path, DbIndex db);
    ~MetaDataAsset() override;

    // The metadata path of a node id; empty when it has none.
    static MString pathFromID(const DbID &id);

    CatalogKind catalogKind() const override { return CatalogKind::MetaData; }
    TMReturnStatus run() override;
    bool valid() override;

    // The parent node's asset; empty at the root and before the row is loaded.
    AssetPtr<MetaDataAsset> parentNode();
    MString path() const { return m_path; }
    // The last name of the path.
    MString name() const;
    // The row's type; empty while the row is not loaded.
    MString type();
    int versionCount();

    // Associates the versions of the rows with the node: a Browse row each (those without a hid
    // get one), inside the caller's transaction, and raises the node's version count; with notify
    // the node's requestors hear of the change. Added rows' ids go into added when it is given
    // (an undo record). False, nothing added, when the node is not loaded or a write fails.
    bool addVersions(QList<BrowseTableItem> &rows, bool notify, QList<BrowseTableItem> *added);

    // The node's child entries in memory, as the catalogue commands keep them: an entry is added
    // under its id unless one is there already, and removed by its id. With notify the node's
    // requestors hear of the change. No row is written.
    void addChild(const MetaChildItem &child, bool notify);
    void removeChild(const MetaChildItem &child, bool notify);
    QList<MetaChildItem> childEntries();
    // Versions whose Browse rows under this node were made live again, or flagged removed, by
    // someone else: the count follows (never below 0) and the requestors hear of it.
    void notifyVersionsAdded(const QList<BrowseTableItem> &rows);
    void notifyVersionsRemoved(const QList<BrowseTableItem> &rows);

private:
    MString m_path;
    MetaTableItem m_row;
    AssetPtr<MetaDataAsset> m_parentNode;
    bool m_loaded = false;
};

// The metadata tree's nodes reached through the tables and the node assets, for those that file
// metadata (sidecar import, version copies): nodes are stored by the table and added versions go
// through the node's asset when it is loaded, so its count and requestors follow.
class MetaDataNodes : public MetaNodeStore
{
public:
    bool load(const QString &path, DbIndex db, MetaTableItem &node) override;
    bool create(const MetaTableItem &parent, MetaTableItem &node) override;
    bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) override;
};

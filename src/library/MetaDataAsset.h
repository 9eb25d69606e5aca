#pragma once

#include "IoAsset.h"
#include "MetaNodeStore.h"
#include "MetaTableItem.h"

#include <QList>

#include <optional>

class BrowseTableItem;
class ContainerChildItem;

// The live object of one node of a catalog's metadata tree: one MetaData row, found by its path
// (the names from "Root of All Meta" down, joined by ";") under the catalog's (catalog, 0) key of
// the asset manager, with the ids of its child nodes and the number of versions filed under it.
// Everyone who shows or changes the node shares this one object.
//
// Loading and creating (run, on an IO worker): the run loads the row, its children's ids and its
// version count, and finds the parent node's asset (not waited for: whoever needs the parent
// waits for it); the root has none. A missing row ends the run with error 3 and writes nothing.
// To create it, give the parent's asset (setParentNode), ask for creation (setCreate) and wait
// again: the run waits for the parent, stores the row under it and enters itself as the parent's
// child, which tells the parent's requestors. The completed node is entered in the asset
// manager's id list, so that look-ups by id find it. Error 1: an empty path, a failed insert, or
// a parent whose asset cannot be had (the node is then not valid).
//
// Notices (MetaDataNotices.h), on the GUI thread through the asset hub: children added or removed
// (addChild, removeChild), versions added or removed (addVersions, removeVersions, and the notify
// calls of the undo replay, which also tell every ancestor).
//
// Locks: the asset's data lock guards the row in memory, the parent pointer and the load state;
// every change of the node in memory is made under it, never across a catalog statement (a writer
// holding its transaction may call in while another thread waits for that writer).
class MetaDataAsset : public IoAsset
{
public:
    MetaDataAsset(const MString &path, DbIndex db);
    ~MetaDataAsset() override;

    // The metadata path of a node id (removed nodes have none); empty, logged, when it has none.
    static MString pathFromID(const DbID &id);

    CatalogKind catalogKind() const override { return CatalogKind::MetaData; }
    TMReturnStatus run() override;
    bool valid() override;

    // --- identity ---
    // The row id while the node is valid, else an empty id.
    DbID ID();
    MString path() const { return m_path; }
    // The last name of the path.
    MString name() const;
    // The row's type; empty while the node is not valid.
    MString type();
    int versionCount();
    // The parent node's asset; empty at the root and before the row is loaded.
    AssetPtr<MetaDataAsset> parentNode();
    // The parent under which a missing row is created (else the run finds it by the path).
    void setParentNode(const AssetPtr<MetaDataAsset> &parent);
    // Asks the next run to create the missing row, with the type and private flag given, and
    // loads the node afresh. The creation road is: get the node by path and wait (error 3: no
    // row), setParentNode with the loaded parent, setCreate, wait again (0: the row exists).
    void setCreate(const MString &type = MString("UNKNOWN"), bool isPrivate = false);

    // --- changes; any thread, the node valid ---
    // Stores the type in the row (the whole row is written, and made live); the same type writes
    // nothing. False, the type in memory unchanged, when the write fails.
    bool setType(const MString &type);
    // Files the versions of the rows under the node: a Browse row each for those without a hid
    // (inside the caller's transaction; all or none), rows with a hid are already filed. On
    // success every row holds its hid and the node as parent, the version count rises by the
    // rows, the rows are appended to added when given (the undo record), and with notify the
    // node's requestors hear of them in one notice. False, with rows, count and added unchanged,
    // when the node is not valid or a write fails. An empty list changes nothing and succeeds.
    bool addVersions(QList<BrowseTableItem> &rows, bool notify, QList<BrowseTableItem> *added);
    // Flags the node's live Browse rows of the rows removed (BrowseTable::removeRowsUnder: by hid,
    // else by version and value); rows not found live are left out. On success the version count
    // falls by the rows flagged, those are appended to removed when given, and with notify the
    // requestors hear of them in one notice (none when nothing was flagged). The caller's list
    // is not changed. False, with count and removed unchanged, when the node is not valid or a
    // write fails.
    bool removeVersions(const QList<BrowseTableItem> &rows, bool notify, QList<BrowseTableItem> *removed);

    // The node's child entries in memory: an entry is added under its id unless one is there
    // already, and removed by its id; no row is written. With notify the node's requestors hear
    // of the entry.
    void addChild(const MetaChildItem &child, bool notify);
    void removeChild(const MetaChildItem &child, bool notify);
    QList<MetaChildItem> childEntries();
    // Someone else made the node's Browse rows of the list live again, or flagged them removed
    // (the undo replay): the count follows (never below 0), and the requestors of the node and of
    // every ancestor up to the root hear of the rows, one notice each. An ancestor that is not
    // valid is waited for; false when one cannot be had (the notices posted so far stay posted).
    bool notifyVersionsAdded(const QList<BrowseTableItem> &rows);
    bool notifyVersionsRemoved(const QList<BrowseTableItem> &rows);

private:
    enum class Load { Row, Parent, Done };

    // The run's steps; each answers the status that ends the run, or nothing to go on.
    std::optional<TMReturnStatus> loadOrCreateRow();
    std::optional<TMReturnStatus> linkToParent();
    // True when the run must end with status (waiting for the parent, or failing).
    bool mustEndForParent(const AssetPtr<MetaDataAsset> &parent, TMReturnStatus &status);
    bool notifyVersions(const QList<BrowseTableItem> &rows, bool added);
    // Adds or removes the child entry; the entry its notice carries.
    ContainerChildItem changeChild(const MetaChildItem &child, bool added);

    MString m_path;
    MetaTableItem m_row;
    AssetPtr<MetaDataAsset> m_parentNode;
    Load m_load = Load::Row;
    bool m_create = false;
    // The run stored the row itself: it enters the node as its parent's child once linked.
    bool m_created = false;
    bool m_valid = false;
};

// The metadata tree's nodes for those that file metadata (the program's MetaNodeStore): loading by
// path reads the table; creating goes the node asset's creation road, so the parent's asset hears
// of its new child; added versions go through the node's asset when it is loaded, so its count and
// requestors follow. A thread that holds a catalog query (inside a transaction) may wait for no
// asset, so there nodes are stored through the table, and their assets load them when next run.
class MetaDataNodes : public MetaNodeStore
{
public:
    bool load(const QString &path, DbIndex db, MetaTableItem &node) override;
    bool create(const MetaTableItem &parent, MetaTableItem &node) override;
    bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) override;
};

#pragma once

#include "AssetDB.h"

#include <QList>

class ContainerChildItem;
class ContainerItem;

// The placements of a catalog's containers: one row per child (a version, a sub-folder or a
// stack) in one container, under its hierarchy id (HID), which the database gives when the row
// is inserted and never gives again. A container's children are its live rows. The inherited
// removeID and unRemoveID flag every row of one container; removeHID and unRemoveHID one
// placement. Every read sees only live rows, but isIDValid.
class ContainerTable : public AssetDB
{
public:
    ContainerTable() : AssetDB("Container") {}

    // Step 6 rebuilds the table and its two indexes, every hid kept.
    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
    // Flags one placement removed, or live again; false for a null hid.
    virtual bool removeHID(HID hid);
    virtual bool unRemoveHID(HID hid);

    // Adds the container's live children to its child map (entries already there stay, one of
    // the same hid is replaced; rows without a child id are skipped). False for a null container
    // id or a failed read.
    bool getItem(ContainerItem &item);
    // In how many containers the object is placed now; 0 for a null id or a failed read.
    quint32 countVersionRefs(DbID id);
    // Every live placement of the object; empty for a null id.
    QList<ContainerChildItem> getCCIsByID(DbID id);
    // Every live placement of the objects, all of the first one's catalog.
    QList<ContainerChildItem> getCCIsByID(const QList<DbID> &ids);
    // The item's id names a container: its first live placement (lowest hid) gives the item its
    // hid and master, and the item's parent becomes its own id. True when the read ran, also
    // when there was no row; false for a null id.
    bool getItemById(ContainerChildItem &item);
    // Fills the item from the live row of its hid. True when the read ran (an unknown or removed
    // hid leaves the item as it was); false for a null hid.
    bool getItemByHid(ContainerChildItem &item);
    // Writes a batch of children of the container, in list order: one without a hid is inserted
    // and gets its new hid in the list, one with a hid has its row rewritten into this container
    // (and made live). All or nothing, in one transaction (the caller's, when it holds one): on
    // a failure the hids given in this call are taken back from the list, and the child map is
    // unchanged; on success every child joins the map. The container's id must be valid.
    bool addItem(ContainerItem &container, QList<ContainerChildItem> &children);
    // Inserts one child (which must have no hid yet) into the container, whose id must be valid
    // unless allowNullContainerHid; on success the child gets its hid and joins the child map.
    bool addChildItem(ContainerItem &container, ContainerChildItem &child, bool allowNullContainerHid);
    // Rewrites the rows of every child in the container's map, in hid order, all or nothing.
    bool updateItem(ContainerItem &container);
    // Rewrites the child's row into the container its parentID names; false for a null hid.
    bool updateChildItem(const ContainerChildItem &child);
    // Deletes every row of the container, removed ones too; false for a null id.
    bool deleteID(DbID id);
    // Whether the container has any row, removed ones included.
    bool isIDValid(DbID id);

private:
    // Writes the child's row into the container, inserted (given its hid in catalog db) or
    // rewritten by its hid.
    static bool writeChild(MSqlQuery &query, DbIndex db, DbID container, ContainerChildItem &child);
    static bool setHidRemoved(HID hid, bool removed);
};

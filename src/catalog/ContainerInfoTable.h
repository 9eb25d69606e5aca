#pragma once

#include "AssetDB.h"

class ContainerItem;

// The containers of a catalog (its top container, folders and stacks), one row each: the folder
// path, parent, stack top, description, reference mark, open state and when it was last viewed.
// Reads see only live rows; a container's own placement in its parent is read with it from the
// Container table.
class ContainerInfoTable : public AssetDB
{
public:
    ContainerInfoTable() : AssetDB("ContainerInfo") {}

    // Loads the live row of the item's id into the item, with the container's own placement in
    // its parent (row part 0 for one that sits in none; the oldest when several list it). False,
    // the item unchanged, for a null id, a missing or removed row, or a failed read.
    bool getItem(ContainerItem &item);
    // Inserts the item as a new row, viewed now. An item without an id first gets a new container
    // id of catalog db, in the same transaction: on a failure nothing is stored and the item keeps
    // its null id.
    bool addItem(ContainerItem &item, DbIndex db);
    // Rewrites the row from the item (all but the last-viewed time) and makes it live; a missing
    // row is not made. The item's id must be valid.
    bool updateItem(const ContainerItem &item);
    // Stores the item's reference mark; false for a null id.
    bool updateRefereceID(const ContainerItem &item);
    // Finds the live container of the item's folder (its pathID) in catalog db and fills the
    // item as getItem does, leaving its pathID and children; the lowest id when two containers
    // stand for the folder. False, the item unchanged, when there is none.
    bool getForLibPath(ContainerItem &item, DbIndex db);
    // Stores the open state, or now as the last-viewed time; the item's id must be valid.
    bool updateOpen(const ContainerItem &item);
    bool updateViewed(const ContainerItem &item);
    // Deletes the row at once; false for a null id.
    bool deleteID(DbID id);
    // Whether the container has a row, removed or not.
    bool isIDValid(DbID id);

    // Step 11 adds the last-viewed column.
    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;

private:
    // Reads a row of the container columns, after its id, into the item (all but its pathID).
    static void readContainer(const MSqlQuery &query, DbIndex db, ContainerItem &item);
};

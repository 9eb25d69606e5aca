#pragma once

#include "AssetDB.h"

class ContainerItem;

// The containers of a catalog (its top container, folders and stacks), one row each: the folder
// path, parent, stack top, description, reference mark, open state and when it was last viewed.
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
};

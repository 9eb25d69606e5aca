#pragma once

#include "DbID.h"

#include <QList>
#include <QString>

class BrowseTableItem;
class MetaTableItem;

// How the metadata tree's path operations reach its nodes: through the metadata browser's node
// objects, which keep their children and counts up to date and are shared by everyone who shows
// them. The metadata browser installs its implementation; the table's tests use one over the
// table itself.
class MetaNodeStore
{
public:
    virtual ~MetaNodeStore();
    // Loads the live node of the path in the catalog; false when there is none.
    virtual bool load(const QString &path, DbIndex db, MetaTableItem &node) = 0;
    // Stores the node (its path and type) under the stored parent; on success the node holds
    // its id. False when it could not be stored.
    virtual bool create(const MetaTableItem &parent, MetaTableItem &node) = 0;
    // Stores Browse rows under the stored node, inside the caller's transaction, and records them
    // for undo where the caller keeps a record; on success each row holds its hid.
    virtual bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) = 0;
};

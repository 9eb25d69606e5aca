#pragma once

#include "IoAsset.h"
#include "PathLock.h"
#include "PathTable.h"

// The live object of one folder node of a catalog's folder tree: one Paths row. Its id is the
// node's id, its IO path id the parent node's id and its IO file name the node name, so the path
// allocator keys it by (parent id, node name). The path allocator is its allocator.
//
// One process-wide lock, rwLock(), guards the names and parent links of all nodes and the folder
// structure of the Paths tables. Whoever reads a path holds it for reading for the whole read;
// whoever changes the folder structure holds it for writing across the whole change, the table
// writes included. run() takes no path lock: it fills the row before the node becomes valid, and
// nobody reads a node's name or path before that.
class PathAsset : public IoAsset
{
public:
    static Allocator *s_allocator;
    // The lock of the folder tree, made on first use and never destroyed.
    static PathLock *rwLock();

    // For a node whose row exists: the parent node becomes the asset's parent, so the parent
    // holds its children; the row is read, and the IO path id becomes the row's parent id.
    PathAsset(const MString &name, const BaseAssetPtr &parent, const DbID &id);
    // For a node known by its id alone: no parent asset, the row is read when the node runs.
    // The path allocator lists it without a key. The second argument is not used.
    PathAsset(const DbID &id, const BaseAssetPtr &unused);
    ~PathAsset() override;

    CatalogKind catalogKind() const override { return CatalogKind::Path; }
    TMReturnStatus run() override;
    bool valid() override;

    // The row's parent id and id.
    DbID parentID() const { return m_item.parentID(); }
    DbID ID() const { return m_item.getID(); }

    // --- under the path lock, held by the calling thread for reading or writing ---
    // The whole folder path: the parent's path, "/" unless that path is empty or "/" itself, then
    // the node name. The node must be valid.
    MString getPath();
    // The node name.
    MString getLastNameInPath() const;
    MString nodeName() const;
    // The parent node's asset; empty for a root and, until it runs, for a node made from an id.
    AssetPtr<PathAsset> parentNode() const;

    // --- under the path lock, held by the calling thread for writing ---
    // Renames the node in memory (the row's name and the IO file name); updatePTI stores it.
    bool setNodeName(const MString &name);
    // Moves the node in memory under another node, or to the root level for an empty one;
    // updatePTI stores it. The IO path id and the allocator's key stay.
    void setParent(const AssetPtr<PathAsset> &parent);
    // Writes the row with a new parent id, or with its current one for an invalid id (a rename).
    // False when the write fails, the row's parent id then as it was.
    bool updatePTI(const DbID &parentID);

    // Drops the key (parent id, name) from the path allocator's index, so that the next look-up
    // of that folder makes a new node; holders of the old node keep it, unchanged.
    static void remove(const MString &name, const DbID &parentID);
    using Asset::remove;

private:
    TMReturnStatus complete(int error);
    void checkReadHold() const;

    bool m_valid = false;
    PathTableItem m_item;
    AssetPtr<PathAsset> m_parent;
};

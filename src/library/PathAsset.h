#pragma once

#include "IoAsset.h"
#include "PathTable.h"

// The live object of one folder node of a catalog's folder tree: one Paths row. Its id is the
// node's id, its IO path id the parent node's id and its IO file name the node name, so the path
// allocator keys it by (parent id, node name). The path allocator is its allocator.
class PathAsset : public IoAsset
{
public:
    static Allocator *s_allocator;

    // For a node whose row exists: the parent node becomes the asset's parent, so the parent
    // holds its children; the row is read, and the IO path id becomes the row's parent id.
    PathAsset(const MString &name, const BaseAssetPtr &parent, const DbID &id);
    // For a node known by its id alone: no parent asset, the row is read when the node runs.
    // The second argument is not used.
    PathAsset(const DbID &id, const BaseAssetPtr &unused);
    ~PathAsset() override;

    CatalogKind catalogKind() const override { return CatalogKind::Path; }
    TMReturnStatus run() override;
    bool valid() override;

    // The row's parent id and id.
    DbID parentID() const { return m_item.parentID(); }
    DbID ID() const { return m_item.getID(); }
    const MString &nodeName() const { return m_item.nodeName(); }
    // The parent node's asset; empty for a root and, until it runs, for a node made from an id.
    AssetPtr<PathAsset> parentNode() const { return m_parent; }

private:
    TMReturnStatus complete(int error);

    bool m_valid = false;
    PathTableItem m_item;
    AssetPtr<PathAsset> m_parent;
};

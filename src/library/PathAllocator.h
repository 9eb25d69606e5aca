#pragma once

#include "PathNamedAllocator.h"

#include <set>

class PathAsset;

// The path-named allocator of folder nodes (PathAsset). It resolves a folder path, node by node,
// to the chain of nodes of one catalog, adding missing Paths rows, and finds a node by its id,
// its ancestors first. A node's key is (its parent's id, its name); a root's parent id is
// (catalog, 0). Catalog reads and writes run outside the find lock, the key marked as being made.
class PathAllocator : public PathNamedAllocator
{
public:
    // The registered "Path" allocator, or null.
    static PathAllocator *instance();

    PathAllocator(Allocator **slot, QString name, unsigned int purgeCount, unsigned int cacheCount,
                  unsigned int cacheMinimum);

    // The last node of a folder path in a catalog: split at "/" without empty parts, starting at
    // the root "/" when the path begins with one, else at its first name as a root. Null for a
    // path without names, or when a node can neither be found nor added (logged).
    BaseAssetPtr findAsset(const MString &path, quint64 database);
    // The node of a Paths id, with its ancestors; null (logged) for an id of another kind, a
    // missing or removed row, or a missing ancestor.
    BaseAssetPtr findAsset(const DbID &id);
    // One step of a resolution: the child of a parent, its row found or added.
    BaseAssetPtr findAsset(const MString &name, const DbID &parentID, const AssetPtr<PathAsset> &parent);

    // Lists a node made from an id alone, which has no key until it runs, for its uses and purges.
    // Not cached: nobody could find it again.
    void listUnkeyed(PathAsset *node);

protected:
    // Nodes are made by name under a parent only: the base's location look-up of a key that is
    // not registered is a programming error here.
    IoAsset *create(const MString &fileName, const DbID &pathID) override;
    void checkNewcomer(IoAsset *asset) override;

private:
    BaseAssetPtr findById(const DbID &id, std::set<DbID> &visiting);
};

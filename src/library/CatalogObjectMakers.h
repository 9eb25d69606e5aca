#pragma once

#include "DbID.h"
#include "MString.h"

#include <functional>

class Asset;
class BaseAssetPtr;
class IoAsset;
class VersionTableItem;

// The makers of the catalog object assets whose classes live above the allocators and the asset
// manager (folder and query containers, metadata nodes, image masters, versions). Their layers
// install them at start-up, before any look-up; until then a look-up that needs one answers empty
// with a debug line. A maker answers a new asset, not yet registered, or null.
struct CatalogObjectMakers {
    // A folder container made from its id alone, with no parent container.
    std::function<Asset *(const DbID &id)> container;
    // The folder container of a folder path id (name empty).
    std::function<Asset *(const MString &name, const DbID &pathID)> folderContainer;
    // The folder path of a container id; empty when it has none.
    std::function<MString(const DbID &id)> containerPath;
    // A metadata node of a metadata path under (catalog, 0).
    std::function<Asset *(const MString &path, const DbID &pathID)> metaData;
    // The metadata path of a metadata node id; empty when it has none.
    std::function<MString(const DbID &id)> metaDataPath;
    // A query-defined container, initialised with its id.
    std::function<Asset *(const DbID &id)> queryContainer;
    // An image master of a file name under a folder path id.
    std::function<IoAsset *(const MString &fileName, const DbID &pathID)> imageMaster;
    // The folder path of a master-file id.
    std::function<MString(const DbID &id)> imageMasterPath;
    // A version of its master, from its loaded Version row (the allocator sets its id).
    std::function<Asset *(const BaseAssetPtr &master, const VersionTableItem &row)> version;

    // The program's makers; set at start-up, read by any thread afterwards.
    static CatalogObjectMakers &installed();
};

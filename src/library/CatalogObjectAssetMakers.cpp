// The makers of the catalog object assets this layer holds, installed while the library loads,
// before any look-up can need them.

#include "CatalogObjectMakers.h"
#include "ContainerAsset.h"
#include "ImageMasterAsset.h"

namespace {

struct CatalogObjectAssetMakers {
    CatalogObjectAssetMakers()
    {
        CatalogObjectMakers &makers = CatalogObjectMakers::installed();
        makers.imageMaster = [](const MString &fileName, const DbID &pathID) -> IoAsset * {
            return new ImageMasterAsset(fileName, pathID);
        };
        makers.imageMasterPath = &ImageMasterAsset::pathFromID;
        makers.container = [](const DbID &id) -> Asset * {
            return new ContainerAsset(id, AssetPtr<ContainerAsset>());
        };
        makers.folderContainer = [](const MString &name, const DbID &pathID) -> Asset * {
            return new ContainerAsset(name, AssetPtr<ContainerAsset>(), pathID);
        };
        makers.containerPath = &ContainerAsset::pathFromID;
    }
};

const CatalogObjectAssetMakers s_catalogObjectAssetMakers;

} // namespace

// The makers of the catalog object assets this layer holds, installed while the library loads,
// before any look-up can need them.

#include "CatalogObjectMakers.h"
#include "ContainerAsset.h"
#include "ImageMasterAsset.h"
#include "MetaDataAsset.h"
#include "NContainerAllocator.h"
#include "NContainerAsset.h"
#include "VersionAsset.h"
#include "VersionTableItem.h"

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
        makers.metaData = [](const MString &path, const DbID &pathID) -> Asset * {
            return new MetaDataAsset(path, pathID.database());
        };
        makers.metaDataPath = &MetaDataAsset::pathFromID;
        makers.queryContainer = [](const DbID &id) -> Asset * {
            auto *container = new NContainerAsset(NContainerAllocator::s_allocator);
            container->initialize(id);
            return container;
        };
        makers.version = [](const BaseAssetPtr &master, const VersionTableItem &row) -> Asset * {
            auto *version = new VersionAsset(AssetPtr<ImageMasterAsset>(dynamic_cast<ImageMasterAsset *>(master.asset())));
            version->setVTI(row);
            // Made from its live row, read just now: valid at once (when the row is whole), so
            // that its first use does not read the row a second time (one a preview, for every
            // version of a browse's previews).
            version->setValid(true);
            return version;
        };
    }
};

const CatalogObjectAssetMakers s_catalogObjectAssetMakers;

} // namespace

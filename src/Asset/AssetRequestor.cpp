#include "Asset/AssetRequestor.h"

#include "Asset/AssetPtr.h"
#include "MAssert.h"

AssetRequestor::~AssetRequestor() = default;

void AssetRequestor::addAsset(const BaseAssetPtr &asset, int offset)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    addTask(asset.asset(), offset);
}

void AssetRequestor::removeAsset(const BaseAssetPtr &asset)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    // The caller's pointer keeps the asset alive while the requestor lets go of it.
    removeTask(asset.asset(), true);
}

void AssetRequestor::setPriority(const BaseAssetPtr &asset, int offset)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    TMRequestor::setPriority(asset.asset(), offset);
}

void AssetRequestor::startAsset(const BaseAssetPtr &asset)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    asset->waitRedispatch()->lock()->unlock();
}

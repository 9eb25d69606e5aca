/*
 * Lets an overlay tool depend on a version: one call waits for the assets the tool reads and
 * registers the tool as their requestor, another undoes the registration, and a third gives the
 * size of the mip-0 image. Hold and release belong in pairs, and release is only for a version
 * that was held, as it does not check for null.
 */
#include "ToolOverlayAssets.h"

#include "AssetRequestor.h"
#include "CameraReaderAsset.h"
#include "ImageMasterAsset.h"
#include "SettingsAsset.h"
#include "TileStack.h"
#include "VersionAsset.h"

namespace tooloverlay {

namespace {

// Accepts null, so callers can pass optional assets unchecked.
void waitOnOverlayAsset(const BaseAssetPtr &asset, AutoUser &user)
{
    if (!asset.isNull())
        asset->waitBlock(user);
}

} // namespace

bool holdVersion(AssetRequestor &requestor, const AssetPtr<VersionAsset> &version, bool withReader)
{
    if (version.isNull())
        return false;
    AutoUser user;
    waitOnOverlayAsset(BaseAssetPtr(version.get()), user);
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (!master.isNull()) {
        // The master is waited for before its camera reader is asked for.
        waitOnOverlayAsset(BaseAssetPtr(master.get()), user);
        if (withReader)
            waitOnOverlayAsset(BaseAssetPtr(master->cameraReaderAsset().get()), user);
    }
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    waitOnOverlayAsset(BaseAssetPtr(settings.get()), user);
    // Registered only after the waits are over.
    requestor.addAsset(BaseAssetPtr(version.get()), 0);
    if (!settings.isNull())
        requestor.addAsset(BaseAssetPtr(settings.get()), 0);
    return true;
}

void releaseVersion(AssetRequestor &requestor, const AssetPtr<VersionAsset> &version)
{
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    requestor.removeAsset(BaseAssetPtr(version.get()));
    if (!settings.isNull())
        requestor.removeAsset(BaseAssetPtr(settings.get()));
}

QRectF stackRect(const AssetPtr<VersionAsset> &version, bool crop)
{
    const AssetPtr<TileStack> stack = version.isNull() ? AssetPtr<TileStack>() : version->tileStack(0, crop);
    // No version or no stack gives an empty rectangle.
    if (stack.isNull())
        return QRectF();
    AutoUser user;
    // The size is read only after this wait.
    stack->waitBlock(user);
    return QRectF(QPointF(0, 0), QSizeF(stack->size()));
}

} // namespace tooloverlay

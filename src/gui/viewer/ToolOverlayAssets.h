#pragma once

#include "AssetPtr.h"

#include <QRectF>

class AssetRequestor;
class VersionAsset;

// What the image item's tool overlays (crop, straighten) share about their version's assets.
// GUI thread: each waits for what it needs.
namespace tooloverlay {

// Waits for the version, its master (and the master's camera reader when asked) and its settings,
// then registers the requestor's interest in the version and the settings at offset 0. False, with
// nothing registered, for a null version.
bool holdVersion(AssetRequestor &requestor, const AssetPtr<VersionAsset> &version, bool withReader);
// Withdraws what holdVersion registered.
void releaseVersion(AssetRequestor &requestor, const AssetPtr<VersionAsset> &version);
// The rectangle of the version's mip-0 stack, with or without the crop, once it is there; empty
// without a stack.
QRectF stackRect(const AssetPtr<VersionAsset> &version, bool crop);

} // namespace tooloverlay

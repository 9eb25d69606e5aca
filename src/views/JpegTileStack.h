#pragma once

#include "AssetPtr.h"

#include <QSize>

class IoAsset;
class TileStack;

// A new tile stack over the small JPEG pipeline that decodes the JPEG held by the asset (an IO
// data asset) at its given pixel size, with the working-space index of its pixels (0 the cached
// JPEGs' space, 1 sRGB). The caller owns it; empty for an empty asset or an invalid size.
AssetPtr<TileStack> makeJpegTileStack(const AssetPtr<IoAsset> &jpeg, const QSize &size, int colorSpace);

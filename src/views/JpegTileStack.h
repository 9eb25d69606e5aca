#pragma once

#include "AssetPtr.h"

#include <QSize>

class IoAsset;
class TileStack;

// A new tile stack over the small JPEG pipeline that decodes the JPEG held by the asset (an IO
// data asset) of the given pixel size, with the working-space index of its pixels (0 the cached
// JPEGs' space, 1 sRGB), at 1 / scale of that size (1, 2, 4 or 8; libjpeg's DCT scaling, each
// side rounded up). The caller owns it; empty for an empty asset or an invalid size.
AssetPtr<TileStack> makeJpegTileStack(const AssetPtr<IoAsset> &jpeg, const QSize &size, int colorSpace, int scale = 1);
// The largest of the DCT scales 1, 2, 4 and 8 at which a JPEG of the size still covers the
// wanted size on both sides; 1 for a wanted size that is not valid.
int jpegScaleFor(const QSize &size, const QSize &wanted);

#pragma once

#include <QSize>

#include <algorithm>

// The size of an image at a mip level: each side halved once per level, rounding down, so
// 3001 x 2001 at level 1 is 1500 x 1000. It is the one rule for sizes at a mip level, used by
// the master, the raw and mip steps, the writers and the views alike, so that they agree to the
// pixel on every level.
//
// Levels below 0 count as 0, a level of 31 or more leaves nothing, and a negative side (an
// invalid QSize) counts as 0.
inline QSize mipSize(QSize size, int mip)
{
    const int level = std::clamp(mip, 0, 31);
    const auto side = [level](int n) { return level >= 31 ? 0 : std::max(n, 0) >> level; };
    return QSize(side(size.width()), side(size.height()));
}

// The deepest mip level a JPEG file's stack decodes itself, at 1/2 or 1/4 of the file's size in
// libjpeg's DCT (each side then cut to the level's size above): a fraction of a whole decode,
// which a 24-MP file's thumbnail and preview would otherwise need. Deeper levels sample the stack
// of this level rather than decode again at 1/8: the entropy decoding, most of a scaled decode's
// time, is the same at every scale, and a preview (mip 2) and its thumbnail (mip 3 or 4) then
// share one decode.
constexpr int kDeepestJpegDctMip = 2;

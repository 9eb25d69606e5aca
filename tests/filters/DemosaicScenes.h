#pragma once

// Synthetic colour scenes and their mosaics, for the tests of the demosaicers.

#include "FilterHarness.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace demosaicscenes {

constexpr double kPi = 3.14159265358979323846;

// The colour (0 red, 1 green, 2 blue) of image site (x, y) under the phase.
inline int siteColour(int x, int y, int grx, int gry)
{
    const bool redRow = ((y + gry) & 1) == 0;
    if (((x + grx) & 1) == ((y + gry) & 1))
        return 1;
    return redRow ? 0 : 2;
}

using Scene = std::function<int(int c, int x, int y)>;

// The mosaic of a scene: a one-plane image of width x height with the given pad, each padded
// sample the scene's colour of its site.
inline std::unique_ptr<MImage> mosaicOf(const Scene &scene, int width, int height, int pad, int grx, int gry)
{
    return filterharness::makeImage(width, height, 1, pad, [&](int, int x, int y) {
        return uint16_t(std::clamp(scene(siteColour(x, y, grx, gry), x, y), 0, 65535));
    });
}

} // namespace demosaicscenes

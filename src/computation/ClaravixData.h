#pragma once

#include "Claravix.h"

#include <QSize>

#include <memory>

class TileProcessingRect;

// The correction library's statistics of one whole image, gathered from a step's tiles. A block
// is complete once made and only read afterwards, by any number of tiles at once; it is freed
// with the library's own call when its last holder lets go.
class ClaravixData
{
public:
    using Statistics = std::shared_ptr<CVXIMAGEPARAM>;

    // Copies the image of the given size out of the tiles into the library's interleaved form and
    // measures it; empty when memory is short or the library refuses the image.
    static Statistics gatherStatistics(TileProcessingRect &tiles, const QSize &size);
    // The library's tint variant for the tint option: 0 gives 0, 1 gives 2, anything else 3.
    static int mapTintOption(int value);
};

#pragma once

// A square tile image of the pipeline's padded 16-bit planar format, reset before each run from
// the padded planes it was made with (plane after plane, rows of tile + 2 pad samples).

#include "MImage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace lumorabench {

struct PaddedTile {
    PaddedTile(int tile, int pad, std::vector<uint16_t> planes)
        : image(1, tile, tile, 3, 2, true, pad), source(std::move(planes)), m_padded(tile + 2 * pad)
    {
        reset();
    }
    void reset()
    {
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < m_padded; ++y)
                std::memcpy(image.data16() + c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords(),
                            source.data() + (std::size_t(c) * m_padded + y) * m_padded, std::size_t(m_padded) * 2);
    }
    MImage image;
    std::vector<uint16_t> source;

private:
    int m_padded;
};

} // namespace lumorabench

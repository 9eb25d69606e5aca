#pragma once

// Histograms over stacks of filter doubles: a version whose stack the test gives, and a source
// of spread-out samples.

#include "TileRunTestSupport.h"
#include "VersionTestSupport.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace histogramtest {

using pipetest::DoublePipe;

// Spread-out samples of a step's image at (x, y, c), 0 .. white.
inline uint16_t hashedSample(int x, int y, int c, int white)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return uint16_t(h % uint32_t(white + 1));
}

inline void fillHashed(StackTile &tile, int white)
{
    const QSize size = tile.pipeSettings().tileSize();
    const int pad = tile.pipeSettings().tilePad();
    MImage image(1, size.width(), size.height(), 3, 2, true, pad);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                image.data16()[c * image.planeWords() + y * image.rowWords() + x] =
                    hashedSample(tile.x() + x - pad, tile.y() + y - pad, c, white);
    tile.setImage(&image, false);
}

// A version whose stacks are one stack of doubles; it records the stacks it was asked for.
class StackedVersion : public VersionAsset
{
public:
    StackedVersion() : VersionAsset(AssetPtr<ImageMasterAsset>(), &librarytest::heavyAllocator()) {}

    AssetPtr<TileStack> tileStack(int mip, bool crop) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_asked.emplace_back(mip, crop);
        return stack;
    }
    std::vector<std::pair<int, bool>> asked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }

    AssetPtr<TileStack> stack;

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, bool>> m_asked;
};

using assettest::waitOnThread;

} // namespace histogramtest

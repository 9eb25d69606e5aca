// Tiles cut from one image give, inside each tile, the same samples as the whole image.

#include "CM14To16BitFilter.h"
#include "ExposureKernel.h"
#include "FilterHarness.h"
#include "FillLightKernel.h"
#include "FilterTestSupport.h"
#include "HighlightKernel.h"
#include "TonnixConversion.h"
#include "WhiteBalanceFilter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using filtertest::sampleAt;

// The tile of size w x h at (x0, y0) of the image's interior, with the padding filled from the
// image around it (the image's own padding included).
std::unique_ptr<MImage> cutTile(MImage &image, int x0, int y0, int w, int h, int pad)
{
    return filtertest::makeTile(w, h, pad, [&](int c, int x, int y) {
        return sampleAt(image, c, x0 + x + image.pad() - pad, y0 + y + image.pad() - pad);
    });
}

TEST(FilterSeams, tilesEqualTheWholeImage)
{
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> sample(0, 40000);
    const std::vector<std::pair<const char *, std::function<void(MImage &)>>> steps = {
        {"exposure", [](MImage &m) { exposurekernel::applyGain(m, nullptr, 1.6, true); }},
        {"white balance", [](MImage &m) { WhiteBalanceFilter::applyGains(m, m, {1.3f, 0.7f}); }},
        {"highlights", [](MImage &m) { highlightkernel::recoverHighlights(m, m, 0.48); }},
        {"fill light", [](MImage &m) { filllightkernel::applyFillLight(m, m, 1.0f, 0.25f, 16383); }},
    };
    for (const auto &[name, run] : steps) {
        SCOPED_TRACE(name);
        auto whole = filtertest::makeTile(24, 16, 8, [&](int, int, int) { return uint16_t(sample(random)); });
        std::vector<std::unique_ptr<MImage>> tiles;
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 3; ++tx)
                tiles.push_back(cutTile(*whole, tx * 8, ty * 8, 8, 8, 4));
        run(*whole);
        for (int t = 0; t < 6; ++t) {
            run(*tiles[t]);
            const int x0 = (t % 3) * 8, y0 = (t / 3) * 8;
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        ASSERT_EQ(sampleAt(*tiles[t], c, x + 4, y + 4), sampleAt(*whole, c, x0 + x + 8, y0 + y + 8))
                            << "tile " << t << " c" << c << " " << x << "," << y;
        }
    }
}

} // namespace

// The colour steps' kernels through the harness: tiles of 256 and 512 pixels equal one tile over
// the image, padding included.
TEST(FilterSeams, ColourKernelsOverTheHarness)
{
    std::mt19937 random(77);
    std::uniform_int_distribution<int> sample(0, 20000);
    const auto whole = filterharness::makeImage(600, 520, 3, 4, [&](int, int, int) { return uint16_t(sample(random)); });
    FMatrixType matrix{{{0.9f, 0.2f, -0.1f, 0}, {0.05f, 1.1f, -0.15f, 0}, {0.0f, -0.2f, 1.2f, 0}}};
    const std::vector<std::pair<const char *, filterharness::Step>> steps = {
        {"14 to 16 bits", [](std::unique_ptr<MImage> tile, int, int) {
             CM14To16BitFilter::scaleImageSse(*tile);
             return tile;
         }},
        {"camera to working space", [&](std::unique_ptr<MImage> tile, int, int) {
             CTonnixConversion::matrixLinearRgbToRgb_P16(tile.get(), matrix, nullptr, 16383, 65535, tile->width(),
                                                         tile->height());
             return tile;
         }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        filterharness::expectSeamless(*whole, 256, step);
        filterharness::expectSeamless(*whole, 512, step);
    }
}

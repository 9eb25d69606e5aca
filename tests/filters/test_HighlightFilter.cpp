/*
 * Checks the CPU highlight recovery on single pixels with hand-worked results, then on whole
 * padded tiles against a Python script. Two smaller tests cover the mapping from the range setting
 * to a strength, and which cameras and layers the filter accepts. Samples are 16-bit codes in
 * which 16383 stands for 1.0, so higher codes are over white, and results saturate at 65535.
 */
#include "HighlightFilter.h"

#include "FilterTestSupport.h"
#include "HighlightKernel.h"
#include "MetadataTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using filtertest::sampleAt;

// Runs the step in place on one pixel without padding: the same tile is source and destination.
std::array<uint16_t, 3> recovered(uint16_t r, uint16_t g, uint16_t b, double strength)
{
    auto tile = filtertest::makeTile(1, 1, 0, [&](int c, int, int) { return c == 0 ? r : c == 1 ? g : b; });
    highlightkernel::recoverHighlights(*tile, *tile, strength);
    return {sampleAt(*tile, 0, 0, 0), sampleAt(*tile, 1, 0, 0), sampleAt(*tile, 2, 0, 0)};
}

TEST(HighlightFilter, pixelCases)
{
    using P = std::array<uint16_t, 3>;
    EXPECT_EQ(recovered(16383, 16383, 16383, 0.48), (P{16383, 16383, 16383})) << "white itself is not over white";
    // One code over white gives v = (1 / 16383 * 0.48)^2 + 1, so little above 1 that truncation
    // stores 16383 again.
    EXPECT_EQ(recovered(16384, 0, 0, 0.48), (P{16383, 0, 0}));
    // A grey over white clips to (1, 1, 1) and comes back grey at v.
    const double over = 30000.0 / 16383.0 - 1.0;
    // over is about 0.831, so v is about 1.159 and the product about 18990.67, which truncates to
    // 18990.
    const uint16_t grey = uint16_t(std::trunc((over * 0.48 * over * 0.48 + 1.0) * 16383.0));
    EXPECT_EQ(recovered(30000, 30000, 30000, 0.48), (P{grey, grey, grey}));
    // Full strength near the top: v above 4, stored saturated.
    EXPECT_EQ(recovered(65535, 65535, 65535, 1.0), (P{65535, 65535, 65535}));

    double h, s, v;
    // The largest channel's excess sets v: (0.5 * 0.48)^2 + 1 = 1.0576. Saturation and hue come
    // from the clipped colour (1, 0.5, 0.25): 0.75 / 1, and 60 * 0.25 / 0.75 = 20 degrees.
    HighlightFilter::RGBtoHSV_HR(1.5, 0.5, 0.25, 0.48, h, s, v);
    EXPECT_DOUBLE_EQ(v, 1.0576);
    EXPECT_DOUBLE_EQ(s, 0.75);
    EXPECT_NEAR(h, 20.0, 1e-12);
}

TEST(HighlightFilter, strengthClamps)
{
    // The expected values lie on a line from 0.2 at 0 to 1.0 at 100, held at both ends: 35 gives
    // 0.2 + 0.8 * 0.35 = 0.48.
    const std::pair<int, double> cases[] = {{-5, 0.2}, {0, 0.2}, {35, 0.48}, {100, 1.0}, {150, 1.0}};
    for (const auto &[range, strength] : cases) {
        SCOPED_TRACE(range);
        EXPECT_DOUBLE_EQ(highlightkernel::strengthFromRange(range), strength);
    }
}

TEST(HighlightFilter, runsOnTheMainLayerOfRawFiles)
{
    FactoryTables tables;
    filtertest::LayeredSettings layers({[](OptionList &) {}, [](OptionList &) {}});
    const HighlightFilter filter;
    const std::pair<const char *, bool> files[] = {{"", true}, {"Canon EOS 6D", true}, {"GenericJpeg", false},
                                                   {"GenericTiff", false}, {"Other", false}};
    for (const auto &[camera, runs] : files) {
        SCOPED_TRACE(camera);
        filtertest::FilePipe pipe(camera);
        EXPECT_EQ(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(0)), runs);
        EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(1)));
        EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, pipe.pipe, nullptr));
    }
}

// Random tiles, padding included, against the Python model of the rule; within one code, as the
// model computes in another order.
TEST(HighlightFilter, equalsReferenceModel)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found";
    std::mt19937 random(110);
    std::uniform_int_distribution<int> sample(0, 65535), low(0, 16383);
    const double strengths[] = {0.2, 0.48, 1.0};
    std::vector<std::unique_ptr<MImage>> tiles;
    QByteArray input;
    for (const double strength : strengths) {
        // Every third column stays at or below white, so the pass-through case is covered as well
        // as the recovery.
        tiles.push_back(filtertest::makeTile(6, 5, 2, [&](int, int x, int) {
            return uint16_t(x % 3 == 0 ? low(random) : sample(random));
        }));
        const MImage &tile = *tiles.back();
        for (int y = 0; y < tile.paddedHeight(); ++y)
            for (int x = 0; x < tile.paddedWidth(); ++x)
                input += QStringLiteral("%1 %2 %3 %4\n").arg(strength, 0, 'g', 17).arg(sampleAt(const_cast<MImage &>(tile), 0, x, y))
                             .arg(sampleAt(const_cast<MImage &>(tile), 1, x, y)).arg(sampleAt(const_cast<MImage &>(tile), 2, x, y)).toLatin1();
    }
    const QStringList lines = lumoratest::runReferenceScript(QStringLiteral("highlight_reference.py"), {}, input);
    // Lines missing from the script's output would otherwise read as 0 in the comparison below.
    ASSERT_EQ(lines.size(), input.count('\n'));
    // Runs on across the tiles, so the loops below must visit strengths, rows and columns in the
    // order the input was written.
    int i = 0;
    for (size_t k = 0; k < tiles.size(); ++k) {
        SCOPED_TRACE(strengths[k]);
        MImage &tile = *tiles[k];
        // A separate, zeroed destination shows that pixels not over white are copied too, not just
        // skipped.
        auto out = filtertest::makeTile(6, 5, 2, [](int, int, int) { return uint16_t(0); });
        highlightkernel::recoverHighlights(tile, *out, strengths[k]);
        for (int y = 0; y < tile.paddedHeight(); ++y) {
            for (int x = 0; x < tile.paddedWidth(); ++x, ++i) {
                const QStringList words = lines.value(i).split(' ');
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(sampleAt(*out, c, x, y), words.value(c).toInt(), 1) << x << "," << y << " c" << c;
            }
        }
    }
}

} // namespace

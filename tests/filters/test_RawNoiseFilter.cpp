// The raw noise step: its median network beside std::nth_element, the impulse pass and both
// passes beside a NumPy model of their in-place visiting order, the thresholds the options and the
// ISO rating give, the step's run on pipeline tiles, and its seams on a real mosaic.

#include "CorpusMosaic.h"
#include "FilterTestSupport.h"
#include "FilterTileTestSupport.h"
#include "OptionIds.h"
#include "RawNoiseFilter.h"
#include "TestSupport.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

namespace {

using filterharness::sample;
using filtertest::paddedSamples;
using Smoothing = RawNoiseFilter::Smoothing;

// A one-plane mosaic of width x height with pad 8 whose padded samples are f(x, y) (padded
// coordinates).
std::unique_ptr<MImage> mosaic(int width, int height, const std::function<uint16_t(int, int)> &f)
{
    auto image = std::make_unique<MImage>(1, width, height, 1, 2, true, 8);
    for (int y = 0; y < image->paddedHeight(); ++y)
        for (int x = 0; x < image->paddedWidth(); ++x)
            sample(*image, 0, x, y) = f(x, y);
    return image;
}

TEST(RawNoiseFilter, NetworkAgreesWithNthElement)
{
    auto check = [](const uint16_t (&input)[9]) {
        uint16_t sorted[9], expected[9];
        std::copy(input, input + 9, sorted);
        std::copy(input, input + 9, expected);
        RawNoiseFilter::sortNine(sorted);
        std::nth_element(expected, expected + 4, expected + 9);
        EXPECT_EQ(sorted[4], expected[4]);
        EXPECT_EQ(sorted[0], *std::min_element(input, input + 9));
        EXPECT_EQ(sorted[8], *std::max_element(input, input + 9));
        EXPECT_TRUE(std::is_permutation(sorted, sorted + 9, input));
    };
    for (int bits = 0; bits < 512; ++bits) {
        SCOPED_TRACE(bits);
        uint16_t input[9];
        for (int k = 0; k < 9; ++k)
            input[k] = uint16_t((bits >> k) & 1);
        check(input);
    }
    std::mt19937 rng(9);
    // Narrow ranges give many ties, wide ones none.
    for (int range : {3, 40, 65536})
        for (int round = 0; round < 20000; ++round) {
            uint16_t input[9];
            for (uint16_t &v : input)
                v = uint16_t(rng() % unsigned(range));
            check(input);
            if (testing::Test::HasFailure())
                return;
        }
}

TEST(RawNoiseFilter, ImpulsesBecomeTheNeighbourExtremes)
{
    // A plane gradient lies inside the range of every site's neighbours, so the impulse pass
    // leaves it alone; the impulses then meet the unchanged gradient around them.
    auto gradient = [](int x, int y) { return uint16_t(3000 + 11 * x + 7 * y); };
    for (int grx : {0, 1})
        for (int gry : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "grx " << grx << " gry " << gry);
            auto image = mosaic(16, 16, gradient);
            // (12, 12) has the pattern's colour of grx + gry: green when that sum is even.
            const bool green = (grx + gry) % 2 == 0;
            const int hx = 12, hy = 12, dx = 20, dy = 21;
            sample(*image, 0, hx, hy) = 65535;
            sample(*image, 0, dx, dy) = 0;
            RawNoiseFilter::suppressImpulses(*image, grx, gry);
            // The gradient rises to the right more than downwards: a green site's largest
            // neighbour is two to the right, a red/blue site's two to the right and down.
            EXPECT_EQ(sample(*image, 0, hx, hy), green ? gradient(hx + 2, hy) : gradient(hx + 2, hy + 2));
            // (20, 21) has the other colour; its smallest neighbour mirrors that.
            EXPECT_EQ(sample(*image, 0, dx, dy), green ? gradient(dx - 2, dy - 2) : gradient(dx - 2, dy));
            sample(*image, 0, hx, hy) = gradient(hx, hy);
            sample(*image, 0, dx, dy) = gradient(dx, dy);
            EXPECT_EQ(paddedSamples(*image), paddedSamples(*mosaic(16, 16, gradient)));
        }
    // A uniform tile stays, smoothed or not.
    auto uniform = mosaic(24, 20, [](int, int) { return uint16_t(4242); });
    RawNoiseFilter::process(*uniform, 1, 0, Smoothing{true, 400, 200});
    EXPECT_EQ(paddedSamples(*uniform), paddedSamples(*mosaic(24, 20, [](int, int) { return uint16_t(4242); })));
}

TEST(RawNoiseFilter, BothPassesAgreeWithNumPy)
{
    struct Case {
        const char *name;
        int grx, gry;
        Smoothing smoothing;
        int spread; // noise amplitude around a level
        int width;
    };
    const Case cases[] = {
        {"impulses only", 0, 1, {false, 400, 200}, 65535, 16},
        {"default blend", 1, 0, {true, 400, 200}, 600, 16},
        {"limit 100: weight r / T", 0, 0, {true, 300, 0}, 500, 18},
        {"limit 0: every site keeps its value", 1, 1, {true, 300, 300}, 500, 16},
        {"ISO 102400: products past 32 bits", 1, 0, {true, 51200, 25600}, 65535, 16},
        {"strength 100 at ISO 102400", 0, 0, {true, 204800, 0}, 65535, 16},
        {"odd width", 0, 0, {true, 700, 100}, 900, 15},
        {"threshold 0: nothing smoothed", 0, 1, {true, 0, 0}, 200, 16},
    };
    std::mt19937 rng(105);
    QByteArray records;
    std::vector<std::vector<uint16_t>> ours;
    for (const Case &c : cases) {
        // Noise on a level, with a few hot and dead sites.
        auto image = mosaic(c.width, 14, [&](int, int) {
            const unsigned roll = rng() % 64;
            if (roll == 0)
                return uint16_t(65535);
            if (roll == 1)
                return uint16_t(0);
            return uint16_t(std::clamp<int>(40000 - c.spread / 2 + int(rng() % unsigned(c.spread + 1)), 0, 65535));
        });
        const int32_t header[7] = {image->paddedWidth(), image->paddedHeight(), c.grx, c.gry,
                                   c.smoothing.enabled, c.smoothing.threshold, c.smoothing.lowerLimit};
        records.append(reinterpret_cast<const char *>(header), sizeof header);
        for (uint16_t v : paddedSamples(*image))
            records.append(char(v & 0xff)).append(char(v >> 8));
        auto before = paddedSamples(*image);
        RawNoiseFilter::process(*image, c.grx, c.gry, c.smoothing);
        ours.push_back(paddedSamples(*image));
        if (c.smoothing.lowerLimit == c.smoothing.threshold && c.smoothing.enabled) {
            // Every smoothed sample keeps its own value: the result is the impulse pass's.
            auto impulsesOnly = mosaic(c.width, 14, [&](int x, int y) { return before[y * (c.width + 16) + x]; });
            RawNoiseFilter::suppressImpulses(*impulsesOnly, c.grx, c.gry);
            EXPECT_EQ(ours.back(), paddedSamples(*impulsesOnly)) << c.name;
        }
    }
    const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("raw_noise_reference.py"), records);
    if (lines.isEmpty())
        GTEST_SKIP() << "python3 with NumPy not installed";
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(lines[qsizetype(i)].split(' ').size(), qsizetype(ours[i].size()));
        const filtertest::ModelDifference difference = filtertest::differenceFromModel(lines[qsizetype(i)], ours[i]);
        EXPECT_EQ(difference.count, 0) << "first at sample " << difference.first;
    }
}

TEST(RawNoiseFilter, RedBlueFollowsItsGreen)
{
    // Red/blue sites hold flat noise everywhere. Green sites are flat on the left and striped
    // every two rows on the right, where their range reaches the threshold: the red/blue sites
    // paired with those greens keep their value although their own range is small.
    auto value = [](int x, int y) -> uint16_t {
        if ((x + y) % 2 == 0) // green with grx = gry = 0
            return x >= 16 && y % 4 >= 2 ? 5000 : 1000;
        return uint16_t(1000 + 37 * ((x * 7 + y * 3) % 5));
    };
    auto input = mosaic(16, 16, value);
    auto image = mosaic(16, 16, value);
    RawNoiseFilter::smooth(*input, *image, 0, 0, Smoothing{true, 400, 0});
    int movedLeft = 0, keptRight = 0, right = 0;
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x) {
            if ((x + y) % 2 == 0)
                continue;
            if (x < 12)
                movedLeft += sample(*image, 0, x, y) != value(x, y);
            if (x >= 20) {
                ++right;
                keptRight += sample(*image, 0, x, y) == value(x, y);
            }
        }
    EXPECT_EQ(keptRight, right);
    EXPECT_GT(movedLeft, 40);
}

TEST(RawNoiseFilter, ThresholdFromIsoAndOptions)
{
    struct Case {
        const char *name;
        std::optional<int> iso;
        std::optional<bool> smooth;
        std::optional<int> strength, limit;
        Smoothing expected;
    };
    const Case cases[] = {
        {"no metadata", std::nullopt, true, 100, 50, {true, 400, 200}},
        {"ISO 100", 100, true, 0, std::nullopt, {true, 50, 25}},
        {"ISO 100 strength 50", 100, true, 50, std::nullopt, {true, 100, 50}},
        {"ISO 100 strength -50", 100, true, -50, std::nullopt, {true, 25, 12}},
        {"strength clamped", 100, true, 400, std::nullopt, {true, 200, 100}},
        {"ISO 0", 0, true, 0, 50, {true, 0, 0}},
        {"ISO 1", 1, true, 100, 50, {true, 0, 0}},
        {"ISO 102400", 102400, true, 0, 50, {true, 51200, 25600}},
        {"ISO 102400 strength 100", 102400, true, 100, 100, {true, 204800, 0}},
        {"rn_limit 100", 800, true, 0, 100, {true, 400, 0}},
        {"rn_limit 0", 800, true, 0, 0, {true, 400, 400}},
        {"smoothing off ignores strength and limit", 800, false, 100, 100, {false, 400, 200}},
        {"smoothing absent", 800, std::nullopt, 100, 100, {false, 400, 200}},
        {"odd ISO truncates", 333, true, 25, 50, {true, 234, 117}},
    };
    FactoryTables tables;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OptionList options(true);
        if (c.smooth)
            options.setBool(optionid::rn_smooth_enabled, 0, *c.smooth, false);
        if (c.strength)
            options.setInt(optionid::rn_threshold, 0, *c.strength, false);
        if (c.limit)
            options.setInt(optionid::rn_limit, 0, *c.limit, false);
        const int iso = c.iso.value_or(0);
        const Smoothing s = RawNoiseFilter::smoothingFor(options, c.iso ? &iso : nullptr);
        EXPECT_EQ(s.enabled, c.expected.enabled);
        EXPECT_EQ(s.threshold, c.expected.threshold);
        EXPECT_EQ(s.lowerLimit, c.expected.lowerLimit);
    }
}

class RawNoiseTileTest : public filtertest::FilterTileTest
{
protected:
    void SetUp() override
    {
        FilterTileTest::SetUp();
        pipetest::ensureWorkers();
    }
    AssetPtr<StackTile> mosaicTile(unsigned seed)
    {
        AssetPtr<StackTile> tile = m_stack->tileAt(1, 1, -1);
        auto *image = new MImage(1, 256, 256, 1, 2, true, 8);
        std::mt19937 rng(seed);
        for (int y = 0; y < image->paddedHeight(); ++y)
            for (int x = 0; x < image->paddedWidth(); ++x)
                sample(*image, 0, x, y) = uint16_t(rng() % 64 == 0 ? 65535 : 2000 + rng() % 100);
        tile->setImage(image, true);
        return tile;
    }
    RawNoiseFilter m_filter;
};

TEST_F(RawNoiseTileTest, RunsOnMosaicTilesOnly)
{
    OptionList &options = *mainLayer()->options();
    EXPECT_FALSE(m_filter.needsToRun(*m_settings, m_stack->pipeSettings())) << "rn_enabled absent";
    options.setBool(optionid::rn_enabled, 0, true, false);
    options.setBool(optionid::rn_smooth_enabled, 0, true, false);
    EXPECT_TRUE(m_filter.needsToRun(*m_settings, m_stack->pipeSettings()));
    for (int mip : {1, 2, 4}) {
        const PipeSettings reduced(mip, false, QSize(256, 256), 4, BaseAssetPtr(), MString(), nullptr);
        EXPECT_FALSE(m_filter.needsToRun(*m_settings, reduced)) << "mip " << mip;
    }

    // Full-colour raw data passes byte for byte.
    AssetPtr<StackTile> tile = mosaicTile(1);
    const auto before = paddedSamples(*tile->image());
    {
        std::lock_guard<TMMutex> lock(*tile->propertyLock());
        tile->properties().insert(QStringLiteral("dataFormat"), 1);
    }
    EXPECT_EQ(filtertest::runOnWorker([&] { m_filter.run(*m_settings, tile->pipeSettings(), *tile.get()); }), 0);
    EXPECT_EQ(paddedSamples(*tile->image()), before);

    // A mosaic tile of a version without a master takes the threshold 400 and the tile's phase.
    {
        std::lock_guard<TMMutex> lock(*tile->propertyLock());
        tile->properties().insert(QStringLiteral("dataFormat"), 0);
        tile->properties().insert(QStringLiteral("grx"), 1);
    }
    auto expected = std::make_unique<MImage>(1, 256, 256, 1, 2, true, 8);
    std::copy(before.begin(), before.end(), expected->data16());
    RawNoiseFilter::process(*expected, 1, 0, Smoothing{true, 400, 200});
    EXPECT_EQ(filtertest::runOnWorker([&] { m_filter.run(*m_settings, tile->pipeSettings(), *tile.get()); }), 0);
    EXPECT_EQ(paddedSamples(*tile->image()), paddedSamples(*expected));

    const int kinds[] = {MError::eNullOptionList, MError::eNullLayer};
    dropOptions(mainLayer());
    EXPECT_EQ(filtertest::runOnWorker([&] { m_filter.run(*m_settings, tile->pipeSettings(), *tile.get()); }), kinds[0]);
    ProcessingSettings empty(nullptr);
    EXPECT_EQ(filtertest::runOnWorker([&] { m_filter.needsToRun(empty, tile->pipeSettings()); }), kinds[1]);
}

// The corpus DNG's mosaic (dcraw's document mode) in 256-pixel tiles beside one whole-image tile.
// The smoothing pass reads two samples around each site and the tiles carry eight, so on equal
// input it is seamless. The impulse pass works in place: a tile's outer two rings stay as the
// source gave them while the whole image clamps them, and a clamp chain can carry that inwards.
TEST(RawNoiseCorpus, Seams)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    const QString path = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    const corpusmosaic::Pnm pnm = corpusmosaic::documentMosaic(path);
    ASSERT_GT(pnm.width, 0);
    const int grx = 1, gry = 0;
    auto whole = filterharness::makeImage(pnm.width, pnm.height, 1, 8, [&](int, int x, int y) {
        return pnm.samples[std::size_t(corpusmosaic::mirrored(y, pnm.height)) * pnm.width +
                           corpusmosaic::mirrored(x, pnm.width)];
    });
    const Smoothing smoothing{true, 400, 200};
    auto pass1 = [&](std::unique_ptr<MImage> in, int, int) {
        RawNoiseFilter::suppressImpulses(*in, grx, gry);
        return in;
    };
    auto pass2 = [&](std::unique_ptr<MImage> in, int, int) {
        auto out = std::make_unique<MImage>(1, in->width(), in->height(), 1, 2, true, in->pad());
        std::copy(in->data16(), in->data16() + in->totalBytes() / 2, out->data16());
        RawNoiseFilter::smooth(*in, *out, grx, gry, smoothing);
        return out;
    };
    // Tile origins are even, so every tile sees the whole image's phase. A tile's outer two
    // rings are never computed, so only the image's own samples are compared.
    struct Seams {
        long differing = 0;
        int farthest = 0; // the largest distance of a differing sample from its tile's border
        long inPads = 0;  // differing samples of the tiles' computed padding inside the image
    };
    auto seams = [&](const MImage &input, int tileSize, const filterharness::Step &step) {
        const std::unique_ptr<MImage> one = filterharness::runWhole(input, step);
        const std::unique_ptr<MImage> tiled = filterharness::runTiled(input, tileSize, step);
        Seams found;
        for (int y = 0; y < pnm.height; ++y)
            for (int x = 0; x < pnm.width; ++x)
                if (sample(*one, 0, x + 8, y + 8) != sample(*tiled, 0, x + 8, y + 8)) {
                    ++found.differing;
                    const int bx = std::min(x % tileSize, tileSize - 1 - x % tileSize);
                    const int by = std::min(y % tileSize, tileSize - 1 - y % tileSize);
                    found.farthest = std::max(found.farthest, std::min(bx, by));
                }
        for (int ty = 0; ty < pnm.height; ty += tileSize)
            for (int tx = 0; tx < pnm.width; tx += tileSize) {
                const std::unique_ptr<MImage> out =
                    step(filterharness::cutTile(input, tx, ty, tileSize, tileSize, 8), tx, ty);
                for (int i = 2; i < out->paddedHeight() - 2; ++i)
                    for (int k = 2; k < out->paddedWidth() - 2; ++k) {
                        const int x = tx + k - 8, y = ty + i - 8;
                        const bool inside = k >= 8 && i >= 8 && k < tileSize + 8 && i < tileSize + 8;
                        if (!inside && x >= 0 && y >= 0 && x < pnm.width && y < pnm.height)
                            found.inPads += sample(*out, 0, k, i) != sample(*one, 0, x + 8, y + 8);
                    }
            }
        return found;
    };
    const std::unique_ptr<MImage> clamped = filterharness::runWhole(*whole, pass1);
    long changed = 0;
    for (int y = 0; y < pnm.height; ++y)
        for (int x = 0; x < pnm.width; ++x)
            changed += sample(*clamped, 0, x + 8, y + 8) != sample(*whole, 0, x + 8, y + 8);
    for (int tileSize : {256, 64}) {
        SCOPED_TRACE(tileSize);
        const Seams smoothed = seams(*clamped, tileSize, pass2);
        EXPECT_EQ(smoothed.differing, 0) << "smoothing of equal input";
        EXPECT_EQ(smoothed.inPads, 0) << "smoothing of equal input";
        const Seams impulses = seams(*whole, tileSize, pass1);
        std::cout << "[ figures  ] " << pnm.width << " x " << pnm.height << " mosaic, tiles of " << tileSize
                  << ": the impulse pass clamps " << changed << " samples; tiled and whole differ at "
                  << impulses.differing << " samples, at most " << impulses.farthest
                  << " from a tile border; in the tiles' computed padding at " << impulses.inPads << "\n";
        // A chain from the unprocessed ring would show as differences along the borders.
        EXPECT_LE(impulses.farthest, 6);
        EXPECT_LT(impulses.differing, 100);
    }
}

} // namespace

// The sharpening step: both forms (and the SSE2 form's AVX2 twin) against a NumPy model of their
// rules, bit for bit, the choice
// of form, the layers and options, and tiles against one whole-image tile.

#include "SharpenFilter.h"

#include "CameraReader.h"
#include "FilterHarness.h"
#include "FilterTestSupport.h"
#include "FilterTileTestSupport.h"
#include "OptionIds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace filtertest;

namespace {

enum class SharpenPattern { Random, Ramp, Bright };

// An image without padding whose samples come from the pattern: full-range noise, a ramp with
// small noise and a few edges (so the soft threshold's three bands all occur), or bright samples
// near white (so corrections saturate).
std::unique_ptr<MImage> sharpenSource(int width, int height, SharpenPattern pattern, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> full(0, 65535), small(-300, 300), bright(60000, 65535);
    auto image = std::make_unique<MImage>(1, width, height, 3, 2, true, 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int v = 0;
                switch (pattern) {
                case SharpenPattern::Random: v = full(random); break;
                case SharpenPattern::Ramp: v = 9000 + 300 * x + 200 * y + small(random) + ((x / 5 + y / 3) % 2) * 1500 * (c + 1); break;
                case SharpenPattern::Bright: v = bright(random); break;
                }
                filterharness::sample(*image, c, x, y) = uint16_t(std::clamp(v, 0, 65535));
            }
    return image;
}

struct SimdLevel
{
    explicit SimdLevel(int level) : m_saved(CameraReader::m_snSIMDVersion) { CameraReader::m_snSIMDVersion = level; }
    ~SimdLevel() { CameraReader::m_snSIMDVersion = m_saved; }
    int m_saved;
};

} // namespace

TEST(SharpenKernel, BothFormsEqualTheNumPyModel)
{
    struct Case
    {
        bool sse;
        int width, height, mip, amount, sensitivity;
        SharpenPattern pattern;
    };
    const std::vector<Case> cases = {
        {false, 37, 11, 0, 100, 0, SharpenPattern::Random},  {false, 37, 11, 0, 150, 6, SharpenPattern::Ramp},
        {false, 24, 9, 1, 100, 6, SharpenPattern::Ramp},     {false, 24, 9, 2, 300, 3, SharpenPattern::Ramp},
        {false, 30, 7, 0, 5000, 0, SharpenPattern::Bright},  {false, 21, 5, 1, 250, 1, SharpenPattern::Random},
        {true, 35, 9, 0, 100, 6, SharpenPattern::Ramp},      {true, 35, 9, 1, 170, 0, SharpenPattern::Random},
        {true, 11, 8, 0, 100, 6, SharpenPattern::Ramp},      {true, 13, 6, 2, 400, 2, SharpenPattern::Ramp},
        {true, 40, 12, 1, 150, 6, SharpenPattern::Ramp},     {true, 64, 10, 0, 5000, 0, SharpenPattern::Bright},
        {true, 264, 6, 0, 80, 6, SharpenPattern::Ramp},      {true, 43, 7, 2, 100, 0, SharpenPattern::Ramp},
    };
    QByteArray input;
    std::vector<std::vector<uint16_t>> results;
    // The AVX2 form of each SSE2 case (empty without AVX2), which must give the same bits.
    std::vector<std::vector<uint16_t>> avx2Results;
    unsigned seed = 0;
    for (const Case &c : cases) {
        auto image = sharpenSource(c.width, c.height, c.pattern, ++seed);
        auto wide = sharpenSource(c.width, c.height, c.pattern, seed);
        const bool avx2 = c.sse && SharpenFilter::sharpenImageAvx2(*wide, *wide, c.mip, c.amount, c.sensitivity);
        avx2Results.push_back(avx2 ? paddedSamples(*wide) : std::vector<uint16_t>());
        input += QByteArray(c.sse ? "sse" : "int") + ' ' + QByteArray::number(c.width) + ' ' +
                 QByteArray::number(c.height) + ' ' + QByteArray::number(c.mip) + ' ' + QByteArray::number(c.amount) +
                 ' ' + QByteArray::number(c.sensitivity);
        for (uint16_t v : paddedSamples(*image))
            input += ' ' + QByteArray::number(v);
        input += '\n';
        SharpenFilter::sharpenImage(*image, *image, c.mip, c.amount, c.sensitivity, c.sse);
        results.push_back(paddedSamples(*image));
    }
    const QStringList expected = lumoratest::numpyScriptLines(QStringLiteral("sharpen_reference.py"), input);
    if (expected.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_EQ(expected.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << (c.sse ? "sse " : "int ") << c.width << "x" << c.height << " mip " << c.mip
                                        << " amount " << c.amount << " sensitivity " << c.sensitivity);
        const int plane = c.width * c.height;
        for (const auto *result : {&results[i], &avx2Results[i]}) {
            if (result->empty())
                continue;
            const ModelDifference difference = differenceFromModel(expected[qsizetype(i)], *result);
            EXPECT_EQ(difference.count, 0) << (result == &results[i] ? "" : "AVX2: ") << "first in plane "
                                           << difference.first / plane << " at " << difference.first % plane % c.width
                                           << "," << difference.first % plane / c.width;
        }
    }
}

// The forms differ only by the SSE blocks' roundings. The luminance may differ by 1, the blur's
// truncation by 1 more, and inside the soft threshold's ramp the slope (2 mag - lo) / lo, up to 3,
// and the gain multiply that. At the seeds here (264-pixel rows, amount 120, sensitivity 6) the
// largest difference is 8 levels of 65535 on a noisy ramp with edges at mip 0 (7 on full-range
// noise), 7 and 6 at mip 1, 4 at mip 2.
TEST(SharpenKernel, TheFormsDifferByTheirRoundingsOnly)
{
    struct Case
    {
        SharpenPattern pattern;
        int mip;
        int bound;
    };
    const Case cases[] = {{SharpenPattern::Random, 0, 7}, {SharpenPattern::Random, 1, 6}, {SharpenPattern::Random, 2, 4},
                          {SharpenPattern::Ramp, 0, 8}, {SharpenPattern::Ramp, 1, 7}, {SharpenPattern::Ramp, 2, 4}};
    for (const Case &c : cases) {
        auto integer = sharpenSource(264, 264, c.pattern, 90 + unsigned(c.mip));
        auto sse = sharpenSource(264, 264, c.pattern, 90 + unsigned(c.mip));
        SharpenFilter::sharpenImage(*integer, *integer, c.mip, 120, 6, false);
        SharpenFilter::sharpenImage(*sse, *sse, c.mip, 120, 6, true);
        const auto a = paddedSamples(*integer), b = paddedSamples(*sse);
        int largest = 0;
        for (size_t k = 0; k < a.size(); ++k)
            largest = std::max(largest, std::abs(int(a[k]) - int(b[k])));
        EXPECT_LE(largest, c.bound) << int(c.pattern) << " mip " << c.mip;
        EXPECT_GT(largest, 0) << "the forms are not the same code";
    }
}

TEST(SharpenKernel, AFlatTileStaysFlat)
{
    for (bool sse : {false, true})
        for (int width : {9, 264}) {
            SCOPED_TRACE(testing::Message() << sse << " " << width);
            MImage image(1, width, 20, 3, 2, true, 0);
            std::fill(image.data16(), image.data16() + image.totalBytes() / 2, uint16_t(23456));
            SharpenFilter::sharpenImage(image, image, 0, 500, 0, sse);
            EXPECT_TRUE(std::all_of(image.data16(), image.data16() + image.totalBytes() / 2,
                                    [](uint16_t v) { return v == 23456; }));
        }
}

// Tiles of 256 and 512 pixels give the samples of one tile over the whole image inside the
// image; the rings beyond the image's edge see the tiles' own edge handling.
TEST(SharpenKernel, TilesEqualTheWholeImage)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> sample(0, 50000);
    const auto whole = filterharness::makeImage(600, 520, 3, 4, [&](int, int, int) { return uint16_t(sample(random)); });
    for (bool sse : {false, true}) {
        SCOPED_TRACE(sse ? "sse" : "integer");
        const filterharness::Step step = [&](std::unique_ptr<MImage> tile, int, int) {
            SharpenFilter::sharpenImage(*tile, *tile, 0, 150, 6, sse);
            return tile;
        };
        filterharness::expectSeamless(*whole, 256, step, 4);
        filterharness::expectSeamless(*whole, 512, step, 4);
    }
}

class SharpenFilterTest : public FilterTileTest
{
protected:
    void turnOn(SettingsLayer *layer, int amount, int sensitivity)
    {
        layer->options()->setBool(optionid::sharpenon, 0, true, false);
        layer->options()->setInt(optionid::newsharpen, 0, amount, false);
        layer->options()->setInt(optionid::sharpensense, 0, sensitivity, false);
    }
    SharpenFilter m_filter;
};

TEST_F(SharpenFilterTest, RunsForLayersThatTurnItOn)
{
    struct Case
    {
        const char *name;
        std::function<void(OptionList &)> set;
        bool runs;
    };
    const Case cases[] = {
        {"nothing held (72 absent)", [](OptionList &) {}, false},
        {"72 false", [](OptionList &o) { o.setBool(optionid::sharpenon, 0, false, false); }, false},
        {"72 true, 71 absent", [](OptionList &o) { o.setBool(optionid::sharpenon, 0, true, false); }, true},
        {"72 true, 71 zero", [](OptionList &o) { o.setBool(optionid::sharpenon, 0, true, false); o.setInt(optionid::newsharpen, 0, 0, false); }, false},
        {"72 true, 71 40", [](OptionList &o) { o.setBool(optionid::sharpenon, 0, true, false); o.setInt(optionid::newsharpen, 0, 40, false); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LayeredSettings layers({c.set});
        EXPECT_EQ(m_filter.needsToRunLayer(*layers.settings, m_stack->pipeSettings(), layers.layer(0)), c.runs);
        // 71 absent counts as no amount in the run: the tile stays.
        AssetPtr<StackTile> tile = tileWithImage(1, 1, 4);
        const auto before = copyOf(*tile->image());
        m_filter.runLayer(*layers.settings, m_stack->pipeSettings(), *tile.get(), layers.layer(0));
        const bool changed = !std::equal(before->data16(), before->data16() + before->totalBytes() / 2,
                                         tile->image()->data16());
        EXPECT_EQ(changed, c.runs && std::string(c.name) != "72 true, 71 absent");
    }
    EXPECT_TRUE(m_filter.needsMainLayerCopy());
    dropOptions(furtherLayer());
    try {
        m_filter.needsToRunLayer(*m_settings, m_stack->pipeSettings(), furtherLayer());
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullOptionList);
        EXPECT_EQ(e.message(), QStringLiteral("Option list is NULL"));
    }
}

// The main layer sharpens the tile in place; a further layer reads the main-layer copy, writes the
// scratch image and asks for the blend. With the SIMD level at 1 the integer routine runs.
TEST_F(SharpenFilterTest, LayersAndTheChoiceOfForm)
{
    turnOn(mainLayer(), 130, 6);
    turnOn(furtherLayer(), 130, 6);
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 21);
    const auto input = copyOf(*tile->image());
    auto expectedSse = copyOf(*input), expectedInteger = copyOf(*input);
    SharpenFilter::sharpenImage(*expectedSse, *expectedSse, 0, 130, 6, true);
    SharpenFilter::sharpenImage(*expectedInteger, *expectedInteger, 0, 130, 6, false);
    const auto same = [](const MImage &a, const MImage &b) {
        return std::equal(a.data16(), a.data16() + a.totalBytes() / 2, b.data16());
    };

    m_filter.runLayer(*m_settings, m_stack->pipeSettings(), *tile.get(), mainLayer());
    EXPECT_TRUE(same(*tile->image(), *expectedSse));
    EXPECT_FALSE(tile->doAlphaBlending());

    tile->copyIntoMainLayerImage(input.get());
    m_filter.runLayer(*m_settings, m_stack->pipeSettings(), *tile.get(), furtherLayer());
    EXPECT_TRUE(tile->doAlphaBlending());
    EXPECT_TRUE(same(*tile->tempImage(), *expectedSse)) << "from the main-layer copy";
    EXPECT_TRUE(same(*tile->image(), *expectedSse)) << "the tile's image is not written";

    SimdLevel level(1);
    tile->setImage(input.get(), false);
    m_filter.runLayer(*m_settings, m_stack->pipeSettings(), *tile.get(), mainLayer());
    EXPECT_TRUE(same(*tile->image(), *expectedInteger));
    EXPECT_FALSE(same(*expectedInteger, *expectedSse));
}

// A tile at the image's corner (232 x 88 of its 256 x 256 pixels inside, pads of 4) is sharpened
// over its active part and pads, which get the whole tile's samples in both forms, and the kernel's
// reach beyond them; the rest keeps its unsharpened samples. An inner tile is sharpened whole.
TEST_F(SharpenFilterTest, AnEdgeTileIsSharpenedOverTheSamplesItsLaterStepsRead)
{
    turnOn(mainLayer(), 150, 6);
    struct Case {
        int col, row, activeWidth, activeHeight;
        int simdLevel;
    } cases[] = {{3, 2, 232, 88, CameraReader::m_snSIMDVersion}, {3, 2, 232, 88, 1}, {1, 1, 256, 256, CameraReader::m_snSIMDVersion}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.col << "," << c.row << " SIMD level " << c.simdLevel);
        SimdLevel level(c.simdLevel);
        AssetPtr<StackTile> tile = tileWithImage(c.col, c.row, 7);
        ASSERT_EQ(tile->activeSize(), QSize(c.activeWidth, c.activeHeight));
        const auto input = copyOf(*tile->image());
        auto whole = copyOf(*input);
        SharpenFilter::sharpenImage(*whole, *whole, 0, 150, 6, c.simdLevel > 1);
        m_filter.runLayer(*m_settings, m_stack->pipeSettings(), *tile.get(), mainLayer());
        const MImage &image = *tile->image();
        const int pad = image.pad();
        int read = 0, differing = 0, kept = 0, outside = 0;
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < image.paddedHeight(); ++y)
                for (int x = 0; x < image.paddedWidth(); ++x) {
                    const uint16_t v = image.data16()[k * image.planeWords() + y * image.rowWords() + x];
                    const std::ptrdiff_t at = k * whole->planeWords() + y * whole->rowWords() + x;
                    if (x < c.activeWidth + 2 * pad && y < c.activeHeight + 2 * pad) {
                        ++read;
                        differing += v != whole->data16()[at] ? 1 : 0;
                    } else if (x >= c.activeWidth + 2 * pad + 8 || y >= c.activeHeight + 2 * pad + 2) {
                        ++outside;
                        kept += v == input->data16()[at] ? 1 : 0;
                    }
                }
        EXPECT_EQ(differing, 0) << "of " << read;
        EXPECT_EQ(kept, outside);
        EXPECT_EQ(outside == 0, c.activeWidth == 256);
    }
}

TEST_F(SharpenFilterTest, MissingImages)
{
    turnOn(mainLayer(), 100, 6);
    turnOn(furtherLayer(), 100, 6);
    AssetPtr<StackTile> empty = m_stack->tileAt(0, 0, -1);
    AssetPtr<StackTile> noCopy = tileWithImage(2, 0, 3);
    for (auto [tile, layer] : {std::pair{empty.get(), mainLayer()}, std::pair{noCopy.get(), furtherLayer()}}) {
        try {
            m_filter.runLayer(*m_settings, m_stack->pipeSettings(), *tile, layer);
            ADD_FAILURE() << "no error";
        } catch (const MError &e) {
            EXPECT_EQ(e.type(), MError::eNullImage);
            EXPECT_EQ(e.message(), QStringLiteral("SharpenFilter::rgbSharpen: Image is NULL"));
        }
    }
}

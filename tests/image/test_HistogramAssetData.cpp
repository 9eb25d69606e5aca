#include "HistogramAssetData.h"

#include "HistogramReference.h"
#include "ImageTestHelpers.h"
#include "MImage.h"
#include "SIMDUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using imagetest::VectorsOff;

namespace {

// Every sample of the buffer, region, pads and row slack alike.
std::vector<uint16_t> levelsSamples(const MImage &image)
{
    return std::vector<uint16_t>(image.data16(), image.data16() + image.totalBytes() / 2);
}

// Grey pixels in the luminance bins of a bit depth: count[i] pixels at bin bin[i], the value
// bin << (bits - 8) in all three channels, tabulated as the samples are.
HistogramAssetData greyBins(int bits, std::initializer_list<std::pair<int, int>> counts)
{
    int total = 0;
    for (const auto &[bin, count] : counts)
        total += count;
    MImage image(1, total, 1, 3, 2, true, 0);
    int x = 0;
    for (const auto &[bin, count] : counts)
        for (int i = 0; i < count; ++i, ++x)
            for (int k = 0; k < 3; ++k)
                imagetest::at16(image, x, 0, k) = uint16_t(bin << (bits - 8));
    HistogramAssetData data;
    data.reset(bits);
    EXPECT_TRUE(data.tabulate(image, QRect(0, 0, total, 1)));
    return data;
}

// A gamma-2.2 pair of tables standing in for the program's sRGB ones.
struct ToneTables {
    ToneTables() : gamma(65536), deGamma(65536)
    {
        for (int i = 0; i < 65536; ++i) {
            gamma[size_t(i)] = uint16_t(std::lround(65535.0 * std::pow(i / 65535.0, 1 / 2.2)));
            deGamma[size_t(i)] = uint16_t(std::lround(65535.0 * std::pow(i / 65535.0, 2.2)));
        }
    }
    std::vector<uint16_t> gamma, deGamma;
};

} // namespace

TEST(HistogramAssetData, BitsAndTheSimdLevel)
{
    HistogramAssetData data;
    EXPECT_EQ(data.bits(), 14);
    data.setBits(4);
    EXPECT_EQ(data.bits(), 8);
    data.setBits(20);
    EXPECT_EQ(data.bits(), 16);
    EXPECT_EQ(HistogramAssetData::m_snSIMDVersion, CSIMDUtils::getSIMDVersion());
}

// Single samples and groups of eight give the same values: the region is 264 samples wide (33
// groups) or 262 (32 groups and six alone), and every value sits in a group and in the tail.
TEST(HistogramAssetData, StretchCases)
{
    const struct {
        int bits, low, high;
        uint16_t in, out;
    } cases[] = {
        {16, 1000, 60000, 1000, 0},      {16, 1000, 60000, 0, 0},         {16, 1000, 60000, 1001, 1},
        {16, 1000, 60000, 60000, 65535}, {16, 1000, 60000, 65535, 65535}, {16, 1000, 60000, 30500, 32768},
        {16, 1000, 60000, 40000, 43320}, {14, 0, 16383, 40000, 40000},    {14, 0, 16383, 123, 123},
        {14, 2000, 10000, 10000, 16383}, {14, 2000, 10000, 10001, 16385}, {14, 2000, 10000, 1999, 0},
    };
    for (const auto &c : cases)
        for (const int width : {264, 262})
            for (const bool vectors : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.low << ".." << c.high << ", " << c.in
                                                << ", width " << width << (vectors ? " SSE" : " scalar"));
                // Four planes: a fourth plane is stretched like the others.
                MImage image(1, width - 4, 3, 4, 2, true, 2);
                image.clear(c.in, c.in, c.in);
                for (int y = -2; y < 5; ++y)
                    for (int x = -2; x < width - 2; ++x)
                        imagetest::at16(image, x, y, 3) = c.in;
                HistogramAssetData data;
                std::unique_ptr<VectorsOff> scalar(vectors ? nullptr : new VectorsOff);
                ASSERT_TRUE(data.applyDataSIMD(&image, QSize(width, 7), c.low, c.high, c.bits));
                for (int k = 0; k < 4; ++k)
                    for (int y = -2; y < 5; ++y)
                        for (int x = -2; x < width - 2; ++x)
                            ASSERT_EQ(imagetest::at16(image, x, y, k), c.out) << "plane " << k << " x " << x << " y " << y;
            }
}

TEST(HistogramAssetData, VectorAndScalarFormsGiveTheSameBits)
{
    for (int width = 1; width <= 17; ++width)
        for (int pad = 0; pad <= 3; ++pad) {
            SCOPED_TRACE(testing::Message() << "width " << width << " pad " << pad);
            MImage vector(1, width, 4, 3, 2, true, pad), scalar(1, width, 4, 3, 2, true, pad);
            imagetest::fillRandom16(vector, uint32_t(width * 7 + pad));
            imagetest::fillRandom16(scalar, uint32_t(width * 7 + pad));
            const auto before = levelsSamples(vector);
            // A region one column short of the padded width: the last column and the row slack
            // keep their samples.
            const QSize region(vector.paddedWidth() - 1, vector.paddedHeight());
            HistogramAssetData data;
            ASSERT_TRUE(data.applyDataSIMD(&vector, region, 1234, 50321, 15));
            ASSERT_TRUE(data.applyData(&scalar, region, 1234, 50321, 15));
            EXPECT_EQ(levelsSamples(vector), levelsSamples(scalar));
            const auto after = levelsSamples(vector);
            for (int k = 0; k < 3; ++k)
                for (int y = 0; y < vector.paddedHeight(); ++y)
                    for (int x = region.width(); x < vector.rowWords(); ++x) {
                        const std::ptrdiff_t i = k * vector.planeWords() + std::ptrdiff_t(y) * vector.rowWords() + x;
                        ASSERT_EQ(after[std::size_t(i)], before[std::size_t(i)]) << "plane " << k << " row " << y << " word " << x;
                    }
        }
}

TEST(HistogramAssetData, RefusedStretchesLeaveTheImage)
{
    MImage planar(1, 8, 4, 3, 2, true, 2), chunky(1, 8, 4, 3, 2, false, 2), striped(2, 8, 4, 3, 2, true, 2);
    for (MImage *image : {&planar, &chunky, &striped})
        imagetest::fillRandom16(*image, 5);
    const struct {
        MImage *image;
        QSize size;
        int low, high, bits;
    } refusals[] = {
        {&chunky, {12, 8}, 0, 100, 14},  {&striped, {12, 4}, 0, 100, 14}, {&planar, {13, 8}, 0, 100, 14},
        {&planar, {12, 9}, 0, 100, 14},  {&planar, {12, 8}, 100, 100, 14}, {&planar, {12, 8}, -1, 100, 14},
        {&planar, {12, 8}, 0, 65536, 16}, {&planar, {12, 8}, 0, 100, 17},   {nullptr, {12, 8}, 0, 100, 14},
    };
    HistogramAssetData data;
    for (const auto &r : refusals) {
        const auto before = r.image ? imagetest::allBytes(*r.image) : std::vector<uint8_t>();
        EXPECT_FALSE(data.applyDataSIMD(r.image, r.size, r.low, r.high, r.bits));
        EXPECT_FALSE(data.applyData(r.image, r.size, r.low, r.high, r.bits));
        if (r.image) {
            EXPECT_EQ(imagetest::allBytes(*r.image), before);
        }
    }
}

// The clip levels over hand-made luminance bins, at 16 and 14 bits: 3 pixels in bin 2, 7 in bin
// 5, 980 in bin 128, 6 in bin 250 and 4 in bin 255. The targets are trunc(1000 x percent / 100).
TEST(HistogramAssetData, ClipLevels)
{
    const struct {
        float percent;
        int low16, high16, low14, high14;
    } cases[] = {
        {0.0f, 0, 65535, 0, 16383},            // target 0: nothing clipped
        {0.05f, 0, 65535, 0, 16383},           // half a pixel: still 0
        {-5.0f, 0, 65535, 0, 16383},           // a negative share clips nothing
        {0.25f, 2 << 8, 65535, 2 << 6, 16383}, // target 2: bin 2 holds the third; bin 255 the fourth
        {0.35f, 5 << 8, 65535, 5 << 6, 16383}, // target 3: bin 2 only reaches it
        {0.45f, 5 << 8, (251 << 8) - 1, 5 << 6, (251 << 6) - 1},    // target 4
        {1.55f, 128 << 8, (129 << 8) - 1, 128 << 6, (129 << 6) - 1}, // target 15
        {99.95f, 255 << 8, (3 << 8) - 1, 255 << 6, (3 << 6) - 1},    // target 999
        {150.0f, 0, 65535, 0, 16383},          // every pixel: no bin exceeds the target
        {NAN, 0, 65535, 0, 16383},
    };
    const HistogramAssetData data16 = greyBins(16, {{2, 3}, {5, 7}, {128, 980}, {250, 6}, {255, 4}});
    const HistogramAssetData data14 = greyBins(14, {{2, 3}, {5, 7}, {128, 980}, {250, 6}, {255, 4}});
    ASSERT_EQ(data16.samples(), 1000u);
    EXPECT_EQ(data16.s()[128], 980u);
    EXPECT_EQ(data16.r()[128], 980u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(data16.calculatedInLow(c.percent), c.low16);
        EXPECT_EQ(data16.calculatedInHigh(c.percent), c.high16);
        EXPECT_EQ(data14.calculatedInLow(c.percent), c.low14);
        EXPECT_EQ(data14.calculatedInHigh(c.percent), c.high14);
    }
    // Nothing tabulated: every target is 0.
    HistogramAssetData empty;
    EXPECT_EQ(empty.calculatedInLow(50.0f), 0);
    EXPECT_EQ(empty.calculatedInHigh(50.0f), 16383);
}

// The luminance weights at their fixed points: grey stays in its own bin, and a pure primary at
// full scale lands at 0.2126, 0.7152, 0.0722 of the range for linear data and at 0.299, 0.587,
// 0.114 of it for encoded data (full scale encodes to full scale).
TEST(HistogramAssetData, LuminanceWeights)
{
    const ToneTables tables;
    const struct {
        uint16_t r, g, b;
        int linearBin, encodedBin;
    } cases[] = {
        {65535, 0, 0, 13933 >> 8, 19595 >> 8}, {0, 65535, 0, 46871 >> 8, 38469 >> 8},
        {0, 0, 65535, 4732 >> 8, 7471 >> 8},   {65535, 65535, 65535, 255, 255},
        {0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        MImage image(1, 1, 1, 3, 2, true, 1);
        image.clear(c.r, c.g, c.b);
        HistogramAssetData linear, encoded;
        linear.reset(16);
        encoded.reset(16, tables.gamma.data(), tables.deGamma.data());
        ASSERT_TRUE(linear.tabulate(image, QRect(0, 0, 1, 1)));
        ASSERT_TRUE(encoded.tabulate(image, QRect(0, 0, 1, 1)));
        EXPECT_TRUE(linear.linearGamma());
        EXPECT_FALSE(encoded.linearGamma());
        EXPECT_EQ(linear.s()[c.linearBin], 1u);
        EXPECT_EQ(encoded.s()[c.encodedBin], 1u);
    }
}

TEST(HistogramAssetData, RefusedTabulationsCountNothing)
{
    MImage chunky(1, 4, 4, 3, 2, false, 1), grey(1, 4, 4, 1, 2, true, 1), planar(1, 4, 4, 3, 2, true, 1);
    HistogramAssetData data;
    data.reset(16);
    EXPECT_FALSE(data.tabulate(chunky, QRect(0, 0, 4, 4)));
    EXPECT_FALSE(data.tabulate(grey, QRect(0, 0, 4, 4)));
    EXPECT_FALSE(data.tabulate(planar, QRect(-2, 0, 4, 4)));
    EXPECT_FALSE(data.tabulate(planar, QRect(0, 0, 6, 4)));
    EXPECT_EQ(data.samples(), 0u);
    planar.clear(0, 0, 0);
    EXPECT_TRUE(data.tabulate(planar, QRect(-1, -1, 6, 6))) << "the pads may be counted";
    EXPECT_EQ(data.samples(), 36u);
}

// Bins, levels and the stretch of random images against the NumPy model, for linear and encoded
// bins at 16 and 14 bits, in the SSE and the scalar form. The images carry samples above the
// 14-bit top, which fall in the last bin and stretch past 16383.
TEST(HistogramAssetData, ApplyEqualsTheModel)
{
    const ToneTables tables;
    const struct {
        int bits;
        bool encoded;
        float low, high;
    } cases[] = {
        {16, false, 0.2f, 0.2f}, {16, true, 0.2f, 0.2f}, {14, true, 1.5f, 3.0f},
        {14, false, 0.0f, 0.0f}, {16, true, 0.0f, 5.0f}, {14, true, 60.0f, 60.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << (c.encoded ? " encoded " : " linear ") << c.low << " " << c.high);
        std::vector<std::unique_ptr<MImage>> images;
        std::vector<histogramtest::Counted> counted;
        HistogramAssetData data;
        data.reset(c.bits, c.encoded ? tables.gamma.data() : nullptr, c.encoded ? tables.deGamma.data() : nullptr);
        for (const int width : {19, 8}) {
            images.push_back(std::make_unique<MImage>(1, width, 5, 3, 2, true, 2));
            imagetest::fillRandom16(*images.back(), uint32_t(c.bits * 100 + width), 0,
                                    uint16_t(std::min(65535, (1 << c.bits) + 999)));
            // The counted area leaves a column and a row out, as an edge tile's active part does.
            const QRect area(0, 0, width - 1, 4);
            ASSERT_TRUE(data.tabulate(*images.back(), area));
            counted.push_back({images.back().get(), area});
        }
        const histogramtest::Reference reference =
            histogramtest::runReference(c.bits, c.encoded ? tables.gamma.data() : nullptr,
                                        c.encoded ? tables.deGamma.data() : nullptr, c.low, c.high, counted);
        ASSERT_TRUE(reference.ok);
        EXPECT_EQ(std::vector<uint32_t>(data.r(), data.r() + 1024), reference.bins);
        for (size_t i = 0; i < images.size(); ++i) {
            MImage &image = *images[i];
            MImage scalar(1, image.width(), image.height(), 3, 2, true, 2);
            std::copy(image.data16(), image.data16() + image.totalBytes() / 2, scalar.data16());
            const QSize region(image.paddedWidth(), image.paddedHeight());
            const bool stretched = reference.high > reference.low;
            EXPECT_EQ(data.apply(&image, region, c.low, c.high), stretched);
            {
                VectorsOff off;
                EXPECT_EQ(data.apply(&scalar, region, c.low, c.high), stretched);
            }
            EXPECT_EQ(histogramtest::paddedPlanes(image), reference.stretched[i]) << "SSE, image " << i;
            EXPECT_EQ(histogramtest::paddedPlanes(scalar), reference.stretched[i]) << "scalar, image " << i;
        }
    }
}

#include "HistogramAssetData.h"

#include "ImageTestHelpers.h"
#include "MImage.h"
#include "SIMDUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using imagetest::VectorsOff;

namespace {

// Every sample of the buffer, region, pads and row slack alike.
std::vector<uint16_t> levelsSamples(const MImage &image)
{
    return std::vector<uint16_t>(image.data16(), image.data16() + image.totalBytes() / 2);
}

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

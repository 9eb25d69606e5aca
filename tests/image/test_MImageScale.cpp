/*
 * Checks how an MImage fills itself from a rectangle of another image through scale(), together
 * with the fixed-point unit behind it and the clipping display of warnImage(). Sources are filled
 * with flat colours, ramps or repeatable random values, so expected pixels can be computed by hand
 * or taken from a direct call to pnmscale or cubetile. The tests cover plain copies, crops, area
 * averaging when the width shrinks, bicubic enlargement and refused input. Planar and chunky
 * layouts and different pads are mixed between source and destination, since scale() has to
 * convert between them.
 */
#include "ImageTestHelpers.h"
#include "MImage.h"
#include "MSample.h"

#include <gtest/gtest.h>

#include <QRect>

#include <cmath>
#include <memory>

using imagetest::at16;

namespace {

// Writes three 16-bit channels per pixel and leaves the pads alone. The callback is a plain
// function pointer, so a lambda passed here cannot capture anything.
void fillPixels(MImage &image, uint16_t (*value)(int x, int y, int k))
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int k = 0; k < 3; ++k)
                at16(image, x, y, k) = value(x, y, k);
}

} // namespace

TEST(MImageScale, FixedPointUnitForTheRegionWidth)
{
    // The expected units follow one pattern: the width is doubled for as long as the result stays
    // within 2048, and wider regions are capped there. So 100 gives 100 * 16 = 1600, because 3200
    // would be too much, and 7 gives 7 * 256 = 1792.
    const struct {
        int cols, unit;
    } cases[] = {{4000, 2048}, {2049, 2048}, {2048, 2048}, {1024, 2048}, {100, 1600}, {3, 1536}, {1, 2048}, {7, 1792}};
    for (const auto &c : cases)
        EXPECT_EQ(MImage::pnmScaleUnit(c.cols), c.unit) << c.cols << " columns";
}

TEST(MImageScale, EmptyRectangleAndEqualSizeCopiesAndReportsTheBounds)
{
    MImage src(1, 31, 17, 3, 2, true, 4);
    imagetest::fillRandom16(src, 1);
    MImage dst(1, 31, 17, 3, 2, true, 4);
    // A default QRect is empty, which selects the whole source; scale() writes the rectangle it
    // really used back into the argument.
    QRect rect;
    ASSERT_TRUE(dst.scale(&src, rect));
    EXPECT_EQ(rect, QRect(0, 0, 31, 17));
    EXPECT_EQ(imagetest::allBytes(dst), imagetest::allBytes(src));
}

TEST(MImageScale, HalvingAFlatImageKeepsItsValueExactly)
{
    for (bool planar : {true, false}) {
        MImage src(1, 640, 480, 3, 2, planar, 2);
        src.clear(1000, 1000, 1000);
        // The destination has the opposite layout and no pad, so an offset or stride taken from
        // the wrong image would show up as a value other than 1000.
        MImage dst(1, 320, 240, 3, 2, !planar, 0);
        QRect rect;
        ASSERT_TRUE(dst.scale(&src, rect));
        for (uint16_t v : imagetest::pixels16(dst))
            ASSERT_EQ(v, 1000);
    }
}

TEST(MImageScale, AreaAveragesRoundToNearest)
{
    // 6 columns onto 4: every output takes one column whole and half of the next (2:1), with
    // the sums starting at half a unit.
    MImage src(1, 6, 2, 3, 2, true, 0);
    const uint16_t row[6] = {0, 3, 10, 11, 65535, 65534};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            for (int k = 0; k < 3; ++k)
                at16(src, x, y, k) = row[x];
    MImage dst(1, 4, 1, 3, 2, true, 0);
    QRect rect;
    ASSERT_TRUE(dst.scale(&src, rect));
    // Rounds half up. Output 1 is (3 * 1 + 10 * 2) / 3 = 7.67, so 8; output 2 is (11 * 2 + 65535)
    // / 3 = 21852.33, so 21852. Both source rows are equal, so the vertical averaging does not
    // alter these numbers.
    auto avg = [](double a, double b, double wa, double wb) { return uint16_t(std::floor((a * wa + b * wb) / (wa + wb) + 0.5)); };
    EXPECT_EQ(at16(dst, 0, 0, 0), avg(0, 3, 2, 1));
    EXPECT_EQ(at16(dst, 1, 0, 0), avg(3, 10, 1, 2));
    EXPECT_EQ(at16(dst, 2, 0, 0), avg(11, 65535, 2, 1));
    EXPECT_EQ(at16(dst, 3, 0, 2), avg(65535, 65534, 1, 2));
}

TEST(MImageScale, NarrowerButTallerStillAreaAverages)
{
    // Each source row covers two destination rows exactly, so rows repeat; the bicubic path
    // would interpolate between them instead.
    MImage src(1, 8, 4, 3, 2, true, 2);
    fillPixels(src, [](int x, int y, int k) { return uint16_t(1000 * y + 10 * x + k); });
    MImage dst(1, 4, 8, 3, 2, true, 2);
    QRect rect;
    ASSERT_TRUE(dst.scale(&src, rect));
    // Output x averages source columns 2x and 2x + 1, which adds 5 to the ramp, and channel 1 adds
    // 1. Pixel (3, 5) comes from row 2, columns 6 and 7: 2000 + 60 + 5 + 1 = 2066.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at16(dst, x, y, 1), uint16_t(1000 * (y / 2) + 10 * (2 * x) + 5 + 1)) << x << "," << y;
}

TEST(MImageScale, ARectangleOfTheDestinationSizeCrops)
{
    MImage src(1, 100, 80, 3, 2, false, 2);
    imagetest::fillRandom16(src, 9);
    MImage viaScale(1, 50, 40, 3, 2, true, 2);
    QRect rect(10, 12, 50, 40);
    ASSERT_TRUE(viaScale.scale(&src, rect));
    MImage direct(1, 50, 40, 3, 2, false, 0);
    // A rectangle of its own, because the scaling calls can write to the one they are given.
    QRect same(10, 12, 50, 40);
    direct.pnmscale(&src, &direct, same);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(at16(viaScale, x, y, k), at16(src, x + 10, y + 12, k));
                ASSERT_EQ(at16(direct, x, y, k), at16(src, x + 10, y + 12, k));
            }
}

TEST(MImageScale, EveryDestinationPixelIsWrittenWhenTheStepIsNotWhole)
{
    // 4001 columns onto 1000 with a unit of 2048: a constant truncated step would leave the last
    // columns unwritten. 4000 rows onto 1 with a unit of 1600 would truncate the row step to 0.
    MImage wide(1, 4001, 3, 3, 2, true, 2);
    wide.clear(1000, 2000, 3000);
    MImage narrow(1, 1000, 2, 3, 2, true, 0);
    // The value 7 occurs nowhere in the source, so a column that was skipped stays recognisable.
    narrow.clear(7, 7, 7);
    QRect rect;
    ASSERT_TRUE(narrow.scale(&wide, rect));
    for (int x = 0; x < 1000; ++x) {
        ASSERT_EQ(at16(narrow, x, 1, 0), 1000) << x;
        ASSERT_EQ(at16(narrow, x, 1, 2), 3000) << x;
    }

    MImage tall(1, 100, 4000, 3, 2, true, 2);
    fillPixels(tall, [](int, int y, int) { return uint16_t(y * 16); });
    MImage one(1, 50, 1, 3, 2, true, 0);
    QRect all;
    ASSERT_TRUE(one.scale(&tall, all));
    // The rows rise by 16 from 0 to 3999 * 16 = 63984, which still fits 16 bits; their mean is
    // 31992. The tolerance of 0.5% leaves about 160 for fixed-point rounding.
    const double mean = 16 * 3999 / 2.0;
    EXPECT_NEAR(at16(one, 0, 0, 0), mean, mean * 0.005);
    EXPECT_NEAR(at16(one, 49, 0, 2), mean, mean * 0.005);
}

TEST(MImageScale, EnlargingTakesTheBicubicPathWithTheRectangle)
{
    MImage src(1, 10, 8, 3, 2, true, 2);
    imagetest::fillRandom16(src, 13);
    MImage viaScale(1, 20, 16, 3, 2, true, 0), direct(1, 20, 16, 3, 2, true, 0);
    QRect rect(2, 1, 6, 5);
    ASSERT_TRUE(viaScale.scale(&src, rect));
    // The 6 x 5 region grows to 20 x 16, and the direct call gets the same rectangle. Ignoring the
    // rectangle in scale() would give different pixels.
    ASSERT_TRUE(cubetile(&src, &direct, rect));
    EXPECT_EQ(imagetest::pixels16(viaScale), imagetest::pixels16(direct));
}

TEST(MImageScale, RefusesBuffersItCannotServe)
{
    MImage src8(1, 10, 10, 3, 1, true, 2), dst(1, 5, 5, 3, 2, true, 2);
    QRect rect;
    EXPECT_FALSE(dst.scale(&src8, rect));
    EXPECT_FALSE(dst.scale(nullptr, rect));
    MImage src(1, 10, 10, 3, 2, true, 2);
    QRect outside(20, 20, 5, 5);
    EXPECT_FALSE(dst.scale(&src, outside));
}

TEST(MImageScale, ClippingDisplayMarksBlownAndBlockedPixels)
{
    // The limits are compared with the high byte: 0x13FF is below 20 and counts as blocked, while
    // 0xF0FF still has high byte 240 and is left alone. A single blocked channel becomes 0xFF00
    // and a single blown one 0.
    const struct {
        uint16_t in[3];
        uint16_t out[3];
    } cases[] = {
        {{0x0500, 0x0500, 0x0500}, {0x8000, 0, 0}},          // blocked in all channels: dark red
        {{0xFF00, 0xFF00, 0xFF00}, {0, 0, 0x8000}},          // blown in all channels: dark blue
        {{0xF800, 0x8000, 0x0100}, {0, 0x8000, 0xFF00}},     // one blown, one blocked
        {{0x8000, 0x1400, 0xF0FF}, {0x8000, 0x1400, 0xF0FF}}, // 20 and 240 themselves are fine
        {{0x13FF, 0x8000, 0xF100}, {0xFF00, 0x8000, 0}},
    };
    for (bool planar : {true, false}) {
        MImage image(1, 5, 2, 3, 2, planar, 2);
        image.clear(0x4242, 0x4242, 0x4242);
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 3; ++k)
                at16(image, i, 1, k) = cases[i].in[k];
        image.warnImage(20, 240);
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(at16(image, i, 1, k), cases[i].out[k]) << "case " << i << " channel " << k;
        // Pads stay as they were.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(at16(image, -1, 1, k), 0x4242);
            EXPECT_EQ(at16(image, 5, 1, k), 0x4242);
            EXPECT_EQ(at16(image, 2, -1, k), 0x4242);
        }
    }
    // Low above high: a pixel that passes both all-channel tests ends dark red.
    MImage odd(1, 1, 1, 3, 2, true, 0);
    odd.clear(0x8000, 0x8000, 0x8000);
    // 0x80 is 128, which is below 200 and above 100, so the pixel is blocked and blown at once.
    odd.warnImage(200, 100);
    EXPECT_EQ(at16(odd, 0, 0, 0), 0x8000);
    EXPECT_EQ(at16(odd, 0, 0, 1), 0);
    EXPECT_EQ(at16(odd, 0, 0, 2), 0);
}

/*
 * Compares the cubic enlargement of 16-bit images with a direct computation of single destination
 * pixels. Weights are truncated to 64ths, so the tests expect exact integers, including small dips
 * in flat fields, and allow no tolerance. referencePixel filters four source columns in each of
 * four rows and then combines the four row sums; cubetile must reach the same numbers across pads,
 * offset rectangles and block borders. The last test sets the vector kernels against their scalar
 * twins, first on single rows and then through whole enlargements.
 */
#include "ImageTestHelpers.h"
#include "MImage.h"
#include "MImageKernels.h"
#include "MSample.h"

#include <gtest/gtest.h>

#include <QRect>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

using imagetest::at16;

using imagetest::VectorsOff;

namespace {

std::array<int16_t, 4> weightsOf(int num, int den)
{
    std::array<int16_t, 4> w{};
    msample::cubicWeights(float(num) / float(den), w.data());
    return w;
}

// Destination pixel (j, i), channel k, worked out directly from the four source rows and
// columns, without the ring of filtered rows.
uint16_t referencePixel(const MImage &src, const QRect &rect, int Wd, int Hd, int j, int i, int k)
{
    const int pad = src.pad();
    // Taps are limited to the samples the buffer holds, pads included: with pad 0, column -1
    // becomes column 0, while with pad 2 the pad sample itself is read.
    auto col = [&](int64_t c) { return int(std::clamp<int64_t>(c, -pad, src.width() + pad - 1)); };
    auto row = [&](int64_t r) { return int(std::clamp<int64_t>(r, -pad, src.height() + pad - 1)); };
    // The position j x rect width / Wd is split into a whole source column and a remainder. For 9
    // columns enlarged to 18, j = 5 gives 45: column 2 and the fraction 9 / 18 = 0.5, with taps at
    // columns 1 to 4.
    const int64_t nx = int64_t(j) * rect.width(), ny = int64_t(i) * rect.height();
    const int64_t px = nx / Wd, py = ny / Hd;
    int16_t wx[4], wy[4];
    msample::cubicWeights(float(nx % Wd) / float(Wd), wx);
    msample::cubicWeights(float(ny % Hd) / float(Hd), wy);
    int32_t ring[4];
    for (int m = 0; m < 4; ++m) {
        int32_t sum = 0;
        for (int n = 0; n < 4; ++n)
            sum += int32_t(at16(src, col(rect.left() + px - 1 + n), row(rect.top() + py - 1 + m), k)) * wx[n];
        // The row sum stays in 64ths and is limited before the vertical pass, so overshoot along
        // the row is cut here and not carried into the columns. The upper limit, 4194240, also
        // keeps the weighted sum of four rows inside 32 bits.
        ring[m] = std::clamp(sum, 0, 65535 * 64);
    }
    // A position exactly on a source row needs no vertical sum; the value is the same, as ring[1]
    // x 64 >> 12 equals ring[1] >> 6.
    if (wy[0] == 0 && wy[1] == 64 && wy[2] == 0 && wy[3] == 0)
        return uint16_t(ring[1] >> 6);
    const int32_t sum = ring[0] * wy[0] + ring[1] * wy[1] + ring[2] * wy[2] + ring[3] * wy[3];
    // Both passes scale by 64, hence the shift by 12. The vertical weights can overshoot again,
    // and without this second clamp the cast would wrap.
    return uint16_t(std::clamp(sum >> 12, 0, 65535));
}

// A failing ASSERT ends this helper, not the calling test: the comparison stops at the first bad
// pixel and the caller goes on with its next case.
void expectMatchesReference(const MImage &src, const MImage &dst, const QRect &rect, const char *what)
{
    for (int i = 0; i < dst.height(); ++i)
        for (int j = 0; j < dst.width(); ++j)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(at16(dst, j, i, k), referencePixel(src, rect, dst.width(), dst.height(), j, i, k))
                    << what << ": pixel " << j << "," << i << " channel " << k;
}

} // namespace

TEST(MSample, WeightTablesAtTheEnlargementFactors)
{
    struct Case {
        int num, den;
        std::array<int16_t, 4> weights;
    };
    // Truncated, never renormalised: the thirds and fifths add up to 63 or 65.
    const Case cases[] = {
        {0, 1, {0, 64, 0, 0}},    {1, 2, {-6, 38, 38, -6}}, {1, 3, {-7, 50, 23, -3}}, {2, 3, {-3, 23, 50, -7}},
        {1, 4, {-6, 56, 16, -2}}, {3, 4, {-2, 16, 56, -6}}, {1, 5, {-6, 58, 12, -1}}, {2, 5, {-6, 46, 29, -4}},
        {3, 5, {-4, 29, 46, -6}}, {4, 5, {-1, 12, 58, -6}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(weightsOf(c.num, c.den), c.weights) << c.num << "/" << c.den;
}

TEST(MSample, EnlargementMatchesTheDirectComputation)
{
    // Factors 2 to 5, an uneven factor, and an offset rectangle, in both layouts; the source
    // pads hold their own random samples, which enter the edge pixels.
    struct Case {
        int sw, sh;
        QRect rect;
        int dw, dh;
        bool planar;
    };
    const Case cases[] = {
        {9, 7, QRect(), 18, 14, true},        {9, 7, QRect(), 27, 21, false},      {6, 5, QRect(), 24, 20, true},
        {6, 5, QRect(), 30, 25, true},        {7, 6, QRect(), 17, 23, false},      {20, 16, QRect(5, 4, 6, 5), 19, 16, true},
        {12, 10, QRect(0, 0, 12, 10), 12, 10, true},
    };
    for (const Case &c : cases) {
        MImage src(1, c.sw, c.sh, 3, 2, c.planar, 4);
        imagetest::fillRandom16(src, uint32_t(c.sw * 31 + c.dw));
        // The destination has the opposite layout to the source, so the step between samples must
        // be taken from each buffer on its own.
        MImage dst(1, c.dw, c.dh, 3, 2, !c.planar, 2);
        ASSERT_TRUE(cubetile(&src, &dst, c.rect));
        // An empty rectangle stands for the whole source in cubetile; the reference needs it
        // spelled out.
        const QRect rect = c.rect.isEmpty() ? QRect(0, 0, c.sw, c.sh) : c.rect;
        expectMatchesReference(src, dst, rect, "enlargement");
    }
}

TEST(MSample, ExactFactorTwoCopiesEvenColumnsAndRows)
{
    MImage src(1, 8, 6, 3, 2, true, 2);
    imagetest::fillRandom16(src, 5);
    MImage dst(1, 16, 12, 3, 2, true, 2);
    ASSERT_TRUE(cubetile(&src, &dst, QRect()));
    // Column 2x falls on 2x x 8 / 16 = x with no remainder, so the weights are (0, 64, 0, 0) on
    // both axes and the sample comes back unchanged.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(at16(dst, 2 * x, 2 * y, k), at16(src, x, y, k));
}

TEST(MSample, EqualSizesCopyTheFirstThreeChannelsAndLeaveTheFourth)
{
    MImage src(1, 13, 9, 3, 2, false, 2);
    imagetest::fillRandom16(src, 17);
    MImage dst(1, 13, 9, 4, 2, true, 2);
    imagetest::fillRandom16(dst, 3);
    // Taken before the call with all four channels, so the fourth of pixel (x, y) sits at (y x 13
    // + x) x 4 + 3. Without a count pixels16 gives three channels, which lets dst compare with src
    // below.
    const std::vector<uint16_t> before = imagetest::pixels16(dst, 4);
    ASSERT_TRUE(cubetile(&src, &dst, QRect()));
    EXPECT_EQ(imagetest::pixels16(dst), imagetest::pixels16(src));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(at16(dst, x, y, 3), before[std::size_t(y * 13 + x) * 4 + 3]);
}

TEST(MSample, FlatFieldStaysFlatByTwoAndDipsRegularlyByThree)
{
    MImage src(1, 10, 10, 3, 2, true, 2);
    src.clear(1000, 1000, 1000);
    MImage twice(1, 20, 20, 3, 2, true, 0);
    ASSERT_TRUE(cubetile(&src, &twice, QRect()));
    for (uint16_t v : imagetest::pixels16(twice))
        ASSERT_EQ(v, 1000);

    // Weight sets of 63 take 1/64 off: 1000 x 63 / 64 = 984 along one axis, 968 along both.
    MImage thrice(1, 30, 30, 3, 2, true, 0);
    ASSERT_TRUE(cubetile(&src, &thrice, QRect()));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // Positions divisible by 3 lie on a source sample and use the single weight 64; the
            // others use sets that add up to 63. With both axes in between, 63000 x 63 >> 12 =
            // 968.
            const int dips = (x % 3 != 0) + (y % 3 != 0);
            const uint16_t expected = dips == 0 ? 1000 : dips == 1 ? 984 : 968;
            ASSERT_EQ(at16(thrice, x, y, 1), expected) << x << "," << y;
        }
}

TEST(MSample, OvershootAtASharpStepIsClamped)
{
    MImage src(1, 8, 4, 3, 2, true, 2);
    for (int y = -2; y < 6; ++y)
        for (int x = -2; x < 10; ++x)
            for (int k = 0; k < 3; ++k)
                at16(src, x, y, k) = x < 4 ? 0 : 65535;
    MImage dst(1, 16, 8, 3, 2, true, 0);
    ASSERT_TRUE(cubetile(&src, &dst, QRect()));
    // Column 5 takes the source columns (0, 0, 0, 65535) with the weights (-6, 38, 38, -6):
    // below 0. Column 9 takes (0, 65535, 65535, 65535): 70/64 of full scale. Column 7 is the
    // midpoint of the step.
    EXPECT_EQ(at16(dst, 5, 2, 0), 0);
    // The taps are source columns 2 to 5, (0, 0, 65535, 65535), with 38 - 6 = 32 as their weight:
    // 65535 x 32 >> 6 = 32767. Row 2 lies on source row 1, so the vertical pass changes nothing.
    EXPECT_EQ(at16(dst, 7, 2, 0), 32767);
    EXPECT_EQ(at16(dst, 9, 2, 0), 65535);
}

TEST(MSample, DestinationsBeyondOneBlockContinueSeamlessly)
{
    // 16384 columns (or rows) to a block: the second block starts where the first left off.
    MImage wideSrc(1, 8200, 2, 3, 2, true, 2);
    imagetest::fillRandom16(wideSrc, 11);
    MImage wide(1, 16400, 4, 3, 2, true, 0);
    ASSERT_TRUE(cubetile(&wideSrc, &wide, QRect()));
    MImage tallSrc(1, 2, 8200, 3, 2, false, 2);
    imagetest::fillRandom16(tallSrc, 12);
    MImage tall(1, 4, 16400, 3, 2, false, 0);
    ASSERT_TRUE(cubetile(&tallSrc, &tall, QRect()));
    // The range takes in both sides of the border between 16383 and 16384 and runs to the end of
    // the second block, which is just 16 long.
    for (int n = 16370; n < 16400; ++n)
        for (int m = 0; m < 4; ++m)
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(at16(wide, n, m, k), referencePixel(wideSrc, QRect(0, 0, 8200, 2), 16400, 4, n, m, k)) << n;
                ASSERT_EQ(at16(tall, m, n, k), referencePixel(tallSrc, QRect(0, 0, 2, 8200), 4, 16400, m, n, k)) << n;
            }
}

TEST(MSample, AnOffsetRectangleReadsOnlyItsOwnMargin)
{
    // Everything outside one column/row before and two after the rectangle is changed; the
    // result must not notice.
    const QRect rect(6, 5, 7, 6);
    MImage a(1, 24, 20, 3, 2, true, 4);
    imagetest::fillRandom16(a, 21);
    std::unique_ptr<MImage> b(MImage::createCopy(&a));
    for (int y = -4; y < 24; ++y)
        for (int x = -4; x < 28; ++x) {
            // QRect::right is left + width - 1, here 12, so columns 5 to 14 and rows 4 to 12 stay
            // as they are. The last destination columns start from source column 12 and tap two
            // further, hence the + 2.
            const bool inside = x >= rect.left() - 1 && x <= rect.right() + 2 && y >= rect.top() - 1 && y <= rect.bottom() + 2;
            if (!inside)
                for (int k = 0; k < 3; ++k)
                    at16(*b, x, y, k) = uint16_t(at16(*b, x, y, k) ^ 0x5A5A);
        }
    MImage da(1, 20, 17, 3, 2, true, 0), db(1, 20, 17, 3, 2, true, 0);
    ASSERT_TRUE(cubetile(&a, &da, rect));
    ASSERT_TRUE(cubetile(b.get(), &db, rect));
    EXPECT_EQ(imagetest::pixels16(da), imagetest::pixels16(db));
}

TEST(MSample, SmallPadsRepeatTheEdgeInsteadOfReadingOutside)
{
    // With pad 0 the missing rows and columns are the edge ones: the same result as a pad of 2
    // filled with the edge samples.
    MImage bare(1, 9, 7, 3, 2, true, 0);
    MImage padded(1, 9, 7, 3, 2, true, 2);
    imagetest::fillRandom16(padded, 8);
    // Replaces the random pad samples by edge ones; otherwise fromPadded would mix values into its
    // border that bare does not hold.
    padded.extendEdges();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            for (int k = 0; k < 3; ++k)
                at16(bare, x, y, k) = at16(padded, x, y, k);
    MImage fromBare(1, 25, 19, 3, 2, true, 0), fromPadded(1, 25, 19, 3, 2, true, 0);
    ASSERT_TRUE(cubetile(&bare, &fromBare, QRect()));
    ASSERT_TRUE(cubetile(&padded, &fromPadded, QRect()));
    EXPECT_EQ(imagetest::pixels16(fromBare), imagetest::pixels16(fromPadded));
}

TEST(MSample, StripsStandForTheirWholeBuffer)
{
    MImage src(1, 7, 5, 3, 2, true, 2);
    imagetest::fillRandom16(src, 4);
    MImage single(1, 15, 11, 3, 2, true, 2);
    MImage striped(3, 15, 11, 3, 2, true, 2);
    ASSERT_TRUE(cubetile(&src, &single, QRect()));
    // Handing over one strip, here the middle one, must fill the entire striped buffer and not
    // that strip alone.
    ASSERT_TRUE(cubetile(&src, striped.subImages()[1], QRect()));
    EXPECT_EQ(imagetest::pixels16(striped), imagetest::pixels16(single));
}

TEST(MSample, RefusesBuffersOfOtherDepthsOrTooFewChannels)
{
    // src8 has one byte per sample and src1 a single channel, while dst suits the enlargement, so
    // each refusal is due to the source.
    MImage src8(1, 4, 4, 3, 1, true, 2), src1(1, 4, 4, 1, 2, true, 2), dst(1, 8, 8, 3, 2, true, 2);
    EXPECT_FALSE(cubetile(&src8, &dst, QRect()));
    EXPECT_FALSE(cubetile(&src1, &dst, QRect()));
    EXPECT_FALSE(cubetile(nullptr, &dst, QRect()));
}

TEST(MSample, VectorKernelsMatchTheScalarTwinsBitForBit)
{
    std::mt19937 random(77);
    std::uniform_int_distribution<int> sample(0, 65535), ringValue(0, 65535 * 64), fraction(0, 999);
    for (int n : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100}) {
        // Horizontal: adjacent taps, a few scattered (clamped) ones, weights of any fraction.
        std::vector<uint16_t> row(std::size_t(n) + 64);
        for (auto &v : row)
            v = uint16_t(sample(random));
        std::vector<int32_t> taps(std::size_t(n) * 4);
        std::vector<int16_t> weights(std::size_t(n) * 4);
        for (int j = 0; j < n; ++j) {
            const int base = int(random() % std::size_t(n + 56));
            const bool scattered = random() % 5 == 0;
            for (int k = 0; k < 4; ++k)
                taps[std::size_t(j) * 4 + k] = scattered ? int(random() % (std::size_t(n) + 64)) : base + k;
            msample::cubicWeights(float(fraction(random)) / 1000.0f, &weights[std::size_t(j) * 4]);
        }
        // One guard entry past n. Filtered values are limited to 0 or more, so -1 cannot be a
        // result, and an entry that just one of the kernels writes shows as a difference.
        std::vector<int32_t> scalar(std::size_t(n) + 1, -1), vector(std::size_t(n) + 1, -1);
        msample::filterRowScalar(row.data(), taps.data(), weights.data(), scalar.data(), n);
        msample::filterRowSse2(row.data(), taps.data(), weights.data(), vector.data(), n);
        ASSERT_EQ(scalar, vector) << "horizontal, n " << n;

        // Vertical, into planar and chunky rows, with the identity weights and others.
        std::vector<int32_t> rings[4];
        for (auto &r : rings) {
            r.resize(std::size_t(n));
            for (auto &v : r)
                v = ringValue(random);
        }
        for (int f : {0, 250, 333, 500, 800}) {
            int16_t w[4];
            msample::cubicWeights(float(f) / 1000.0f, w);
            for (int step : {1, 3}) {
                // With step 3 the two samples between results stand for other channels. They keep
                // 0xABCD unless a kernel writes them, and comparing the whole vectors shows a
                // store that one twin makes and the other does not.
                std::vector<uint16_t> s(std::size_t(n) * step + 1, 0xABCD), v(std::size_t(n) * step + 1, 0xABCD);
                msample::verticalScalar(rings[0].data(), rings[1].data(), rings[2].data(), rings[3].data(), w, s.data(), step, n);
                msample::verticalSse2(rings[0].data(), rings[1].data(), rings[2].data(), rings[3].data(), w, v.data(), step, n);
                ASSERT_EQ(s, v) << "vertical, n " << n << " fraction " << f << " step " << step;
            }
        }
    }

    // Whole enlargements with the vector kernels on and off.
    for (bool planar : {true, false}) {
        MImage src(1, 23, 17, 3, 2, planar, 3);
        imagetest::fillRandom16(src, planar ? 1 : 2);
        MImage withVectors(1, 71, 40, 3, 2, planar, 0), withoutVectors(1, 71, 40, 3, 2, planar, 0);
        ASSERT_TRUE(cubetile(&src, &withVectors, QRect(1, 2, 20, 14)));
        {
            // Lives in this block alone, so the run above and the next layout are not affected by
            // it.
            VectorsOff off;
            ASSERT_TRUE(cubetile(&src, &withoutVectors, QRect(1, 2, 20, 14)));
        }
        EXPECT_EQ(imagetest::pixels16(withVectors), imagetest::pixels16(withoutVectors)) << "planar " << planar;
    }
}

/*
 * Compares the 16-bit unsharp mask with results worked out separately, from the arithmetic of one
 * sample up to whole buffers. Hand-computed numbers pin the shared sample and blur kernels;
 * expectedPlane then applies those kernels to an untouched copy, which tests the in-place row
 * handling. Further tests set the scalar, vector and alpha-blending calls against each other.
 * Buffers are filled, and copies taken, before the mask runs, because the in-place calls overwrite
 * their input.
 */
#include "ImageTestHelpers.h"
#include "MImage.h"
#include "MImageKernels.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using imagetest::at16;
using mimagekernels::unsharpParams;
using mimagekernels::unsharpSample;

using imagetest::VectorsOff;

namespace {

// The mask worked out from an untouched copy: every row sees the original rows y - 2 .. y + 2,
// the pad rows above and below the image as they are.
std::vector<uint16_t> expectedPlane(const MImage &orig, int plane, int amount, int threshold, int mip)
{
    const auto params = unsharpParams(amount, threshold, mip);
    const int np = orig.nextPixel16();
    // y runs from -2 to height + 1, so orig needs a pad of at least 2; with less, these pointers
    // would leave the rows it holds.
    auto row = [&](int y) { return &at16(orig, 0, y, plane); };
    std::vector<uint16_t> out;
    for (int y = 0; y < orig.height(); ++y) {
        const uint16_t *const rows[5] = {row(y - 2), row(y - 1), row(y), row(y + 1), row(y + 2)};
        for (int x = 0; x < orig.width(); ++x) {
            // The division truncates before the difference is taken: a blur sum of 60000 gives
            // 1153, not 1153.8.
            const int blur = mimagekernels::unsharpBlurSum(rows, x, np) / 52;
            out.push_back(uint16_t(unsharpSample(rows[2][std::ptrdiff_t(x) * np], blur, params)));
        }
    }
    return out;
}

std::vector<uint16_t> planeOf(const MImage &image, int plane)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(at16(image, x, y, plane));
    return out;
}

} // namespace

TEST(MImageUnsharp, SharedArithmeticThresholdMipAndClamp)
{
    // s = 10000 and amount 100, so the scaled difference v is s - blur.
    const struct {
        // Threshold t turns differences up to 64t into 0 and passes those from 128t on whole; in
        // between the values follow v x (|v| - 64t) / 64t. With t = 1, 100 gives 100 x 36 / 64 =
        // 56; with t = 3, 300 gives 300 x 108 / 192 = 168. Mip 1 keeps about three quarters, mip 2
        // about three eighths. -101 at mip 1 pins the rounding, as truncating -75.75 would give
        // -75.
        int v, threshold, mip, added;
    } cases[] = {
        {63, 1, 0, 0},    {64, 1, 0, 0},     {100, 1, 0, 56}, {-100, 1, 0, -56}, {128, 1, 0, 128}, {-128, 1, 0, -128},
        {127, 1, 0, 125}, {100, 0, 0, 100},  {-1, 0, 0, -1},  {100, 0, 1, 75},   {-101, 0, 1, -76}, {100, 0, 2, 37},
        {-3, 0, 2, -1},   {1000, 3, 0, 1000}, {300, 3, 0, 168},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unsharpSample(10000, 10000 - c.v, unsharpParams(100, c.threshold, c.mip)) - 10000, c.added)
            << "v " << c.v << " threshold " << c.threshold << " mip " << c.mip;
    // The amount scales in single precision and truncates toward zero.
    EXPECT_EQ(unsharpSample(2000, 1153, unsharpParams(50, 0, 0)), 2423);
    // -1 x 1.5 = -1.5 becomes -1, hence 999; rounding down would give 998.
    EXPECT_EQ(unsharpSample(1000, 1001, unsharpParams(150, 0, 0)), 999);
    // Results are clamped to the sample range, also for absurd amounts.
    EXPECT_EQ(unsharpSample(100, 5000, unsharpParams(100, 0, 0)), 0);
    EXPECT_EQ(unsharpSample(65000, 60000, unsharpParams(100, 0, 0)), 65535);
    // 65000 x 20000000 is about 1.3e12, far beyond 32 bits, so the scaled difference has to be
    // limited without wrapping to a negative number.
    EXPECT_EQ(unsharpSample(65000, 0, unsharpParams(2000000000, 0, 0)), 65535);
    EXPECT_EQ(unsharpSample(0, 65535, unsharpParams(2000000000, 0, 40)), 0);
}

TEST(MImageUnsharp, SinglePeakInAFlatField)
{
    for (bool simd : {false, true})
        for (const auto &[amount, expected] : {std::pair{100, 2847}, std::pair{50, 2423}}) {
            // Constructor arguments are strips, width, height, channels, bytes per sample, planar
            // and pad. The sharpening calls take the plane first, then mip, amount and threshold.
            MImage image(1, 9, 9, 3, 2, true, 3);
            image.clear(1000, 1000, 1000);
            at16(image, 4, 4, 1) = 2000;
            volatile bool cancel = false;
            if (simd)
                image.newunsharpenPlaneSIMD(1, 0, amount, 0, 1, cancel, 1);
            else
                image.newunsharpenPlane(1, 0, amount, 0, 1, cancel, 1);
            // The peak has weight 8 of 52, so its blur is (44 x 1000 + 8 x 2000) / 52 = 1153 and
            // the difference 847: 2847 at amount 100, 2000 + 423 at amount 50. The mask reaches
            // two samples from (4, 4), so no pad enters.
            EXPECT_EQ(at16(image, 4, 4, 1), expected) << "amount " << amount << " simd " << simd;
        }
}

TEST(MImageUnsharp, FlatPlanesAndAmountZeroAreLeftAlone)
{
    for (bool planar : {true, false}) {
        MImage flat(1, 21, 7, 3, 2, planar, 3);
        // Blurs at the edge read the pads, so the planes stay flat only because clear fills the
        // pads with the same values.
        flat.clear(12345, 54321, 7);
        MImage random(1, 21, 7, 3, 2, planar, 3);
        imagetest::fillRandom16(random, 3);
        const auto flatBefore = imagetest::pixels16(flat);
        const auto randomBefore = imagetest::pixels16(random);
        volatile bool cancel = false;
        for (int plane = 0; plane < 3; ++plane) {
            flat.newunsharpenPlane(plane, 0, 300, 0, 1, cancel, 1);
            flat.newunsharpenPlaneSIMD(plane, 2, 80, 4, 1, cancel, 1);
            random.newunsharpenPlane(plane, 0, 0, 0, 1, cancel, 1);
            random.newunsharpenPlaneSIMD(plane, 1, 0, 2, 1, cancel, 1);
        }
        EXPECT_EQ(imagetest::pixels16(flat), flatBefore) << "planar " << planar;
        EXPECT_EQ(imagetest::pixels16(random), randomBefore) << "planar " << planar;
    }
}

TEST(MImageUnsharp, InPlaceRowsSeeTheOriginalNeighboursAndThePadsStay)
{
    for (bool planar : {true, false})
        for (int pad : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "planar " << planar << " pad " << pad);
            MImage image(1, 17, 11, 3, 2, planar, pad);
            imagetest::fillRandom16(image, planar ? 41 : 42);
            // Taken before the mask runs and with the random pads, since expectedPlane reads two
            // rows above and below the image from it.
            std::unique_ptr<MImage> orig(MImage::createCopy(&image));
            volatile bool cancel = false;
            image.newunsharpenPlane(2, 1, 180, 2, 1, cancel, 1);
            // Has to come before the loop below, which puts the original samples back into channel
            // 2 so that the byte comparison shows changes elsewhere.
            EXPECT_EQ(planeOf(image, 2), expectedPlane(*orig, 2, 180, 2, 1));
            // Only the image samples of the channel change: other channels and every pad stay.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    at16(image, x, y, 2) = at16(*orig, x, y, 2);
            EXPECT_EQ(imagetest::allBytes(image), imagetest::allBytes(*orig));
        }
}

TEST(MImageUnsharp, TiledResultEqualsTheWholeImage)
{
    // Strips whose pads hold the neighbouring strips' rows are tiles of the image: row 0 and 1
    // of every strip must see the rows above it, not a seam.
    for (bool planar : {true, false})
        for (bool simd : {false, true}) {
            SCOPED_TRACE(testing::Message() << "planar " << planar << " simd " << simd);
            MImage whole(1, 29, 23, 3, 2, planar, 4);
            MImage tiled(4, 29, 23, 3, 2, planar, 4);
            imagetest::fillRandom16(whole, 7);
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 29; ++x)
                    for (int k = 0; k < 3; ++k)
                        at16(tiled, x, y, k) = at16(whole, x, y, k);
            whole.extendEdges();
            // Must follow the pixel copy, as the pads take their samples from finished
            // neighbouring strips. In whole it replaces the random outer pads by edge samples, so
            // both buffers start from the same surroundings.
            tiled.extendEdges();
            volatile bool cancel = false;
            for (MImage *image : {&whole, &tiled}) {
                if (simd)
                    image->newunsharpenPlaneSIMD(1, 0, 150, 1, 1, cancel, 1);
                else
                    image->newunsharpenPlane(1, 0, 150, 1, 1, cancel, 1);
            }
            EXPECT_EQ(imagetest::pixels16(tiled), imagetest::pixels16(whole));
        }
}

TEST(MImageUnsharp, VectorKernelMatchesTheScalarTwinBitForBit)
{
    std::mt19937 random(5);
    const int amounts[] = {0, 35, 100, 250, 1000, -60};
    const int thresholds[] = {0, 1, 3, 20};
    // Row by row with random rows, every length around the vector width.
    for (int n = 0; n <= 40; ++n) {
        std::vector<uint16_t> rows[5];
        for (auto &r : rows) {
            // Two extra samples on either side: p points at index 2, and the blur at x = 0 reaches
            // back to -2, at x = n - 1 on to n + 1.
            r.resize(std::size_t(n) + 4);
            for (auto &v : r)
                v = uint16_t(random());
        }
        // Some rows close to each other, so that small differences meet the threshold band.
        for (std::size_t i = 0; i < rows[2].size(); i += 2)
            rows[2][i] = uint16_t(std::min<int>(65535, rows[1][i] + int(random() % 300)));
        const uint16_t *const p[5] = {rows[0].data() + 2, rows[1].data() + 2, rows[2].data() + 2, rows[3].data() + 2,
                                      rows[4].data() + 2};
        for (int amount : amounts)
            for (int threshold : thresholds)
                for (int mip : {0, 1, 3}) {
                    const auto params = unsharpParams(amount, threshold, mip);
                    // One guard sample past the n results. The vectors are compared whole, so a
                    // vector store that runs beyond n shows up, even with n = 0.
                    std::vector<uint16_t> s(std::size_t(n) + 1, 0xBEEF), v(std::size_t(n) + 1, 0xBEEF);
                    mimagekernels::unsharpRowScalar(p, 1, s.data(), n, params);
                    mimagekernels::unsharpRowSse2(p, v.data(), n, params);
                    ASSERT_EQ(s, v) << "n " << n << " amount " << amount << " threshold " << threshold << " mip " << mip;
                }
    }
    // Whole buffers, one and several strips, pads included.
    for (int strips : {1, 3})
        for (int width : {5, 16, 37}) {
            MImage a(strips, width, 13, 3, 2, true, 4);
            imagetest::fillRandom16(a, uint32_t(width * strips));
            std::unique_ptr<MImage> b(MImage::createCopy(&a));
            volatile bool cancel = false;
            a.newunsharpenPlaneSIMD(1, 1, 140, 1, 1, cancel, 1);
            {
                VectorsOff off;
                b->newunsharpenPlaneSIMD(1, 1, 140, 1, 1, cancel, 1);
            }
            EXPECT_EQ(imagetest::allBytes(a), imagetest::allBytes(*b)) << "strips " << strips << " width " << width;
        }
}

TEST(MImageUnsharp, AlphaBlendsTheSharpenedSourceIntoThisBuffer)
{
    MImage source(1, 6, 4, 3, 2, true, 2);
    source.clear(65535, 65535, 65535); // blur equals the sample: F = 65535
    MImage dest(1, 6, 4, 3, 2, true, 2);
    dest.clear(0, 1111, 2222);
    MImage alpha(1, 6, 4, 1, 2, true, 0);
    alpha.clear(32768, 0, 0);
    at16(alpha, 0, 0, 0) = 0;
    at16(alpha, 1, 0, 0) = 65535;
    const auto sourceBefore = imagetest::allBytes(source);
    const auto alphaBefore = imagetest::allBytes(alpha);
    volatile bool cancel = false;
    // The blend is (d x (65535 - a) + F x a) >> 16. The weights add up to 65535 while the shift
    // divides by 65536, so full alpha makes 65534 of 65535. The largest sum, 65535 x 65535, still
    // fits an unsigned 32-bit number.
    dest.newunsharpenPlaneAlpha(0, 0, 100, 0, 1, cancel, 1, &alpha, &source);
    EXPECT_EQ(at16(dest, 0, 0, 0), 0);          // alpha 0 keeps the destination
    EXPECT_EQ(at16(dest, 1, 0, 0), 65534);      // (0 x 0 + 65535 x 65535) >> 16
    EXPECT_EQ(at16(dest, 3, 2, 0), 32767);      // (0 x 32767 + 65535 x 32768) >> 16
    EXPECT_EQ(at16(dest, 3, 2, 1), 1111);       // other channels untouched
    EXPECT_EQ(at16(dest, -1, 2, 0), 0);         // pads untouched
    EXPECT_EQ(imagetest::allBytes(source), sourceBefore);
    EXPECT_EQ(imagetest::allBytes(alpha), alphaBefore);

    // A real sharpening through a full alpha takes the in-place result on a copy of the source.
    MImage textured(1, 12, 9, 3, 2, false, 3);
    imagetest::fillRandom16(textured, 77);
    // Comes before the copies: the blend reads the pads of textured, the in-place call those of
    // its own buffer, and edge pixels agree only if both hold the same samples.
    textured.extendEdges();
    std::unique_ptr<MImage> blended(MImage::createCopy(&textured));
    std::unique_ptr<MImage> inPlace(MImage::createCopy(&textured));
    MImage full(1, 12, 9, 1, 2, true, 0);
    full.clear(65535, 0, 0);
    blended->newunsharpenPlaneAlpha(2, 0, 120, 0, 1, cancel, 1, &full, &textured);
    inPlace->newunsharpenPlane(2, 0, 120, 0, 1, cancel, 1);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const int F = at16(*inPlace, x, y, 2);
            const int d = at16(textured, x, y, 2);
            // With full alpha nothing of d remains and an F above 0 comes out as F - 1: 1000 x
            // 65535 >> 16 is 999. The casts are needed because F x 65535 leaves the int range from
            // F = 32769 on.
            ASSERT_EQ(at16(*blended, x, y, 2), uint16_t((uint32_t(d) * 0 + uint32_t(F) * 65535) >> 16)) << x << "," << y;
        }
}

TEST(MImageUnsharp, ACancelFlagSetBeforehandTouchesNothing)
{
    MImage image(3, 20, 12, 3, 2, true, 4);
    imagetest::fillRandom16(image, 8);
    MImage source(3, 20, 12, 3, 2, true, 4);
    imagetest::fillRandom16(source, 9);
    MImage alpha(1, 20, 12, 1, 2, true, 0);
    alpha.clear(40000, 0, 0);
    const auto before = imagetest::allBytes(image);
    // Set before the first call, so no row may be written. The three calls work on channels 0, 1
    // and 2 and alpha is above 0, so a write by any of them would show.
    volatile bool cancel = true;
    image.newunsharpenPlane(0, 0, 100, 0, 1, cancel, 1);
    image.newunsharpenPlaneSIMD(1, 0, 100, 0, 1, cancel, 1);
    image.newunsharpenPlaneAlpha(2, 0, 100, 0, 1, cancel, 1, &alpha, &source);
    EXPECT_EQ(imagetest::allBytes(image), before);
}

TEST(MImageUnsharp, BuffersTheMaskCannotServeAreLeftUnchanged)
{
    volatile bool cancel = false;
    // A pad of 1 is one short of the two rows and columns the mask reads beyond the edge, so the
    // calls have to return without writing.
    MImage smallPad(1, 10, 10, 3, 2, true, 1);
    imagetest::fillRandom16(smallPad, 1);
    const auto before = imagetest::allBytes(smallPad);
    smallPad.newunsharpenPlane(0, 0, 100, 0, 1, cancel, 1);
    smallPad.newunsharpenPlaneSIMD(0, 0, 100, 0, 1, cancel, 1);
    smallPad.newunsharpenPlane(5, 0, 100, 0, 1, cancel, 1);
    EXPECT_EQ(imagetest::allBytes(smallPad), before);

    MImage dest(1, 10, 10, 3, 2, true, 3), otherFormat(1, 10, 10, 3, 2, false, 3), alpha(1, 9, 10, 1, 2, true, 0);
    imagetest::fillRandom16(dest, 2);
    const auto destBefore = imagetest::allBytes(dest);
    MImage goodAlpha(1, 10, 10, 1, 2, true, 0);
    goodAlpha.clear(65535, 0, 0);
    // One argument is unfit per call: here the source is chunky while dest is planar, next alpha
    // is 9 columns wide instead of 10, and last alpha is null. Unchanged bytes are the sign of
    // refusal, as no result is returned to check.
    dest.newunsharpenPlaneAlpha(0, 0, 100, 0, 1, cancel, 1, &goodAlpha, &otherFormat);
    dest.newunsharpenPlaneAlpha(0, 0, 100, 0, 1, cancel, 1, &alpha, &dest);
    dest.newunsharpenPlaneAlpha(0, 0, 100, 0, 1, cancel, 1, nullptr, &dest);
    EXPECT_EQ(imagetest::allBytes(dest), destBefore);
}

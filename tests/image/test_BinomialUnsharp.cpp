#include "BinomialUnsharp.h"

#include "ImageTestHelpers.h"
#include "MImage.h"
#include "T2DBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using imagetest::VectorsOff;

namespace {

// The mask worked out sample by sample from a copy of the padded plane: the plane mirrored
// beyond its edges, the 5 x 5 binomial sum, float arithmetic rounded once in the columns that
// fall in groups of eight, integer arithmetic truncating at each step in the rest.
std::vector<uint16_t> slowBinomial(const MImage &image, int plane, int mip, int amount, int threshold)
{
    const int W = image.paddedWidth(), H = image.paddedHeight();
    auto S = [&](int r, int c) {
        return int(image.data16()[plane * image.planeWords() + std::ptrdiff_t(r) * image.rowWords() + c]);
    };
    auto mirror = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * n - 2 - i : i; };
    const int w[5] = {1, 2, 4, 2, 1};
    const float a = float(amount / 100.0);
    const int T = threshold * 128, J = T / 2;
    std::vector<uint16_t> out;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            long long B = 0;
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j)
                    B += w[i + 2] * w[j + 2] * S(mirror(r + i, H), mirror(c + j, W));
            const int s = S(r, c);
            long long k;
            if (c < W / 8 * 8) {
                float d = (float(s) - float(B) * 0.01f) * a;
                if (std::fabs(d) < float(T))
                    d = std::fabs(d) < float(J) ? 0.0f : ((std::fabs(d) - float(J)) * d) * float(1.0 / J);
                k = (long long)std::nearbyint(double(d)); // ties to even
                k = k >> mip;
                if (mip > 0)
                    k += k >> 1;
            } else {
                long long d = (long long)(float(s - B / 100) * a);
                const long long size = d < 0 ? -d : d;
                if (size < T)
                    d = size < J ? 0 : d * (size - J) / J;
                k = d >> mip;
                if (mip > 0)
                    k += k / 2;
            }
            out.push_back(uint16_t(std::clamp<long long>(s + k, 0, 65535)));
        }
    return out;
}

std::vector<uint16_t> paddedPlane(const MImage &image, int plane)
{
    std::vector<uint16_t> out;
    for (int r = 0; r < image.paddedHeight(); ++r)
        for (int c = 0; c < image.paddedWidth(); ++c)
            out.push_back(image.data16()[plane * image.planeWords() + std::ptrdiff_t(r) * image.rowWords() + c]);
    return out;
}

} // namespace

TEST(T2DBuffer, RingOfMirroredLines)
{
    T2DBuffer<uint16_t, 2, 2, 2, 2, 16u> lines;
    EXPECT_TRUE(lines.isNull());
    lines.setSize(9, 1);
    ASSERT_FALSE(lines.isNull());
    EXPECT_EQ(lines.stride(), 16); // (9 + 20) rounded down to 16
    EXPECT_EQ(lines.paddedWidth(), 13);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lines.fullLine(0)) % 16, 0u);
    const uint16_t row[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    lines.mirrorCopy(0, row, 9);
    const uint16_t expected[13] = {12, 11, 10, 11, 12, 13, 14, 15, 16, 17, 18, 17, 16};
    EXPECT_TRUE(std::equal(expected, expected + 13, lines.fullLine(0)));
    lines.mirrorCopy(1, row, 8); // not the width: nothing
    // Five lines in the ring: relative line 5 is line 0 again, -1 is line 4.
    EXPECT_EQ(lines.fullLine(5), lines.fullLine(0));
    EXPECT_EQ(lines.fullLine(-1), lines.fullLine(4));
    lines.nextLine(3);
    EXPECT_EQ(lines.fullLine(-3), lines.fullLine(2));
    EXPECT_EQ(lines.index(0), 0); // started at line 2
}

TEST(BinomialUnsharp, EqualsTheSlowMaskAndItsScalarTwin)
{
    int seed = 0;
    for (int pad : {1, 2})
        for (int width = 1; width <= 19; width += 2)
            for (int height : {1, 2, 4})
                for (const auto &setting : {std::array<int, 3>{0, 100, 0}, std::array<int, 3>{1, 150, 3},
                                            std::array<int, 3>{2, 80, 1}, std::array<int, 3>{0, 0, 0}}) {
                    const int mip = setting[0], amount = setting[1], threshold = setting[2];
                    SCOPED_TRACE(testing::Message() << "width " << width << " height " << height << " pad " << pad
                                                    << " mip " << mip << " amount " << amount << " threshold "
                                                    << threshold);
                    MImage vector(1, width, height, 3, 2, true, pad), scalar(1, width, height, 3, 2, true, pad);
                    imagetest::fillRandom16(vector, uint32_t(++seed));
                    imagetest::fillRandom16(scalar, uint32_t(seed));
                    const auto expected = slowBinomial(vector, 1, mip, amount, threshold);
                    const auto before = imagetest::allBytes(vector);
                    volatile bool cancel = false;
                    binomialUnsharpPlane(vector, 1, mip, amount, threshold, 1, cancel, 1);
                    {
                        VectorsOff off;
                        binomialUnsharpPlane(scalar, 1, mip, amount, threshold, 1, cancel, 1);
                    }
                    EXPECT_EQ(paddedPlane(vector, 1), expected);
                    EXPECT_EQ(imagetest::allBytes(vector), imagetest::allBytes(scalar));
                    EXPECT_EQ(paddedPlane(vector, 0), paddedPlane(scalar, 0));
                    if (amount == 0) {
                        EXPECT_EQ(imagetest::allBytes(vector), before);
                    }
                }
}

TEST(BinomialUnsharp, EdgesStripsAndHandOver)
{
    volatile bool cancel = false;
    // A constant plane stays.
    MImage flat(1, 21, 6, 3, 2, true, 2);
    flat.clear(30000, 30000, 30000);
    binomialUnsharpPlane(flat, 2, 0, 300, 0, 1, cancel, 1);
    EXPECT_EQ(paddedPlane(flat, 2), std::vector<uint16_t>(std::size_t(25 * 10), 30000));

    // A step edge overshoots to both limits; an amount far beyond any setting saturates the
    // samples next to the edge instead of wrapping.
    for (const int amount : {100000, 2000000000}) {
        SCOPED_TRACE(amount);
        MImage step(1, 16, 4, 1, 2, true, 2);
        step.clear(20000, 0, 0);
        for (int y = -2; y < 6; ++y)
            for (int x = 8; x < 18; ++x)
                imagetest::at16(step, x, y, 0) = 45000;
        binomialUnsharpPlane(step, 0, 0, amount, 0, 1, cancel, 1);
        EXPECT_EQ(imagetest::at16(step, 7, 1, 0), 0);
        EXPECT_EQ(imagetest::at16(step, 8, 1, 0), 65535);
        EXPECT_EQ(imagetest::at16(step, 0, 1, 0), 20000);
    }

    // Strips: each sharpened on its own, mirrored at its own edges.
    MImage striped(2, 13, 6, 3, 2, true, 2);
    imagetest::fillRandom16(striped, 21);
    std::vector<std::vector<uint16_t>> expected;
    for (int s = 0; s < 2; ++s)
        expected.push_back(slowBinomial(*striped.subImages()[s], 0, 1, 120, 2));
    binomialUnsharpPlane(striped, 0, 1, 120, 2, 1, cancel, 1);
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(paddedPlane(*striped.subImages()[s], 0), expected[std::size_t(s)]) << "strip " << s;

    // Mode 0 and chunky images: the scalar operation's result.
    for (const bool planar : {true, false})
        for (const int mode : {0, 1}) {
            if (planar && mode == 1)
                continue;
            SCOPED_TRACE(testing::Message() << (planar ? "planar" : "chunky") << " mode " << mode);
            MImage a(1, 11, 5, 3, 2, planar, 2), b(1, 11, 5, 3, 2, planar, 2);
            imagetest::fillRandom16(a, 5);
            imagetest::fillRandom16(b, 5);
            binomialUnsharpPlane(a, 1, 0, 120, 1, mode, cancel, 1);
            b.newunsharpenPlane(1, 0, 120, 1, mode, cancel, 1);
            EXPECT_EQ(imagetest::allBytes(a), imagetest::allBytes(b));
        }

    // A cancel flag set on entry, and planes too small to mirror: nothing changes.
    MImage image(1, 9, 5, 3, 2, true, 2), tiny(1, 2, 1, 1, 2, true, 0);
    imagetest::fillRandom16(image, 6);
    imagetest::fillRandom16(tiny, 7);
    const auto before = imagetest::allBytes(image);
    const auto tinyBefore = imagetest::allBytes(tiny);
    volatile bool cancelled = true;
    binomialUnsharpPlane(image, 0, 0, 100, 0, 1, cancelled, 1);
    binomialUnsharpPlane(image, 3, 0, 100, 0, 1, cancel, 1);
    binomialUnsharpPlane(tiny, 0, 0, 100, 0, 1, cancel, 1);
    EXPECT_EQ(imagetest::allBytes(image), before);
    EXPECT_EQ(imagetest::allBytes(tiny), tinyBefore);
}

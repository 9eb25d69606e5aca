#include "MImage.h"
#include "MImageKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// The SSE2 interleaving kernel against its scalar twin, bit for bit, for every row length
// around the vector width, unaligned starts, and the bytes just past the row left alone.
TEST(MImageKernels, Planar16ToChunky8VectorMatchesScalar)
{
    std::mt19937 random(1234);
    std::vector<int> lengths;
    for (int n = 0; n <= 70; ++n)
        lengths.push_back(n);
    lengths.push_back(520);
    lengths.push_back(1031);
    for (int n : lengths) {
        for (int shift : {0, 1, 3}) {
            std::vector<uint16_t> planes[3];
            for (auto &p : planes) {
                p.resize(std::size_t(n + shift + 1));
                for (auto &v : p)
                    v = static_cast<uint16_t>(random());
            }
            std::vector<uint8_t> scalar(std::size_t(3 * n + 8), 0xCD), vector(std::size_t(3 * n + 8), 0xCD);
            mimagekernels::planar16ToChunky8x3Scalar(planes[0].data() + shift, planes[1].data() + shift,
                                                     planes[2].data() + shift, scalar.data() + shift, n - shift > 0 ? n - shift : 0);
            mimagekernels::planar16ToChunky8x3Sse2(planes[0].data() + shift, planes[1].data() + shift,
                                                   planes[2].data() + shift, vector.data() + shift, n - shift > 0 ? n - shift : 0);
            ASSERT_EQ(scalar, vector) << "n " << n << " shift " << shift;
            const std::size_t end = std::size_t(shift + 3 * (n - shift > 0 ? n - shift : 0));
            for (std::size_t i = end; i < vector.size(); ++i)
                ASSERT_EQ(vector[i], 0xCD) << "written past the row, n " << n;
        }
    }
    // The scalar rule itself: each sample's nearest code of 255, red first.
    const uint16_t r = 0x1234, g = 0xABCD, b = 0x00FF;
    uint8_t out[3];
    mimagekernels::planar16ToChunky8x3Scalar(&r, &g, &b, out, 1);
    EXPECT_EQ(out[0], 18);  // 4660 x 255 / 65535 = 18.13
    EXPECT_EQ(out[1], 171); // 171.13
    EXPECT_EQ(out[2], 1);   // 0.99
}

// Every 16-bit sample narrows to the code of 255 nearest to its share of 65535, in the scalar,
// the vector and the one-plane kernels alike, and every code widens to the sample of the same
// share and narrows back to itself: the colour engine's and Little CMS's scale at both ends.
TEST(MImageKernels, EightBitCodesAreTheNearestShareOfFullScale)
{
    std::vector<uint16_t> samples(65536);
    for (std::size_t v = 0; v < samples.size(); ++v)
        samples[v] = uint16_t(v);
    std::vector<uint8_t> one(samples.size()), scalar(3 * samples.size()), vector(3 * samples.size());
    mimagekernels::narrow16To8(samples.data(), one.data(), int(samples.size()));
    mimagekernels::planar16ToChunky8x3Scalar(samples.data(), samples.data(), samples.data(), scalar.data(), int(samples.size()));
    mimagekernels::planar16ToChunky8x3Sse2(samples.data(), samples.data(), samples.data(), vector.data(), int(samples.size()));
    int wrong = 0;
    for (std::size_t v = 0; v < samples.size(); ++v) {
        const long nearest = std::lround(double(v) * 255.0 / 65535.0);
        wrong += one[v] != nearest || scalar[3 * v + 1] != nearest || vector[3 * v + 2] != nearest;
    }
    EXPECT_EQ(wrong, 0);
    std::vector<uint8_t> codes(256), back(256);
    for (int k = 0; k < 256; ++k)
        codes[std::size_t(k)] = uint8_t(k);
    std::vector<uint16_t> wide(256), planes[3] = {std::vector<uint16_t>(256), std::vector<uint16_t>(256), std::vector<uint16_t>(256)};
    mimagekernels::widen8To16(codes.data(), wide.data(), 256);
    std::vector<uint8_t> rgb(3 * 256);
    for (int k = 0; k < 256; ++k)
        rgb[std::size_t(3 * k)] = rgb[std::size_t(3 * k + 1)] = rgb[std::size_t(3 * k + 2)] = uint8_t(k);
    mimagekernels::chunky8ToPlanar16x3(rgb.data(), planes[0].data(), planes[1].data(), planes[2].data(), 256);
    mimagekernels::narrow16To8(wide.data(), back.data(), 256);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(wide[std::size_t(k)], std::lround(k * 65535.0 / 255.0)) << k;
        EXPECT_EQ(planes[2][std::size_t(k)], wide[std::size_t(k)]) << k;
        EXPECT_EQ(back[std::size_t(k)], k);
    }
}

TEST(MImageKernels, CopyGivesTheSameBytesWithAndWithoutVectorKernels)
{
    MImage src(1, 301, 37, 3, 2, true, 4);
    std::mt19937 random(99);
    for (std::ptrdiff_t i = 0; i < src.totalBytes() / 2; ++i)
        src.data16()[i] = static_cast<uint16_t>(random());
    MImage withVectors(1, 301, 37, 3, 1, false, 4);
    MImage withoutVectors(1, 301, 37, 3, 1, false, 4);
    ASSERT_TRUE(mimagekernels::vectorKernelsEnabled());
    ASSERT_TRUE(withVectors.copy(&src));
    mimagekernels::setVectorKernelsEnabled(false);
    ASSERT_TRUE(withoutVectors.copy(&src));
    mimagekernels::setVectorKernelsEnabled(true);
    for (int y = 0; y < withVectors.paddedHeight(); ++y)
        ASSERT_EQ(std::memcmp(withVectors.data8() + std::ptrdiff_t(y) * withVectors.rowBytes(),
                              withoutVectors.data8() + std::ptrdiff_t(y) * withoutVectors.rowBytes(),
                              std::size_t(withVectors.paddedWidth()) * 3), 0) << y;
}

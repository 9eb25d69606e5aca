#include "MImage.h"
#include "MImageKernels.h"

#include <gtest/gtest.h>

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
    // The scalar rule itself: high bytes, red first.
    const uint16_t r = 0x1234, g = 0xABCD, b = 0x00FF;
    uint8_t out[3];
    mimagekernels::planar16ToChunky8x3Scalar(&r, &g, &b, out, 1);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0xAB);
    EXPECT_EQ(out[2], 0x00);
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

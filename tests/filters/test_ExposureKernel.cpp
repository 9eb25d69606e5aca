#include "AlphaBlend.h"
#include "ExposureKernel.h"

#include "MImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace exposurekernel;

// One sample through both loops: a run of 9 puts it at lane 0 of the vector loop, and the
// twin takes all nine.
uint16_t viaSse(uint16_t s, double gain, const uint16_t *alpha = nullptr)
{
    std::vector<uint16_t> run(9, s);
    std::vector<uint16_t> weights(9, alpha ? *alpha : 0);
    gainRunSse2(run.data(), alpha ? weights.data() : nullptr, 9, gainConstants(gain));
    EXPECT_EQ(run[0], run[8]) << "lane and tail disagree";
    return run[0];
}

uint16_t viaTwin(uint16_t s, double gain, const uint16_t *alpha = nullptr)
{
    uint16_t weight = alpha ? *alpha : 0;
    gainRunScalar(&s, alpha ? &weight : nullptr, 1, gainConstants(gain));
    return s;
}

TEST(ExposureKernel, gainCases)
{
    struct Case
    {
        double ev;
        int alpha; // -1: no alpha image
        uint16_t in, out;
    };
    const Case cases[] = {
        {1.0, -1, 1000, 2000},     {1.0, -1, 40000, 65535}, {-1.0, -1, 3, 2},  {-1.0, -1, 65535, 32768},
        {-1.0, -1, 5, 2},          {0.5, -1, 0, 0},         {1.0, 65535, 20000, 40000},
        {1.0, 0, 65535, 65535},    {1.0, 0, 30000, 30000},  {1.0, 32768, 20000, 30000},
        {-3.0, 65535, 65535, 8192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ev " << c.ev << " alpha " << c.alpha << " in " << c.in);
        const uint16_t alpha = uint16_t(c.alpha);
        const uint16_t *a = c.alpha < 0 ? nullptr : &alpha;
        EXPECT_EQ(viaSse(c.in, std::pow(2.0, c.ev), a), c.out);
        EXPECT_EQ(viaTwin(c.in, std::pow(2.0, c.ev), a), c.out);
    }
}

TEST(ExposureKernel, whiteLevel)
{
    EXPECT_EQ(gainConstants(2.0).white, 65535);
    EXPECT_EQ(gainConstants(0.5).white, 32768); // 32767.5 rounds half up
    EXPECT_EQ(gainConstants(0.25).white, 16384);
    EXPECT_EQ(gainConstants(0.0).white, 0);
    EXPECT_EQ(gainConstants(1e300).white, 65535);
}

TEST(ExposureKernel, exactBlend)
{
    struct Case
    {
        uint32_t s, t, a;
        uint16_t out;
    };
    const Case cases[] = {
        {40000, 60000, 32768, 50000}, {40000, 60000, 0, 40000}, {40000, 60000, 65535, 60000},
        {65535, 0, 1, 65534},         {0, 65535, 65535, 65535}, {65535, 65535, 12345, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.t << " " << c.a);
        EXPECT_EQ(blendExact(c.s, c.t, c.a), c.out);
        // The rounded quotient of the exact rational value.
        EXPECT_EQ(c.out, uint16_t(std::floor((double(c.s) * (65535 - c.a) + double(c.t) * c.a) / 65535.0 + 0.5)));
    }
}

// The vector loop and its twin give the same bits over random rows of every width, with and
// without weights, at gains that lift, keep and lower.
TEST(ExposureKernel, vectorEqualsTwin)
{
    std::mt19937 random(48);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (const int width : {1, 7, 8, 13, 264, 520}) {
        for (const double ev : {-2.3, -1.0, 0.37, 1.0, 2.9}) {
            for (const bool masked : {false, true}) {
                SCOPED_TRACE(testing::Message() << "width " << width << " ev " << ev << " masked " << masked);
                std::vector<uint16_t> a(width), w(width);
                for (int i = 0; i < width; ++i) {
                    a[i] = uint16_t(sample(random));
                    // Weights of 0 and 65535 among the rest.
                    const int r = sample(random);
                    w[i] = uint16_t(r % 5 == 0 ? 0 : r % 5 == 1 ? 65535 : r);
                }
                std::vector<uint16_t> b = a;
                const GainConstants g = gainConstants(std::pow(2.0, ev));
                gainRunSse2(a.data(), masked ? w.data() : nullptr, width, g);
                gainRunScalar(b.data(), masked ? w.data() : nullptr, width, g);
                EXPECT_EQ(a, b);
            }
        }
    }
}

std::unique_ptr<MImage> randomTile(int width, int height, int pad, int channels, std::mt19937 &random)
{
    auto image = std::make_unique<MImage>(1, width, height, channels, 2, true, pad);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < image->paddedHeight(); ++y)
            for (int x = 0; x < image->paddedWidth(); ++x)
                image->data16()[c * image->planeWords() + y * image->rowWords() + x] = uint16_t(sample(random));
    return image;
}

std::vector<uint16_t> samplesOf(const MImage &image)
{
    std::vector<uint16_t> out;
    for (int c = 0; c < image.numChannels(); ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                out.push_back(image.data16()[c * image.planeWords() + y * image.rowWords() + x]);
    return out;
}

// Whole tiles (odd widths leave a tail in every row) through both loops, with a mask.
TEST(ExposureKernel, tilesVectorEqualsTwin)
{
    std::mt19937 random(7);
    for (const int width : {5, 256}) {
        SCOPED_TRACE(width);
        auto a = randomTile(width, 9, 4, 3, random);
        auto mask = randomTile(width, 9, 4, 1, random);
        auto b = std::unique_ptr<MImage>(MImage::createCopy(a.get()));
        applyGain(*a, mask.get(), 1.7, true);
        applyGain(*b, mask.get(), 1.7, false);
        EXPECT_EQ(samplesOf(*a), samplesOf(*b));
    }
}

// Two stacked masked +1 EV layers: where the second's alpha is full the result is four times the
// input; where it is 0 the first layer's doubling stands.
TEST(ExposureKernel, stackedLayers)
{
    MImage image(1, 8, 2, 3, 2, true, 0);
    MImage mask(1, 8, 2, 1, 2, true, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            for (int c = 0; c < 3; ++c)
                image.data16()[c * image.planeWords() + y * image.rowWords() + x] = uint16_t(1000 + x);
            mask.data16()[y * mask.rowWords() + x] = y == 0 ? 65535 : 0;
        }
    }
    applyGain(image, nullptr, 2.0, true);
    applyGain(image, &mask, 2.0, true);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(image.data16()[x], 4 * (1000 + x));
        EXPECT_EQ(image.data16()[image.rowWords() + x], 2 * (1000 + x));
    }
}

// The table form against a plain loop: without a mask every sample is looked up; with one, the
// exact blend, and alpha 0 keeps the sample.
TEST(ExposureKernel, tableForm)
{
    std::mt19937 random(11);
    std::vector<uint16_t> table(65536);
    for (int s = 0; s < 65536; ++s)
        table[s] = uint16_t(std::min(65535.0, std::trunc(std::sqrt(double(s)) * 256.0)));
    auto image = randomTile(13, 5, 4, 3, random);
    auto mask = randomTile(13, 5, 4, 1, random);
    for (int x = 0; x < 6; ++x)
        mask->data16()[x] = 0;
    const std::vector<uint16_t> before = samplesOf(*image);
    auto plain = std::unique_ptr<MImage>(MImage::createCopy(image.get()));
    applyTable(*plain, nullptr, table.data());
    applyTable(*image, mask.get(), table.data());
    const std::vector<uint16_t> looked = samplesOf(*plain), mixed = samplesOf(*image);
    const int plane = image->paddedWidth() * image->paddedHeight();
    for (size_t i = 0; i < before.size(); ++i) {
        const int p = int(i) % plane;
        const uint32_t a = mask->data16()[(p / image->paddedWidth()) * mask->rowWords() + p % image->paddedWidth()];
        ASSERT_EQ(looked[i], table[before[i]]);
        const double exact = (double(before[i]) * (65535 - a) + double(table[before[i]]) * a) / 65535.0;
        ASSERT_EQ(mixed[i], uint16_t(std::floor(exact + 0.5))) << i;
    }
}

} // namespace

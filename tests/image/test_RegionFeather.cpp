// The feather of region alpha images against a slow direct convolution with the triple-box
// kernel, and its fixed points.

#include "RegionFeather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Mask {
    int width, height;
    std::vector<uint8_t> inside;
    uint8_t at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : inside[std::size_t(y * width + x)];
    }
};

Mask maskOf(int width, int height, const std::function<bool(int, int)> &inside)
{
    Mask mask{width, height, std::vector<uint8_t>(std::size_t(width * height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask.inside[std::size_t(y * width + x)] = inside(x, y) ? 1 : 0;
    return mask;
}

std::vector<uint16_t> feathered(const Mask &mask, int radius)
{
    std::vector<uint16_t> alpha(mask.inside.size());
    regionfeather::featherMask(mask.inside.data(), mask.width, mask.width, mask.height, radius, alpha.data(),
                               mask.width);
    return alpha;
}

// The box of width 2r + 1 convolved with itself three times, written out.
std::vector<double> tripleBoxKernel(int radius)
{
    std::vector<double> kernel{1.0};
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<double> next(kernel.size() + 2 * std::size_t(radius), 0.0);
        for (std::size_t i = 0; i < kernel.size(); ++i)
            for (int j = 0; j <= 2 * radius; ++j)
                next[i + std::size_t(j)] += kernel[i];
        kernel = next;
    }
    return kernel;
}

} // namespace

TEST(RegionFeather, BoxRadius)
{
    const int cases[][2] = {{-3, 0}, {0, 0}, {2, 0}, {3, 1}, {8, 3}, {12, 5}, {24, 10}, {1 << 20, regionfeather::kMaxBoxRadius}};
    for (const auto &c : cases)
        EXPECT_EQ(regionfeather::boxRadius(c[0]), c[1]) << c[0];
}

// Within 1 of the exact blur (each direction rounds once), on a disc and a diagonal bar that
// keep their distance from the image's border.
TEST(RegionFeather, EqualsTheDirectConvolution)
{
    for (const int radius : {1, 3, 5}) {
        SCOPED_TRACE(radius);
        const int reach = 3 * radius;
        const Mask mask = maskOf(70, 56, [&](int x, int y) {
            const bool disc = (x - 25) * (x - 25) + (y - 28) * (y - 28) <= 100;
            const bool bar = x >= 40 && x < 70 - reach - 2 && std::abs((x - 40) - (y - 15)) <= 3;
            return disc || bar;
        });
        const std::vector<uint16_t> alpha = feathered(mask, radius);
        const std::vector<double> kernel = tripleBoxKernel(radius);
        const double weight = std::pow(double(2 * radius + 1), 6);
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                double sum = 0.0;
                for (int j = -reach; j <= reach; ++j)
                    for (int i = -reach; i <= reach; ++i)
                        sum += kernel[std::size_t(i + reach)] * kernel[std::size_t(j + reach)] * mask.at(x + i, y + j);
                const double exact = 65535.0 * sum / weight;
                ASSERT_NEAR(alpha[std::size_t(y * mask.width + x)], exact, 1.0) << x << ", " << y;
            }
        }
    }
}

// Radius 0 is the hard mask; far inside is 65535 and far outside 0; across a straight edge the
// two sides add up to full scale.
TEST(RegionFeather, FixedPoints)
{
    const Mask strip = maskOf(80, 40, [](int x, int) { return x >= 20 && x < 60; });
    const std::vector<uint16_t> hard = feathered(strip, 0);
    for (std::size_t i = 0; i < hard.size(); ++i)
        ASSERT_EQ(hard[i], strip.inside[i] ? 65535 : 0);

    const int radius = 3, reach = 9;
    const std::vector<uint16_t> soft = feathered(strip, radius);
    const int y = 20; // rows far from the top and bottom, where the outside is 0
    const auto at = [&](int x) { return int(soft[std::size_t(y * strip.width + x)]); };
    for (int x = 0; x < 80; ++x) {
        if (x < 20 - reach || x >= 60 + reach) {
            EXPECT_EQ(at(x), 0) << x;
        }
        if (x >= 20 + reach && x < 60 - reach) {
            EXPECT_EQ(at(x), 65535) << x;
        }
    }
    for (int k = 0; k <= reach; ++k)
        EXPECT_NEAR(at(19 - k) + at(20 + k), 65535, 1) << k;
    EXPECT_NEAR(at(20), 65535 - at(19), 1);
    EXPECT_GT(at(20), at(19));
    // Monotone up to the strip's middle.
    for (int x = 1; x < 40; ++x)
        EXPECT_LE(at(x - 1), at(x)) << x;
}

/*
 * Checks the fill light step from three sides: the mono value of a pixel, the kernel's gain on
 * small tiles, and the amount and range taken from layer options. The kernel tests pass one tile
 * as both source and destination, then compare its samples with modelled() or a worked value. The
 * option tests touch no pixels.
 */
#include "FillLightFilter.h"

#include "FillLightKernel.h"
#include "FilterTestSupport.h"
#include "MError.h"
#include "OptionIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using filtertest::sampleAt;

TEST(FillLightFilter, monoFunction)
{
    struct Case
    {
        uint16_t r, g, b, mono;
    };
    // The values fit one rule: mono is the larger of r and g, unless 0.8 x b exceeds it; then it
    // is the mean of that and b, rounded down. For b = 127, 101.6 is above 100, so (100 + 127) / 2
    // gives 113.
    const Case cases[] = {
        {100, 100, 400, 250}, {100, 100, 120, 100}, {300, 100, 120, 300}, {100, 100, 125, 100}, // 0.8 x 125 = 100
        {100, 100, 127, 113}, {0, 0, 1, 0},         {0, 0, 2, 1},         {65535, 0, 65535, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        EXPECT_EQ(FillLightFilter::monoFunction(c.r, c.g, c.b), c.mono);
    }
}

// A slow model of one pixel in double precision.
double modelled(double sample, double mono, double amount, double range, double full)
{
    // t falls from 1 at black to 0 at range x full. With grey 2048, full 16383, range 0.25 and
    // amount 1, t is about 0.5, the gain 2^0.25 or about 1.19, and the result about 2435.
    double t = std::clamp(1.0 - mono / full / range, 0.0, 1.0);
    return std::clamp(std::pow(2.0, amount * t * t) * sample, 0.0, full);
}

TEST(FillLightFilter, gainsOnBothScales)
{
    struct Case
    {
        int full;
        uint16_t grey; // r = g = b, so the mono value is the sample
        double amount;
    };
    // 0.25 x 16383 = 4095.75 and 0.25 x 65535 = 16383.75, so 4095/4096 and 16383/16384 lie on
    // either side of the point where the gain ends.
    const Case cases[] = {
        {16383, 0, 1.0},     {16383, 1, 1.0},     {16383, 2048, 1.0},  {16383, 4095, 1.0},  {16383, 4096, 1.0},
        {16383, 12000, 1.0}, {16383, 30000, 1.0}, {16383, 1000, -1.0}, {65535, 1000, 1.0},  {65535, 8192, 1.0},
        {65535, 16383, 1.0}, {65535, 16384, 1.0}, {65535, 60000, 1.0}, {65535, 3000, 2.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "full " << c.full << " grey " << c.grey << " amount " << c.amount);
        auto tile = filtertest::makeTile(1, 1, 0, [&](int, int, int) { return c.grey; });
        filllightkernel::applyFillLight(*tile, *tile, float(c.amount), 0.25f, c.full);
        const double expected = modelled(c.grey, c.grey, c.amount, 0.25, c.full);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(sampleAt(*tile, ch, 0, 0), expected, 1.0);
        // The gain is exactly 1 here, so no tolerance is allowed. The upper bound leaves out
        // 30000, which is cut to 16383.
        if (c.grey >= c.full * 0.25 && c.grey <= c.full) {
            EXPECT_EQ(sampleAt(*tile, 0, 0, 0), c.grey) << "at and above the range nothing changes";
        }
    }
    // A black pixel doubles: (0, 0, 1) has mono 0.
    auto tile = filtertest::makeTile(1, 1, 0, [](int c, int, int) { return uint16_t(c == 2 ? 1 : 0); });
    filllightkernel::applyFillLight(*tile, *tile, 1.0f, 0.25f, 16383);
    EXPECT_EQ(sampleAt(*tile, 2, 0, 0), 2);
    // Raw samples above full scale are limited to it.
    auto over = filtertest::makeTile(1, 1, 0, [](int, int, int) { return uint16_t(30000); });
    filllightkernel::applyFillLight(*over, *over, 1.0f, 0.25f, 16383);
    EXPECT_EQ(sampleAt(*over, 0, 0, 0), 16383);
}

// The two top padding rows take their brightness from two rows further down; from the third
// padded row on every pixel uses its own.
TEST(FillLightFilter, topRowsLookTwoRowsDown)
{
    auto tile = filtertest::makeTile(2, 4, 4, [](int, int, int y) { return uint16_t(y % 2 == 0 ? 100 : 10000); });
    filllightkernel::applyFillLight(*tile, *tile, 1.0f, 0.25f, 16383);
    for (int y = 0; y < tile->paddedHeight(); ++y) {
        SCOPED_TRACE(y);
        const uint16_t in = y % 2 == 0 ? 100 : 10000;
        // Rows 0 and 1 see rows 2 and 3, which have their own parity: the same as their own here.
        EXPECT_NEAR(sampleAt(*tile, 0, 0, y), modelled(in, in, 1.0, 0.25, 16383), 1.0);
    }
    // Row 2 at 10000 is above 4095.75, so row 0 gets gain 1, although its own 100 would nearly
    // double.
    auto mixed = filtertest::makeTile(2, 4, 4, [](int, int, int y) { return uint16_t(y == 2 ? 10000 : 100); });
    filllightkernel::applyFillLight(*mixed, *mixed, 1.0f, 0.25f, 16383);
    EXPECT_EQ(sampleAt(*mixed, 0, 0, 0), 100) << "row 0 takes row 2's brightness";
    // Row 1 must see row 3 as it was before the gain: from 100 the result is about 193, but from a
    // row 3 already raised to 193 it would be about 188, outside the tolerance.
    EXPECT_NEAR(sampleAt(*mixed, 0, 0, 1), modelled(100, 100, 1.0, 0.25, 16383), 1.0);
    EXPECT_NEAR(sampleAt(*mixed, 0, 0, 4), modelled(100, 100, 1.0, 0.25, 16383), 1.0);
}

TEST(FillLightFilter, layersAndRange)
{
    FactoryTables tables;
    // Layer 1 has no range of its own, layer 3 no amount, and layer 4 no option list at all.
    filtertest::LayeredSettings layers({[](OptionList &o) { o.setDouble(optionid::fillamount, 0, 1.0, false); o.setDouble(optionid::fillrange, 0, 0.5, false); },
                                        [](OptionList &o) { o.setDouble(optionid::fillamount, 0, 0.7, false); },
                                        [](OptionList &o) { o.setDouble(optionid::fillamount, 0, 0.7, false); o.setDouble(optionid::fillrange, 0, 0.1, false); },
                                        [](OptionList &o) { o.setDouble(optionid::fillrange, 0, 0.3, false); },
                                        nullptr});
    double amount = 0, range = 0;
    FillLightFilter::amountAndRange(*layers.settings, *layers.layer(1), amount, range);
    EXPECT_EQ(amount, 0.7);
    EXPECT_EQ(range, 0.5) << "the main layer's range";
    FillLightFilter::amountAndRange(*layers.settings, *layers.layer(2), amount, range);
    EXPECT_EQ(range, 0.1);

    const FillLightFilter filter;
    filtertest::FilePipe pipe("");
    EXPECT_TRUE(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(0)));
    EXPECT_TRUE(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(1)));
    // Unlike the range, the amount is not inherited: the main layer's 1.0 does not make this layer
    // run.
    EXPECT_FALSE(filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(3))) << "amount 0";
    try {
        filter.needsToRunLayer(*layers.settings, pipe.pipe, layers.layer(4));
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), 1002);
        EXPECT_EQ(e.message(), QStringLiteral("Option list is NULL"));
    }

    // Without a main-layer range the default 0.25 holds.
    filtertest::LayeredSettings bare({[](OptionList &) {}, [](OptionList &o) { o.setDouble(optionid::fillamount, 0, 1.0, false); }});
    FillLightFilter::amountAndRange(*bare.settings, *bare.layer(1), amount, range);
    EXPECT_EQ(range, 0.25);
}

} // namespace

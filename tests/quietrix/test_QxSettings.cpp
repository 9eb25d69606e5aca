/*
 * Checks the conversion between a plain settings block, with its own number scales, and the noise
 * filter engine's settings object, in both directions. Most tests start from a block with its
 * values at the middle of their scales, change what they need, copy it to a fresh engine object
 * and read the result through the getters. The reverse copy is checked for which fields it fills
 * and which it leaves alone. The piecewise linear mapping and the engine's own defaults are also
 * tested directly.
 */
#include "JNoiseFilterSettings.h"
#include "QxSettings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

using namespace JImageLib;

namespace {

// Every value at the middle of its scale.
_QxQuietrixSettings midpointBlock()
{
    // The braces zero the fields not set below, so no test reads an indeterminate value.
    _QxQuietrixSettings block{};
    block.lumaStrength = block.lumaSmoothness = block.lumaContrast = 10;
    block.chromaStrength = block.chromaSmoothness = block.chromaContrast = 10;
    // The middle here is where the two halves meet, not halfway along: amounts 0, 200 and 500
    // stand for the engine's 1, 3 and 6.
    block.usmAmount = 200;
    block.usmRadius = 1.7f;
    return block;
}

std::uint32_t bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

} // namespace

// Exact comparison is intended: a middle must land on the engine's number with no rounding error.
// For sharpening that number is the range's middle, not what a new object holds (1.6 and 1.2), so
// those two checks also show that the copy wrote them.
TEST(QxSettings, MidpointsGiveTheEngineDefaultsExactly)
{
    const _QxQuietrixSettings block = midpointBlock();
    JNoiseFilterSettings engine;
    CopyToJNoiseFilterSettings(&block, &engine);
    EXPECT_EQ(engine.getStrength(Y), 0.55f);
    EXPECT_EQ(engine.getStrength(Cr), 0.75f);
    EXPECT_EQ(engine.getStrength(Cb), 0.75f);
    for (YCrCbIndex c : {Y, Cr, Cb}) {
        EXPECT_EQ(engine.getSmoothness(c), 3.0f) << c;
        EXPECT_EQ(engine.getContrast(c), 1.0f) << c;
    }
    EXPECT_EQ(engine.getUSMAmount(), 3.0f);
    EXPECT_EQ(engine.getUSMRadius(), 1.7f);
}

TEST(QxSettings, BlockValuesMapOntoEngineValues)
{
    const struct {
        const char *what;
        // A pointer to member lets one loop set a different field in each case.
        float _QxQuietrixSettings::*field;
        float value;
        std::function<float(const JNoiseFilterSettings &)> engineValue;
        float expected;
    } cases[] = {
        {"luma strength 0", &_QxQuietrixSettings::lumaStrength, 0, [](auto &e) { return e.getStrength(Y); }, 0},
        {"luma strength 5", &_QxQuietrixSettings::lumaStrength, 5, [](auto &e) { return e.getStrength(Y); }, 0.275f},
        {"luma strength 15", &_QxQuietrixSettings::lumaStrength, 15, [](auto &e) { return e.getStrength(Y); }, 0.775f},
        {"luma strength 20", &_QxQuietrixSettings::lumaStrength, 20, [](auto &e) { return e.getStrength(Y); }, 1},
        // Not limited to the engine's range: the upper half's line goes on.
        {"luma strength 25", &_QxQuietrixSettings::lumaStrength, 25, [](auto &e) { return e.getStrength(Y); }, 1.225f},
        {"luma strength -5", &_QxQuietrixSettings::lumaStrength, -5, [](auto &e) { return e.getStrength(Y); }, -0.275f},
        {"chroma strength 15, Cr", &_QxQuietrixSettings::chromaStrength, 15,
         [](auto &e) { return e.getStrength(Cr); }, 0.875f},
        {"chroma strength 15, Cb", &_QxQuietrixSettings::chromaStrength, 15,
         [](auto &e) { return e.getStrength(Cb); }, 0.875f},
        {"luma contrast 0", &_QxQuietrixSettings::lumaContrast, 0, [](auto &e) { return e.getContrast(Y); }, 0.5f},
        {"chroma smoothness 15, Cb", &_QxQuietrixSettings::chromaSmoothness, 15,
         [](auto &e) { return e.getSmoothness(Cb); }, 5.5f},
        {"sharpening amount 0", &_QxQuietrixSettings::usmAmount, 0, [](auto &e) { return e.getUSMAmount(); }, 1},
        {"sharpening amount 100", &_QxQuietrixSettings::usmAmount, 100, [](auto &e) { return e.getUSMAmount(); }, 2},
        {"sharpening amount 500", &_QxQuietrixSettings::usmAmount, 500, [](auto &e) { return e.getUSMAmount(); }, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh block and engine for each case keep one case's value from reaching the next;
        // only the field under test leaves its middle.
        _QxQuietrixSettings block = midpointBlock();
        block.*c.field = c.value;
        JNoiseFilterSettings engine;
        CopyToJNoiseFilterSettings(&block, &engine);
        // Off the middle the interpolation may round, so a few units in the last place are
        // allowed. Luma strength 15 is halfway up the upper half: 0.55 + 0.5 x (1 - 0.55) = 0.775.
        EXPECT_FLOAT_EQ(c.engineValue(engine), c.expected);
    }
}

TEST(QxSettings, SingleRoundingShowsInTheLastBit)
{
    _QxQuietrixSettings block = midpointBlock();
    block.usmRadius = 1.2f;
    JNoiseFilterSettings engine;
    CopyToJNoiseFilterSettings(&block, &engine);
    // EXPECT_FLOAT_EQ would accept plain 1.2f too, as it lies one unit in the last place below;
    // comparing the bits pins the exact rounding.
    EXPECT_EQ(bits(engine.getUSMRadius()), bits(1.2000002f));

    // To the engine and back: lumaContrast 10 is the engine's 1, but 1 comes back a bit above.
    block.lumaContrast = 1;
    // A contrast of 1 is a tenth of the way from 0.5 to 1, about 0.55 in the engine; mapping that
    // back does not return exactly 1.
    CopyToJNoiseFilterSettings(&block, &engine);
    _QxQuietrixSettings back = block;
    CopyFromJNoiseFilterSettings(&engine, &back);
    EXPECT_EQ(bits(back.lumaContrast), bits(1.0000002f));
    EXPECT_EQ(back.lumaStrength, 10.0f);
}

TEST(QxSettings, ReadingBackTakesChromaFromCrAndLeavesTheRunFields)
{
    JNoiseFilterSettings engine;
    engine.setStrength(Y, 0.55f);
    engine.setUSMAmount(5.0f);
    // Cr and Cb differ on purpose: only Cr's 0.75 is the middle that reads back as 10.
    engine.setStrength(Cr, 0.75f);
    engine.setStrength(Cb, 0.1f);
    // Both flags are set opposite to their defaults, so reading back a default would fail.
    engine.setUSMSuppressHalos(false);
    engine.setLowFreqFlag(true);

    const char path[] = "/profiles/a.qzp";
    // Initialised by position, so this list depends on the order of the struct's fields. The -1s
    // and 7s are markers the copy must overwrite; the other values must survive it.
    _QxQuietrixSettings block{path, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, 7, 7, 4, 1, 1, 640, 480};
    CopyFromJNoiseFilterSettings(&engine, &block);
    EXPECT_EQ(block.lumaStrength, 10.0f);
    // Above the middle, 100 block units make one engine unit: 200 + (5 - 3) x 100 = 400.
    EXPECT_EQ(block.usmAmount, 400.0f);
    EXPECT_EQ(block.chromaStrength, 10.0f);
    EXPECT_EQ(block.usmSuppressHalos, 0);
    EXPECT_EQ(block.lowFreqFlag, 1);
    // Compares addresses, not text: the block must still hold the very pointer it was given.
    EXPECT_EQ(block.profilePath, path);
    EXPECT_EQ(block.buildProfile, 1);
    EXPECT_EQ(block.saveProfile, 1);
    EXPECT_EQ(block.numThreads, 4);
    EXPECT_EQ(block.turbo, 1);
    EXPECT_EQ(block.background, 1);
    EXPECT_EQ(block.width, 640);
    EXPECT_EQ(block.height, 480);
}

TEST(QxSettings, MapFilterSettingSplitsAtTheMiddle)
{
    // x below the middle uses the lower half, at or above it (and NaN) the upper.
    EXPECT_EQ(mapFilterSetting(10, 0, 10, 20, 0, 3, 8), 3.0f);
    EXPECT_FLOAT_EQ(mapFilterSetting(5, 0, 10, 20, 0, 3, 8), 1.5f);
    // Halfway through the upper half: 3 + 0.5 x (8 - 3) = 5.5.
    EXPECT_FLOAT_EQ(mapFilterSetting(15, 0, 10, 20, 0, 3, 8), 5.5f);
    // NaN equals nothing, itself included, so the result has to be tested with isnan.
    EXPECT_TRUE(std::isnan(mapFilterSetting(NAN, 0, 10, 20, 0, 3, 8)));
}

TEST(JNoiseFilterSettings, DefaultsAndRanges)
{
    JNoiseFilterSettings settings;
    EXPECT_EQ(settings.getUSMAmount(), 1.6f);
    EXPECT_EQ(settings.getUSMRadius(), 1.2f);
    EXPECT_TRUE(settings.getUSMSuppressHalos());
    EXPECT_FALSE(settings.getLowFreqFlag());
    float low, mid, high;
    // The three range values come back through reference parameters.
    JNoiseFilterSettings::getUSMRadiusRange(low, mid, high);
    EXPECT_EQ(mid, 1.7f);
    JNoiseFilterSettings::getUSMAmountRange(low, mid, high);
    EXPECT_EQ(mid, 3.0f);
    // Moves Cb off its default first, so that the check below proves reset() restored it.
    settings.setStrength(Cb, 0.2f);
    settings.reset();
    EXPECT_EQ(settings.getStrength(Cb), 0.75f);
}

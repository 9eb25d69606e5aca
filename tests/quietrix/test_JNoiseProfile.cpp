#include "JColorPalette.h"
#include "JNoiseProfile.h"

#include <gtest/gtest.h>

using JImageLib::Cb;
using JImageLib::Cr;
using JImageLib::Y;

namespace {

// A sample at colour with level-0 noise v in every channel and levels 1 .. 4 as given.
JNoiseSample sampleAt(const JLabCoord &colour, float v, float higher = -1.0f)
{
    JNoiseSample sample;
    sample.lab = colour;
    for (int c = 0; c < 3; ++c) {
        sample.noise[c][0] = v;
        for (int level = 1; level < 5; ++level)
            sample.noise[c][level] = higher;
    }
    return sample;
}

void expectEveryCell(const J3DMap *map, float value)
{
    for (int i = 0; i < J3DMap::cellCount(); ++i)
        ASSERT_FLOAT_EQ(map->getCellValue(i), value) << "cell " << i;
}

} // namespace

TEST(JNoiseProfile, WithoutSamplesEveryMapReadsZero)
{
    JNoiseProfile profile;
    EXPECT_EQ(profile.origin(), JNoiseProfile::UserSelected);
    EXPECT_EQ(profile.sparseNoiseMap(Y).recordCount(), 72);
    profile.buildProfile();
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < 5; ++level)
            expectEveryCell(profile.getDenseMap(JImageLib::YCrCbIndex(c), level), 0.0f);
}

// One sample measured at level 0 only: its value spreads over every palette record and cell,
// and the levels above halve step by step, in the stored sample too.
TEST(JNoiseProfile, UnmeasuredLevelsHalve)
{
    JNoiseProfile profile;
    profile.addSample(sampleAt(JLabCoord(40.0f, 20.0f, 10.0f), 0.02f));
    profile.buildProfile();
    const float factors[5] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f};
    for (int c = 0; c < 3; ++c) {
        const auto channel = JImageLib::YCrCbIndex(c);
        SCOPED_TRACE(c);
        for (int level = 0; level < 5; ++level) {
            EXPECT_FLOAT_EQ(profile.getSample(0).noise[c][level], 0.02f * factors[level]) << level;
            expectEveryCell(profile.getDenseMap(channel, level), 0.02f * factors[level]);
        }
        for (int i = 0; i < 72; ++i)
            ASSERT_FLOAT_EQ(profile.sparseNoiseMap(channel).getRecord(i).value, 0.02f);
        for (int level = 1; level < 5; ++level)
            for (int i = 0; i < 72; ++i)
                ASSERT_FLOAT_EQ(profile.sparseDecayMap(channel, level).getRecord(i).value, factors[level]) << level;
    }
}

// Near one palette colour the noise map keeps the largest level-0 noise, the decay map the mean
// ratio; a sample without noise counts for the first and not the second.
TEST(JNoiseProfile, NoiseKeepsTheMaximumAndDecayTheMean)
{
    const JLabCoord colour = JColorPalette::getPalette()->getColor(2, 5);
    JNoiseProfile profile;
    profile.addSample(sampleAt(colour, 2.0f, 0.8f));
    profile.addSample(sampleAt(JLabCoord(colour.L + 0.5f, colour.a, colour.b), 3.0f, 1.8f));
    profile.addSample(sampleAt(colour, 0.0f, 0.0f));
    profile.buildProfile();
    const int record = 2 * 12 + 5;
    EXPECT_EQ(profile.sparseNoiseMap(Cr).getRecord(record).value, 3.0f);
    EXPECT_FLOAT_EQ(profile.sparseDecayMap(Cr, 1).getRecord(record).value, 0.5f);
    EXPECT_EQ(profile.sparseDecayMap(Cr, 1).getRecord(record).count, 2);
    EXPECT_EQ(profile.sparseNoiseMap(Cr).getRecord(record).count, 1);
}

// Lightness weighs 2.5 times: 4 in L is farther (100) than 9 in a (81).
TEST(JNoiseProfile, LightnessDominatesTheColourDistance)
{
    JSparseMapRecord base, lighter, redder;
    base.x = 50.0f;
    lighter.x = 54.0f;
    redder.x = 50.0f;
    redder.y = 9.0f;
    EXPECT_FLOAT_EQ(labDistanceFunc(base, lighter), 100.0f);
    EXPECT_FLOAT_EQ(labDistanceFunc(base, redder), 81.0f);
}

TEST(JNoiseProfile, PathGivesTheFileName)
{
    const struct {
        const char *path, *name;
    } cases[] = {{"/profiles/x.qzp", "x"}, {"/a/camera.test.qzp", "camera.test"}, {"/a/noext", "noext"},
                 {"plain.qzp", "plain"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        JNoiseProfile profile;
        profile.setPath(c.path);
        EXPECT_STREQ(profile.getFileName().utf8(), c.name);
        EXPECT_STREQ(profile.getPath().utf8(), c.path);
    }
}

TEST(JNoiseProfile, ResetKeepsHeaderPathAndOrigin)
{
    JNoiseProfile profile;
    profile.header().maker.set("Maker");
    profile.setPath("/p/a.qzp");
    profile.setOrigin(JNoiseProfile::BuiltFromImage);
    profile.addSample(sampleAt(JLabCoord(50, 0, 0), 0.01f));
    profile.buildProfile();
    profile.reset();
    EXPECT_EQ(profile.sampleCount(), 0);
    expectEveryCell(profile.getDenseMap(Cb, 2), 0.0f);
    EXPECT_TRUE(profile.header().maker.present);
    EXPECT_STREQ(profile.getFileName().utf8(), "a");
    EXPECT_EQ(profile.origin(), JNoiseProfile::BuiltFromImage);
}

TEST(JNoiseRecords, HeadersAndSamplesCopyEveryField)
{
    JNoiseProfileHdr fresh;
    EXPECT_FALSE(fresh.maker.present || fresh.iso.present || fresh.temperature.present || fresh.comment.present);
    JNoiseProfileHdr filled;
    filled.maker.set("Cam");
    filled.iso.set(400);
    filled.shutterspeed.set(0.01f);
    filled = fresh;
    EXPECT_FALSE(filled.maker.present);
    EXPECT_TRUE(filled.maker.value.isEmpty());
    EXPECT_FALSE(filled.iso.present);
    EXPECT_EQ(filled.iso.value, 0);

    JNoiseSample sample = sampleAt(JLabCoord(1, 2, 3), 0.5f, 0.25f);
    sample.region = {1, 2, 3, 4};
    sample.noise[2][4] = 7.0f;
    const JNoiseSample copy = sample;
    EXPECT_EQ(copy.region.bottom, 4);
    EXPECT_EQ(copy.noise[2][4], 7.0f);
    EXPECT_EQ(copy.lab.b, 3.0f);
    EXPECT_TRUE(JNoiseSample().used);
    EXPECT_EQ(JNoiseSample().region.right, 0);
}

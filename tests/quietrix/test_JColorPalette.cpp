/*
 * Checks the colour recipes, the palette table built from them, and the sparse map that gathers
 * measurements at the nearest of its points. Palette colours are compared in Lab, mostly for exact
 * equality, so the same floats must go through the same conversion on both sides. The map is
 * filled with records first, then sampled, and endSampling() settles the values, including those
 * of records that received no sample.
 */
#include "JColorPalette.h"
#include "JSparseMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

JLabCoord lab(float r, float g, float b)
{
    JLabCoord colour;
    colour.fromRGB(r, g, b);
    return colour;
}

// Exact on purpose: a recipe that computes in another order or precision can fail here although
// the colour looks the same.
void expectSameColour(const JLabCoord &actual, const JLabCoord &expected)
{
    EXPECT_EQ(actual.L, expected.L);
    EXPECT_EQ(actual.a, expected.a);
    EXPECT_EQ(actual.b, expected.b);
}

} // namespace

TEST(JColorPalette, RecipesGiveTheDocumentedRGB)
{
    const struct {
        const char *name;
        bool saturate;
        double r, g, b, k;
        // Scales above 1 move towards white: 0.5 at 1.5 becomes 0.5 + 0.5 * 0.5 = 0.75. Scales up
        // to 1 multiply. Saturation pulls each channel towards 0.5: 1 at 0.3 becomes 0.5 + 0.5 *
        // 0.3 = 0.65, and 0 becomes 0.35.
        float expected[3];
    } cases[] = {
        {"scale 1 keeps the base", false, 1, 0.5, 0, 1.0, {1.0f, 0.5f, 0.0f}},
        {"orange x 1.5 is half white", false, 1, 0.5, 0, 1.5, {1.0f, 0.75f, 0.5f}},
        {"orange x 0.4 is darker", false, 1, 0.5, 0, 0.4, {0.4f, 0.2f, 0.0f}},
        {"orange saturated 0.3", true, 1, 0.5, 0, 0.3, {0.65f, 0.5f, 0.35f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        float rgb[3];
        (c.saturate ? saturatedRGB : scaledRGB)(c.r, c.g, c.b, c.k, rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(rgb[i], c.expected[i]) << i;
        expectSameColour(c.saturate ? saturateRGB(c.r, c.g, c.b, c.k) : scaleRGB(c.r, c.g, c.b, c.k),
                         lab(rgb[0], rgb[1], rgb[2]));
    }
}

TEST(JColorPalette, EntriesFollowTheTable)
{
    const JColorPalette *palette = JColorPalette::getPalette();
    ASSERT_EQ(palette->nrows(), 6);
    ASSERT_EQ(palette->ncols(), 12);
    EXPECT_EQ(JColorPalette::getPalette(), palette) << "one palette per process";
    // The grey column runs 0.05, 0.25, 0.45, 0.6, 0.8, 0.95.
    const float greys[6] = {0.05f, 0.25f, 0.45f, 0.6f, 0.8f, 0.95f};
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const JLabCoord grey = palette->getColor(row, 11);
        const JLabCoord expected = lab(greys[row], greys[row], greys[row]);
        EXPECT_NEAR(grey.L, expected.L, 1e-4);
        EXPECT_NEAR(grey.a, 0.0f, 0.01f);
        EXPECT_NEAR(grey.b, 0.0f, 0.01f);
    }
    // Row 3 holds the pure base colours; column 0 has its own recipe (row 2 saturated red).
    expectSameColour(palette->getColor(3, 4), lab(0.0f, 1.0f, 0.0f));
    expectSameColour(palette->getColor(3, 0), lab(1.0f, 0.1f, 0.1f));
    expectSameColour(palette->getColor(2, 0), lab(0.65f, 0.35f, 0.35f));
    expectSameColour(palette->getColor(1, 5), lab(0.35f, 0.65f, 0.56f));

    // Each entry must find itself, which also proves that no two of the 72 are equal; of two equal
    // entries at least one would come back with the other's position.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 12; ++col) {
            int foundRow = -1, foundCol = -1;
            const JLabCoord entry = palette->getColor(row, col);
            expectSameColour(palette->findNearestEntry(entry, foundRow, foundCol), entry);
            EXPECT_EQ(foundRow * 12 + foundCol, row * 12 + col);
        }
}

TEST(JSparseMap, NearestRecordsAccumulate)
{
    JSparseMap map;
    map.addRecord(0, 0, 0);
    map.addRecord(2, 0, 0);
    map.addRecord(10, 0, 0);
    // A query halfway between two records goes to the first of them.
    EXPECT_EQ(map.indexOf(1, 0, 0), 0);
    EXPECT_EQ(map.indexOf(1.01f, 0, 0), 1);

    map.beginSampling();
    // 2.1 and 1.9 both fall to the record at 2, whose mean becomes (2 + 4) / 2 = 3. The two maxima
    // at 11 and 12 go to the record at 10, where the later, smaller 4 must not replace 5.
    map.addSampleMean(2.1f, 0, 0, 2.0f);
    map.addSampleMean(1.9f, 0, 0, 4.0f);
    map.addSampleMax(-1, 0, 0, -3.0f);
    map.addSampleMax(11, 0, 0, 5.0f);
    map.addSampleMax(12, 0, 0, 4.0f);
    EXPECT_EQ(map.getRecord(0).value, 0.0f) << "a maximum never ends below 0";
    EXPECT_EQ(map.getRecord(0).count, 1);
    map.endSampling();
    EXPECT_EQ(map.getRecord(1).value, 3.0f);
    EXPECT_EQ(map.getRecord(2).value, 5.0f);

    map.clear();
    ASSERT_EQ(map.recordCount(), 3);
    EXPECT_EQ(map.getRecord(2).x, 10.0f) << "clearing keeps the points";
    EXPECT_EQ(map.getRecord(2).count, 0);
    // With no measured record the weights sum to nothing, so this case needs an answer that does
    // not come from a division by zero.
    map.endSampling();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(map.getRecord(i).value, 0.0f) << "nothing measured interpolates to 0";
}

TEST(JSparseMap, UnmeasuredRecordsLeanOnTheNearest)
{
    JSparseMap map;
    for (float x : {0.0f, 1.0f, 5.0f, 9.0f, 9.0f})
        map.addRecord(x, 0, 0);
    map.beginSampling();
    map.addSampleMean(0, 0, 0, 10.0f);
    map.addSampleMean(9, 0, 0, 20.0f);
    map.endSampling();
    EXPECT_EQ(map.getRecord(3).value, 20.0f);
    EXPECT_EQ(map.getRecord(4).count, 0) << "the first of two equal records takes the sample";
    EXPECT_NEAR(map.getRecord(4).value, 20.0f, 1e-4) << "a record on a measured one takes its value";
    // The pull of the far record must fall off faster than the inverse squared distance, which
    // would give (10 + 20/64) / (1 + 1/64) = 10.15 and miss the tolerance. Inverse fourth powers
    // give 10.002.
    EXPECT_NEAR(map.getRecord(1).value, 10.0f, 0.01f);
    // From 5, the measured records lie 25 and 16 away (squared): the nearer one weighs more.
    EXPECT_GT(map.getRecord(2).value, 15.0f);
    EXPECT_LT(map.getRecord(2).value, 20.0f);

    // Without records a sample is dropped quietly, and indexOf() answers -1, but findNearest() has
    // no record to return and must throw.
    JSparseMap empty;
    EXPECT_EQ(empty.indexOf(0, 0, 0), -1);
    empty.addSampleMean(0, 0, 0, 1.0f);
    EXPECT_THROW(empty.findNearest(0, 0, 0), std::exception);
}

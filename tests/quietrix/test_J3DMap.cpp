/*
 * Checks how J3DMap sorts three coordinates into cells and how it fills cells that got no sample.
 * The scalar index is pinned by a table first, then serves as the reference for the vector one.
 * The sampling tests follow the order addSample, endSampling, read, first with values worked out
 * by hand and then against the NumPy model.
 */
#include "J3DMap.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(J3DMap, CoordinatesFallIntoTheirCells)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A boundary belongs to the cell below it: 0.125 is still in cell 0 and 1.0 in cell 7.
    // Coordinates outside 0 to 1 wrap round the eight cells, so 1.2 lands in 1 and -0.2 in 7,
    // while NaN and huge values give 0.
    const struct {
        float coordinate;
        int cell;
    } cases[] = {{0.0f, 0},    {0.125f, 0}, {0.1250156f, 0}, {0.12502f, 1}, {0.5f, 3},  {1.0f, 7},
                 {-0.1f, 0},   {-0.2f, 7},  {1.2f, 1},       {nan, 0},      {1e30f, 0}, {-1e30f, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.coordinate);
        EXPECT_EQ(J3DMap::cellOf(c.coordinate), c.cell);
        // The same rule on every axis, Y outermost.
        EXPECT_EQ(J3DMap::indexOf(c.coordinate, 0.0f, 0.0f), 64 * c.cell);
        EXPECT_EQ(J3DMap::indexOf(0.0f, c.coordinate, 0.0f), 8 * c.cell);
        EXPECT_EQ(J3DMap::indexOf(0.0f, 0.0f, c.coordinate), c.cell);
        const __m128i four = indexOf_SIMD(_mm_set1_ps(c.coordinate), _mm_set1_ps(0.5f), _mm_set1_ps(c.coordinate));
        alignas(16) int lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), four);
        // The middle axis is fixed at 0.5, cell 3, so a coordinate of 1.0 must give 448 + 24 + 7 =
        // 479.
        EXPECT_EQ(lanes[3], 64 * c.cell + 8 * 3 + c.cell);
    }
}

TEST(J3DMap, VectorIndicesEqualTheScalarOnes)
{
    // The range reaches beyond 0 to 1 on both sides, so wrapped coordinates are compared too. Each
    // round takes twelve values: four for each axis.
    const std::vector<float> values = qxtest::randomValues(3 * 4000, 7, -1.5f, 2.5f);
    for (std::size_t i = 0; i + 12 <= values.size(); i += 12) {
        const float *p = values.data() + i;
        alignas(16) int lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes),
                        indexOf_SIMD(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8)));
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(lanes[lane], J3DMap::indexOf(p[lane], p[4 + lane], p[8 + lane])) << i;
    }
}

TEST(J3DMap, SamplingAveragesAndSpreads)
{
    J3DMap none;
    none.endSampling();
    for (int i = 0; i < J3DMap::cellCount(); ++i)
        ASSERT_EQ(none.getCellValue(i), 0.0f) << "a map without samples reads 0 everywhere";

    J3DMap one;
    // Both colours lie between 0.5 and 0.625 on each axis, so they share a cell whose mean is (1 +
    // 3) / 2 = 2.
    one.addSample(0.55f, 0.55f, 0.55f, 1.0f);
    one.addSample(0.56f, 0.57f, 0.58f, 3.0f);
    EXPECT_TRUE(one.hasSample(0.5625f, 0.5625f, 0.5625f));
    EXPECT_FALSE(one.hasSample(0.9f, 0.5f, 0.5f));
    one.endSampling();
    for (int i = 0; i < J3DMap::cellCount(); ++i)
        ASSERT_FLOAT_EQ(one.getCellValue(i), 2.0f) << "one sampled cell (mean 2) fills the whole map";

    J3DMap two;
    two.addSample(0.0f, 0.0f, 0.0f, 1.0f);
    // 0.3 falls into cell 2 of the last axis, leaving cell 1 exactly halfway between the two
    // samples: (1 + 5) / 2 = 3.
    two.addSample(0.0f, 0.0f, 0.3f, 5.0f);
    two.endSampling();
    EXPECT_EQ(two.getCellValue(0), 1.0f);
    EXPECT_EQ(two.getCellValue(2), 5.0f);
    // Cells equally far from both sampled cells take the plain mean; nearer cells lean their way.
    EXPECT_FLOAT_EQ(two.getCellValue(1), 3.0f);
    EXPECT_FLOAT_EQ(two.lookup(0.2f, 0.2f, 0.2f), 3.0f);
    // This cell lies 7 steps from the sample of 1 but the root of 53 from the sample of 5, so the
    // smaller value weighs more.
    EXPECT_LT(two.lookup(0.9f, 0.0f, 0.0f), 3.0f);
    EXPECT_GT(two.lookup(0.0f, 0.0f, 0.9f), 3.0f);
}

TEST(J3DMap, EmptyCellsMatchTheNumpyInterpolation)
{
    // The skip returns from the function it stands in, so it must be in the test body itself.
    QX_REQUIRE_NUMPY();
    J3DMap map;
    const std::vector<float> colours = qxtest::randomValues(3 * 40, 11, 0.0f, 1.0f);
    const std::vector<float> values = qxtest::randomValues(40, 12, 0.001f, 0.05f);
    for (int s = 0; s < 40; ++s)
        map.addSample(colours[3 * s], colours[3 * s + 1], colours[3 * s + 2], values[s]);
    // What the model needs: the cells' sums and counts before endSampling.
    std::vector<float> input(2 * J3DMap::Cells, 0.0f);
    for (int s = 0; s < 40; ++s) {
        const int cell = J3DMap::indexOf(colours[3 * s], colours[3 * s + 1], colours[3 * s + 2]);
        // The first row holds the sums and the second the counts, which is why the job is Cells
        // wide and 2 high.
        input[std::size_t(cell)] += values[s];
        input[J3DMap::Cells + std::size_t(cell)] += 1.0f;
    }
    qxtest::RasterModel model("noise_model.py");
    const int job = model.add("map3d", "", {&input}, J3DMap::Cells, 2);
    ASSERT_TRUE(model.run());
    map.endSampling();
    const std::vector<float> &expected = model.result(job);
    ASSERT_EQ(expected.size(), std::size_t(J3DMap::Cells));
    for (int i = 0; i < J3DMap::Cells; ++i)
        EXPECT_FLOAT_EQ(map.getCellValue(i), expected[std::size_t(i)]) << "cell " << i;
}

/*
 * Checks the directed blur, the rasters that subtract, sum and average bands, and the wavelet
 * built from them. A band passes from a TableRaster through a blur to give the low-pass, and
 * subtracting that from the source gives the detail. Tests compare the results with the NumPy
 * model, with small fields worked out by hand, or with the source rebuilt from its bands. Rows are
 * computed while fetchAll or calcResult runs, so the chosen path has to stay in force until those
 * calls return.
 */
#include "JCPUInfo.h"
#include "JEx.h"
#include "JWaveletRasters.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Neither the width nor the height is a multiple of four, so the vector code also meets leftover
// columns.
constexpr int kBlurWidth = 37;
constexpr int kBlurHeight = 23;

std::vector<float> blurred(const std::vector<float> &band, int step, bool turbo)
{
    qxtest::TableRaster source(kBlurWidth, kBlurHeight, band);
    JIncrRaster_DirectedBlur blur(source, step);
    blur.setTurbo(turbo);
    return qxtest::fetchAll(blur);
}

} // namespace

// The plain paths give the model's bits; the vector blur, with its approximate reciprocals,
// stays within 2e-3 of the band's range.
TEST(JDirectedBlur, MatchesTheNumpyModel)
{
    QX_REQUIRE_NUMPY();
    const std::vector<float> band = qxtest::randomValues(kBlurWidth * kBlurHeight, 61);
    qxtest::RasterModel model;
    struct Case {
        int step;
        bool turbo, simd;
        int job;
    };
    std::vector<Case> cases;
    for (int step : {1, 2, 4, 8})
        for (bool turbo : {false, true})
            for (bool simd : {false, true})
                cases.push_back({step, turbo, simd,
                                 model.add("blur",
                                           "step=" + std::to_string(step) + " turbo=" + std::to_string(turbo) +
                                               " simd=" + std::to_string(simd),
                                           {&band}, kBlurWidth, kBlurHeight)});
    ASSERT_TRUE(model.run());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << (c.turbo ? " turbo" : "") << (c.simd ? " simd" : ""));
        std::vector<float> actual;
        // The vector branch relies on the vector paths being on when the test starts. The plain
        // branch turns them off only for its own scope.
        if (c.simd) {
            actual = blurred(band, c.step, c.turbo);
            const std::vector<float> &expected = model.result(c.job);
            for (std::size_t i = 0; i < actual.size(); ++i)
                ASSERT_NEAR(actual[i], expected[i], 2e-3) << i;
        } else {
            qxtest::ScalarPaths scalar;
            actual = blurred(band, c.step, c.turbo);
            qxtest::expectBitEqual(kBlurWidth, actual, model.result(c.job));
        }
    }
}

TEST(JDifferenceRasters, SubtractSumAndMeanAbsMatchTheNumpyModel)
{
    QX_REQUIRE_NUMPY();
    const std::vector<float> a = qxtest::randomValues(kBlurWidth * kBlurHeight, 1);
    const std::vector<float> b = qxtest::randomValues(kBlurWidth * kBlurHeight, 2);
    // The third input is far larger than the other two. Float addition rounds differently in
    // another order, so a sum that added its inputs in a different order could fail the bit
    // comparison.
    const std::vector<float> c = qxtest::randomValues(kBlurWidth * kBlurHeight, 3, -100.0f, 100.0f);
    qxtest::RasterModel model;
    const int difference = model.add("subtract", "", {&a, &b}, kBlurWidth, kBlurHeight);
    const int sum = model.add("sum", "", {&a, &b, &c}, kBlurWidth, kBlurHeight);
    const int meanAbs = model.add("meanabs", "", {&c}, kBlurWidth, kBlurHeight);
    ASSERT_TRUE(model.run());
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector" : "scalar");
        JCPUInfo::setVectorPathsForTesting(vector);
        // The same three sources feed all the rasters of a pass, so a row may be asked for again
        // after another raster has used it.
        qxtest::TableRaster ra(kBlurWidth, kBlurHeight, a), rb(kBlurWidth, kBlurHeight, b), rc(kBlurWidth, kBlurHeight, c);
        JIncrRaster_Subtract subtract(ra, rb);
        qxtest::expectBitEqual(kBlurWidth, qxtest::fetchAll(subtract), model.result(difference));
        JIncrRaster *inputs[] = {&ra, &rb, &rc};
        JIncrRaster_Sum summed(inputs, 3);
        qxtest::expectBitEqual(kBlurWidth, qxtest::fetchAll(summed), model.result(sum));
        JIncrRaster_MeanAbs mean(rc);
        // The model returns a single number for this job, and the match has to be exact on both
        // paths.
        EXPECT_EQ(mean.calcResult(), model.result(meanAbs).at(0));
        JCPUInfo::setVectorPathsForTesting(true);
    }
}

TEST(JDirectedBlur, SpikeLeavesTheLowPass)
{
    for (int step : {1, 2, 4}) {
        SCOPED_TRACE(step);
        // The field grows with the step so that the taps, up to 2 x step from the centre, stay
        // inside it. For step 4 the size is 25, the centre is 12 and the taps span 4 to 20.
        const int size = 4 * step + 9;
        std::vector<float> field(std::size_t(size * size), 0.0f);
        const int centre = size / 2;
        field[std::size_t(centre * size + centre)] = 1.0f;
        const float *rows[5];
        // The functions receive rows + 2, so they can index rows from -2 to 2, with neighbouring
        // entries lying step rows apart in the field.
        for (int k = -2; k <= 2; ++k)
            rows[k + 2] = field.data() + (centre + k * step) * size;
        // Every direction passes through the spike's four zero taps: D = 4 / 5, t = 1.016.
        const float deviation = directedVariance5x5(centre, step, 1.0f, rows + 2);
        EXPECT_EQ(deviation, 0.8f);
        EXPECT_FLOAT_EQ(deviation * 1.27f + 1e-10f, 1.016f);
        // An exact 0 means that the spike's own value adds nothing to its blurred result.
        EXPECT_EQ(directedBlur1(centre, step, rows + 2), 0.0f);

        for (bool vector : {true, false}) {
            JCPUInfo::setVectorPathsForTesting(vector);
            qxtest::TableRaster source(size, size, field);
            JIncrRaster_DirectedBlur low(source, step);
            JIncrRaster_Subtract detail(source, low);
            EXPECT_NEAR(qxtest::fetchAll(low)[std::size_t(centre * size + centre)], 0.0f, 1e-6);
            // The low-pass is 0 at the spike, so the detail there is 1 - 0 = 1: the whole spike
            // moves into the detail band.
            EXPECT_NEAR(qxtest::fetchAll(detail)[std::size_t(centre * size + centre)], 1.0f, 1e-6);
            JCPUInfo::setVectorPathsForTesting(true);
        }
    }
}

TEST(JDirectedBlur, EdgesKeepTheirSideAndFlatFieldsStay)
{
    const int size = 16;
    std::vector<float> edge(size * size), flat(size * size, 0.3f);
    // Columns 0 to 7 are dark and 8 to 15 bright, so columns 7 and 8 are the two sides of the
    // edge.
    for (int i = 0; i < size * size; ++i)
        edge[std::size_t(i)] = i % size >= 8 ? 1.0f : 0.0f;
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector" : "scalar");
        JCPUInfo::setVectorPathsForTesting(vector);
        qxtest::TableRaster edgeSource(size, size, edge), flatSource(size, size, flat);
        JIncrRaster_DirectedBlur edgeBlur(edgeSource, 1), flatBlur(flatSource, 2);
        const std::vector<float> edgeOut = qxtest::fetchAll(edgeBlur);
        const std::vector<float> flatOut = qxtest::fetchAll(flatBlur);
        JCPUInfo::setVectorPathsForTesting(true);
        for (int y = 0; y < size; ++y) {
            // At the first column of the bright side the vertical line is flat: t is tiny and the
            // bright neighbours win.
            EXPECT_NEAR(edgeOut[std::size_t(y * size + 8)], 1.0f, vector ? 1e-3 : 0.0) << y;
            EXPECT_NEAR(edgeOut[std::size_t(y * size + 7)], 0.0f, 1e-3) << y;
            // Border pixels are included, so the rows and columns supplied beyond the edge must
            // not pull a flat field away from 0.3.
            for (int x = 0; x < size; ++x)
                EXPECT_NEAR(flatOut[std::size_t(y * size + x)], 0.3f, vector ? 3e-4 : 1e-7);
        }
    }
}

TEST(JMeanAbs, LeavesOutTheLastRowAndColumn)
{
    qxtest::TableRaster source(4, 3, std::vector<float>(12, -2.0f));
    JIncrRaster_MeanAbs mean(source);
    // Of the 4 x 3 values only 3 x 2 count. Their magnitudes add up to 12, and the divisor is the
    // count plus 1e-4, so the result is slightly below 2.
    EXPECT_FLOAT_EQ(mean.calcResult(), 12.0f / 6.0001f);
    // The last row is not merely left out of the sum; it is never computed.
    EXPECT_EQ(source.computeCount(2), 0);
    EXPECT_FLOAT_EQ(mean.calcResult(), 12.0f / 6.0001f) << "a second call releases nothing twice";
}

TEST(JWavelet, BandsAndLastLowPassAddUpToTheSource)
{
    const std::vector<float> band = qxtest::randomValues(kBlurWidth * kBlurHeight, 7, 0.0f, 1.0f);
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector" : "scalar");
        JCPUInfo::setVectorPathsForTesting(vector);
        qxtest::TableRaster source(kBlurWidth, kBlurHeight, band);
        JIncrRaster *details[4], *lows[4];
        buildIncrWavelet(&source, 4, details, lows);
        // buildIncrWavelet hands back raw pointers that the caller has to delete. The owners are
        // declared after the source and before the sum, so the sum is destroyed first, then the
        // bands, and the source last.
        std::unique_ptr<JIncrRaster> owned[8];
        for (int k = 0; k < 4; ++k) {
            owned[2 * k].reset(details[k]);
            owned[2 * k + 1].reset(lows[k]);
        }
        // The blur at step 8 reads taps 16 pixels away, so the low-pass feeding it has to provide
        // at least 2 x 8 + 4 = 20 pixels beyond its edges.
        EXPECT_GE(lows[2]->reflection(), 2 * 8 + 4) << "level 3 blurs with step 8";
        // Only the last low-pass is added. The earlier ones are already split into the later
        // details and the last low-pass, so adding them would count them twice.
        JIncrRaster *parts[] = {details[0], details[1], details[2], details[3], lows[3]};
        JIncrRaster_Sum sum(parts, 5);
        const std::vector<float> rebuilt = qxtest::fetchAll(sum);
        JCPUInfo::setVectorPathsForTesting(true);
        for (std::size_t i = 0; i < band.size(); ++i)
            ASSERT_NEAR(rebuilt[i], band[i], 1e-6) << i;
    }

    qxtest::TableRaster single(kBlurWidth, kBlurHeight, band);
    JIncrRaster *one[] = {&single};
    JIncrRaster_Sum copy(one, 1);
    // A sum of one input has to be an exact copy, with no rounding.
    EXPECT_EQ(qxtest::fetchAll(copy), band);
    JIncrRaster *eleven[11] = {&single, &single, &single, &single, &single, &single,
                               &single, &single, &single, &single, &single};
    // Eleven inputs are too many, and the constructor has to throw before a row is fetched.
    // Repeating one raster is enough, as only the count matters.
    EXPECT_THROW(JIncrRaster_Sum(eleven, 11), JEx);
}

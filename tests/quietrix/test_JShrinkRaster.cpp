/*
 * Checks the shrinking of wavelet coefficients by a gain that depends on the local variance and on
 * a noise level looked up by colour. The first two tests send single rows through shrinkRow, with
 * maps built by uniformMap, and compare with values worked out by hand. The last one runs random
 * tables and a random noise map through both paths and compares them with each other. The path
 * switch is set before each fetch and put back to true afterwards, because the remaining tests
 * rely on that state.
 */
#include "J3DMap.h"
#include "JCPUInfo.h"
#include "JShrinkRaster.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A noise map holding one value everywhere.
J3DMap uniformMap(float value)
{
    // Every cell gets the same value, so the noise level no longer depends on which cell a pixel's
    // colour selects.
    J3DMap map;
    for (int i = 0; i < J3DMap::cellCount(); ++i)
        map.setCellValue(i, value);
    return map;
}

// Shrinks one row of `width` pixels of the given coefficients and variances at a colour, on
// the path the flags select.
std::vector<float> shrinkRow(const std::vector<float> &coefficients, const std::vector<float> &variances,
                             const std::vector<float> &y, const J3DMap &noise, const J3DMap *strength, float threshold,
                             float contrast)
{
    const int width = int(coefficients.size());
    // Both chroma inputs are held at 0.5, so only the luma argument can move a pixel to another
    // map cell.
    const std::vector<float> half(coefficients.size(), 0.5f);
    qxtest::TableRaster c(width, 1, coefficients), v(width, 1, variances), ry(width, 1, y), rcr(width, 1, half),
        rcb(width, 1, half);
    // The strength pointer may be null, in which case the threshold set below acts as the floor.
    JIncrRaster_Shrink shrink(c, ry, rcr, rcb, v, noise, strength);
    shrink.setThreshold(threshold);
    shrink.setContrast(contrast);
    return qxtest::fetchAll(shrink);
}

} // namespace

// The gain sqrt(1 - noise / variance), floored, times the contrast, on both paths.
TEST(JShrink, GainFollowsNoiseVarianceAndFloor)
{
    // NaN compares false with everything, so it can slip through a lower limit written with the
    // operands in the wrong order. The last table row pins down that it is treated like a variance
    // of 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With variance 0.04 and noise 0.03 the gain is sqrt(1 - 0.75) = 0.5, so 0.2 becomes 0.1. With
    // variance 0.001 and noise 0.01 the root has no real value and the floor 0.45 applies: -0.2 x
    // 1.5 x 0.45 = -0.135, which keeps the coefficient's sign.
    const struct {
        const char *name;
        float coefficient, variance, noise, floor, contrast, expected;
    } cases[] = {
        {"variance far above noise", 0.5f, 1.0f, 0.0001f, 0.0f, 1.0f, 0.5f * std::sqrt(0.9999f)},
        {"three quarters of the variance is noise", 0.2f, 0.04f, 0.03f, 0.0f, 1.0f, 0.1f},
        {"variance equal to noise gives the floor", 0.2f, 0.01f, 0.01f, 0.3f, 1.0f, 0.06f},
        {"variance below noise gives the floor", -0.2f, 0.001f, 0.01f, 0.45f, 1.5f, -0.2f * 1.5f * 0.45f},
        {"floor 1 passes the band but for the contrast", 0.3f, 0.001f, 0.5f, 1.0f, 0.5f, 0.15f},
        {"floor 0 and noise 0", 0.3f, 0.02f, 0.0f, 0.0f, 1.2f, 0.36f},
        {"variance 0 counts as 1e-8", 0.3f, 0.0f, 1e-8f, 0.25f, 1.0f, 0.075f},
        {"NaN variance counts as 1e-8", 0.3f, nan, 1e-8f, 0.25f, 1.0f, 0.075f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const J3DMap noise = uniformMap(c.noise);
        for (bool vector : {false, true}) {
            JCPUInfo::setVectorPathsForTesting(vector);
            const std::vector<float> out = shrinkRow({c.coefficient}, {c.variance}, {0.5f}, noise, nullptr, c.floor,
                                                     c.contrast);
            JCPUInfo::setVectorPathsForTesting(true);
            // The vector path is allowed a relative error, with 1e-7 added for rounding. For an
            // expected 0.1 that is about 4e-5, against a fixed 1e-6 on the plain path.
            EXPECT_NEAR(out[0], c.expected, vector ? 4e-4 * std::fabs(c.expected) + 1e-7 : 1e-6)
                << (vector ? "vector" : "plain");
        }
    }
}

// With a strength map the floor comes from the map at each pixel's colour, and the threshold
// has no effect.
TEST(JShrink, StrengthMapReplacesTheThreshold)
{
    const J3DMap noise = uniformMap(1.0f); // all noise: every pixel gets its floor
    J3DMap strength = uniformMap(0.2f);
    // The colour matches what shrinkRow passes for luma 0.9, so bright pixels read 0.7 and dark
    // ones keep 0.2.
    strength.setCellValue(J3DMap::indexOf(0.9f, 0.5f, 0.5f), 0.7f);
    // Coefficients of 1 and a contrast of 1 make each output equal to the floor that was used.
    const std::vector<float> coefficients(6, 1.0f), variances(6, 0.01f);
    // Bright and dark pixels are mixed within the first four, so a lookup shared by a whole group
    // of four would show up. The last two pixels cover the remainder.
    const std::vector<float> luma = {0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f};
    for (bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "vector" : "plain");
        JCPUInfo::setVectorPathsForTesting(vector);
        // A threshold that still had an effect would pull the outputs towards 0 or 1 instead of
        // the map's values.
        for (float threshold : {0.0f, 1.0f}) {
            const std::vector<float> out = shrinkRow(coefficients, variances, luma, noise, &strength, threshold, 1.0f);
            for (std::size_t x = 0; x < luma.size(); ++x)
                EXPECT_FLOAT_EQ(out[x], luma[x] > 0.5f ? 0.7f : 0.2f) << x;
        }
        JCPUInfo::setVectorPathsForTesting(true);
    }
}

// Rows whose width is no multiple of four: the vector path agrees with the plain one within the
// approximate reciprocal, pixel for pixel, at every colour cell.
TEST(JShrink, VectorPathAgreesWithThePlainOne)
{
    J3DMap noise;
    const std::vector<float> cells = qxtest::randomValues(J3DMap::Cells, 3, 1e-5f, 0.02f);
    for (int i = 0; i < J3DMap::Cells; ++i)
        noise.setCellValue(i, cells[std::size_t(i)]);
    for (int width : {1, 5, 13, 38}) {
        SCOPED_TRACE(width);
        const int height = 9;
        const std::size_t n = std::size_t(width) * height;
        const std::vector<float> coefficients = qxtest::randomValues(n, 4, -0.2f, 0.2f);
        const std::vector<float> variances = qxtest::randomValues(n, 5, 0.0f, 0.03f);
        const std::vector<float> y = qxtest::randomValues(n, 6, 0.0f, 1.0f);
        const std::vector<float> cr = qxtest::randomValues(n, 7, 0.2f, 0.8f);
        const std::vector<float> cb = qxtest::randomValues(n, 8, 0.2f, 0.8f);
        // Sources and shrinker are built anew for each run, so no computed rows carry over from
        // one path to the other.
        auto run = [&](bool vector) {
            JCPUInfo::setVectorPathsForTesting(vector);
            qxtest::TableRaster c(width, height, coefficients), v(width, height, variances), ry(width, height, y),
                rcr(width, height, cr), rcb(width, height, cb);
            JIncrRaster_Shrink shrink(c, ry, rcr, rcb, v, noise, nullptr);
            shrink.setThreshold(0.1f);
            shrink.setContrast(1.1f);
            std::vector<float> out = qxtest::fetchAll(shrink);
            JCPUInfo::setVectorPathsForTesting(true);
            return out;
        };
        const std::vector<float> plain = run(false);
        const std::vector<float> vector = run(true);
        for (std::size_t i = 0; i < n; ++i) {
            // Compared as gains: out / (coefficient x contrast).
            const double scale = std::fabs(double(coefficients[i]) * 1.1) + 1e-12;
            ASSERT_NEAR(vector[i] / scale, plain[i] / scale, 4e-4) << i;
        }
    }
}

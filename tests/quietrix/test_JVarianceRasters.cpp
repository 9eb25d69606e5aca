/*
 * Checks the two windowed variance rasters against the NumPy model, against each other's paths and
 * against inputs whose result is known. varianceOf builds a raster over a fixed-size band, sets
 * turbo and fetches all rows, so a test only chooses the raster type and its radius or step. The
 * path in force when varianceOf is called is the one that gets tested, so the switch has to be set
 * before the call. Tests that turn the vector paths off restore them before they end.
 */
#include "JCPUInfo.h"
#include "JEx.h"
#include "JVarianceRasters.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The width leaves one column after groups of four, and the odd height leaves a last even row with
// no partner in turbo mode.
constexpr int kBandWidth = 45;
constexpr int kBandHeight = 19;

// The trailing arguments go to the raster's constructor after the source: a radius for one type, a
// radius and a step for the other.
template <typename Raster, typename... Args>
std::vector<float> varianceOf(const std::vector<float> &band, bool turbo, Args... args)
{
    qxtest::TableRaster source(kBandWidth, kBandHeight, band);
    Raster raster(source, args...);
    raster.setTurbo(turbo);
    return qxtest::fetchAll(raster);
}

} // namespace

// Both rasters on both paths give the model's bits: the vector forms add the same values in
// the same order, four columns at a time.
TEST(JVarianceRasters, MatchTheNumpyModel)
{
    QX_REQUIRE_NUMPY();
    const std::vector<float> band = qxtest::randomValues(kBandWidth * kBandHeight, 112, -0.2f, 0.2f);
    qxtest::RasterModel model;
    struct Case {
        std::string what;
        int radius, step;
        bool turbo, simd;
        int job;
    };
    std::vector<Case> cases;
    // Turbo is tied to one radius here, and to one step below, which covers the mode without
    // doubling the number of cases.
    for (int radius = 1; radius <= 5; ++radius)
        for (bool simd : {false, true})
            cases.push_back({"variance", radius, 0, radius == 4, simd,
                             model.add("variance",
                                       "radius=" + std::to_string(radius) + " simd=" + std::to_string(simd) +
                                           " turbo=" + std::to_string(radius == 4),
                                       {&band}, kBandWidth, kBandHeight)});
    // The model is told which path to imitate as well, since the stepped raster's rounding can
    // differ between the two.
    for (int radius = 1; radius <= 3; ++radius)
        for (int step = 1; step <= 5; ++step)
            for (bool simd : {false, true})
                cases.push_back({"stepabs", radius, step, step == 3, simd,
                                 model.add("stepabs",
                                           "radius=" + std::to_string(radius) + " step=" + std::to_string(step) +
                                               " simd=" + std::to_string(simd) + " turbo=" + std::to_string(step == 3),
                                           {&band}, kBandWidth, kBandHeight)});
    ASSERT_TRUE(model.run());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " radius " << c.radius << " step " << c.step
                                        << (c.turbo ? " turbo" : "") << (c.simd ? " simd" : ""));
        // The path is switched for each case and restored before the comparison, so a failed check
        // does not leave it changed.
        JCPUInfo::setVectorPathsForTesting(c.simd);
        const std::vector<float> actual =
            c.what == "variance" ? varianceOf<JIncrRaster_Variance>(band, c.turbo, c.radius)
                                 : varianceOf<JIncrRaster_VarianceStepAbs>(band, c.turbo, c.radius, c.step);
        JCPUInfo::setVectorPathsForTesting(true);
        qxtest::expectBitEqual(kBandWidth, actual, model.result(c.job));
    }
}

// The stepped 5 x 5 window seeds more columns directly on the vector path, so the two paths
// agree up to the rounding of their running sums.
TEST(JVarianceRasters, StepAbsVectorAndScalarAgree)
{
    const std::vector<float> band = qxtest::randomValues(kBandWidth * kBandHeight, 5, -1.0f, 1.0f);
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        const std::vector<float> vector = varianceOf<JIncrRaster_VarianceStepAbs>(band, false, 2, step);
        // The guard has to come after the vector run. It lasts until the end of the loop body, so
        // the next step starts on the vector path again.
        qxtest::ScalarPaths scalar;
        const std::vector<float> plain = varianceOf<JIncrRaster_VarianceStepAbs>(band, false, 2, step);
        // The allowance grows with the value, and the 1e-9 covers results close to 0.
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_NEAR(vector[i], plain[i], 1e-5f * plain[i] + 1e-9f) << "column " << i % kBandWidth;
    }
}

TEST(JVarianceRasters, ConstantsImpulsesAndClampedRadii)
{
    const std::vector<float> constant(kBandWidth * kBandHeight, 0.25f);
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector" : "scalar");
        JCPUInfo::setVectorPathsForTesting(vector);
        for (int radius = 1; radius <= 5; ++radius)
            for (float v : varianceOf<JIncrRaster_Variance>(constant, false, radius))
                ASSERT_NEAR(v, 0.0625f, 1e-6f) << radius;
        for (int radius = 1; radius <= 3; ++radius)
            for (float v : varianceOf<JIncrRaster_VarianceStepAbs>(constant, false, radius, 2))
                ASSERT_NEAR(v, 0.0625f, 1e-6f) << radius;

        // One value a: a² / N inside every window that holds it, 0 outside.
        std::vector<float> impulse(kBandWidth * kBandHeight, 0.0f);
        // This is the centre of the band. With radius 4 the window reaches the value from columns
        // 18 to 26 and rows 5 to 13, well away from the borders.
        const int x0 = 22, y0 = 9;
        impulse[std::size_t(y0 * kBandWidth + x0)] = 0.5f;
        const std::vector<float> out = varianceOf<JIncrRaster_Variance>(impulse, false, 4);
        for (int y = 0; y < kBandHeight; ++y)
            for (int x = 0; x < kBandWidth; ++x) {
                const bool inside = std::abs(x - x0) <= 4 && std::abs(y - y0) <= 4;
                // The window holds 9 x 9 = 81 values, so the result inside is 0.25 / 81, about
                // 0.0031. The comparison is exact, so no residue may remain once the value has
                // left the window.
                ASSERT_EQ(out[std::size_t(y * kBandWidth + x)], inside ? 0.25f / 81.0f : 0.0f) << x << ", " << y;
            }

        const std::vector<float> band = qxtest::randomValues(kBandWidth * kBandHeight, 9);
        // A radius outside 1 to 5 is clamped by this raster: 0 behaves as 1 and 9 as 5.
        EXPECT_EQ(varianceOf<JIncrRaster_Variance>(band, false, 0), varianceOf<JIncrRaster_Variance>(band, false, 1));
        EXPECT_EQ(varianceOf<JIncrRaster_Variance>(band, false, 9), varianceOf<JIncrRaster_Variance>(band, false, 5));
        JCPUInfo::setVectorPathsForTesting(true);
    }

    qxtest::TableRaster source(kBandWidth, kBandHeight, constant);
    // The stepped raster refuses bad arguments instead of clamping them: a radius of 4, a step of
    // 65 and a step of 0 all throw.
    EXPECT_THROW(JIncrRaster_VarianceStepAbs(source, 4, 2), JEx);
    EXPECT_THROW(JIncrRaster_VarianceStepAbs(source, 2, 65), JEx);
    EXPECT_THROW(JIncrRaster_VarianceStepAbs(source, 2, 0), JEx);
}

TEST(JVarianceRasters, TurboCopiesEvenRowsDown)
{
    const std::vector<float> band = qxtest::randomValues(kBandWidth * kBandHeight, 3);
    // Both results live in the braced list until the loop ends, so the reference stays valid.
    for (const std::vector<float> &out : {varianceOf<JIncrRaster_Variance>(band, true, 4),
                                          varianceOf<JIncrRaster_VarianceStepAbs>(band, true, 2, 3)})
        for (int y = 1; y < kBandHeight; y += 2)
            for (int x = 0; x < kBandWidth; ++x)
                ASSERT_EQ(out[std::size_t(y * kBandWidth + x)], out[std::size_t((y - 1) * kBandWidth + x)]) << y;
}

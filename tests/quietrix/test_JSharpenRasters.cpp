/*
 * Checks the sharpening kernel, the vertical blur and the sharpener against a NumPy model, against
 * their own plain path and against values that follow by arithmetic. Most tests feed a fixed table
 * through a TableRaster, pull the rows with fetchAll and compare the result. Tests that switch
 * paths with setVectorPathsForTesting set it back to true afterwards, so that later tests run with
 * the vector paths on.
 */
#include "JCPUInfo.h"
#include "JSharpenRasters.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(JSharpen, KernelsMatchTheNumpyGaussian)
{
    QX_REQUIRE_NUMPY();
    const struct {
        float radius;
        int n;
    } cases[] = {{0.4f, 1}, {1.0f, 1}, {1.2f, 2}, {1.7f, 2}, {3.0f, 3}, {5.0f, 3}};
    qxtest::RasterModel model("noise_model.py");
    // The kernel depends on the radius alone, so each job carries a one-pixel placeholder as its
    // input.
    const std::vector<float> unused(1, 0.0f);
    std::vector<int> jobs;
    for (const auto &c : cases)
        jobs.push_back(model.add("gauss", "radius=" + std::to_string(c.radius), {&unused}, 1, 1));
    // Results are read only after the run. jobs[i] belongs to cases[i] because the loop above adds
    // the jobs in table order.
    ASSERT_TRUE(model.run());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].radius);
        float taps[19];
        EXPECT_EQ(gaussianTaps(cases[i].radius, taps), cases[i].n);
        const std::vector<float> &expected = model.result(jobs[i]);
        ASSERT_EQ(expected.size(), 19u);
        float total = 0.0f;
        for (int k = 0; k < 19; ++k) {
            // The C library's exp and NumPy's may differ in the last bit.
            EXPECT_NEAR(taps[k], expected[std::size_t(k)], 2e-7) << "tap " << k - 9;
            // The support is exact: 3 x n taps on each side of the centre are nonzero and the rest
            // are 0. For radius 1.2, n is 2, so k = 3 to 15 are filled while 0 to 2 and 16 to 18
            // stay 0.
            EXPECT_EQ(taps[k] == 0.0f, std::abs(k - 9) > 3 * cases[i].n) << "tap " << k - 9;
            total += taps[k];
        }
        EXPECT_NEAR(total, 1.0f, 1e-6);
        qxtest::TableRaster source(1, 1, {0.0f});
        JIncrRaster_VBlur blur(source, cases[i].radius);
        EXPECT_EQ(blur.halfTaps(), 3 * cases[i].n);
    }
}

TEST(JSharpen, VerticalBlurVectorPathGivesThePlainBits)
{
    // The widths mix multiples of 16 with ones that leave a remainder, so leftover columns are
    // compared too.
    for (int width : {3, 13, 16, 17, 37, 64}) {
        for (float radius : {0.4f, 1.7f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", radius " << radius);
            const int height = 23;
            const std::vector<float> band = qxtest::randomValues(std::size_t(width) * height, unsigned(width), 0.0f, 1.0f);
            std::vector<float> results[2];
            for (bool vector : {false, true}) {
                JCPUInfo::setVectorPathsForTesting(vector);
                qxtest::TableRaster source(width, height, band);
                JIncrRaster_VBlur blur(source, radius);
                // The bool serves as the index: results[0] holds the plain output and results[1]
                // the vector output.
                results[vector] = qxtest::fetchAll(blur);
                JCPUInfo::setVectorPathsForTesting(true);
            }
            qxtest::expectBitEqual(width, results[1], results[0]);
        }
    }
}

TEST(JSharpen, AmountOneAndUniformSourcesPassUnchanged)
{
    const int width = 29, height = 17;
    const std::vector<float> band = qxtest::randomValues(std::size_t(width) * height, 3, 0.0f, 1.0f);
    for (float radius : {0.4f, 1.2f, 3.0f}) {
        SCOPED_TRACE(radius);
        qxtest::TableRaster source(width, height, band);
        JIncrRaster_Sharpen sharpen(source, radius, 1.0f);
        const std::vector<float> out = qxtest::fetchAll(sharpen);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], band[i], 1e-6) << i;

        for (bool halos : {false, true}) {
            // A flat field has no detail to amplify, so even amount 5 has to leave 0.37 in place,
            // with halo suppression on or off.
            qxtest::TableRaster flat(width, height, std::vector<float>(band.size(), 0.37f));
            JIncrRaster_Sharpen strong(flat, radius, 5.0f);
            strong.suppressHalos(halos);
            for (float v : qxtest::fetchAll(strong))
                ASSERT_NEAR(v, 0.37f, 1e-5);
        }
    }
}

// A step edge sharpened hard: without halo suppression it overshoots; with it every value stays
// within half of min(s, 1 - s) of its source, so 0 and 1 never move.
TEST(JSharpen, HaloSuppressionBoundsTheOvershoot)
{
    const int width = 40, height = 9;
    std::vector<float> band(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            band[std::size_t(y * width + x)] = x < 12 ? 0.0f : x < 26 ? 0.5f : 1.0f;
    qxtest::TableRaster plainSource(width, height, band), boundedSource(width, height, band);
    JIncrRaster_Sharpen plain(plainSource, 1.7f, 4.0f);
    JIncrRaster_Sharpen bounded(boundedSource, 1.7f, 4.0f);
    bounded.suppressHalos(true);
    const std::vector<float> free = qxtest::fetchAll(plain);
    const std::vector<float> held = qxtest::fetchAll(bounded);
    // The unbounded run has to leave the range 0 to 1 at both ends, otherwise the bounds checked
    // below would show nothing.
    EXPECT_LT(*std::min_element(free.begin(), free.end()), -0.05f);
    EXPECT_GT(*std::max_element(free.begin(), free.end()), 1.05f);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const float s = band[i];
        if (s == 0.0f || s == 1.0f) {
            ASSERT_EQ(held[i], s) << i;
        } else {
            // The source is 0.5 here, so the allowed move is half of min(0.5, 0.5), or 0.25, which
            // gives the range 0.25 to 0.75.
            ASSERT_TRUE(held[i] >= 0.25f && held[i] <= 0.75f) << i << ": " << held[i];
        }
    }
}

/*
 * Checks the colour conversions from 16-bit pixels to unit floats, to the luma and chroma channels
 * and to XYZ and Lab, and the way back. SolidImage stands at both ends of the raster chain: it
 * supplies constant pixels to the reading rasters and records what the writing sink puts out. The
 * sink is run with the vector paths on and off, a static switch that each such test must set back
 * to true for the tests after it. The Lab conversions are compared with Little CMS, using the same
 * white point on both sides.
 */
#include "JCPUInfo.h"
#include "JColor.h"
#include "JColorRasters.h"
#include "JImageAdapter.h"
#include "JPixel.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

// An image of one colour that keeps the rows written to it.
class SolidImage : public JImageAdapter
{
public:
    SolidImage(int width, int height, JPixel colour) : m_width(width), m_height(height), m_colour(colour) {}
    int width() override { return m_width; }
    int height() override { return m_height; }
    void getRow(int, int leftX, int rightX, JPixel *pixels) override
    {
        for (int i = 0; i <= rightX - leftX; ++i)
            pixels[i] = m_colour;
    }
    void putRow(int y, int leftX, int rightX, JPixel *pixels) override
    {
        // Both column bounds are inclusive, hence the + 1. The pixels are copied because the
        // pointer is only known to be valid during the call, while the tests look at the rows
        // after the sink has finished.
        written.push_back({y, leftX, rightX, std::vector<JPixel>(pixels, pixels + rightX - leftX + 1)});
    }

    struct Row {
        int y, leftX, rightX;
        std::vector<JPixel> pixels;
    };
    std::vector<Row> written;

private:
    int m_width, m_height;
    JPixel m_colour;
};

struct Rgb16 {
    int r, g, b;
};

// Writes one row of constant Y, Cr and Cb through the sink and answers the first pixel written.
JPixel writtenPixel(float y, float cr, float cb, bool vectorPath)
{
    const int width = 7;
    qxtest::TableRaster luma(width, 1, std::vector<float>(width, y));
    qxtest::TableRaster red(width, 1, std::vector<float>(width, cr));
    qxtest::TableRaster blue(width, 1, std::vector<float>(width, cb));
    SolidImage out(width, 1, {});
    JCPUInfo::setVectorPathsForTesting(vectorPath);
    JIncrRaster_ToRGB sink(luma, red, blue, &out, 0, width - 1, 0);
    qxtest::fetchAll(sink);
    JCPUInfo::setVectorPathsForTesting(true);
    // A non-fatal check, so a sink that wrote nothing is reported here, and at(0) then throws
    // instead of reading past the end.
    EXPECT_EQ(out.written.size(), 1u);
    return out.written.at(0).pixels.at(3);
}

// The white that RGB (1, 1, 1) maps to in RgbToLab below. It is passed to Little CMS explicitly
// because that library's own default white is D50, which would shift every reference value.
const cmsCIEXYZ kD65 = {0.950456, 1.0, 1.088754};

} // namespace

TEST(JColor, SixteenBitValuesBecomeUnitFloats)
{
    // Compared bit for bit: the pattern is 2^-16 * (1 + 2^-16), the float nearest to 1/65535. With
    // it 65535 scales to exactly 1.0, which the check on row[0] relies on.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kInverse65535), 0x37800080u);
    SolidImage image(5, 2, {65535, 32768, 0, 123});
    JIncrRaster_AdapterToRGBX rgbx(&image, 0, 4);
    const float *row = rgbx.getScanline(1);
    EXPECT_EQ(row[0], 1.0f);
    EXPECT_FLOAT_EQ(row[1], 0.50000763f);
    EXPECT_EQ(row[2], 0.0f);
    // Four floats per pixel, so index 16 is the red of column 4, the last one requested.
    EXPECT_EQ(row[4 * 4], 1.0f);
}

TEST(JColor, WhiteAndGreyThroughTheSinkOnBothPaths)
{
    const struct {
        const char *what;
        float y, cr, cb;
        // The two paths differ by at most one step. For grey, 0.5 * 65535 = 32767.5 becomes 32768
        // when rounded and 32767 when truncated. Values outside 0 to 1 must end at the limits on
        // both paths rather than wrap around in 16 bits.
        Rgb16 vector, scalar;
    } cases[] = {
        // White: Y 1, Cr 0.5, Cb 0.50010002; the vector path rounds, the plain path truncates.
        {"white", 1.0f, 0.5f, 0.50010002f, {65535, 65533, 65535}, {65535, 65532, 65535}},
        {"grey 0.5", 0.5f, 0.5f, 0.5f, {32768, 32768, 32768}, {32767, 32767, 32767}},
        {"too bright", 1.2f, 0.5f, 0.5f, {65535, 65535, 65535}, {65535, 65535, 65535}},
        {"below black", -0.3f, 0.5f, 0.5f, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool vectorPath : {true, false}) {
            SCOPED_TRACE(vectorPath ? "vector" : "scalar");
            const JPixel p = writtenPixel(c.y, c.cr, c.cb, vectorPath);
            const Rgb16 &expected = vectorPath ? c.vector : c.scalar;
            EXPECT_EQ(p.r, expected.r);
            EXPECT_EQ(p.g, expected.g);
            EXPECT_EQ(p.b, expected.b);
            EXPECT_EQ(p.x, 65535);
        }
    }
}

TEST(JColor, WhitePixelSplitsIntoTheEngineChannels)
{
    float y, cr, cb;
    JPixel{65535, 65535, 65535, 0}.toYCrCb(y, cr, cb);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(cr, 0.5f);
    EXPECT_EQ(cb, 0.50010002f);

    // The raster route must give the same Cb as the single-pixel route above, down to the last
    // bit. Column 5 is the last of the six.
    SolidImage image(6, 1, {65535, 65535, 65535, 0});
    JIncrRaster_AdapterToRGBX rgbx(&image, 0, 5);
    JIncrRaster_RGBXToYCrCb blue(&rgbx, JImageLib::Cb);
    EXPECT_EQ(blue.getScanline(0)[5], 0.50010002f);
}

// The sink writes exactly the requested columns, from its offset on, whatever the width.
TEST(JColor, SinkWritesTheRequestedColumnsOnly)
{
    for (bool vectorPath : {true, false}) {
        SCOPED_TRACE(vectorPath);
        const int width = 11;
        // The ramp restarts on each row, so both rows must come out alike. Chroma of 0.5 is
        // neutral, which leaves red equal to luma.
        std::vector<float> ramp(width * 2);
        for (int i = 0; i < width * 2; ++i)
            ramp[std::size_t(i)] = float(i % width) / 16.0f;
        qxtest::TableRaster luma(width, 2, ramp);
        qxtest::TableRaster neutral(width, 2, std::vector<float>(width * 2, 0.5f));
        SolidImage out(100, 2, {});
        JCPUInfo::setVectorPathsForTesting(vectorPath);
        JIncrRaster_ToRGB sink(luma, neutral, neutral, &out, 40, 46, 3);
        qxtest::fetchAll(sink);
        // Set back before the ASSERT below, because a failing ASSERT leaves the test at once and
        // would keep the vector paths off.
        JCPUInfo::setVectorPathsForTesting(true);
        ASSERT_EQ(out.written.size(), 2u);
        for (const auto &row : out.written) {
            EXPECT_EQ(row.leftX, 40);
            EXPECT_EQ(row.rightX, 46);
            // Entry 3 of the scanline is column 40: luma 3 / 16 of full scale.
            EXPECT_NEAR(row.pixels[0].r, 3.0 / 16 * 65535, 1.0);
            // Seven columns from offset 3 use entries 3 to 9. The tolerance of 1 admits both
            // rounding and truncation: 3 / 16 * 65535 = 12287.8 may be stored as 12288 or 12287.
            EXPECT_NEAR(row.pixels[6].r, 9.0 / 16 * 65535, 1.0);
        }
    }
}

TEST(JColor, RgbToLab)
{
    float x, y, z;
    convertRGBToXYZ(1, 1, 1, x, y, z);
    EXPECT_FLOAT_EQ(x, 0.950456f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    EXPECT_FLOAT_EQ(z, 1.088754f);
    JLabCoord white;
    white.fromRGB(1, 1, 1);
    EXPECT_NEAR(white.L, 100.0f, 1e-4);
    EXPECT_NEAR(white.a, 0.0f, 1e-4);
    EXPECT_NEAR(white.b, 0.0f, 1e-4);

    JLabCoord red;
    red.fromPixel({65535, 0, 0, 0});
    EXPECT_NEAR(red.L, 53.24f, 0.005);
    EXPECT_NEAR(red.a, 80.09f, 0.005);
    EXPECT_NEAR(red.b, 67.20f, 0.005);

    EXPECT_EQ(red.deltaESqr(red), 0.0f);
    EXPECT_EQ(red.deltaESqr(white), white.deltaESqr(red));
}

// Little CMS as the reference, with the engine's white point; values on both sides of the
// curve's linear part. That part's slope is 7.787 here and 841/108 in Little CMS, which moves a
// and b by up to 1.6e-4 when a channel lies in it.
TEST(JColor, XyzLabConversionsAgreeWithLittleCms)
{
    const double values[] = {0.0, 0.002, 0.0088, 0.009, 0.05, 0.18, 0.5, 0.9, 1.05};
    for (double x : values)
        for (double y : values)
            for (double z : values) {
                SCOPED_TRACE(testing::Message() << x << " " << y << " " << z);
                const cmsCIEXYZ xyz = {x, y, z};
                cmsCIELab reference;
                cmsXYZ2Lab(&kD65, &reference, &xyz);
                float l, a, b;
                convertXYZToLab(float(x), float(y), float(z), l, a, b);
                // The limit applies to the ratio to white, so equal inputs can fall on different
                // sides: 0.0088 gives 0.00926 for X, on the curve, but 0.00808 for Z, in the
                // linear part. Y needs no division because its white is 1.
                const bool linear = x / kD65.X <= 0.008856 || y <= 0.008856 || z / kD65.Z <= 0.008856;
                const double tolerance = linear ? 2e-4 : 1e-4;
                EXPECT_NEAR(l, reference.L, 1e-4);
                EXPECT_NEAR(a, reference.a, tolerance);
                EXPECT_NEAR(b, reference.b, tolerance);
            }
    // The linear part ends near L = 8, so 5 and 8.5 lie on either side. The grid also holds
    // colours with negative XYZ: L 0 with a -80 gives 16/116 - 80/500 = -0.022 for X, and the
    // result must follow the straight line below zero instead of being clamped.
    for (double l : {0.0, 5.0, 8.5, 25.0, 53.0, 90.0, 100.0})
        for (double a : {-80.0, -10.0, 0.0, 30.0, 90.0})
            for (double b : {-90.0, -5.0, 0.0, 40.0, 80.0}) {
                SCOPED_TRACE(testing::Message() << l << " " << a << " " << b);
                const cmsCIELab lab = {l, a, b};
                cmsCIEXYZ reference;
                cmsLab2XYZ(&kD65, &reference, &lab);
                float x, y, z;
                convertLabToXYZ(float(l), float(a), float(b), x, y, z);
                EXPECT_NEAR(x, reference.X, 1e-4);
                EXPECT_NEAR(y, reference.Y, 1e-4);
                EXPECT_NEAR(z, reference.Z, 1e-4);
            }
}

TEST(JColor, XyzToRgbClampsBeforeTheGamma)
{
    float r, g, b;
    // A negative base raised to a fractional power is NaN, so the limit has to be applied to the
    // linear value, ahead of the gamma curve.
    convertXYZToRGB(-0.2f, -0.1f, -0.3f, r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
    // Comparisons with NaN are false, so the order in which the clamp asks its questions decides
    // the result; here it must end at the upper limit and not pass NaN on.
    convertXYZToRGB(NAN, 0, 0, r, g, b);
    EXPECT_EQ(r, 1.0f) << "NaN counts as not below 1";
}

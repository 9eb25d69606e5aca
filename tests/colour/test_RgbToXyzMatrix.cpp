/*
 * Compares buildRgbToXyzMatrix with two independent computations of the same matrix, Little CMS
 * and a NumPy script, over a table of primaries. Each table row supplies white, red, green and
 * blue as xy pairs, and the three results must agree element by element. The NumPy half runs only
 * when the script answers, while the Little CMS half runs in every case. Further tests cover
 * inputs that have no matrix and the round trip through the inverse.
 */
#include "RgbToXyzMatrix.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

struct PrimariesCase
{
    const char *name;
    ChromaticityXy white, red, green, blue;
};

const std::vector<PrimariesCase> kPrimaries = {
    {"sRGB D65", {0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}},
    {"Adobe RGB D65", {0.3127, 0.3290}, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}},
    {"ProPhoto D50", {0.3457, 0.3585}, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}},
    {"synthetic A", {0.4476, 0.4074}, {0.68, 0.31}, {0.25, 0.65}, {0.16, 0.02}},
};

// Little CMS places the same matrix's columns into the colorant tags of a profile it makes from
// primaries: its own, unexported routine, read back through the tags.
Matrix3 littleCmsMatrix(const PrimariesCase &c)
{
    const cmsCIExyY white = {c.white.x, c.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries = {{c.red.x, c.red.y, 1.0}, {c.green.x, c.green.y, 1.0}, {c.blue.x, c.blue.y, 1.0}};
    // The three channels share one curve. The profile keeps its own copy, so the curve is freed
    // right after creation, and once only, because the array holds the same pointer three times.
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve *curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    Matrix3 m = {};
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c2 = 0; c2 < 3; ++c2) {
        // The pointer belongs to the profile, so the numbers have to be copied out before
        // cmsCloseProfile.
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, tags[c2]));
        m[0][c2] = xyz->X;
        m[1][c2] = xyz->Y;
        m[2][c2] = xyz->Z;
    }
    cmsCloseProfile(profile);
    return m;
}

// The reference script's output lines, or none when Debian's Python with NumPy is missing.
QStringList numpyReference(const QByteArray &input)
{
    return lumoratest::numpyScriptLines(QStringLiteral("wb_reference.py"), input);
}

TEST(RgbToXyzMatrix, equalsLittleCmsAndNumpy)
{
    QByteArray input;
    // Seventeen significant digits carry a double through text unchanged, so the script starts
    // from exactly the same inputs. One line per case keeps output line i matched to case i.
    for (const PrimariesCase &c : kPrimaries)
        input += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 5000 0\n")
                     .arg(c.white.x, 0, 'g', 17).arg(c.white.y, 0, 'g', 17).arg(c.red.x, 0, 'g', 17)
                     .arg(c.red.y, 0, 'g', 17).arg(c.green.x, 0, 'g', 17).arg(c.green.y, 0, 'g', 17)
                     .arg(c.blue.x, 0, 'g', 17).arg(c.blue.y, 0, 'g', 17).toLatin1();
    const QStringList numpy = numpyReference(input);
    // Any other number of lines, none included, switches the NumPy comparison off, and the test
    // then rests on Little CMS alone.
    const bool haveNumpy = numpy.size() == int(kPrimaries.size());
    if (!haveNumpy)
        std::printf("NumPy reference not run: /usr/bin/python3 with numpy is missing\n");
    for (size_t i = 0; i < kPrimaries.size(); ++i) {
        const PrimariesCase &c = kPrimaries[i];
        SCOPED_TRACE(c.name);
        const std::optional<Matrix3> m = buildRgbToXyzMatrix(c.white, c.red, c.green, c.blue);
        ASSERT_TRUE(m.has_value());
        const Matrix3 lcms = littleCmsMatrix(c);
        const QStringList reference = haveNumpy ? numpy.value(int(i)).split(' ') : QStringList();
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR((*m)[r][k], lcms[r][k], 1e-9) << r << "," << k;
                if (haveNumpy) {
                    // The script's nine numbers run row by row: row 1, column 2 is field 1 * 3 + 2
                    // = 5.
                    EXPECT_NEAR((*m)[r][k], reference.value(r * 3 + k).toDouble(), 1e-9) << r << "," << k;
                }
            }
        }
        // RGB white lands on D50.
        const Vector3 white = applyMatrix3(*m, {1.0, 1.0, 1.0});
        EXPECT_NEAR(white[0], 0.9642, 1e-9);
        EXPECT_NEAR(white[1], 1.0, 1e-9);
        EXPECT_NEAR(white[2], 0.8249, 1e-9);
    }
}

TEST(RgbToXyzMatrix, degenerateInputsGiveNothing)
{
    const ChromaticityXy red = {0.64, 0.33}, green = {0.3, 0.6}, blue = {0.15, 0.06};
    // Turning xy into XYZ divides by y, so a white with y = 0 has no XYZ.
    EXPECT_FALSE(buildRgbToXyzMatrix({0.3127, 0.0}, red, green, blue).has_value()) << "white with y = 0";
    // Equal primaries make two equal columns, so the determinant is 0 and no scaling of the
    // columns is defined.
    EXPECT_FALSE(buildRgbToXyzMatrix({0.3127, 0.329}, red, red, blue).has_value()) << "two equal primaries";
    EXPECT_FALSE(buildRgbToXyzMatrix({0.0, 0.0}, {0, 0}, {0, 0}, {0, 0}).has_value()) << "absent tags";
    EXPECT_FALSE(invertMatrix3(Matrix3{}).has_value());
}

TEST(RgbToXyzMatrix, inverseUndoesTheMatrix)
{
    const std::optional<Matrix3> m = buildRgbToXyzMatrix({0.3127, 0.329}, {0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06});
    ASSERT_TRUE(m.has_value());
    const std::optional<Matrix3> inverse = invertMatrix3(*m);
    ASSERT_TRUE(inverse.has_value());
    // Only double rounding separates the product from the identity, hence a tighter limit than the
    // 1e-9 used against the references.
    const Matrix3 identity = multiplyMatrix3(*inverse, *m);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(identity[r][k], r == k ? 1.0 : 0.0, 1e-12);
}

} // namespace

/*
 * Checks how LensDB finds the distortion coefficients a, b and c of a lens at a focal length, and
 * how it derives the constant terms that go with them. The lookup is tested first on a lens record
 * alone, then by camera and lens names through a small database built in a fixture. Outputs are
 * filled with marker values before most calls, so that a refused lookup can be shown to have
 * written nothing. The resize tests then check the constant terms against hand-worked cases and a
 * Python reference script.
 */
#include "LensDB.h"
#include "LensTestSupport.h"

#include "MarkingTranslator.h"
#include "MessageCapture.h"
#include "MetadataTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

using lumoratest::calibrationRow;
using lumoratest::makeCamera;
using lumoratest::makeLens;

namespace {

// No row in these tests holds this value, so finding it in a result means the lookup did not write
// that field.
constexpr float kUntouched = -99.0f;

Coefficients_tag untouchedResult()
{
    return calibrationRow(kUntouched, kUntouched, kUntouched, kUntouched);
}

TEST(LensCoefficients, RowsInterpolatedAndClamped)
{
    LensNode_tag lens = makeLens("g", "Zoom", 1.0f, {calibrationRow(18, 0.01f, -0.02f, 0.005f), calibrationRow(55, 0, -0.01f, 0)});
    const LensNode_tag single = makeLens("g", "Prime", 1.0f, {calibrationRow(50, 0.001f, 0.002f, 0.003f)});
    struct Case
    {
        const LensNode_tag *lens;
        float focal;
        int result;
        Coefficients_tag expected;
    };
    const Case cases[] = {
        {&lens, 18.0f, 0, calibrationRow(18, 0.01f, -0.02f, 0.005f)},
        // Between rows the coefficients are interpolated and the focal length stays the caller's.
        {&lens, 36.5f, 0, calibrationRow(kUntouched, 0.005f, -0.015f, 0.0025f)},
        // Up to 10 % outside the range the end rows stand, whole.
        {&lens, 16.5f, 0, calibrationRow(18, 0.01f, -0.02f, 0.005f)},
        {&lens, 60.0f, 0, calibrationRow(55, 0, -0.01f, 0)},
        {&lens, 16.0f, -1, untouchedResult()},
        {&lens, 61.0f, -1, untouchedResult()},
        {&single, 45.0f, 0, calibrationRow(50, 0.001f, 0.002f, 0.003f)},
        {&single, 52.0f, 0, calibrationRow(50, 0.001f, 0.002f, 0.003f)},
        {&single, 55.0f, 0, calibrationRow(50, 0.001f, 0.002f, 0.003f)},
        {&single, 44.0f, -1, untouchedResult()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lens->menuLens.constData() << " at " << c.focal);
        Coefficients_tag result = untouchedResult();
        EXPECT_EQ(LensDB::getCoefficients(c.lens, 1.0f, c.focal, result), c.result);
        EXPECT_FLOAT_EQ(result.focal, c.expected.focal);
        EXPECT_NEAR(result.a, c.expected.a, 1e-9);
        EXPECT_NEAR(result.b, c.expected.b, 1e-9);
        EXPECT_NEAR(result.c, c.expected.c, 1e-9);
    }
    // A lens without rows fits no focal length.
    Coefficients_tag result = untouchedResult();
    const LensNode_tag empty = makeLens("g", "Empty", 1.0f, {});
    // Without rows, makeLens leaves minFocal at its starting value of 1000000, so that focal
    // length is tried too: it must not count as the lower end of a range.
    for (const float focal : {0.0f, 50.0f, 1000000.0f})
        EXPECT_EQ(LensDB::getCoefficients(&empty, 1.0f, focal, result), -1) << focal;
    EXPECT_EQ(LensDB::getCoefficients(nullptr, 1.0f, 50.0f, result), -1);
    EXPECT_FLOAT_EQ(result.a, kUntouched);
}

TEST(LensCoefficients, ScaledToTheCamerasMultiplier)
{
    // Calibrated on full frame, used on a 1.5 crop: radii shrink by 1 / 1.5.
    const LensNode_tag lens = makeLens("g", "Prime", 1.0f, {calibrationRow(50, 0.03f, 0.045f, 0.06f)});
    Coefficients_tag result;
    ASSERT_EQ(LensDB::getCoefficients(&lens, 1.5f, 50.0f, result), 0);
    // Each coefficient shrinks by the power of the radius it multiplies: a by r cubed, b by r
    // squared, c by r. Here that gives about 0.00889, 0.02 and 0.04.
    const double r = 1.0 / 1.5;
    EXPECT_NEAR(result.a, 0.03 * r * r * r, 1e-8);
    EXPECT_NEAR(result.b, 0.045 * r * r, 1e-8);
    EXPECT_NEAR(result.c, 0.06 * r, 1e-8);
    EXPECT_FLOAT_EQ(result.focal, 50.0f);
}

// Holds two cameras of one group, with multipliers 1.6 and 1.0, and two lenses of that group, so
// that the same lens name can succeed on one body and fail on the other.
class LensCoefficientsByName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_db.insertCamera(makeCamera("Canon SLR", "EOS 30D", 1.6f, {"canon"})));
        ASSERT_TRUE(m_db.insertCamera(makeCamera("Canon SLR", "EOS 5D", 1.0f, {"canon"})));
        LensNode_tag crop = makeLens("canon", "EF-S 18-55", 1.6f, {calibrationRow(18, 0, 0.01f, -0.04f), calibrationRow(55, 0, 0, -0.002f)});
        LensNode_tag uncalibrated = makeLens("canon", "Guessed", 1.0f, {calibrationRow(50, 0, 0.01f, 0)});
        // Must be cleared before insertLens below, which is handed the finished record.
        uncalibrated.calibrated = false;
        ASSERT_TRUE(m_db.insertLens(crop));
        ASSERT_TRUE(m_db.insertLens(uncalibrated));
    }

    int coefficients(const char *make, const char *model, const char *lens, float focal)
    {
        m_result = untouchedResult();
        // Starts the flag at the opposite of what the last call left. After a false result the
        // next call begins with true, so a second false must have been written by the lookup
        // itself.
        m_calibrated = !m_calibrated;
        return m_db.getCoefficients(MString(make), MString(model), MString(lens), focal, m_result, m_calibrated);
    }

    LensDB m_db;
    Coefficients_tag m_result;
    bool m_calibrated = false;
};

// Lens names match regardless of letter case and a trailing space. "Guessed", with multiplier 1.0,
// is found on the 1.6 body, but the 1.6 lens is not found on the 1.0 body. Only a lens missing for
// a known camera is logged; an unknown camera fails silently.
TEST_F(LensCoefficientsByName, Results)
{
    struct Case
    {
        const char *name;
        const char *make;
        const char *model;
        const char *lens;
        float focal;
        int result;
        bool calibrated;
        bool reported; // the "Couldn't find lens" line
    };
    const Case cases[] = {
        {"found", "Canon SLR", "EOS 30D", "ef-s 18-55 ", 18.0f, 0, true, false},
        {"the calibrated flag comes with the lens", "Canon SLR", "EOS 30D", "Guessed", 50.0f, 0, false, false},
        // The flag is set once the lens is found, before the range fails.
        {"out of range", "Canon SLR", "EOS 30D", "EF-S 18-55", 70.0f, -1, true, false},
        {"out of range, uncalibrated", "Canon SLR", "EOS 5D", "Guessed", 70.0f, -1, false, false},
        {"a lens of a larger multiplier is not found", "Canon SLR", "EOS 5D", "EF-S 18-55", 18.0f, -1, false, true},
        {"unknown lens", "Canon SLR", "EOS 30D", "EF 50mm", 50.0f, -1, false, true},
        {"unknown camera", "Canon SLR", "EOS 40D", "EF-S 18-55", 18.0f, -1, false, false},
        {"placeholder make", "Manufacturer", "EOS 30D", "EF-S 18-55", 18.0f, -1, false, false},
        {"placeholder model", "Canon SLR", "Model", "EF-S 18-55", 18.0f, -1, false, false},
        // No lens chosen: nothing looked up and nothing logged.
        {"placeholder lens", "Canon SLR", "EOS 30D", "Lens", 18.0f, -1, false, false},
        {"no lens name", "Canon SLR", "EOS 30D", "", 18.0f, -1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lumoratest::MessageCapture log;
        EXPECT_EQ(coefficients(c.make, c.model, c.lens, c.focal), c.result);
        EXPECT_EQ(m_calibrated, c.calibrated);
        if (c.result == 0) {
            // The rows in the fixture have a = 0, so a successful lookup replaces the marker with
            // 0.
            EXPECT_NE(m_result.a, kUntouched);
        } else {
            EXPECT_FLOAT_EQ(m_result.a, kUntouched);
        }
        const QString missing = QStringLiteral("LensDB::getCoefficients() - Couldn't find lens %1").arg(QLatin1String(c.lens));
        EXPECT_EQ(log.lines(), c.reported ? QStringList{missing} : QStringList{});
    }
}

TEST_F(LensCoefficientsByName, TranslatedPlaceholdersAreRefused)
{
    // With this camera in the database the first lookup succeeds, so the refusal once the
    // translator is installed comes from the translated placeholder and not from an unknown make.
    ASSERT_TRUE(m_db.insertCamera(makeCamera("T:Manufacturer", "EOS 30D", 1.6f, {"canon"})));
    EXPECT_EQ(coefficients("T:Manufacturer", "EOS 30D", "EF-S 18-55", 18.0f), 0);
    lumoratest::MarkingTranslator marking;
    QCoreApplication::installTranslator(&marking);
    EXPECT_EQ(coefficients("T:Manufacturer", "EOS 30D", "EF-S 18-55", 18.0f), -1);
    EXPECT_EQ(coefficients("Canon SLR", "T:Model", "EF-S 18-55", 18.0f), -1);
    QCoreApplication::removeTranslator(&marking);
}

warpCoeff_tag warp(double a, double b, double c)
{
    warpCoeff_tag coefficients;
    coefficients.a = a;
    coefficients.b = b;
    coefficients.c = c;
    // Whatever the terms held before.
    coefficients.dRed = 7.0;
    coefficients.dGreen = -3.0;
    coefficients.dBlue = 0.0;
    return coefficients;
}

// The three terms start out different, so their equality afterwards shows that each was written.
// The coefficients themselves must come back unchanged, which is why they are compared exactly.
void expectResized(const warpCoeff_tag &before, int width, int height, double expected, double tolerance)
{
    warpCoeff_tag coefficients = before;
    LensDB::calcResizeRadius(coefficients, width, height);
    EXPECT_EQ(coefficients.a, before.a);
    EXPECT_EQ(coefficients.b, before.b);
    EXPECT_EQ(coefficients.c, before.c);
    EXPECT_NEAR(coefficients.dRed, expected, tolerance);
    EXPECT_EQ(coefficients.dGreen, coefficients.dRed);
    EXPECT_EQ(coefficients.dBlue, coefficients.dRed);
}

// The constant term is 1 minus the largest value of a*r^3 + b*r^2 + c*r between radius 1, the
// middle of the long edge, and the corner. For -0.05 * r that maximum is -0.05 at radius 1, giving
// 1.05. For -0.02 * r^2 + 0.06 * r it is 0.045 at 1.5, giving 0.955.
TEST(LensResize, ConstantTermsForPublishedCases)
{
    struct Case
    {
        const char *name;
        double a, b, c;
        double expected;
    };
    // The corner of a 3:2 image lies at radius sqrt(3.25), about 1.802776.
    const Case cases[] = {
        {"largest at the edge", 0, 0, -0.05, 1.05},
        {"stationary point 1.5 of a quadratic", 0, -0.02, 0.06, 0.955},
        {"stationary point 1 + 1/sqrt(3) of a cubic", -0.01, 0.03, -0.02, 1.0 - 0.02 / (3.0 * std::sqrt(3.0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Radii are measured in halves of the shorter side, so turning the image must not change
        // the result.
        for (const auto &[width, height] : {std::pair{3000, 2000}, std::pair{2000, 3000}}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            expectResized(warp(c.a, c.b, c.c), width, height, c.expected, 1e-6);
        }
    }
}

TEST(LensResize, RandomCoefficientsAgainstDenseSampling)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found: the reference script cannot run";
    const QStringList lines = lumoratest::runReferenceScript(QStringLiteral("lens_reference.py"), {QStringLiteral("resize")}, {});
    // Without this, a script that printed nothing would let the loop pass with no case checked.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QStringList f = line.split(u' ');
        ASSERT_EQ(f.size(), 6);
        // Each line holds a, b, c, width, height and the expected constant term, in that order.
        expectResized(warp(f[0].toDouble(), f[1].toDouble(), f[2].toDouble()), f[3].toInt(), f[4].toInt(), f[5].toDouble(), 1e-6);
    }
}

} // namespace

/*
 * Checks the conversion between a colour temperature with tint and a CIE xy chromaticity in both
 * directions. get_xy_coord goes from temperature and tint to x and y, getTemp goes back, and both
 * write their results through reference arguments. Fixed points come first, then a sweep sent in
 * one batch to a Python script whose answers serve as the reference; that test is skipped when
 * python3 is not found.
 */
#include "DngWhitePoint.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct XyCase
{
    double temperature, tint, x, y;
};

TEST(DngWhitePoint, WhitePointsOfKnownTemperatures)
{
    // Published values of the method: CIE D50 at 5000 K and D65's correlated temperature.
    const XyCase cases[] = {
        {5000, 0, 0.345104, 0.351623},
        {6500, 0, 0.313528, 0.323534},
    };
    for (const XyCase &c : cases) {
        SCOPED_TRACE(c.temperature);
        double x = 0, y = 0;
        DngWhitePoint::get_xy_coord(c.temperature, c.tint, x, y);
        // 5e-7 is half a unit in the sixth decimal, the precision the expected values are written
        // with.
        EXPECT_NEAR(x, c.x, 5e-7);
        EXPECT_NEAR(y, c.y, 5e-7);
    }
}

TEST(DngWhitePoint, TheTableRowOf325MiredIsRobertsonsOwn)
{
    // At exactly 325 mired the point is the row's own locus point, u = 0.24702 as published.
    const double u = 0.24702, v = 0.34655;
    double x = 0, y = 0;
    DngWhitePoint::get_xy_coord(1.0e6 / 325.0, 0, x, y);
    // CIE 1960 u, v give x = 3u / (2u - 8v + 4) and y = 2v / (2u - 8v + 4), divided through by 2
    // here. The divisor is 0.24702 - 1.3862 + 2 = 0.86082, so x is about 0.4304 and y about
    // 0.4026.
    EXPECT_NEAR(x, 1.5 * u / (u - 4 * v + 2), 1e-12);
    EXPECT_NEAR(y, v / (u - 4 * v + 2), 1e-12);
}

struct TempCase
{
    const char *what;
    double x, y, temperature, tint, temperatureTolerance, tintTolerance;
};

TEST(DngWhitePoint, TemperaturesOfPoints)
{
    double x6500 = 0, y6500 = 0;
    DngWhitePoint::get_xy_coord(6500, 0, x6500, y6500);
    double x3200 = 0, y3200 = 0;
    DngWhitePoint::get_xy_coord(3200, 10, x3200, y3200);
    // Points beyond the outermost lines are expected at the end temperature itself, 100000 K or
    // 1.0e6 / 600 = 1666.67 K, hence the tight 1e-6, while their tint is still worked out.
    const TempCase cases[] = {
        // The single-precision weight puts the round trip slightly off 6500.
        {"6500 K back", x6500, y6500, 6500.01, 0, 0.005, 1e-4},
        {"D65", 0.3127, 0.3290, 6503.7, 9.77, 0.05, 0.005},
        {"bluer than every line", 0.20, 0.20, 100000, 40.88, 1e-6, 0.01},
        {"redder than every line", 0.50, 0.20, 1.0e6 / 600.0, -266.36, 1e-6, 0.01},
        // The published row of 325 mired bends the locus near 3100 K, where the way back is 0.2 K off.
        {"a tint off the locus", x3200, y3200, 3200, 10, 0.25, 0.01},
    };
    for (const TempCase &c : cases) {
        SCOPED_TRACE(c.what);
        double temperature = 0, tint = 0;
        DngWhitePoint::getTemp(c.x, c.y, temperature, tint);
        EXPECT_NEAR(temperature, c.temperature, c.temperatureTolerance);
        EXPECT_NEAR(tint, c.tint, c.tintTolerance);
    }
}

TEST(DngWhitePoint, AgreesWithAnIndependentImplementationOfTheMethod)
{
    const QString python = QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable() ? QStringLiteral("/usr/bin/python3")
                                                                                         : QStringLiteral("python3");
    if (!lumoratest::haveTool(python))
        GTEST_SKIP() << "python3 not found: the reference script cannot run";
    struct Point
    {
        double temperature, tint, x, y;
    };
    std::vector<Point> points;
    QByteArray input;
    // Steps of 3.7 percent give 74 temperatures up to about 24100 K, so five tints make 370 points
    // and 740 request lines.
    for (double temperature = 1700; temperature <= 25000; temperature *= 1.037)
        for (double tint : {-100.0, -37.5, 0.0, 12.0, 100.0}) {
            Point p{temperature, tint, 0, 0};
            DngWhitePoint::get_xy_coord(temperature, tint, p.x, p.y);
            points.push_back(p);
            // Seventeen significant digits carry a double through text unchanged, so both
            // implementations work on the same input.
            input += QByteArray("xy ") + QByteArray::number(temperature, 'g', 17) + ' ' +
                     QByteArray::number(tint, 'g', 17) + '\n';
            input += QByteArray("temp ") + QByteArray::number(p.x, 'g', 17) + ' ' + QByteArray::number(p.y, 'g', 17) + '\n';
        }
    const QStringList lines = QString::fromLatin1(lumoratest::runTool(
                                                      python, {lumoratest::fixtureFile("robertson_reference.py")}, input))
                                  .split(u'\n', Qt::SkipEmptyParts);
    // Point i has its xy answer at 2i and its temperature answer at 2i + 1, so the count must hold
    // before the loop indexes.
    ASSERT_EQ(lines.size(), qsizetype(points.size() * 2));
    for (size_t i = 0; i < points.size(); ++i) {
        const Point &p = points[i];
        SCOPED_TRACE(std::to_string(p.temperature) + " K, tint " + std::to_string(p.tint));
        const QStringList xy = lines[qsizetype(2 * i)].split(u' ');
        const QStringList back = lines[qsizetype(2 * i + 1)].split(u' ');
        ASSERT_EQ(xy.size(), 2);
        ASSERT_EQ(back.size(), 2);
        EXPECT_NEAR(p.x, xy[0].toDouble(), 1e-6);
        EXPECT_NEAR(p.y, xy[1].toDouble(), 1e-6);
        double temperature = 0, tint = 0;
        DngWhitePoint::getTemp(p.x, p.y, temperature, tint);
        // The temperature tolerance is relative: at 5000 K it allows 0.005 K.
        EXPECT_NEAR(temperature, back[0].toDouble(), 1e-6 * temperature);
        EXPECT_NEAR(tint, back[1].toDouble(), 1e-6);
        // And the round trip comes back near the white point it started from.
        EXPECT_NEAR(temperature, p.temperature, 1e-4 * p.temperature);
        EXPECT_NEAR(tint, p.tint, 0.01);
    }
}

} // namespace

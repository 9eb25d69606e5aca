// The nearest point on a cubic segment: the ends and a degenerate segment, and random segments
// against a NumPy search (dense sampling refined by golden section).

#include "NearestPoint.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <random>

namespace {

double distance(const Vector2 &a, const Vector2 &b)
{
    return std::sqrt(V2SquaredLength(V2Sub(a, b)));
}

} // namespace

TEST(NearestPoint, DescribedCases)
{
    struct Case {
        const char *what;
        Vector2 control[4];
        Vector2 point;
        Vector2 expected;
        double t;
    };
    const Case cases[] = {
        // A straight segment drawn as a cubic with handles at the thirds.
        {"straight, inside", {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {12, 7}, {12, 0}, 0.4},
        {"straight, before the start", {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {-5, 3}, {0, 0}, 0.0},
        {"straight, past the end", {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {40, -1}, {30, 0}, 1.0},
        // Every control point the same: that point.
        {"a single point", {{4, 4}, {4, 4}, {4, 4}, {4, 4}}, {9, 1}, {4, 4}, 0.0},
        // A symmetric arch: its apex at t = 1/2, (15, 7.5).
        {"apex of an arch", {{0, 0}, {0, 10}, {30, 10}, {30, 0}}, {15, 20}, {15, 7.5}, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double t = -1;
        const Vector2 nearest = NearestPointOnCurve(c.point, c.control, &t);
        EXPECT_NEAR(nearest.x, c.expected.x, 1e-9);
        EXPECT_NEAR(nearest.y, c.expected.y, 1e-9);
        EXPECT_NEAR(t, c.t, 1e-9);
    }
    // An end is answered exactly.
    const Vector2 arch[4] = {{0.1, 0.7}, {0, 10}, {30, 10}, {30.3, 0.2}};
    const Vector2 end = NearestPointOnCurve({40, -3}, arch);
    EXPECT_EQ(end.x, 30.3);
    EXPECT_EQ(end.y, 0.2);
}

// Random segments, integer and fractional, some looping, against the NumPy search: the distances
// agree within 1e-6.
TEST(NearestPoint, RandomSegmentsAgainstNumPy)
{
    std::mt19937 random(1990);
    std::uniform_real_distribution<double> coordinate(-200, 200);
    QJsonArray cases;
    for (int n = 0; n < 600; ++n) {
        Vector2 control[4];
        for (Vector2 &v : control)
            v = n % 2 ? Vector2{std::round(coordinate(random)), std::round(coordinate(random))}
                      : Vector2{coordinate(random), coordinate(random)};
        const Vector2 point{coordinate(random), coordinate(random)};
        const Vector2 nearest = NearestPointOnCurve(point, control);
        QJsonArray c;
        for (const Vector2 &v : control)
            c.append(QJsonArray{v.x, v.y});
        cases.append(QJsonObject{{"c", c}, {"p", QJsonArray{point.x, point.y}}, {"d", distance(point, nearest)}});
    }
    const QStringList lines = lumoratest::numpyScriptLines(
        QStringLiteral("bezier_geometry_model.py"), QJsonDocument(QJsonObject{{"nearest", cases}}).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.at(0), QStringLiteral("nearest ok %1").arg(cases.size()));
}

// The shape regions' plane geometry: the described cases, and random points up to +-65535 (and
// the int range's ends for the signs) against Python's exact integers.

#include "ShapeRegion.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <random>

TEST(ShapeGeometry, DescribedCases)
{
    // The product is x1 * y2 - x2 * y1, here 14 - 15 = -1; swapping the arguments turns the sign.
    EXPECT_EQ(CShapeRegion::crossProd(QPoint(2, 3), QPoint(5, 7)), 2 * 7 - 5 * 3);
    EXPECT_DOUBLE_EQ(CShapeRegion::crossProd(QPointF(0.5, 2), QPointF(4, 1)), 0.5 - 8);
    EXPECT_DOUBLE_EQ(CShapeRegion::dotProd(QPointF(0.5, 2), QPointF(4, 1)), 4.0);
    EXPECT_DOUBLE_EQ(CShapeRegion::distSquared(QPointF(1, 1), QPointF(4, 5)), 25.0);

    struct Segments {
        QPoint p1, p2, p3, p4;
        bool expected;
    };
    // The second and third rows differ only in the side the second segment lies on. The answers
    // fit the product (p - p1) x (p2 - p1): (5, 5) gives -50 and (5, -5) gives 50, while the 0 of
    // (5, 0) counts as positive, so only the first pair has differing signs. A mere touch is
    // therefore no reliable hit.
    const Segments segments[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true},
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, true},  // touching from above
        {{0, 0}, {10, 0}, {5, 0}, {5, -5}, false}, // touching from below: on the line counts as positive
        {{0, 0}, {10, 0}, {11, -5}, {11, 5}, false}, // boxes apart
        {{0, 0}, {10, 0}, {10, -5}, {10, 5}, true},  // boxes touching
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
    };
    for (const Segments &s : segments)
        EXPECT_EQ(CShapeRegion::linesIntersect(s.p1, s.p2, s.p3, s.p4), s.expected)
            << s.p3.x() << "," << s.p3.y() << " " << s.p4.x() << "," << s.p4.y();

    struct Nearest {
        QPointF a, b, p, expected;
    };
    // The foot of the perpendicular is held to the segment: at 0.4 of its length it is (4, 0), at
    // -0.4 the first end, at 1.4 the second. A segment of no length gives its single point.
    const Nearest nearest[] = {
        {{0, 0}, {10, 0}, {4, 3}, {4, 0}},
        {{0, 0}, {10, 0}, {-4, 3}, {0, 0}},
        {{0, 0}, {10, 0}, {14, 3}, {10, 0}},
        {{2, 2}, {2, 2}, {9, 9}, {2, 2}},
    };
    for (const Nearest &n : nearest)
        EXPECT_EQ(CShapeRegion::nearestPointToLine(n.a, n.b, n.p), n.expected);

    // The signed area of this order is positive, which counts as not clockwise, although with Qt's
    // y axis pointing down it runs clockwise on the screen.
    const QList<QPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_FALSE(CShapeRegion::isClockwise(square));
    EXPECT_TRUE(CShapeRegion::isClockwise({{0, 10}, {10, 10}, {10, 0}, {0, 0}}));

    struct Centroid {
        QList<QPoint> points;
        int status;
        QPointF centroid;
        double area;
    };
    // Status 1 means no points and 2 a zero area; both leave the centroid alone. One point is its
    // own centroid and two give their midpoint. The area is signed by the turning direction and
    // written only from three points on, even when it is 0.
    const Centroid centroids[] = {
        {square, 0, {5, 5}, 100},
        {{{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 0, {5, 5}, -100},
        {{{4, 6}}, 0, {4, 6}, -1},
        {{{0, 0}, {3, 5}}, 0, {1.5, 2.5}, -1},
        {{}, 1, {-7, -7}, -1},
        {{{0, 0}, {1, 1}, {2, 2}}, 2, {-7, -7}, 0},
    };
    for (const Centroid &c : centroids) {
        // Presets that no row expects as a computed result, so an output left unwritten can be
        // told from a written one.
        QPointF centre(-7, -7);
        double area = -1;
        EXPECT_EQ(CShapeRegion::polyCentroid(c.points, centre, &area), c.status) << c.points.size();
        EXPECT_EQ(centre, c.centroid) << c.points.size();
        EXPECT_EQ(area, c.area) << c.points.size();
        EXPECT_EQ(CShapeRegion::polyCentroid(c.points, centre), c.status);
    }
}

TEST(ShapeGeometry, EqualsExactIntegers)
{
    std::mt19937 random(115);
    // Each end comes up about once in eight draws. The range is symmetric, so the lowest int
    // itself is not reached.
    const auto coordinate = [&](int limit) {
        // Mostly anywhere within the limit; now and then at its ends, where overflow would show.
        switch (random() % 8) {
        case 0: return limit;
        case 1: return -limit;
        default: return int(std::uniform_int_distribution<int>(-limit, limit)(random));
        }
    };
    const auto point = [&](int limit) { return QPoint(coordinate(limit), coordinate(limit)); };
    const auto json = [](QPoint p) { return QJsonArray{p.x(), p.y()}; };
    QJsonArray crosses, segments, polygons;
    for (int i = 0; i < 3000; ++i) {
        // Even 65535 * 65535 is too large for a 32-bit int. At the int maximum the two products
        // can add up to 2^63 - 2^33 + 2, which still just fits a signed 64-bit integer.
        const int limit = i % 3 == 0 ? std::numeric_limits<int>::max() : 65535;
        const QPoint a = point(limit), b = point(limit);
        // JSON numbers are doubles: the product goes as text, for Python to compare as an integer.
        crosses.append(QJsonObject{{"a", json(a)}, {"b", json(b)}, {"answer", QString::number(CShapeRegion::crossProd(a, b))}});
    }
    for (int i = 0; i < 3000; ++i) {
        // Half the int maximum, so that the difference of two coordinates, at most 2147483646,
        // still fits an int.
        const int limit = i % 3 == 0 ? std::numeric_limits<int>::max() / 2 : 65535;
        QPoint p[4] = {point(limit), point(limit), point(limit), point(limit)};
        // QPoint division rounds, so the midpoint may lie just beside the line: from (0, 0) to
        // (10, 4) it is (5, 2), on the line, but to (10, 3) it is also (5, 2), half a unit off.
        if (i % 4 == 1)
            p[2] = p[0] + (p[1] - p[0]) / 2; // on the line now and then
        segments.append(QJsonObject{{"points", QJsonArray{json(p[0]), json(p[1]), json(p[2]), json(p[3])}},
                                    {"answer", CShapeRegion::linesIntersect(p[0], p[1], p[2], p[3])}});
    }
    for (int i = 0; i < 2000; ++i) {
        QList<QPoint> points;
        // Sizes run from 0 to 6, which takes in the empty list, the single point and the pair.
        const int count = i % 7;
        for (int k = 0; k < count; ++k)
            points.append(point(65535));
        // With exactly three points this folds the triangle onto one edge, giving a zero area;
        // with more it only repeats a corner.
        if (i % 11 == 3 && count >= 3)
            points[2] = points[0]; // a degenerate one now and then
        QJsonArray list;
        for (const QPoint &p : points)
            list.append(json(p));
        QPointF centre;
        double area = 0;
        const int status = CShapeRegion::polyCentroid(points, centre, &area);
        // Below three points the area is sent as null, because polyCentroid does not write it and
        // the preset 0 would pass for an answer.
        polygons.append(QJsonObject{{"points", list},
                                    {"clockwise", CShapeRegion::isClockwise(points)},
                                    {"status", status},
                                    {"area", count >= 3 ? QJsonValue(area) : QJsonValue()},
                                    {"cx", centre.x()},
                                    {"cy", centre.y()}});
    }
    const QJsonObject cases{{"cross", crosses}, {"segments", segments}, {"polygons", polygons}};
    const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("shape_geometry_reference.py"),
                                                           QJsonDocument(cases).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    // The single expected line carries the number of cases, 3000 + 3000 + 2000 = 8000, so a script
    // that read fewer would fail here too.
    EXPECT_EQ(lines, QStringList{QStringLiteral("ok %1").arg(crosses.size() + segments.size() + polygons.size())});
}

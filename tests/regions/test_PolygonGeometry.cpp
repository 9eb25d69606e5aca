// The polygon's distance, weight, row-crossing and offset geometry: the described cases, and
// random simple polygons (both orientations, convex and not) against a NumPy model.

#include "PolygonRegion.h"

#include "PolygonTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <numbers>
#include <random>

using regiontest::closedPolygon;

TEST(PolygonGeometry, DescribedCases)
{
    // Offset corners move d along the bisector and truncate toward zero.
    QList<QPoint> offset;
    CPolygonRegion::createScaledPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, offset, 2, false);
    EXPECT_EQ(offset, (QList<QPoint>{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}));
    offset.clear();
    CPolygonRegion::createScaledPolygon({{0, 10}, {10, 10}, {10, 0}, {0, 0}}, offset, 2, false);
    EXPECT_EQ(offset, (QList<QPoint>{{-1, 11}, {11, 11}, {11, -1}, {-1, -1}}));
    // A corner on a straight run moves square to it.
    offset.clear();
    CPolygonRegion::createScaledPolygon({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, offset, 3, false);
    EXPECT_EQ(offset.at(1), QPoint(5, -3));
    // A repeated corner stays in place and nothing becomes NaN.
    offset.clear();
    CPolygonRegion::createScaledPolygon({{0, 0}, {10, 0}, {10, 0}, {0, 10}}, offset, 3, true);
    for (const QPoint &p : offset)
        EXPECT_LT(std::abs(p.x()) + std::abs(p.y()), 100);
    auto repeated = closedPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    repeated->buildShape();
    EXPECT_TRUE(repeated->segmentPolygons().at(3).isEmpty()); // the edge of no length has no band
    EXPECT_FALSE(std::isnan(repeated->featheredDist({12, 5})));

    // Weights at the feather distance and half of it, outside the square's right edge.
    auto square = closedPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 8);
    square->buildShape();
    EXPECT_DOUBLE_EQ(square->featheredDist({5, 5}), 1.0);
    EXPECT_DOUBLE_EQ(square->featheredDist({14, 5}), 0.5625);
    EXPECT_DOUBLE_EQ(square->featheredDist({18, 5}), 0.0);
    EXPECT_DOUBLE_EQ(square->featheredDist({40, 5}), 0.0);
    QList<CPolygonRegion *> rightEdge;
    {
        // The band of edge 1 -> 2 (the right edge), found by its corners.
        QMultiMap<int, CPolygonRegion *> map;
        square->buildIntersectMap(map, 5);
        for (CPolygonRegion *segment : map)
            if (segment->points().at(0).x() > 10 && !rightEdge.contains(segment))
                rightEdge.append(segment);
    }
    ASSERT_EQ(rightEdge.size(), 1);
    EXPECT_DOUBLE_EQ(square->featheredDistForPolys(rightEdge, 14, 5), 0.421875);
    EXPECT_DOUBLE_EQ(square->featheredDistForPolys(rightEdge, 18, 5), 0.0);

    // distSquared: 0 inside without an index, the edge distance with one (the closing edge wins
    // a tie).
    EXPECT_EQ(square->distSquared({5, 3}), 0.0);
    int edge = -2;
    EXPECT_EQ(square->distSquared({5, 3}, &edge), 9.0);
    EXPECT_EQ(edge, 0);
    EXPECT_EQ(square->distSquared({-2, -2}, &edge), 8.0);
    EXPECT_EQ(edge, 3);

    // Crossings of a row through a corner: neighbours on both sides, both above, both below.
    struct Row {
        QList<QPoint> points;
        int expected;
    };
    const Row rows[] = {
        {{{0, 0}, {10, 5}, {0, 10}}, 1},   // corner (10, 5): one neighbour above, one below
        {{{0, 0}, {10, 5}, {20, 0}}, 2},   // both neighbours above (smaller y)
        {{{0, 10}, {10, 5}, {20, 10}}, 0}, // both below
    };
    for (const Row &r : rows) {
        auto region = closedPolygon(r.points);
        QList<int> crossings;
        region->findIntersectionsForSegment(0, 1, 5, crossings);
        region->findIntersectionsForSegment(1, 2, 5, crossings);
        EXPECT_EQ(crossings.size(), r.expected) << r.points[0].y();
    }
    EXPECT_EQ(CShapeRegion::findXIntersect({0, 0}, {10, 3}, 1), 3);
    EXPECT_EQ(CShapeRegion::findXIntersect({4, 2}, {10, 2}, 2), 4);
    for (int y = -1; y <= 7; ++y)
        EXPECT_EQ(CShapeRegion::linesIntersectY({0, 0}, {0, 5}, y), y >= 1 && y <= 5) << y;

    // Rounded corners: the chamfer points (those the plain offset lacks) lie d from their
    // corner, +-1 for the truncation.
    QList<QPoint> plain, rounded;
    const QList<QPoint> sharp{{0, 0}, {40, 0}, {2, 6}};
    CPolygonRegion::createScaledPolygon(sharp, plain, 5, false);
    CPolygonRegion::createScaledPolygon(sharp, rounded, 5, true);
    EXPECT_GT(rounded.size(), plain.size());
    for (const QPoint &p : rounded) {
        if (plain.contains(p))
            continue;
        double nearest = 1e9;
        for (const QPoint &c : sharp)
            nearest = std::min(nearest, std::hypot(double(p.x() - c.x()), double(p.y() - c.y())));
        EXPECT_NEAR(nearest, 5.0, 1.0) << p.x() << "," << p.y();
    }

    const QPainterPath band = CPolygonRegion::createRoundedPath({0, 0}, {10, 0}, 2);
    EXPECT_TRUE(band.contains(QPointF(-1.5, 0)));
    EXPECT_TRUE(band.contains(QPointF(9, 1.5)));
    EXPECT_FALSE(band.contains(QPointF(11, 1.5)));
}

// Random simple polygons about a centre, convex (corners on a circle) and not, listed both ways,
// against the NumPy model: distances, weights, offset corners and the hard outline mask; and the
// chamfer points of rounded offsets d from their corners.
TEST(PolygonGeometry, RandomPolygonsEqualTheNumPyModel)
{
    std::mt19937 random(116);
    QJsonArray cases;
    int made = 0;
    while (made < 60) {
        const int count = 3 + int(random() % 8);
        const bool convex = made % 2 == 0;
        std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), radius(10, 60);
        std::vector<double> angles(static_cast<size_t>(count));
        for (double &a : angles)
            a = angle(random);
        std::sort(angles.begin(), angles.end());
        QList<QPoint> points;
        const double fixed = radius(random);
        for (const double a : angles) {
            const double r = convex ? fixed : radius(random);
            points.append(QPoint(int(std::lround(80 + r * std::cos(a))), int(std::lround(70 + r * std::sin(a)))));
        }
        if (made % 4 >= 2)
            std::reverse(points.begin(), points.end());
        // Corners that round together, or an outline with no area, are left out.
        bool distinct = true;
        for (int i = 0; i < count; ++i)
            distinct = distinct && points[i] != points[(i + 1) % count];
        QPointF centre;
        double area = 0;
        if (!distinct || CShapeRegion::polyCentroid(points, centre, &area) != 0 || std::abs(area) < 50)
            continue;
        ++made;
        const int feather = 2 + int(random() % 12);
        auto region = closedPolygon(points, feather);
        QJsonArray pointJson;
        for (const QPoint &p : points)
            pointJson.append(QJsonArray{p.x(), p.y()});
        QJsonArray probes;
        std::uniform_real_distribution<double> probeX(0, 160), probeY(0, 140);
        for (int k = 0; k < 40; ++k) {
            const QPointF p(probeX(random), probeY(random));
            int edge = -1;
            probes.append(QJsonObject{{"p", QJsonArray{p.x(), p.y()}},
                                      {"d2", region->distSquared(p)},
                                      {"d2_edge", region->distSquared(p, &edge)},
                                      {"weight", region->featheredDist(p)}});
        }
        QJsonArray scaled;
        for (const double d : {2.0, 5.5, -3.0}) {
            QList<QPoint> out;
            CPolygonRegion::createScaledPolygon(points, out, d, false);
            QJsonArray outJson;
            for (const QPoint &p : out)
                outJson.append(QJsonArray{p.x(), p.y()});
            scaled.append(QJsonArray{d, outJson});
        }
        // Rounded corners: each chamfer point (one the plain offset lacks) is a point d from a
        // corner truncated, so that circle passes through the unit cell the point truncates from
        // (coordinates here are positive: [x, x + 1] x [y, y + 1]). Where an offset edge passes
        // through the corner itself the rule has no direction and leaves the corner.
        for (const double d : {2.0, 5.5}) {
            QList<QPoint> plain, rounded;
            CPolygonRegion::createScaledPolygon(points, plain, d, false);
            CPolygonRegion::createScaledPolygon(points, rounded, d, true);
            for (const QPoint &p : rounded) {
                if (plain.contains(p) || points.contains(p))
                    continue;
                ASSERT_GT(p.x(), 0);
                ASSERT_GT(p.y(), 0);
                bool onCircle = false;
                for (const QPoint &c : points) {
                    const double nearX = std::clamp(double(c.x()), double(p.x()), p.x() + 1.0) - c.x();
                    const double nearY = std::clamp(double(c.y()), double(p.y()), p.y() + 1.0) - c.y();
                    const double farX = std::max(std::abs(double(p.x() - c.x())), std::abs(p.x() + 1.0 - c.x()));
                    const double farY = std::max(std::abs(double(p.y() - c.y())), std::abs(p.y() + 1.0 - c.y()));
                    onCircle = onCircle || (std::hypot(nearX, nearY) <= d && d <= std::hypot(farX, farY));
                }
                EXPECT_TRUE(onCircle) << "polygon " << made << " at " << p.x() << ", " << p.y() << ", d " << d;
            }
        }
        const QImage mask = region->createSourceAlphaImg();
        QJsonArray rows;
        for (int y = 0; y < mask.height(); ++y) {
            QString row;
            for (int x = 0; x < mask.width(); ++x)
                row += mask.pixelIndex(x, y) == 1 ? u'1' : u'0';
            rows.append(row);
        }
        const QRect outline = region->shapePath().boundingRect().toRect();
        const int margin = int(1.5 * feather);
        cases.append(QJsonObject{{"name", QStringLiteral("polygon %1").arg(made)},
                                 {"points", pointJson},
                                 {"feather", feather},
                                 {"probes", probes},
                                 {"scaled", scaled},
                                 {"mask", QJsonObject{{"rows", rows}}},
                                 {"maskOrigin", QJsonArray{outline.left() - margin, outline.top() - margin}}});
        // Every band holds each pixel centre within d - 1 of its edge's span.
        const QList<QList<QPoint>> bands = region->segmentPolygons();
        const double d = 1.5 * feather;
        for (int i = 0; i < count; ++i) {
            QPainterPath bandPath;
            bandPath.addPolygon(QPolygonF(QPolygon(bands[i])));
            bandPath.closeSubpath();
            const QPointF a(points[i]), b(points[(i + 1) % count]);
            int outside = 0;
            for (int y = -80; y < 220; y += 2)
                for (int x = -80; x < 240; x += 2) {
                    const QPointF c(x + 0.5, y + 0.5);
                    const QPointF foot = CShapeRegion::nearestPointToLine(a, b, c);
                    const QPointF along = b - a;
                    const double t = CShapeRegion::dotProd(c - a, along) / CShapeRegion::dotProd(along, along);
                    if (t < 0 || t > 1 || std::sqrt(CShapeRegion::distSquared(c, foot)) > d - 1)
                        continue;
                    outside += !bandPath.contains(c);
                }
            EXPECT_EQ(outside, 0) << "band " << i << " of polygon " << made;
        }
    }
    const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("polygon_geometry_model.py"),
                                                           QJsonDocument(cases).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ok "))) << lines[0].toStdString();
    std::cout << "polygon geometry model: " << lines[0].toStdString() << "\n";
}

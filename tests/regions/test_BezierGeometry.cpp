// The curve's geometry: bounds and segment polygons by feather, weights, distances and their
// ties, the outline while drawn and dragged, copies without feather outlines, and, against a
// NumPy model, row crossings of random segments and whole outlines and the filled outline.

#include "BezierRegion.h"

#include "BezierTestSupport.h"
#include "PolygonRegion.h"

#include "MessageCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>
#include <random>

using regiontest::closedCurve;
using regiontest::curveWithHandles;

namespace {

// Symmetric under a quarter turn about the origin, so all four segments are equally far from the
// centre to the last bit.
const QList<QPoint> kDiamond{{0, -50}, {50, 0}, {0, 50}, {-50, 0}};
// A pentagram: its outline crosses itself, so the even-odd fill leaves the middle out.
const QList<QPoint> kStar{{100, 12}, {160, 180}, {14, 72}, {186, 72}, {40, 180}};

QJsonArray pointJson(const QPointF &p)
{
    return QJsonArray{p.x(), p.y()};
}

// The control points of segment k as the region draws it.
QJsonArray segmentJson(CBezierRegion &curve, int k)
{
    const QList<QPoint> points = curve.points();
    const CBezierRegion::ControlPoints pairs = curve.controlPoints();
    const int next = (k + 1) % int(points.size());
    return QJsonArray{pointJson(points.at(k)), pointJson(pairs.at(k).second), pointJson(pairs.at(next).first),
                      pointJson(points.at(next))};
}

QJsonArray outlineJson(CBezierRegion &curve)
{
    QJsonArray segments;
    for (int k = 0; k < curve.points().size(); ++k)
        segments.append(segmentJson(curve, k));
    return segments;
}

} // namespace

// Bounds grow by int(1.5 F); segment polygons are the control polygons grown by 1.5 F, at least 5.
TEST(BezierGeometry, MarginsAndSegmentPolygons)
{
    struct Case {
        int feather, margin;
        double distance;
    };
    for (const Case &c : {Case{2, 3, 5.0}, Case{3, 4, 5.0}, Case{4, 6, 6.0}}) {
        SCOPED_TRACE(c.feather);
        auto curve = closedCurve(kDiamond, c.feather);
        EXPECT_TRUE(curve->shapePath().isEmpty()); // nothing built yet
        const QRect bounds = curve->baseBoundingRect();
        const QRect outline = curve->shapePath().boundingRect().toRect();
        EXPECT_EQ(outline, QRect(-50, -50, 100, 100));
        EXPECT_EQ(bounds, outline.adjusted(-c.margin, -c.margin, c.margin, c.margin));
        EXPECT_EQ(curve->boundingRect(), curve->baseBoundingRect().adjusted(-1, -1, 1, 1));
        EXPECT_EQ(curve->itemBoundingRect(), QRectF(curve->boundingRect()));
        const QList<QList<QPoint>> segments = curve->segmentPolygons();
        ASSERT_EQ(segments.size(), 4);
        int differFromUnraised = 0;
        for (int k = 0; k < 4; ++k) {
            CPolygonRegion corners;
            curve->buildPolygon(k, (k + 1) % 4, corners);
            EXPECT_EQ(corners.points().size(), 4);
            QList<QPoint> expected, unraised;
            CPolygonRegion::createScaledPolygon(corners.points(), expected, c.distance, true);
            CPolygonRegion::createScaledPolygon(corners.points(), unraised, 1.5 * c.feather, true);
            EXPECT_EQ(segments.at(k), expected) << k;
            differFromUnraised += segments.at(k) != unraised;
        }
        // Raised to 5, the polygons are not those at 1.5 F.
        if (c.feather == 2) {
            EXPECT_GT(differFromUnraised, 0);
        }
    }
    // Handles on opposite sides of the chord: the corners are ordered so as not to cross.
    auto crossing = curveWithHandles({{0, 0}, {40, 0}}, QStringLiteral("0 0, 10 -10; 30 10, 40 0"));
    CPolygonRegion corners;
    crossing->buildPolygon(0, 1, corners);
    EXPECT_EQ(corners.points(), (QList<QPoint>{{0, 0}, {10, -10}, {40, 0}, {30, 10}}));
}

TEST(BezierGeometry, WeightsDistancesAndTies)
{
    auto curve = closedCurve(kDiamond, 8);
    // (50, 0) is the outline's rightmost point, with a vertical tangent: (54, 0) lies F / 2 out.
    EXPECT_DOUBLE_EQ(curve->featheredDist({0, 0}), 1.0);
    EXPECT_NEAR(curve->featheredDist({54, 0}), 0.75, 1e-12);
    EXPECT_EQ(curve->featheredDist({58, 0}), 0.0);
    EXPECT_EQ(curve->featheredDist({70, 0}), 0.0);
    EXPECT_EQ(curve->featheredDist({300, 0}), 0.0);
    QMultiMap<int, CPolygonRegion *> map;
    curve->buildIntersectMap(map, 0);
    QList<CPolygonRegion *> nearRow = map.values();
    EXPECT_EQ(nearRow.size(), 8); // two columns for each of the four segment polygons
    EXPECT_NEAR(curve->featheredDistForPolys(nearRow, 54, 0), 0.421875, 1e-12);
    EXPECT_EQ(curve->featheredDistForPolys(nearRow, 58, 0), 0.0);
    EXPECT_TRUE(curve->segmentIsClose(0, 1, {54, -4}, -1));
    EXPECT_FALSE(curve->segmentIsClose(2, 3, {54, -4}, -1));

    // An inner point: 0 without an index, the true distance with one. The centre is equally far
    // from every segment: the closing one wins the tie.
    EXPECT_EQ(curve->distSquared({0, 0}), 0.0);
    int segment = -2;
    const double centre = curve->distSquared({0, 0}, &segment);
    EXPECT_EQ(segment, 3);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(CShapeRegion::distSquared({0, 0}, curve->nearestPointToSegment(k, (k + 1) % 4, {0, 0})), centre) << k;
    EXPECT_GT(centre, 30.0 * 30.0);
    EXPECT_LT(centre, 50.0 * 50.0);
    EXPECT_NEAR(curve->distSquared({30, 30}, &segment), CShapeRegion::distSquared({30, 30}, curve->nearestPointToSegment(1, 2, {30, 30})), 0);
    EXPECT_EQ(segment, 1);
    EXPECT_NEAR(curve->distSquared({54, 0}, &segment), 16.0, 1e-9);

    // A region without points: no outline and nothing near.
    CBezierRegion empty;
    EXPECT_FALSE(empty.contains({0, 0}));
    EXPECT_EQ(empty.baseBoundingRect(), QRect(-3, -3, 6, 6));
    EXPECT_EQ(empty.shape().boundingRect(), QRectF(empty.boundingRect().adjusted(-1000, -1000, 1000, 1000)));
    EXPECT_FALSE(empty.hasFeatherPath());
    EXPECT_EQ(empty.featheredDist({0, 0}), 0.0);
    EXPECT_EQ(empty.distSquared({0, 0}, &segment), 0.0);
    EXPECT_EQ(segment, -1);
    // Edited without points, a temporary point makes no outline; drawn, the outline starts at it.
    empty.setInputMode(CShapeRegion::eEditShape);
    empty.setTempPoint({4, 4});
    empty.buildShape();
    EXPECT_TRUE(empty.shapePath().isEmpty());
    empty.setInputMode(CShapeRegion::eCreateShape);
    empty.setDirty(true);
    empty.buildShape();
    EXPECT_EQ(empty.shapePath().boundingRect(), QRectF(4, 4, 0, 0));
    EXPECT_TRUE(empty.points().isEmpty());
}

// Feather outlines only for the user's region while it is edited; the hit shape follows.
TEST(BezierGeometry, FeatherOutlinesAndHitShapes)
{
    auto curve = closedCurve(kDiamond, 6);
    curve->buildShape();
    ASSERT_TRUE(curve->hasFeatherPath());
    EXPECT_EQ(curve->featherPath().boundingRect().toRect(), curve->shapePath().boundingRect().adjusted(-6, -6, 6, 6).toRect());
    // The hit shape is the area over the feather band, which holds the feather outline.
    EXPECT_TRUE(curve->shape().boundingRect().contains(curve->featherPath().boundingRect()));
    EXPECT_TRUE(curve->shape().contains(QPointF(curve->shapePath().boundingRect().left() - 3, 0)));
    EXPECT_FALSE(curve->shape().contains(QPointF(curve->shapePath().boundingRect().left() - 10, 0)));
    std::unique_ptr<CShapeRegion> half(curve->createMipShape(1));
    auto *level = static_cast<CBezierRegion *>(half.get());
    level->buildShape();
    EXPECT_FALSE(level->shapePath().isEmpty());
    EXPECT_FALSE(level->hasFeatherPath());
    EXPECT_EQ(level->segmentPolygons().size(), 4);
    curve->setDrawFeather(false);
    curve->buildShape();
    EXPECT_FALSE(curve->hasFeatherPath());
    EXPECT_EQ(curve->shape().boundingRect(), curve->shapePath().boundingRect());

    // Two points make a closed outline of two segments.
    auto pair = closedCurve({{0, 0}, {40, 0}});
    pair->buildShape();
    EXPECT_EQ(pair->shapePath().elementCount(), 1 + 2 * 3);
    EXPECT_TRUE(pair->contains({20, 0}));
}

// While point k is dragged the outline runs through the temporary point in its place.
TEST(BezierGeometry, DraggedPointInTheOutline)
{
    for (const int dragged : {0, 2}) {
        SCOPED_TRACE(dragged);
        auto curve = closedCurve(kDiamond);
        curve->buildShape();
        curve->setTempPoint({70, 70});
        curve->setTempIndex(dragged);
        curve->calculateControlPoints();
        curve->buildShape();
        const QPainterPath outline = curve->shapePath();
        EXPECT_EQ(QPointF(outline.elementAt(3 * dragged)), QPointF(70, 70));
        if (dragged == 0) {
            EXPECT_EQ(QPointF(outline.elementAt(outline.elementCount() - 1)), QPointF(70, 70));
        }
        EXPECT_EQ(curve->points(), kDiamond);
        EXPECT_TRUE(curve->contains({60, 60}));
    }
}

// A segment whose height changes linearly crosses its row once; bad indices give no crossings.
TEST(BezierGeometry, LinearSegmentAndBadIndices)
{
    auto curve = curveWithHandles({{0, 0}, {40, 30}}, QStringLiteral("-9 9, 5 10; 30 20, 50 40"));
    QList<int> columns;
    curve->findIntersectionsForSegment(0, 1, 15, columns);
    // t = 0.5 (and a hair): x = (0 + 3 x 5 + 3 x 30 + 40) / 8 = 18.125.
    EXPECT_EQ(columns, QList<int>{18});
    lumoratest::MessageCapture messages;
    columns = {1, 2};
    curve->findIntersectionsForSegment(0, 2, 15, columns);
    EXPECT_TRUE(columns.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("invalid points in CBezierRegion::findIntersectionsForSegment()")));
}

// Random segments and whole outlines against numpy.roots, and the filled outline against an
// even-odd fill of the curve flattened to 1000 points per segment.
TEST(BezierGeometry, CrossingsAndFillAgainstNumPy)
{
    std::mt19937 random(117);
    std::uniform_int_distribution<int> coordinate(-120, 120);
    QJsonArray crossingCases;
    for (int n = 0; n < 300; ++n) {
        const QPoint a(coordinate(random), coordinate(random)), b(coordinate(random), coordinate(random));
        if (a == b)
            continue;
        QStringList handles;
        for (int h = 0; h < 4; ++h)
            handles.append(QStringLiteral("%1 %2").arg(coordinate(random)).arg(coordinate(random)));
        auto curve = curveWithHandles({a, b}, QStringLiteral("%1, %2; %3, %4").arg(handles[0], handles[1], handles[2], handles[3]));
        for (int k = 0; k < 2; ++k) {
            const QJsonArray c = segmentJson(*curve, k);
            double low = 1e9, high = -1e9;
            for (const QJsonValue &p : c) {
                low = std::min(low, p.toArray().at(1).toDouble());
                high = std::max(high, p.toArray().at(1).toDouble());
            }
            const int row = int(low) + int(random() % unsigned(std::max(1.0, high - low)));
            QList<int> columns;
            curve->findIntersectionsForSegment(k, 1 - k, row, columns);
            QJsonArray xs;
            for (const int x : columns)
                xs.append(x);
            crossingCases.append(QJsonObject{{"c", c}, {"y", row}, {"xs", xs}});
        }
    }
    // Whole outlines: the crossings found through the segment polygons near the row are every
    // crossing of the outline.
    QJsonArray fillCases;
    int outlineRows = 0;
    for (const QList<QPoint> &points : {kDiamond, kStar}) {
        auto curve = closedCurve(points, 4);
        curve->buildShape();
        const QRect bounds = curve->shapePath().boundingRect().toAlignedRect();
        for (int row = bounds.top() - 2; row <= bounds.bottom() + 2; row += 3) {
            QMultiMap<int, CPolygonRegion *> map;
            curve->buildIntersectMap(map, row);
            QList<int> columns;
            curve->buildCurveIntersectList(map, columns, row);
            QJsonArray xs;
            for (const int x : columns)
                xs.append(x);
            crossingCases.append(QJsonObject{{"segments", outlineJson(*curve)}, {"y", row}, {"xs", xs}});
            ++outlineRows;
        }

        // The fill at pixel centres, as contains() answers and as the painter fills the path.
        const QRect area = bounds.adjusted(-3, -3, 3, 3);
        QJsonArray containsRows, paintedRows;
        QImage painted(area.size(), QImage::Format_Grayscale8);
        painted.fill(0);
        {
            QPainter painter(&painted);
            painter.translate(-area.topLeft());
            painter.fillPath(curve->shapePath(), Qt::white);
        }
        for (int y = 0; y < area.height(); ++y) {
            QString inside(area.width(), u'0'), filled(area.width(), u'0');
            for (int x = 0; x < area.width(); ++x) {
                if (curve->contains(QPointF(area.left() + x + 0.5, area.top() + y + 0.5)))
                    inside[x] = u'1';
                if (painted.constScanLine(y)[x] >= 128)
                    filled[x] = u'1';
            }
            containsRows.append(inside);
            paintedRows.append(filled);
        }
        const QString name = points == kStar ? QStringLiteral("star") : QStringLiteral("diamond");
        for (const auto &[how, rows] : {std::pair{QStringLiteral("contains"), containsRows},
                                        std::pair{QStringLiteral("painted"), paintedRows}})
            fillCases.append(QJsonObject{{"name", name + u' ' + how},
                                         {"segments", outlineJson(*curve)},
                                         {"left", area.left()},
                                         {"top", area.top()},
                                         {"width", area.width()},
                                         {"height", area.height()},
                                         {"rows", rows}});
    }
    const QStringList lines = lumoratest::numpyScriptLines(
        QStringLiteral("bezier_geometry_model.py"),
        QJsonDocument(QJsonObject{{"crossings", crossingCases}, {"fill", fillCases}}).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_EQ(lines.size(), 6) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.at(1), QStringLiteral("crossings ok %1").arg(crossingCases.size()));
    EXPECT_GT(outlineRows, 50);
    for (int i = 2; i < 6; ++i) {
        EXPECT_TRUE(lines.at(i).contains(QStringLiteral(" ok boundary "))) << lines.at(i).toStdString();
        // The counts for the record: boundary pixels, and how many of them the two fills differ on.
        std::cout << lines.at(i).toStdString() << std::endl;
    }
}

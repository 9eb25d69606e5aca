// The feather outline the viewer draws and the hit area over the feather band, against a slow
// model: the distance of a point to the outline as Qt flattens it (and Qt's odd-even inside
// test), over polygons and curves, convex, concave and zig-zag. A drawing of each case goes to
// the screenshots folder to be looked at.

#include "ShapeOutline.h"

#include "BezierTestSupport.h"
#include "PolygonTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

using namespace regiontest;

namespace {

double segmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
    const double t = length2 > 0 ? std::clamp(((p - a).x() * ab.x() + (p - a).y() * ab.y()) / length2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::sqrt(d.x() * d.x() + d.y() * d.y());
}

// The model: 0 inside the outline (odd-even), else the distance to its edges as Qt flattens it.
struct Outline {
    QPainterPath path;
    QList<QPolygonF> pieces;
    explicit Outline(const QPainterPath &outline) : path(outline), pieces(outline.toSubpathPolygons()) {}
    double distance(const QPointF &p) const
    {
        if (path.contains(p))
            return 0;
        double best = 1e300;
        for (const QPolygonF &piece : pieces)
            for (qsizetype i = 0; i + 1 < piece.size(); ++i)
                best = std::min(best, segmentDistance(p, piece.at(i), piece.at(i + 1)));
        return best;
    }
};

QList<QPoint> zigZag(int corners, double outer, double depth)
{
    QList<QPoint> points;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * std::numbers::pi * i / corners;
        const double radius = i % 2 == 0 ? outer : outer - depth;
        points.append(QPoint(int(std::lround(200 + radius * std::cos(angle))), int(std::lround(200 + radius * std::sin(angle)))));
    }
    return points;
}

QList<QPoint> circlePoints(int count, double radius)
{
    QList<QPoint> points;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * std::numbers::pi * i / count;
        points.append(QPoint(int(std::lround(200 + radius * std::cos(angle))), int(std::lround(200 + radius * std::sin(angle)))));
    }
    return points;
}

struct Case {
    const char *name;
    QPainterPath outline;
    int feather;
    // Whether every point of the drawn outline lies at the feather's distance (no teeth closer
    // together than the feather, no corner the offset edges cannot reach).
    bool exactOffset;
    // How far a drawn point may lie from the feather's distance.
    double tolerance;
    bool curve = false;
};

QPainterPath polygonOutline(const QList<QPoint> &points, int feather)
{
    auto region = closedPolygon(points, feather);
    region->buildShape();
    return region->shapePath();
}

QPainterPath curveOutline(const QList<QPoint> &points, int feather)
{
    auto region = closedCurve(points, feather);
    region->buildShape();
    return region->shapePath();
}

QList<Case> cases()
{
    return {
        {"square", polygonOutline({{100, 100}, {300, 100}, {300, 300}, {100, 300}}, 20), 20, true, 0.01},
        {"square, turning the other way", polygonOutline({{100, 100}, {100, 300}, {300, 300}, {300, 100}}, 20), 20, true, 0.01},
        {"concave L", polygonOutline({{60, 60}, {340, 60}, {340, 160}, {160, 160}, {160, 340}, {60, 340}}, 30), 30, true, 0.01},
        {"zig-zag teeth closer than the feather", polygonOutline(zigZag(60, 170, 60), 24), 24, false, 0.01},
        {"a spike", polygonOutline({{100, 200}, {300, 200}, {200, 210}}, 15), 15, false, 0.01},
        {"smooth curve", curveOutline(circlePoints(12, 150), 20), 20, true, 0.5, true},
        {"two-point curve", curveOutline({{100, 200}, {300, 200}}, 20), 20, false, 1.5, true},
        {"zig-zag curve", curveOutline(zigZag(40, 170, 50), 18), 18, false, 1.5, true},
    };
}

} // namespace

// Every point of the drawn feather outline lies within the feather of the outline, and at the
// feather's distance itself where the offset meets no other part of the outline.
TEST(ShapeOutline, TheDrawnOutlineLiesAtTheFeathersDistance)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Outline model(c.outline);
        const std::unique_ptr<QPainterPath> drawn(shapeoutline::featherOutline(c.outline, c.feather));
        ASSERT_FALSE(drawn->isEmpty());
        double nearest = 1e300, farthest = 0;
        int points = 0;
        for (const QPolygonF &piece : drawn->toSubpathPolygons())
            for (const QPointF &p : piece) {
                const double d = model.distance(p);
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
                ++points;
            }
        EXPECT_GT(points, 8);
        EXPECT_LE(farthest, c.feather + c.tolerance);
        if (c.exactOffset) {
            EXPECT_GE(nearest, c.feather - c.tolerance);
        }
        // Each piece comes back to where it began.
        for (const QPolygonF &piece : drawn->toSubpathPolygons())
            EXPECT_EQ(piece.first(), piece.last());
    }
}

// The hit area holds every point within the feather of the outline (inside it too) and none
// farther than the feather times the square root of 2 (its rectangles' corners), on a grid
// over the whole band and beyond.
TEST(ShapeOutline, TheHitAreaHoldsTheFeatherBand)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Outline model(c.outline);
        const QPainterPath hit = shapeoutline::featherHitArea(c.outline, c.feather);
        const double chords = c.curve ? shapeoutline::hitAreaChordTolerance(c.feather) : 0.0;
        const double reach = std::sqrt(2.0) * (c.feather + chords) + chords + 0.01;
        const QRectF area = c.outline.boundingRect().adjusted(-2 * c.feather, -2 * c.feather, 2 * c.feather, 2 * c.feather);
        int missed = 0, beyond = 0, inBand = 0;
        for (double y = area.top(); y <= area.bottom(); y += 2.5)
            for (double x = area.left(); x <= area.right(); x += 2.5) {
                const QPointF p(x, y);
                const double d = model.distance(p);
                const bool held = hit.contains(p);
                // Points on the band's edge itself may fall either way.
                if (d < c.feather - 1e-6) {
                    ++inBand;
                    if (!held && missed++ == 0)
                        ADD_FAILURE() << "missed (" << x << ", " << y << ") at " << d;
                } else if (d > reach) {
                    beyond += held;
                }
            }
        EXPECT_GT(inBand, 500);
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(beyond, 0);
    }
}

// The drawings, to be looked at: the outline in black, the hit area tinted, the feather outline
// in red.
TEST(ShapeOutline, Drawings)
{
    const QList<Case> all = cases();
    const int side = 400, columns = 4;
    QImage sheet(columns * side, int((all.size() + columns - 1) / columns) * side, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Case &c = all.at(i);
        painter.save();
        painter.translate(double(i % columns * side), double(i / columns * side));
        painter.fillPath(shapeoutline::featherHitArea(c.outline, c.feather), QColor(0, 120, 255, 60));
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawPath(c.outline);
        const std::unique_ptr<QPainterPath> drawn(shapeoutline::featherOutline(c.outline, c.feather));
        painter.setPen(QPen(Qt::red, 1.2));
        painter.drawPath(*drawn);
        painter.drawText(QPointF(8, 16), QString::fromLatin1(c.name));
        painter.restore();
    }
    painter.end();
    QDir().mkpath(lumoratest::screenshotFolder());
    EXPECT_TRUE(sheet.save(lumoratest::screenshotFolder() + QStringLiteral("/feather_outlines.png")));
}

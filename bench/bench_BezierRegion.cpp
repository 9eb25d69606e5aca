// The hover path of shape editing: distSquared with a segment index, asked on every mouse move,
// on a 20-point curve beside the polygon through the same points. Points near the outline, as
// the pointer is when it matters; one thread, time per call.

#include "BezierRegion.h"
#include "PolygonRegion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace {

constexpr int kPoints = 20;
constexpr int kQueries = 256;

QList<QPoint> wobblyCircle()
{
    std::mt19937 random(20);
    std::uniform_real_distribution<double> wobble(-40, 40);
    QList<QPoint> points;
    for (int i = 0; i < kPoints; ++i) {
        const double angle = 2 * std::numbers::pi * i / kPoints;
        const double radius = 300 + wobble(random);
        points.append(QPoint(int(500 + radius * std::cos(angle)), int(500 + radius * std::sin(angle))));
    }
    return points;
}

// Points within 30 px of the circle the outline follows.
QList<QPointF> nearOutline()
{
    std::mt19937 random(21);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), off(-70, 70);
    QList<QPointF> queries;
    for (int i = 0; i < kQueries; ++i) {
        const double a = angle(random), r = 300 + off(random);
        queries.append(QPointF(500 + r * std::cos(a), 500 + r * std::sin(a)));
    }
    return queries;
}

template <typename Region> void hover(benchmark::State &state, Region &region)
{
    region.setFeatherRadius(20);
    region.setInputMode(CShapeRegion::eEditShape);
    region.buildShape();
    const QList<QPointF> queries = nearOutline();
    int segment = 0;
    qsizetype next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(region.distSquared(queries.at(next), &segment));
        next = (next + 1) % queries.size();
    }
}

void BM_HoverDistanceCurve(benchmark::State &state)
{
    CBezierRegion curve;
    for (const QPoint &point : wobblyCircle())
        curve.addPoint(point);
    hover(state, curve);
}
BENCHMARK(BM_HoverDistanceCurve);

void BM_HoverDistancePolygon(benchmark::State &state)
{
    CPolygonRegion polygon(wobblyCircle());
    hover(state, polygon);
}
BENCHMARK(BM_HoverDistancePolygon);

} // namespace

// The outline build of a closed shape as the viewer's item asks for it: its boundingRect builds
// the outline (and its cache string), its hit shape the feather outline and hit area of a region
// being edited at full resolution. Zig-zag polygons and curves of 1000, 4000 and 100000 corners,
// the worst case of the feather outline, whose teeth lie closer together than the feather is
// wide. The time is one build of a changed region on the calling thread (the GUI thread in the
// program), with the time per corner as a counter: it must stay flat from 1000 to 100000
// corners for the build to grow linearly, and a few thousand corners must build within a frame
// (16 ms).

#include "BezierRegion.h"
#include "PolygonRegion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr int kFeather = 40;

// Corners alternating between two circles, 6 px apart along the outer one and 60 px deep: the
// teeth are narrower than the feather band is wide, so every band overlaps many others. The
// largest stays within the records' coordinate limit.
QList<QPoint> zigZag(int corners)
{
    const double outer = 6.0 * corners / (2 * std::numbers::pi) + 100;
    QList<QPoint> points;
    points.reserve(corners);
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * std::numbers::pi * i / corners;
        const double radius = i % 2 == 0 ? outer : outer - 60;
        points.append(QPoint(int(std::lround(radius * std::cos(angle))), int(std::lround(radius * std::sin(angle)))));
    }
    return points;
}

// Arg 1: 0 for the bounds alone (the item's boundingRect, which every scene index asks for, the
// viewer's items hidden too), 1 for the bounds and the hit shape (the first hover of the item in
// a region tool, which builds the feather outline and its hit area).
template <typename Region> void build(benchmark::State &state, Region &region)
{
    region.setFeatherRadius(kFeather);
    region.setInputMode(CShapeRegion::eEditShape);
    region.setDrawFeather(true);
    const bool hover = state.range(1) != 0;
    for (auto _ : state) {
        region.setDirty(true);
        benchmark::DoNotOptimize(region.boundingRect());
        if (hover)
            benchmark::DoNotOptimize(region.shape());
    }
    state.counters["feather elements"] = hover ? double(region.featherPath().elementCount()) : 0.0;
    state.counters["s/corner"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PolygonOutline(benchmark::State &state)
{
    CPolygonRegion polygon(zigZag(int(state.range(0))));
    build(state, polygon);
}
BENCHMARK(BM_PolygonOutline)
    ->ArgsProduct({{1000, 4000, 100000}, {0, 1}})
    ->ArgNames({"corners", "hover"})
    ->Unit(benchmark::kMillisecond);

void BM_CurveOutline(benchmark::State &state)
{
    const CPolygonRegion corners(zigZag(int(state.range(0))));
    CBezierRegion curve(&corners, 0);
    build(state, curve);
}
BENCHMARK(BM_CurveOutline)
    ->ArgsProduct({{1000, 4000, 100000}, {0, 1}})
    ->ArgNames({"corners", "hover"})
    ->Unit(benchmark::kMillisecond);

} // namespace

// The outline build of a closed shape as the viewer's item asks for it (its boundingRect builds
// the outline, the segment polygons and, at full resolution, the feather outline): zig-zag
// polygons and curves of 1000, 4000 and 100000 corners, the worst case of the feather outline,
// whose teeth lie closer together than the feather is wide. The time is one build of a changed
// region on the calling thread (the GUI thread in the program), with the time per corner as a
// counter: it must stay flat from 1000 to 100000 corners for the build to grow linearly, and a
// few thousand corners must build within a frame (16 ms).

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

template <typename Region> void build(benchmark::State &state, Region &region)
{
    region.setFeatherRadius(kFeather);
    region.setInputMode(CShapeRegion::eEditShape);
    region.setDrawFeather(true);
    for (auto _ : state) {
        region.setDirty(true);
        benchmark::DoNotOptimize(region.boundingRect());
    }
    state.counters["feather elements"] = double(region.featherPath().elementCount());
    state.counters["s/corner"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PolygonOutline(benchmark::State &state)
{
    CPolygonRegion polygon(zigZag(int(state.range(0))));
    build(state, polygon);
}
BENCHMARK(BM_PolygonOutline)->Arg(1000)->Arg(4000)->Arg(100000)->ArgNames({"corners"})->Unit(benchmark::kMillisecond);

void BM_CurveOutline(benchmark::State &state)
{
    const CPolygonRegion corners(zigZag(int(state.range(0))));
    CBezierRegion curve(&corners, 0);
    build(state, curve);
}
BENCHMARK(BM_CurveOutline)->Arg(1000)->Arg(4000)->Arg(100000)->ArgNames({"corners"})->Unit(benchmark::kMillisecond);

} // namespace

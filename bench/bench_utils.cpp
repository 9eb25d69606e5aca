#include "Spline.h"
#include "utils.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

// Median of 16-bit samples, as the fill-light stage takes it: a fresh copy of the samples per
// run, since quick_select reorders them.
static void BM_QuickSelect16(benchmark::State &state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937 rng(1);
    std::vector<std::uint16_t> samples(n);
    for (auto &v : samples)
        v = static_cast<std::uint16_t>(rng());
    std::vector<std::uint16_t> work(n);
    for (auto _ : state) {
        work = samples;
        benchmark::DoNotOptimize(quick_select(work.data(), std::ptrdiff_t(n)));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}
BENCHMARK(BM_QuickSelect16)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

// A 16-bit look-up table from a curve: one Spline::apply per entry.
static void BM_SplineApplyLut(benchmark::State &state)
{
    const int points = static_cast<int>(state.range(0));
    Spline spline(points);
    std::vector<double> xs(points), ys(points);
    for (int i = 0; i < points; ++i) {
        xs[i] = double(i) / (points - 1);
        ys[i] = xs[i] * xs[i] * (3.0 - 2.0 * xs[i]);
    }
    spline.init(points, xs.data(), ys.data());
    std::vector<std::uint16_t> lut(65536);
    for (auto _ : state) {
        for (int i = 0; i < 65536; ++i) {
            const double v = spline.apply(i / 65535.0) * 65535.0 + 0.5;
            lut[i] = static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
        }
        benchmark::DoNotOptimize(lut.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_SplineApplyLut)->Arg(4)->Arg(16)->Arg(299);

// The directional demosaicer beside the gradient demosaicer (the pipeline's) on one core, in MP/s
// of 256-pixel tiles (pad 4) cut from the middle of a 1024 x 1024 mosaic of a smooth scene with
// edges and noise.

#include "Demosaic.h"
#include "DirectionalDemosaic.h"
#include "MImage.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kSensor = 1024;
constexpr int kTile = 256;

uint16_t sceneAt(int x, int y)
{
    static const std::vector<uint16_t> samples = [] {
        std::vector<uint16_t> s(std::size_t(kSensor) * kSensor);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> noise(-200, 200);
        for (int y = 0; y < kSensor; ++y)
            for (int x = 0; x < kSensor; ++x)
                s[std::size_t(y) * kSensor + x] =
                    uint16_t(std::clamp(6000 + 4000 * ((x / 37 + y / 23) % 3) + noise(random), 0, 16383));
        return s;
    }();
    return samples[std::size_t(std::clamp(y, 0, kSensor - 1)) * kSensor + std::size_t(std::clamp(x, 0, kSensor - 1))];
}

void countPixels(benchmark::State &state)
{
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DirectionalDemosaicTile(benchmark::State &state)
{
    std::vector<uint16_t> sensor(std::size_t(kSensor) * kSensor);
    for (int y = 0; y < kSensor; ++y)
        for (int x = 0; x < kSensor; ++x)
            sensor[std::size_t(y) * kSensor + x] = sceneAt(x, y);
    TBufferedPointer<unsigned short> raw;
    raw.allocate(sensor.size(), kSensor);
    raw.copy(sensor.data(), sensor.size());
    const DirectionalSensor geometry{kSensor, kSensor, 0, 0, 1, 0};
    MImage out(1, kTile, kTile, 3, 2, true, 4);
    CDirectionalDemosaic demosaicer;
    for (auto _ : state) {
        demosaicer.runDemosaic(raw, geometry, out, 512, 512, QSize(kTile, kTile));
        benchmark::DoNotOptimize(out.data16());
    }
    countPixels(state);
}
BENCHMARK(BM_DirectionalDemosaicTile);

// The peer: the gradient demosaicer on the same tile's raw window (pad 8), as its step runs it.
void BM_GradientDemosaicTile(benchmark::State &state)
{
    MImage raw(1, kTile, kTile, 1, 2, true, 8);
    for (int y = 0; y < raw.paddedHeight(); ++y)
        for (int x = 0; x < raw.paddedWidth(); ++x)
            raw.data16()[std::ptrdiff_t(y) * raw.rowWords() + x] = sceneAt(512 - 8 + x, 512 - 8 + y);
    MImage out(1, kTile, kTile, 3, 2, true, 4);
    for (auto _ : state) {
        MImage gradient(1, kTile, kTile, 2, 2, true, 8);
        CDemosaic demosaicer;
        demosaicer.calcD(&raw, &gradient);
        demosaicer.rawInterpPlanar(&out, &raw, &gradient, 1, 0);
        benchmark::DoNotOptimize(out.data16());
    }
    countPixels(state);
}
BENCHMARK(BM_GradientDemosaicTile);

} // namespace

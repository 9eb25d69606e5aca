#include "JPixel.h"

#include "Quietrix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

// Building a profile from a 24-megapixel photograph (6000 x 4000, 16-bit, a smooth scene of
// colour gradients and flat areas with 1.5 % noise) through the library's row callback: the
// sampler's pass over every tile and the measurement of the windows it picks. Beside it, one
// plain pass that reads every row through the same callback and converts it to Y, Cr and Cb,
// the floor of any profiler that looks at every pixel. Items are pixels.
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const std::vector<_QxPixel> &photograph()
{
    static const std::vector<_QxPixel> pixels = [] {
        std::mt19937 generator(63);
        std::normal_distribution<float> noise(0.0f, 0.015f * 65535.0f);
        std::vector<_QxPixel> v(std::size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                auto level = [&](float base) {
                    return std::uint16_t(std::clamp(base * 65535.0f + noise(generator), 0.0f, 65535.0f));
                };
                // Blocks of 500 pixels, each its own colour with a faint gradient.
                const int block = (x / 500) * 7 + (y / 500) * 3;
                const float u = float(x % 500) / 2000.0f, w = float(y % 500) / 2000.0f;
                v[std::size_t(y) * kWidth + std::size_t(x)] = {level(0.1f + 0.07f * float(block % 11) + u),
                                                               level(0.2f + 0.06f * float(block % 7) + w),
                                                               level(0.15f + 0.05f * float(block % 13)), 65535};
            }
        return v;
    }();
    return pixels;
}

void readRow(void *, int y, int leftX, int rightX, _QxPixel *pixels)
{
    std::memcpy(pixels, photograph().data() + std::size_t(y) * kWidth + std::size_t(leftX),
                std::size_t(rightX - leftX + 1) * sizeof(_QxPixel));
}

void BM_BuildProfile24MP(benchmark::State &state)
{
    photograph();
    int samples = 0;
    for (auto _ : state) {
        unsigned char *data = nullptr;
        int size = 0;
        if (QxBuildProfile2(nullptr, &data, &size, readRow, kWidth, kHeight, 0, nullptr) != 0)
            state.SkipWithError("QxBuildProfile2 failed");
        // Each stored sample is 72 bytes of the stream; the rest is fixed.
        samples = (size - 3337) / 72;
        QxFreeMemory(data);
    }
    state.counters["samples"] = samples;
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BuildProfile24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndConvert24MP(benchmark::State &state)
{
    photograph();
    std::vector<_QxPixel> row(kWidth);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int y = 0; y < kHeight; ++y) {
            readRow(nullptr, y, 0, kWidth - 1, row.data());
            for (const _QxPixel &p : row) {
                float luma, cr, cb;
                JPixel{p.r, p.g, p.b, p.x}.toYCrCb(luma, cr, cb);
                sum += luma + cr + cb;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ReadAndConvert24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

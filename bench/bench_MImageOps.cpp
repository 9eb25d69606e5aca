/*
 * Times scaling and unsharp masking of 16-bit planar images filled with repeatable noise. The
 * large scaling sources are built once, on first use, and shared by the benchmarks that read them,
 * while destinations are local to each run. runCubic and runUnsharp take a flag that a Vectors
 * object turns into the kernel setting for the length of the run. Benchmarks without such an
 * object rely on the setting having been left on.
 */
#include "MImage.h"
#include "MImageKernels.h"
#include "MSample.h"

#include <benchmark/benchmark.h>

#include <QRect>

#include <memory>
#include <random>

// Scaling a 24-megapixel 16-bit planar image (6000 x 4000, pad 16, the batch output's form)
// down by 4 with area averaging and with the bicubic resampling, enlarging by 2, and unsharp
// masking of one channel of a 1-megapixel buffer; the vector kernels against their scalar twins.
// Items processed are destination pixels (scaling) or sharpened samples (unsharp).
namespace {

void fillNoise(MImage &image, uint32_t seed)
{
    std::mt19937 random(seed);
    uint16_t *p = image.data16();
    // The ramp climbs by 7 per sample and falls back after about 7,143 samples, which gives a
    // sharp edge. The largest sum is 49999 + 1023 = 51022, so the cast to 16 bits never wraps.
    const std::ptrdiff_t n = image.totalBytes() / 2;
    // Smooth ramps with some noise, so that the thresholds meet real differences.
    for (std::ptrdiff_t i = 0; i < n; ++i)
        p[i] = uint16_t((i * 7) % 50000 + (random() & 1023));
}

// The pixels alone take 6000 x 4000 x 3 x 2 = 144 MB and stay allocated until exit. Callers must
// treat the image as read-only, or later benchmarks would scale different data.
MImage &source24()
{
    static std::unique_ptr<MImage> image = [] {
        auto m = std::make_unique<MImage>(1, 6000, 4000, 3, 2, true, 16);
        fillNoise(*m, 1);
        return m;
    }();
    return *image;
}

// Holds the kernel setting for a scope, so it needs a named variable: a temporary would be gone
// before the loop. The destructor turns the kernels on rather than restoring the earlier value, so
// nested objects would not work.
struct Vectors {
    explicit Vectors(bool on) { mimagekernels::setVectorKernelsEnabled(on); }
    ~Vectors() { mimagekernels::setVectorKernelsEnabled(true); }
};

void BM_ScaleDown4_Area(benchmark::State &state)
{
    MImage &src = source24();
    MImage dst(1, 1500, 1000, 3, 2, true, 16);
    dst.clear(0, 0, 0);
    for (auto _ : state) {
        QRect rect;
        bool ok = dst.scale(&src, rect);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1500 * 1000);
}

void runCubic(benchmark::State &state, MImage &src, int width, int height, bool vectors)
{
    Vectors switcher(vectors);
    MImage dst(1, width, height, 3, 2, true, 16);
    dst.clear(0, 0, 0); // first-touch page faults are not the kernel's cost
    for (auto _ : state) {
        bool ok = cubetile(&src, &dst, QRect());
        benchmark::DoNotOptimize(ok);
    }
    // The cast comes first to keep the product in 64 bits: at 6000 x 4000, 90 iterations already
    // exceed a 32-bit int.
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

void BM_ScaleDown4_Bicubic(benchmark::State &state) { runCubic(state, source24(), 1500, 1000, true); }
void BM_ScaleDown4_Bicubic_Scalar(benchmark::State &state) { runCubic(state, source24(), 1500, 1000, false); }

MImage &source6()
{
    static std::unique_ptr<MImage> image = [] {
        auto m = std::make_unique<MImage>(1, 3000, 2000, 3, 2, true, 16);
        fillNoise(*m, 2);
        return m;
    }();
    return *image;
}

void BM_Enlarge2_Bicubic(benchmark::State &state) { runCubic(state, source6(), 6000, 4000, true); }
void BM_Enlarge2_Bicubic_Scalar(benchmark::State &state) { runCubic(state, source6(), 6000, 4000, false); }

void runUnsharp(benchmark::State &state, bool vectors)
{
    Vectors switcher(vectors);
    MImage image(1, 1000, 1000, 3, 2, true, 4);
    fillNoise(image, 3);
    volatile bool cancel = false;
    // The buffer is not refilled between iterations, so each pass starts from what the previous
    // one left. Nothing sets cancel, so it cuts no pass short.
    for (auto _ : state)
        image.newunsharpenPlaneSIMD(1, 0, 120, 1, 1, cancel, 1);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000 * 1000);
}

void BM_Unsharp_1MP(benchmark::State &state) { runUnsharp(state, true); }
void BM_Unsharp_1MP_Scalar(benchmark::State &state) { runUnsharp(state, false); }

void BM_UnsharpAlpha_1MP(benchmark::State &state)
{
    MImage source(1, 1000, 1000, 3, 2, true, 4);
    fillNoise(source, 4);
    MImage dest(1, 1000, 1000, 3, 2, true, 4);
    dest.clear(0, 0, 0);
    MImage alpha(1, 1000, 1000, 1, 2, true, 0);
    // A constant alpha of 40000 is neither zero nor the 16-bit maximum of 65535.
    alpha.clear(40000, 0, 0);
    volatile bool cancel = false;
    for (auto _ : state)
        dest.newunsharpenPlaneAlpha(1, 0, 120, 1, 1, cancel, 1, &alpha, &source);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000 * 1000);
}

} // namespace

BENCHMARK(BM_ScaleDown4_Area)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleDown4_Bicubic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleDown4_Bicubic_Scalar)->Unit(benchmark::kMillisecond);
// Each enlargement writes 24 million pixels, 16 times as many as a reduction, so the longer
// minimum time gives more iterations to average.
BENCHMARK(BM_Enlarge2_Bicubic)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Enlarge2_Bicubic_Scalar)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Unsharp_1MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unsharp_1MP_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnsharpAlpha_1MP)->Unit(benchmark::kMillisecond);

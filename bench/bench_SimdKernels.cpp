/*
 * Times 16-bit image kernels (Lab to RGB, levels, exposure, medians, unsharp masks) on seeded
 * noise that is made before the timed loop, so both forms of a kernel start from equal samples.
 * The form is picked in two ways: Lab and exposure call a different function for each, while
 * levels and the plane filters call one function and flip the switch in mimagekernels through a
 * scoped object. That switch is shared state and is back on when the scope ends, which benchmarks
 * that make no choice rely on. Memory copies of matching size give the speed to hold the kernels
 * against.
 */
#include "BenchProfiles.h"
#include "BinomialUnsharp.h"
#include "CameraReader.h"
#include "ExposureKernels.h"
#include "HistogramAssetData.h"
#include "MImage.h"
#include "MImageKernels.h"
#include "MImageMedian.h"
#include "TonnixConversion.h"
#include "TonnixParam.h"

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

// The SSE kernels beside their scalar twins and a memcpy of the same bytes, one thread, pixels
// counted as items (items_per_second / 1e6 is MP/s per core).
namespace {

void fillSamples(MImage &image, uint32_t seed)
{
    // The fixed seed makes runs repeatable. Each 32-bit draw keeps its low 16 bits, so samples
    // cover 0 to 65535; the image must hold two bytes per sample, as the loop bound halves the
    // byte count.
    std::mt19937 random(seed);
    uint16_t *p = image.data16();
    for (std::ptrdiff_t i = 0; i < image.totalBytes() / 2; ++i)
        p[i] = uint16_t(random());
}

// Runs the vector kernels or their scalar twins for one benchmark.
struct KernelChoice
{
    // The destructor turns vectors on whatever the state was before, so these objects must not be
    // nested: the inner one's end would switch the outer scalar run to vectors.
    explicit KernelChoice(bool vectors) { mimagekernels::setVectorKernelsEnabled(vectors); }
    ~KernelChoice() { mimagekernels::setVectorKernelsEnabled(true); }
};

void memcpyOf(benchmark::State &state, std::size_t bytes, int64_t pixels)
{
    // Both buffers are written here, so their pages are in place before the timing starts.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Nothing reads the target, so without this barrier the compiler could drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// --- Lab to RGB on 4096 x 4096 (each iteration converts a fresh Lab image's bytes in place) ---

constexpr int kLabSide = 4096;

STonnixParam srgbSpace()
{
    STonnixParam p;
    p.Init(shippedProfilePath("srgb.icm"));
    return p;
}

void labToRgb(benchmark::State &state, bool planar, bool vectors)
{
    // The conversion overwrites its input, so lab keeps the source samples and work is restored
    // from it before each pass; otherwise the second pass would convert RGB as if it were Lab.
    MImage lab(1, kLabSide, kLabSide, 3, 2, planar, 0), work(1, kLabSide, kLabSide, 3, 2, planar, 0);
    fillSamples(lab, 1);
    CTonnixConversion converter;
    converter.SetParams(srgbSpace());
    for (auto _ : state) {
        // The restoring copy moves 4096 x 4096 x 6 = 100,663,296 bytes, enough to distort the
        // result if it were timed.
        state.PauseTiming();
        std::memcpy(work.data8(), lab.data8(), std::size_t(lab.totalBytes()));
        state.ResumeTiming();
        vectors ? converter.ConvertLabToRGBSingle(&work) : converter.ConvertLabToRGBScalar(&work);
        benchmark::ClobberMemory();
    }
    // The cast comes first so that the product is 64-bit: at 2^24 pixels a pass, 128 iterations
    // already reach 2^31.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLabSide * kLabSide);
}

void BM_LabToRgb_Planar_SSE(benchmark::State &s) { labToRgb(s, true, true); }
void BM_LabToRgb_Planar_Scalar(benchmark::State &s) { labToRgb(s, true, false); }
void BM_LabToRgb_Chunky_SSE(benchmark::State &s) { labToRgb(s, false, true); }
void BM_LabToRgb_Chunky_Scalar(benchmark::State &s) { labToRgb(s, false, false); }
void BM_LabToRgb_Memcpy(benchmark::State &s)
{
    memcpyOf(s, std::size_t(kLabSide) * kLabSide * 6, int64_t(kLabSide) * kLabSide);
}

void BM_LabToRgb_LittleCms(benchmark::State &state)
{
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    cmsHPROFILE srgb = cmsOpenProfileFromFile(shippedProfilePath("srgb.icm").toLocal8Bit().constData(), "r");
    // The 16-bit Lab type and the RGB type are interleaved, hence the chunky image below. The
    // target is the same sRGB profile that the converter above uses.
    cmsHTRANSFORM transform = cmsCreateTransform(lab, TYPE_LabV2_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    MImage image(1, kLabSide, kLabSide, 3, 2, false, 0);
    fillSamples(image, 1);
    // With a separate output the source stays intact, so no pass needs a restoring copy or a
    // timing pause.
    std::vector<uint16_t> out(std::size_t(kLabSide) * kLabSide * 3);
    for (auto _ : state) {
        // The last argument counts pixels, not samples or bytes.
        cmsDoTransform(transform, image.data16(), out.data(), cmsUInt32Number(kLabSide) * kLabSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLabSide * kLabSide);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
}

BENCHMARK(BM_LabToRgb_Planar_SSE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabToRgb_Planar_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabToRgb_Chunky_SSE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabToRgb_Chunky_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabToRgb_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabToRgb_LittleCms)->Unit(benchmark::kMillisecond);

// --- Levels stretch and exposure on a padded 512 x 512 tile of three planes ---
// (in place; the values they make are fed back, which costs neither form anything extra; an
// item is a pixel of three samples)

constexpr int kTileSide = 512;

void levels(benchmark::State &state, bool vectors)
{
    // Must live until the loop ends, as applyDataSIMD is called the same way for both forms.
    KernelChoice choice(vectors);
    MImage tile(1, kTileSide, kTileSide, 3, 2, true, 4);
    fillSamples(tile, 2);
    HistogramAssetData data;
    const QSize region(tile.paddedWidth(), tile.paddedHeight());
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.applyDataSIMD(&tile, region, 100, 65000, 16));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * region.width() * region.height());
}
void BM_Levels_SSE(benchmark::State &s) { levels(s, true); }
void BM_Levels_Scalar(benchmark::State &s) { levels(s, false); }
void BM_Levels_Memcpy(benchmark::State &s)
{
    // Left unfilled because only its dimensions and byte count are used.
    const MImage tile(1, kTileSide, kTileSide, 3, 2, true, 4);
    memcpyOf(s, std::size_t(tile.totalBytes()), int64_t(tile.paddedWidth()) * tile.paddedHeight());
}
BENCHMARK(BM_Levels_SSE);
BENCHMARK(BM_Levels_Scalar);
BENCHMARK(BM_Levels_Memcpy);

// The same on three planes of 4096 x 4096, which no cache holds.
void BM_Levels_4096_SSE(benchmark::State &state)
{
    // Makes no kernel choice and so runs with the switch as it stands, which is on after any
    // earlier scalar run.
    MImage image(1, kLabSide, kLabSide, 3, 2, true, 0);
    fillSamples(image, 2);
    HistogramAssetData data;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.applyDataSIMD(&image, QSize(kLabSide, kLabSide), 100, 65000, 16));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLabSide * kLabSide);
    state.SetBytesProcessed(int64_t(state.iterations()) * image.totalBytes());
}
void BM_Levels_4096_Memcpy(benchmark::State &s)
{
    memcpyOf(s, std::size_t(kLabSide) * kLabSide * 6, int64_t(kLabSide) * kLabSide);
}
BENCHMARK(BM_Levels_4096_SSE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Levels_4096_Memcpy)->Unit(benchmark::kMillisecond);

void exposure(benchmark::State &state, bool vectors)
{
    MImage tile(1, kTileSide, kTileSide, 3, 2, true, 4);
    fillSamples(tile, 3);
    const auto gain = exposurekernels::exposureGain(0.0, 65535);
    // Counts the samples of all three planes, which the kernel takes as one flat run, while the
    // items below count pixels.
    const std::ptrdiff_t n = tile.totalBytes() / 2;
    for (auto _ : state) {
        vectors ? exposurekernels::exposureRunSse2(tile.data16(), n, gain)
                : exposurekernels::exposureRunScalar(tile.data16(), n, gain);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * tile.paddedWidth() * tile.paddedHeight());
}
void BM_Exposure_SSE(benchmark::State &s) { exposure(s, true); }
void BM_Exposure_Scalar(benchmark::State &s) { exposure(s, false); }
BENCHMARK(BM_Exposure_SSE);
BENCHMARK(BM_Exposure_Scalar);

// --- Median filters and the binomial unsharp mask on one plane of 1024 x 1024 (pad 4) ---

constexpr int kPlaneSide = 1024;

void planeFilter(benchmark::State &state, bool vectors, const std::function<void(MImage &, volatile bool &)> &filter)
{
    KernelChoice choice(vectors);
    MImage image(1, kPlaneSide, kPlaneSide, 1, 2, true, 4);
    fillSamples(image, 4);
    // Stays false throughout, so no filter is told to stop early.
    volatile bool cancel = false;
    for (auto _ : state) {
        // The image is not refilled, so each pass starts from what the one before left in it.
        filter(image, cancel);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaneSide * kPlaneSide);
}

// The call is pasted into a lambda and must name the image m and the cancel flag c. Its commas are
// safe because they sit inside the call's own parentheses.
#define PLANE_BENCHMARKS(name, call)                                                                               \
    void BM_##name##_SSE(benchmark::State &s) { planeFilter(s, true, [](MImage &m, volatile bool &c) { call; }); }   \
    void BM_##name##_Scalar(benchmark::State &s) { planeFilter(s, false, [](MImage &m, volatile bool &c) { call; }); } \
    BENCHMARK(BM_##name##_SSE)->Unit(benchmark::kMillisecond);                                                     \
    BENCHMARK(BM_##name##_Scalar)->Unit(benchmark::kMillisecond);

// Report names and function digits do not always agree: MedianDiamond25 runs medPlane5 and
// MedianSeparable9 runs medPlane7. The two unsharp entries pass equal arguments, so their times
// compare directly.
PLANE_BENCHMARKS(Median3x3, medPlane3(m, 0, 0, c))
PLANE_BENCHMARKS(MedianDiamond13, medPlane13(m, 0, 0, c, nullptr))
PLANE_BENCHMARKS(MedianDiamond25, medPlane5(m, 0, 0, c))
PLANE_BENCHMARKS(MedianSeparable5, medPlane5l(m, 0, 0, c))
PLANE_BENCHMARKS(MedianSeparable7, medPlane7l(m, 0, 0, c))
PLANE_BENCHMARKS(MedianSeparable9, medPlane7(m, 0, 0, c))
PLANE_BENCHMARKS(BinomialUnsharp, binomialUnsharpPlane(m, 0, 0, 120, 1, 1, c, 1))
PLANE_BENCHMARKS(NewUnsharpenPlane, m.newunsharpenPlaneSIMD(0, 0, 120, 1, 1, c, 1))

void BM_Plane_Memcpy(benchmark::State &s)
{
    const MImage image(1, kPlaneSide, kPlaneSide, 1, 2, true, 4);
    memcpyOf(s, std::size_t(image.totalBytes()), int64_t(kPlaneSide) * kPlaneSide);
}
BENCHMARK(BM_Plane_Memcpy);

} // namespace

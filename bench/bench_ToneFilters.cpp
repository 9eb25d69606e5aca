/*
 * Times in-memory image steps, with the tiles built before the timed loop, so that filling them
 * costs no measured time. A kernel and its plain loop take their tiles from benchTile with the
 * same seeds, hence start from identical samples. The gain and table benchmarks rewrite their tile
 * in place, so each pass reads what the last one left; the others read one tile and write another,
 * and their input stays the same. tilePixels turns the iterations into the item count of each.
 */
#include "ExposureKernel.h"
#include "FillLightKernel.h"
#include "HighlightKernel.h"
#include "MImage.h"
#include "WhiteBalanceFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

// The exposure, white-balance, highlight and fill-light steps on one 256-pixel tile (padding 4),
// each beside a plain C loop of its formula and a memcpy of the tile, one thread, pixels counted
// as items (items_per_second / 1e6 is MP/s per core).
namespace {

// The samples are a pure function of the seed, so runs are comparable. They lie in 0 to maxSample
// inclusive, which is why the modulus is maxSample + 1.
std::unique_ptr<MImage> benchTile(uint32_t seed, int channels = 3, int maxSample = 65535)
{
    auto image = std::make_unique<MImage>(1, 256, 256, channels, 2, true, 4);
    std::mt19937 random(seed);
    uint16_t *p = image->data16();
    // totalBytes() counts bytes and a sample has two, hence the half.
    for (std::ptrdiff_t i = 0; i < image->totalBytes() / 2; ++i)
        p[i] = uint16_t(random() % (maxSample + 1));
    return image;
}

// The padded border counts as pixels, and a pixel is one item however many channels it has.
int64_t tilePixels(const MImage &image)
{
    return int64_t(image.paddedWidth()) * image.paddedHeight();
}

void BM_ToneMemcpy(benchmark::State &state)
{
    auto a = benchTile(1), b = benchTile(2);
    for (auto _ : state) {
        std::memcpy(b->data16(), a->data16(), std::size_t(a->totalBytes()));
        // Makes the compiler treat the written tile as read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * tilePixels(*a));
}
BENCHMARK(BM_ToneMemcpy);

// arg 0: the SSE2 loop, 1: its twin; arg 1: with a mask.
void BM_ExposureGain(benchmark::State &state)
{
    auto image = benchTile(3);
    // One channel at full range; built even when arg 1 leaves it unused, outside the timing.
    auto mask = benchTile(4, 1);
    const bool simd = state.range(0) == 0;
    for (auto _ : state) {
        // 0.5 and 2 alternate, so the samples stay spread.
        exposurekernel::applyGain(*image, state.range(1) ? mask.get() : nullptr, 2.0, simd);
        exposurekernel::applyGain(*image, state.range(1) ? mask.get() : nullptr, 0.5, simd);
    }
    // Two gains run per iteration, so the tile counts twice.
    state.SetItemsProcessed(state.iterations() * 2 * tilePixels(*image));
}
BENCHMARK(BM_ExposureGain)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// The plain C loop of the gain: multiply, clamp, round.
void BM_ExposureGainPlainLoop(benchmark::State &state)
{
    auto image = benchTile(3);
    const std::ptrdiff_t n = image->totalBytes() / 2;
    for (auto _ : state) {
        // Doubling first clips the bright samples once, then the values repeat: 50000 becomes
        // 65535, halves to 32768, and doubles back to the clamp at 65535.
        for (const float k : {2.0f, 0.5f}) {
            uint16_t *p = image->data16();
            for (std::ptrdiff_t i = 0; i < n; ++i)
                p[i] = uint16_t(std::lrintf(std::min(std::max(float(p[i]) * k, 0.0f), 65535.0f)));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * tilePixels(*image));
}
BENCHMARK(BM_ExposureGainPlainLoop);

void BM_ExposureTable(benchmark::State &state)
{
    // One entry for each 16-bit value. The table is its own inverse (1000 to 64535 and back), so
    // repeated passes keep the samples spread.
    auto image = benchTile(5);
    std::vector<uint16_t> table(65536);
    for (int s = 0; s < 65536; ++s)
        table[s] = uint16_t(65535 - s);
    for (auto _ : state)
        exposurekernel::applyTable(*image, nullptr, table.data());
    state.SetItemsProcessed(state.iterations() * tilePixels(*image));
}
BENCHMARK(BM_ExposureTable);

void BM_WhiteBalanceGains(benchmark::State &state)
{
    auto a = benchTile(6), b = benchTile(7);
    for (auto _ : state)
        WhiteBalanceFilter::applyGains(*a, *b, {1.2f, 0.8f});
    state.SetItemsProcessed(state.iterations() * tilePixels(*a));
}
BENCHMARK(BM_WhiteBalanceGains);

void BM_WhiteBalancePlainLoop(benchmark::State &state)
{
    auto a = benchTile(6), b = benchTile(7);
    const std::ptrdiff_t plane = a->planeWords();
    for (auto _ : state) {
        const uint16_t *in = a->data16();
        uint16_t *out = b->data16();
        for (std::ptrdiff_t i = 0; i < plane; ++i) {
            // The clamp must precede the conversion: 60000 * 1.2 is 72000, beyond 16 bits. The
            // conversion truncates.
            out[i] = uint16_t(std::min(float(in[i]) * 1.2f, 65535.0f));
            out[i + plane] = in[i + plane];
            out[i + 2 * plane] = uint16_t(std::min(float(in[i + 2 * plane]) * 0.8f, 65535.0f));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * tilePixels(*a));
}
BENCHMARK(BM_WhiteBalancePlainLoop);

// arg: the largest sample; 16383 leaves every pixel alone, 65535 sends most through recovery.
void BM_Highlights(benchmark::State &state)
{
    auto a = benchTile(8, 3, int(state.range(0))), b = benchTile(9);
    for (auto _ : state)
        highlightkernel::recoverHighlights(*a, *b, 0.48);
    state.SetItemsProcessed(state.iterations() * tilePixels(*a));
}
BENCHMARK(BM_Highlights)->Arg(16383)->Arg(65535);

void BM_FillLight(benchmark::State &state)
{
    // The source stays within 16383, the same limit passed to the kernel below.
    auto a = benchTile(10, 3, 16383), b = benchTile(11);
    for (auto _ : state)
        filllightkernel::applyFillLight(*a, *b, 1.0f, 0.25f, 16383);
    state.SetItemsProcessed(state.iterations() * tilePixels(*a));
}
BENCHMARK(BM_FillLight);

// The plain loop of the fill-light formula, the pixel's own brightness throughout.
void BM_FillLightPlainLoop(benchmark::State &state)
{
    auto a = benchTile(10, 3, 16383), b = benchTile(11);
    const std::ptrdiff_t plane = a->planeWords();
    for (auto _ : state) {
        const uint16_t *in = a->data16();
        uint16_t *out = b->data16();
        for (std::ptrdiff_t i = 0; i < plane; ++i) {
            const float m = float(filllightkernel::monoFunction(in[i], in[i + plane], in[i + 2 * plane]));
            // The lift fades out at a quarter of the range: m = 0 gives t = 1 and a factor of 2, m
            // near 2048 gives t = 0.5 and about 1.19, and from 4096 up the factor is 1.
            float t = std::clamp(1.0f - m / 16383.0f / 0.25f, 0.0f, 1.0f);
            const float f = std::pow(2.0f, t * t);
            // One factor for all three channels keeps their ratios, apart from truncation and the
            // cap.
            for (int c = 0; c < 3; ++c)
                out[i + c * plane] = uint16_t(std::min(f * float(in[i + c * plane]), 16383.0f));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * tilePixels(*a));
}
BENCHMARK(BM_FillLightPlainLoop);

} // namespace

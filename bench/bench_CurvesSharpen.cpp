// The curves and sharpening steps on one core, in MP/s of 256-pixel tiles (their padded 264 x 264
// area): the curve mapping beside memcpy of the same planes, a curve table's build in ms (it must
// stay well under 20 ms: a tile waits for it after every curves change), and sharpening in the SSE
// form and the integer routine beside ImageMagick's -unsharp on one thread (timed by its own
// -bench, less the time it takes to read the tile).

#include "BenchSupport.h"
#include "BenchTile.h"
#include "CGammaLut.h"
#include "CurveArrays.h"
#include "CurvesFilter.h"
#include "MImage.h"
#include "OptionList.h"
#include "SharpenFilter.h"
#include "Zezurude.h"

#include <benchmark/benchmark.h>

#include <QVariant>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kTile = 256;
constexpr int kPad = 4;
constexpr int kPadded = kTile + 2 * kPad;

std::vector<uint16_t> noisyRamp()
{
    std::vector<uint16_t> planes(std::size_t(3) * kPadded * kPadded);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-400, 400);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kPadded; ++y)
            for (int x = 0; x < kPadded; ++x)
                planes[(std::size_t(c) * kPadded + y) * kPadded + x] =
                    uint16_t(std::clamp(5000 + 180 * x + 60 * y + 3000 * ((x / 17 + y / 11) % 2) + noise(random), 0, 65535));
    return planes;
}

struct Tile : lumorabench::PaddedTile {
    Tile() : PaddedTile(kTile, kPad, noisyRamp()) {}
};

void countPixels(benchmark::State &state)
{
    state.counters["MP/s"] =
        benchmark::Counter(double(kPadded) * kPadded / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// A layer's options with an s-curve on green and a five-point master curve with levels.
OptionList &curveOptions()
{
    static OptionList *options = [] {
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(false);
        auto *list = new OptionList(true);
        int2Array xs, ys, counts, high, low, outHigh, outLow;
        float2Array gammas;
        xs.resize(4, 20);
        ys.resize(4, 20);
        for (auto *a : {&counts, &high, &low, &outHigh, &outLow})
            a->resize(4, 1);
        gammas.resize(4, 1);
        const int px[5] = {0, 9000, 30000, 47000, 65535}, py[5] = {3000, 14000, 26000, 52000, 60000};
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 5; ++i) {
                xs.set(i, c, uint16_t(px[i]));
                ys.set(i, c, uint16_t(py[i]));
            }
            counts.set(0, c, 5);
            high.set(0, c, 62000);
            low.set(0, c, 1000);
            outHigh.set(0, c, 65535);
            outLow.set(0, c, 0);
            gammas.set(0, c, c == 2 ? 0.8 : 1.0);
        }
        list->setVariant(160, 0, QVariant::fromValue(xs), false);
        list->setVariant(161, 0, QVariant::fromValue(ys), false);
        list->setVariant(162, 0, QVariant::fromValue(counts), false);
        list->setVariant(163, 0, QVariant::fromValue(high), false);
        list->setVariant(164, 0, QVariant::fromValue(low), false);
        list->setVariant(165, 0, QVariant::fromValue(outHigh), false);
        list->setVariant(166, 0, QVariant::fromValue(outLow), false);
        list->setVariant(167, 0, QVariant::fromValue(gammas), false);
        return list;
    }();
    return *options;
}

void BM_CurvesTableBuild(benchmark::State &state)
{
    const OptionList &options = curveOptions();
    const uint16_t *decoding = Zezurude::sRgbLut()->deGammaLut();
    std::vector<uint16_t> table(std::size_t(CurvesFilter::kCurves) * CurvesFilter::kEntries);
    for (auto _ : state) {
        CurvesFilter::buildTable(options, decoding, table.data());
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_CurvesTableBuild)->Unit(benchmark::kMillisecond);

void BM_CurvesApply(benchmark::State &state)
{
    std::vector<uint16_t> table(std::size_t(CurvesFilter::kCurves) * CurvesFilter::kEntries);
    CurvesFilter::buildTable(curveOptions(), Zezurude::sRgbLut()->deGammaLut(), table.data());
    Tile tile;
    for (auto _ : state) {
        CurvesFilter::applyTable(table.data(), tile.image, tile.image, kPadded, kPadded);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_CurvesApply);

// The peer: copying the three planes of the tile once.
void BM_CurvesApply_Memcpy(benchmark::State &state)
{
    Tile from, to;
    for (auto _ : state) {
        std::memcpy(to.image.data16(), from.image.data16(), std::size_t(from.image.totalBytes()));
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_CurvesApply_Memcpy);

void BM_Sharpen(benchmark::State &state)
{
    // 2: AVX2 (skipped without it), 1: SSE2, 0: the integer form.
    const int form = int(state.range(0));
    Tile tile;
    if (form == 2 && !SharpenFilter::sharpenImageAvx2(tile.image, tile.image, 0, 120, 6)) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        tile.reset();
        state.ResumeTiming();
        if (form == 2)
            SharpenFilter::sharpenImageAvx2(tile.image, tile.image, 0, 120, 6);
        else
            SharpenFilter::sharpenImage(tile.image, tile.image, 0, 120, 6, form == 1);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_Sharpen)->ArgName("form")->Arg(2)->Arg(1)->Arg(0);

// The peer: ImageMagick's unsharp mask of about the same reach (radius 2, sigma 1) on the tile.
void BM_Sharpen_ImageMagickUnsharp(benchmark::State &state)
{
    lumorabench::timeMagickOperators(state, noisyRamp(), kPadded, "-unsharp 2x1+1.2+0.01");
    countPixels(state);
}
BENCHMARK(BM_Sharpen_ImageMagickUnsharp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

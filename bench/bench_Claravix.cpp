#include "BenchSupport.h"
#include "Claravix.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// The automatic-correction library: statistics of 1 and 2 megapixel renditions, and the
// correction pass on one 16-bit tile with the filter's 4-pixel padding and default settings,
// beside a plain copy of the tile's planes and ImageMagick's automatic level and gamma on the same
// tile. Items processed count the tile's pixels; everything runs on one thread.
namespace {

// Smooth 16-bit gradients with noise, as a developed photograph gives them.
std::vector<uint16_t> photoLikePlanes(int width, int height)
{
    std::vector<uint16_t> p(std::size_t(width) * std::size_t(height) * 3);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 600.0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double v = 4000.0 + 50000.0 * (0.6 * x / width + 0.4 * y / height) * (0.8 + 0.1 * c) + noise(random);
                p[(std::size_t(c) * height + y) * width + x] = uint16_t(std::min(65535.0, std::max(0.0, v)));
            }
    return p;
}

ClaravixImageTransfer transferOf(std::vector<uint16_t> &planes, int width, int height)
{
    const std::size_t plane = std::size_t(width) * std::size_t(height);
    return ClaravixImageTransfer{1, width, height, uint32_t(width * 2), 2,
                                 {planes.data(), planes.data() + plane, planes.data() + 2 * plane}};
}

void BM_Statistics(benchmark::State &state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    std::vector<uint16_t> planes = photoLikePlanes(width, height);
    ClaravixImageTransfer t = transferOf(planes, width, height);
    CLARAVIXIMAGEBLOB *blob = AllocImageBlob(&t);
    for (auto _ : state) {
        CVXIMAGEPARAM *p = CalcImageBlobParam(blob, nullptr, nullptr);
        benchmark::DoNotOptimize(p);
        FreeImageParam(p);
    }
    FreeImageBlob(blob);
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}
BENCHMARK(BM_Statistics)->Args({1224, 816})->Args({1732, 1155})->Unit(benchmark::kMillisecond);

struct TileFixture
{
    int padded;
    std::vector<uint16_t> in, out;
    ClaravixImageTransfer inTransfer, outTransfer;
    CVXIMAGEPARAM *param = nullptr;

    explicit TileFixture(int tile) : padded(tile + 8)
    {
        // statistics of a 1-megapixel rendition, the tile taken from an image at twice its scale
        std::vector<uint16_t> rendition = photoLikePlanes(1224, 816);
        ClaravixImageTransfer r = transferOf(rendition, 1224, 816);
        CLARAVIXIMAGEBLOB *blob = AllocImageBlob(&r);
        param = CalcImageBlobParam(blob, nullptr, nullptr);
        FreeImageBlob(blob);
        in = photoLikePlanes(padded, padded);
        out.assign(in.size(), 0);
        inTransfer = transferOf(in, padded, padded);
        outTransfer = transferOf(out, padded, padded);
    }
    ~TileFixture() { FreeImageParam(param); }
};

void runPass(benchmark::State &state, bool sharpen)
{
    TileFixture f(int(state.range(0)));
    for (auto _ : state) {
        CLARAVIXIMAGEBLOB *blob = AllocImageBlob(&f.inTransfer);
        int strength = 0;
        const int result = ApplyImageBlobParam(&f.outTransfer, blob, f.param, 252, 508, 2.0f, 1.0f, 1, 0, 1.0f, 1, 5, 1,
                                               1, 65, &strength, 1, 0.95f, 1, 12, 0, 1.0f, sharpen, 0.5f, 0, 0, 0.75f,
                                               0, 0, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(result);
        FreeImageBlob(blob);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * f.padded * f.padded);
}

void BM_CorrectionPass(benchmark::State &state) { runPass(state, false); }
void BM_CorrectionPass_Sharpened(benchmark::State &state) { runPass(state, true); }
BENCHMARK(BM_CorrectionPass)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorrectionPass_Sharpened)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

// The tone curves the pass builds for every tile in its default mode.
void BM_ToneCurves(benchmark::State &state)
{
    std::vector<float> first(65536), second(65536);
    for (auto _ : state) {
        s_vfsp_dual_cor20_univ_1a(first.data(), second.data(), 3072, 65, 0.95f, 65536);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToneCurves)->Unit(benchmark::kMicrosecond);

// The peer: copying the tile's three planes once.
void BM_CorrectionPass_Memcpy(benchmark::State &state)
{
    TileFixture f(int(state.range(0)));
    for (auto _ : state) {
        std::memcpy(f.out.data(), f.in.data(), f.in.size() * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * f.padded * f.padded);
}
BENCHMARK(BM_CorrectionPass_Memcpy)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

// The peer: `-auto-level -auto-gamma` on the tile, less the time ImageMagick takes to read it.
void BM_CorrectionPass_ImageMagick(benchmark::State &state)
{
    const int padded = int(state.range(0)) + 8;
    const std::vector<uint16_t> planes = photoLikePlanes(padded, padded);
    const std::string file = lumorabench::writeRawRgb16(planes, std::size_t(padded) * std::size_t(padded));
    if (file.empty()) {
        state.SkipWithError("cannot write the tile");
        return;
    }
    for (auto _ : state) {
        const double corrected = lumorabench::magickSecondsPerRun(file, padded, "-auto-level -auto-gamma");
        const double read = lumorabench::magickSecondsPerRun(file, padded, "");
        if (corrected < 0.0 || read < 0.0) {
            state.SkipWithError("/usr/bin/convert (imagemagick) did not run");
            break;
        }
        state.SetIterationTime(corrected > read ? corrected - read : corrected);
    }
    unlink(file.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * padded * padded);
}
BENCHMARK(BM_CorrectionPass_ImageMagick)->Arg(256)->Arg(512)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace

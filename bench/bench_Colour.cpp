#include "BenchProfiles.h"
#include "MImage.h"
#include "MImageKernels.h"
#include "TonnixConversion.h"
#include "TonnixMatrixKernels.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// A 24-megapixel 16-bit image (6000 x 4000) in planar tiles of 256 x 256, converted as the
// pipeline converts it: camera data to the working space, and the working space to sRGB 8-bit
// for the screen. The matrix kernels run beside Little CMS's cmsDoTransform on the same
// profiles, on 1 and 8 threads that take tiles in turn; the kernels also in their scalar form.
// Each iteration converts the tiles in place, as both do in the program.
namespace {

constexpr int kWidth = 6000, kHeight = 4000, kTile = 256;

cmsHPROFILE openShipped(const char *name)
{
    cmsHPROFILE profile = cmsOpenProfileFromFile(shippedProfilePath(name).toLocal8Bit().constData(), "r");
    if (!profile)
        std::fprintf(stderr, "missing profile %s\n", name);
    return profile;
}

// A camera's linear 14-bit space: primaries of a typical sensor matrix, a curve that takes codes
// 0..16383 to 0..1.
cmsHPROFILE cameraProfile()
{
    std::vector<cmsUInt16Number> table(4096);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = cmsUInt16Number(std::min(65535.0, std::round(i * 65535.0 / 4095.0 * 65535.0 / 16383.0)));
    cmsToneCurve *curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    cmsToneCurve *curves[3] = {curve, curve, curve};
    const cmsCIExyYTRIPLE primaries{{0.70, 0.28, 1}, {0.19, 0.78, 1}, {0.12, 0.03, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

struct Tiles
{
    std::vector<std::unique_ptr<MImage>> tiles;
    std::vector<std::unique_ptr<MImage>> screen; // chunky 8-bit, for the sRGB results

    explicit Tiles(int maxCode)
    {
        std::mt19937 noise(1);
        for (int ty = 0; ty < kHeight; ty += kTile)
            for (int tx = 0; tx < kWidth; tx += kTile) {
                auto tile = std::make_unique<MImage>(1, std::min(kTile, kWidth - tx), std::min(kTile, kHeight - ty), 3, 2, true, 0);
                // Smooth gradients with a little noise, like image data rather than random codes.
                for (int y = 0; y < tile->height(); ++y)
                    for (int x = 0; x < tile->width(); ++x)
                        for (int k = 0; k < 3; ++k) {
                            const double v = double((tx + x) * (k + 1) + (ty + y) * (3 - k)) / (kWidth * 3 + kHeight * 3);
                            const int code = int(v * maxCode) + int(noise() % 64) - 32;
                            tile->data16()[std::ptrdiff_t(y) * tile->rowWords() + k * tile->planeWords() + x] =
                                uint16_t(std::clamp(code, 0, maxCode));
                        }
                screen.push_back(std::make_unique<MImage>(1, tile->width(), tile->height(), 3, 1, false, 0));
                // Touched now, so that no timed pass pays for the first use of its pages.
                screen.back()->clear(0, 0, 0);
                tiles.push_back(std::move(tile));
            }
    }
};

// Runs work(tile index, thread index) over every tile on the given number of threads.
void overTiles(size_t count, int threads, const std::function<void(size_t, int)> &work)
{
    std::atomic<size_t> next{0};
    auto worker = [&](int thread) {
        for (size_t i = next++; i < count; i = next++)
            work(i, thread);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker, t);
    worker(0);
    for (std::thread &t : pool)
        t.join();
}

void reportMegapixels(benchmark::State &state)
{
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

STonnixParam paramsOf(cmsHPROFILE profile)
{
    STonnixParam p;
    p.Init(profile);
    p.InitInverseGamma(profile);
    return p;
}

// Camera (14-bit linear) to the working space with its tone curve: ProPhoto RGB, whose ROMM
// primaries the linear working space shares.
void cameraToWorking(benchmark::State &state, bool kernels, bool vector)
{
    const int threads = int(state.range(0));
    Tiles image(16383);
    cmsHPROFILE camera = cameraProfile();
    cmsHPROFILE working = openShipped("ProPhotoRGB.icm");
    if (kernels) {
        const STonnixParam from = paramsOf(camera), to = paramsOf(working);
        FMatrixType matrix;
        CTonnixConversion::CreateRgbToRgbMatrix(matrix, &from, &to);
        const int saved = CTonnixConversion::s_nSIMDVersion;
        CTonnixConversion::s_nSIMDVersion = vector ? 2 : 0;
        for (auto _ : state)
            overTiles(image.tiles.size(), threads, [&](size_t i, int) {
                MImage *t = image.tiles[i].get();
                CTonnixConversion::matrixLinearRgbToRgb_P16(t, matrix, to.pGammaLut, 16383, 65535, t->width(), t->height());
            });
        CTonnixConversion::s_nSIMDVersion = saved;
    } else {
        std::vector<cmsHTRANSFORM> transforms;
        for (int t = 0; t < threads; ++t)
            transforms.push_back(cmsCreateTransform(camera, TYPE_RGB_16_PLANAR, working, TYPE_RGB_16_PLANAR, INTENT_RELATIVE_COLORIMETRIC, 0));
        for (auto _ : state)
            overTiles(image.tiles.size(), threads, [&](size_t i, int thread) {
                MImage *t = image.tiles[i].get();
                const cmsUInt32Number row = cmsUInt32Number(t->rowBytes()), plane = cmsUInt32Number(t->planeBytes());
                cmsDoTransformLineStride(transforms[size_t(thread)], t->data16(), t->data16(), cmsUInt32Number(t->width()),
                                         cmsUInt32Number(t->height()), row, row, plane, plane);
            });
        for (cmsHTRANSFORM t : transforms)
            cmsDeleteTransform(t);
    }
    cmsCloseProfile(camera);
    cmsCloseProfile(working);
    reportMegapixels(state);
}

// The linear working space to sRGB 8-bit: the kernel with sRGB's 16-bit output table, then the
// high bytes into chunky 8-bit pixels; Little CMS straight from 16-bit planar to 8-bit RGB.
void workingToScreen(benchmark::State &state, bool kernels, bool vector)
{
    const int threads = int(state.range(0));
    Tiles image(65535);
    cmsHPROFILE working = openShipped("Lumora Linear RGB.icc");
    cmsHPROFILE srgb = openShipped("srgb.icm");
    if (kernels) {
        const STonnixParam from = paramsOf(working), to = paramsOf(srgb);
        FMatrixType matrix;
        CTonnixConversion::CreateRgbToRgbMatrix(matrix, &from, &to);
        const int saved = CTonnixConversion::s_nSIMDVersion;
        CTonnixConversion::s_nSIMDVersion = vector ? 2 : 0;
        mimagekernels::setVectorKernelsEnabled(vector);
        for (auto _ : state)
            overTiles(image.tiles.size(), threads, [&](size_t i, int) {
                MImage *t = image.tiles[i].get();
                CTonnixConversion::matrixLinearRgbToRgb_P16(t, matrix, to.pGammaLut, 65535, 65535, -1, -1);
                image.screen[i]->copy(t);
            });
        CTonnixConversion::s_nSIMDVersion = saved;
        mimagekernels::setVectorKernelsEnabled(true);
    } else {
        std::vector<cmsHTRANSFORM> transforms;
        for (int t = 0; t < threads; ++t)
            transforms.push_back(cmsCreateTransform(working, TYPE_RGB_16_PLANAR, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0));
        for (auto _ : state)
            overTiles(image.tiles.size(), threads, [&](size_t i, int thread) {
                MImage *t = image.tiles[i].get();
                MImage *out = image.screen[i].get();
                cmsDoTransformLineStride(transforms[size_t(thread)], t->data16(), out->data8(), cmsUInt32Number(t->width()),
                                         cmsUInt32Number(t->height()), cmsUInt32Number(t->rowBytes()),
                                         cmsUInt32Number(out->rowBytes()), cmsUInt32Number(t->planeBytes()), 0);
            });
        for (cmsHTRANSFORM t : transforms)
            cmsDeleteTransform(t);
    }
    cmsCloseProfile(working);
    cmsCloseProfile(srgb);
    reportMegapixels(state);
}

void BM_CameraToWorking_Kernel(benchmark::State &s) { cameraToWorking(s, true, true); }
void BM_CameraToWorking_KernelScalar(benchmark::State &s) { cameraToWorking(s, true, false); }
void BM_CameraToWorking_LittleCms(benchmark::State &s) { cameraToWorking(s, false, false); }
void BM_WorkingToSrgb8_Kernel(benchmark::State &s) { workingToScreen(s, true, true); }
void BM_WorkingToSrgb8_KernelScalar(benchmark::State &s) { workingToScreen(s, true, false); }
void BM_WorkingToSrgb8_LittleCms(benchmark::State &s) { workingToScreen(s, false, false); }

} // namespace

BENCHMARK(BM_CameraToWorking_Kernel)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraToWorking_KernelScalar)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraToWorking_LittleCms)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkingToSrgb8_Kernel)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkingToSrgb8_KernelScalar)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkingToSrgb8_LittleCms)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// 8-bit sRGB tiles (a camera JPEG's decoded samples) into the linear working space, as the
// rendered-file source step converts them: widened to 16 bits and converted through sRGB's
// 16-bit decoding table and the working space's output table, or converted from the 8-bit
// samples in one pass through a 256-entry table of each code's linear value.
void srgb8ToWorking(benchmark::State &state, bool onePass)
{
    const int threads = int(state.range(0));
    Tiles image(255);
    std::vector<std::unique_ptr<MImage>> eight;
    for (const auto &tile : image.tiles) {
        eight.push_back(std::make_unique<MImage>(1, tile->width(), tile->height(), 3, 1, true, 0));
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < tile->height(); ++y)
                for (int x = 0; x < tile->width(); ++x)
                    eight.back()->data8()[std::ptrdiff_t(y) * eight.back()->rowBytes() + k * eight.back()->planeBytes() + x] =
                        uint8_t(tile->data16()[std::ptrdiff_t(y) * tile->rowWords() + k * tile->planeWords() + x]);
    }
    cmsHPROFILE srgb = openShipped("srgb.icm");
    cmsHPROFILE working = openShipped("Lumora Linear RGB.icc");
    const STonnixParam from = paramsOf(srgb), to = paramsOf(working);
    FMatrixType matrix;
    CTonnixConversion::CreateRgbToRgbMatrix(matrix, &from, &to);
    float linear[3][256];
    Tonnix::linearOf8BitCodes<1>(from.pInvGammaLut, linear);
    for (auto _ : state)
        overTiles(image.tiles.size(), threads, [&](size_t i, int) {
            MImage *t = image.tiles[i].get();
            if (onePass) {
                Tonnix::matrixRgb8ToRgbPlanar16<0>(eight[i].get(), t, matrix, linear, nullptr, 65535);
            } else {
                t->copy(eight[i].get());
                CTonnixConversion::matrixRgbToRgb_P16(t, matrix, from.pInvGammaLut, to.pGammaLut, 65535, 65535, -1, -1);
            }
        });
    cmsCloseProfile(srgb);
    cmsCloseProfile(working);
    reportMegapixels(state);
}

void BM_Srgb8ToWorking_Widened(benchmark::State &s) { srgb8ToWorking(s, false); }
void BM_Srgb8ToWorking_OnePass(benchmark::State &s) { srgb8ToWorking(s, true); }
// The one pass in its SSE form where the processor would take the AVX2 twin.
void BM_Srgb8ToWorking_OnePassSse(benchmark::State &s)
{
    Tonnix::setAvx2Allowed(false);
    srgb8ToWorking(s, true);
    Tonnix::setAvx2Allowed(true);
}

} // namespace

BENCHMARK(BM_Srgb8ToWorking_Widened)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Srgb8ToWorking_OnePass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Srgb8ToWorking_OnePassSse)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// The working space's 16-bit linear tiles into an 8-bit sRGB output, as the output step gives
// them to an 8-bit writer: converted to 16-bit sRGB codes through sRGB's 16-bit encoding table
// and then narrowed to 8 bits (interleaved, as the writer narrows), or converted straight into
// 8-bit planes through a table of each 16-bit linear code's nearest 8-bit sRGB code.
void workingToSrgbOutput(benchmark::State &state, bool fused)
{
    const int threads = int(state.range(0));
    Tiles image(65535);
    std::vector<std::unique_ptr<MImage>> work, eight;
    for (const auto &tile : image.tiles) {
        work.push_back(std::make_unique<MImage>(1, tile->width(), tile->height(), 3, 2, true, 0));
        eight.push_back(std::make_unique<MImage>(1, tile->width(), tile->height(), 3, 1, true, 0));
        eight.back()->clear(0, 0, 0);
    }
    cmsHPROFILE working = openShipped("Lumora Linear RGB.icc");
    cmsHPROFILE srgb = openShipped("srgb.icm");
    const STonnixParam from = paramsOf(working), to = paramsOf(srgb);
    FMatrixType matrix;
    CTonnixConversion::CreateRgbToRgbMatrix(matrix, &from, &to);
    int count = 0;
    const std::unique_ptr<uint8_t[]> encode8(STonnixParam::createEncoding8From16(srgb, count));
    for (auto _ : state)
        overTiles(image.tiles.size(), threads, [&](size_t i, int) {
            MImage *t = work[i].get();
            t->copy(image.tiles[i].get());
            if (fused) {
                Tonnix::matrixRgbPlanar16ToRgb8<0, 1>(t, eight[i].get(), matrix, nullptr, encode8.get(), 65535);
            } else {
                CTonnixConversion::matrixLinearRgbToRgb_P16(t, matrix, to.pGammaLut, 65535, 65535, -1, -1);
                MImage *s = image.screen[i].get();
                for (int y = 0; y < t->height(); ++y) {
                    const uint16_t *p = t->data16() + std::ptrdiff_t(y) * t->rowWords();
                    mimagekernels::planar16ToChunky8x3(p, p + t->planeWords(), p + 2 * t->planeWords(),
                                                       s->data8() + std::ptrdiff_t(y) * s->rowBytes(), t->width());
                }
            }
        });
    cmsCloseProfile(working);
    cmsCloseProfile(srgb);
    reportMegapixels(state);
}

void BM_WorkingToSrgbOutput_16BitThenNarrowed(benchmark::State &s) { workingToSrgbOutput(s, false); }
void BM_WorkingToSrgbOutput_Fused8Bit(benchmark::State &s) { workingToSrgbOutput(s, true); }
void BM_WorkingToSrgbOutput_Fused8BitSse(benchmark::State &s)
{
    Tonnix::setAvx2Allowed(false);
    workingToSrgbOutput(s, true);
    Tonnix::setAvx2Allowed(true);
}

} // namespace

BENCHMARK(BM_WorkingToSrgbOutput_16BitThenNarrowed)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkingToSrgbOutput_Fused8Bit)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkingToSrgbOutput_Fused8BitSse)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demosaicer on one core, in MP/s: beside a plain C bilinear loop (the limit: at most three
// times its time) and beside dcraw's interpolations (each timed less dcraw's -D run on the same
// file, which leaves the interpolation and its output). The camera-to-working-space kernel is timed
// beside Little CMS in bench_Colour.cpp. Last, the corpus DNG from its file to monitor RGB on one
// core (decoding, the raw window, demosaic, camera to working space, working space to the monitor,
// tile by tile) beside dcraw's whole development of it (dcraw -w -4 -T).

#include "BenchRawPeers.h"
#include "BenchProfiles.h"
#include "BenchSupport.h"
#include "CameraRgbToWsFilter.h"
#include "DNGReader.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTransform.h"
#include "RawTileKernels.h"
#include "TMTask.h"
#include "TonnixConversion.h"
#include "Demosaic.h"
#include "MImage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

constexpr int kTile = 512;

// A mosaic of a smooth scene with noise, as a raw tile holds it (pad 8, 14-bit scale).
std::unique_ptr<MImage> benchMosaic()
{
    auto raw = std::make_unique<MImage>(1, kTile, kTile, 1, 2, true, 8);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-200, 200);
    for (int y = 0; y < raw->paddedHeight(); ++y)
        for (int x = 0; x < raw->paddedWidth(); ++x)
            raw->data16()[std::ptrdiff_t(y) * raw->rowWords() + x] =
                uint16_t(std::clamp(6000 + 4000 * ((x / 37 + y / 23) % 3) + noise(random), 0, 16383));
    return raw;
}

void BM_Demosaic(benchmark::State &state)
{
    const auto raw = benchMosaic();
    MImage out(1, kTile, kTile, 3, 2, true, 4);
    for (auto _ : state) {
        MImage gradient(1, kTile, kTile, 2, 2, true, 8);
        CDemosaic demosaicer;
        demosaicer.calcD(raw.get(), &gradient);
        demosaicer.rawInterpPlanar(&out, raw.get(), &gradient, 1, 0);
        benchmark::DoNotOptimize(out.data16());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Demosaic);

// The gradient pass alone, the demosaicer's first of its two parts.
void BM_DemosaicGradients(benchmark::State &state)
{
    const auto raw = benchMosaic();
    MImage gradient(1, kTile, kTile, 2, 2, true, 8);
    for (auto _ : state) {
        CDemosaic().calcD(raw.get(), &gradient);
        benchmark::DoNotOptimize(gradient.data16());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemosaicGradients);

// The plain bilinear demosaic over the same padded area: each missing colour the mean of its
// two or four nearest sites of that colour.
void BM_DemosaicBilinearPlainC(benchmark::State &state)
{
    const auto raw = benchMosaic();
    MImage out(1, kTile, kTile, 3, 2, true, 4);
    const int W = out.paddedWidth(), H = out.paddedHeight();
    const std::ptrdiff_t rs = raw->rowWords(), os = out.rowWords(), op = out.planeWords();
    for (auto _ : state) {
        for (int i = 0; i < H; ++i) {
            const uint16_t *r = raw->data16() + std::ptrdiff_t(i + 4) * rs + 4;
            uint16_t *red = out.data16() + std::ptrdiff_t(i) * os, *green = red + op, *blue = green + op;
            const bool redRow = (i & 1) == 0;
            for (int j = 0; j < W; ++j) {
                const int cross = (r[j - 1] + r[j + 1] + r[j - rs] + r[j + rs] + 2) >> 2;
                const int diagonal = (r[j - rs - 1] + r[j - rs + 1] + r[j + rs - 1] + r[j + rs + 1] + 2) >> 2;
                const int across = (r[j - 1] + r[j + 1] + 1) >> 1, along = (r[j - rs] + r[j + rs] + 1) >> 1;
                const bool greenSite = ((j + 1) & 1) == (i & 1);
                if (greenSite) {
                    green[j] = r[j];
                    red[j] = uint16_t(redRow ? across : along);
                    blue[j] = uint16_t(redRow ? along : across);
                } else if (redRow) {
                    red[j] = r[j];
                    green[j] = uint16_t(cross);
                    blue[j] = uint16_t(diagonal);
                } else {
                    blue[j] = r[j];
                    green[j] = uint16_t(cross);
                    red[j] = uint16_t(diagonal);
                }
            }
        }
        benchmark::DoNotOptimize(out.data16());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemosaicBilinearPlainC);

// dcraw's interpolation -q N on the corpus DNG, less its -D run: the iteration time is the
// difference, so the counter is dcraw's interpolation rate.
void BM_DcrawInterpolation(benchmark::State &state)
{
    const std::string path = lumorabench::testImage("raw/MagicLantern_Canon550D_colorchart.dng");
    if (path.empty()) {
        state.SkipWithError("the file is missing");
        return;
    }
    const std::string quality = std::to_string(state.range(0));
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool interpolated = lumorabench::runQuietly({"dcraw", "-q", quality, "-4", "-j", "-t", "0", "-c", path});
        const auto middle = Clock::now();
        const bool raw = lumorabench::runQuietly({"dcraw", "-D", "-4", "-t", "0", "-c", path});
        const auto end = Clock::now();
        if (!interpolated || !raw) {
            state.SkipWithError("dcraw did not run");
            return;
        }
        const double seconds = std::chrono::duration<double>(middle - start).count() - std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::max(seconds, 1e-6));
    }
    // The image size dcraw interpolates (its visible area).
    state.counters["MP/s"] = benchmark::Counter(1734.0 * 1156.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DcrawInterpolation)->Arg(0)->Arg(1)->Arg(3)->UseManualTime()->Iterations(5);

class DevelopTask : public TmTask
{
public:
    TMResource *resource() const override { return nullptr; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
};

void BM_DngToMonitor(benchmark::State &state)
{
    const std::string path = lumorabench::testImage("raw/MagicLantern_Canon550D_colorchart.dng");
    if (path.empty()) {
        state.SkipWithError("the file is missing");
        return;
    }
    ICCManager *manager = ICCManager::instance();
    const QSharedPointer<ICCProfile> working =
        manager->getProfile(MString(shippedProfilePath("Lumora Linear RGB.icc")), nullptr, kDefaultColorManager);
    const MString monitor(shippedProfilePath("DefaultMonitor.icm"));
    DevelopTask task;
    const int tileSize = 256, pad = 4;
    double megapixels = 0;
    for (auto _ : state) {
        DNGReader reader(MString(QString::fromStdString(path)));
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> raster;
        int bits = 0;
        if (!reader.extractRawData(data) || !reader.decompressRawData(raster, data, &bits, &task)) {
            state.SkipWithError("the DNG did not decode");
            return;
        }
        const QByteArray bytes = reader.profileData();
        const QSharedPointer<ICCProfile> camera = manager->getProfile(reader.profileName(), &bytes, kDefaultColorManager);
        if (!camera || !working || !camera->rgbToXyzParam()) {
            state.SkipWithError("no profiles");
            return;
        }
        FMatrixType matrix;
        CameraRgbToWsFilter::conversionMatrix(matrix, *camera, *working, reader.exposureBias());
        const MString chain[2] = {MString(shippedProfilePath("Lumora Linear RGB.icc")), monitor};
        const rawtile::RawGeometry geometry = rawtile::geometryOf(reader);
        // The phase as the raw source step records it, seen from the clip origin.
        const int grx = (geometry.clip.x() & 1) ? (geometry.grx > 0 ? 0 : 1) : (geometry.grx > 0 ? 1 : 0);
        const int gry = (geometry.clip.y() & 1) ? (geometry.gry > 0 ? 0 : 1) : (geometry.gry > 0 ? 1 : 0);
        MImage mosaic(1, tileSize, tileSize, 1, 2, true, 2 * pad);
        MImage gradient(1, tileSize, tileSize, 2, 2, true, 2 * pad);
        MImage out(1, tileSize, tileSize, 3, 2, true, pad);
        for (int y = 0; y < geometry.clip.height(); y += tileSize)
            for (int x = 0; x < geometry.clip.width(); x += tileSize) {
                rawtile::extractWindow(raster, geometry, mosaic, x, y);
                CDemosaic demosaicer;
                demosaicer.calcD(&mosaic, &gradient);
                demosaicer.rawInterpPlanar(&out, &mosaic, &gradient, grx, gry);
                CTonnixConversion::matrixLinearRgbToRgb_P16(&out, matrix, nullptr, 16383, 65535, tileSize, tileSize);
                const QSharedPointer<ICCTransform> toMonitor = manager->getTransform(2, chain, true, iccflags::kPipeline, nullptr);
                volatile bool cancel = false;
                if (toMonitor) {
                    toMonitor->ApplyFast(&out, cancel, 0, 0, false, 0);
                    toMonitor->releaseTransform();
                }
            }
        megapixels = double(geometry.clip.width()) * geometry.clip.height() / 1e6;
    }
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DngToMonitor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DngToMonitorDcraw(benchmark::State &state)
{
    const std::string path = lumorabench::testImage("raw/MagicLantern_Canon550D_colorchart.dng");
    if (path.empty()) {
        state.SkipWithError("the file is missing");
        return;
    }
    for (auto _ : state)
        if (!lumorabench::runQuietly({"dcraw", "-w", "-4", "-T", "-c", path})) {
            state.SkipWithError("dcraw did not run");
            return;
        }
    state.counters["MP/s"] = benchmark::Counter(1734.0 * 1156.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DngToMonitorDcraw)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

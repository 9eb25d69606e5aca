// The geometry steps on a 2048 x 2048 image (16 tiles of 512 pixels, padding 4) through the
// scheduler on one worker, so megapixels a second are per core: the distortion step's rotation-only
// pass and its lens + CA pass (with the requeues per image that its late prerequisites cost),
// beside ImageMagick's -distort on one thread (less the time it takes to read the image); the crop,
// mirror and vignette steps beside memcpy of the same samples. The source step's tiles are kept,
// so each round runs the geometry step alone.

#include "BenchPipeVersion.h"
#include "BenchScheduler.h"
#include "BenchSupport.h"
#include "CropFilter.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "MirrorFilter.h"
#include "OptionList.h"
#include "PipeFilter.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "SpatialDistortionFilter.h"
#include "TMRequestor.h"
#include "TMResource.h"
#include "TileStack.h"
#include "VignetteFilter.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 2048;
constexpr int kTile = 512;

quint16 smoothSample(int x, int y, int c)
{
    return quint16(32768 + 12000 * std::sin(x / 13.0 + c) * std::cos(y / 17.0 - c));
}

// The smooth image in every tile, padding included; kept, so drawn once.
class SmoothSource : public PipeFilter
{
public:
    QString name() const override { return QStringLiteral("Smooth"); }
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    bool isSlow(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    bool isPixelSource(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    QSize size(const ProcessingSettings &, const PipeSettings &, const QSize &) const override { return {kSide, kSide}; }
    void run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const override
    {
        const QSize size = pipe.tileSize();
        auto *image = new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
        const int pad = pipe.tilePad();
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image->paddedHeight(); ++y)
                for (int x = 0; x < image->paddedWidth(); ++x)
                    image->data16()[c * image->planeWords() + std::ptrdiff_t(y) * image->rowWords() + x] =
                        smoothSample(tile.x() + x - pad, tile.y() + y - pad, c);
        MImage *previous = tile.image();
        tile.setImage(image, true);
        delete previous;
    }
};

// Settings of a main layer with the options the benchmark sets.
lumorabench::SettingsVersion *mainLayerVersion(std::function<void(OptionList &)> options)
{
    return new lumorabench::SettingsVersion(
        [options = std::move(options)](Settings &settings) {
            auto *layer = new SettingsLayer;
            layer->setLayerID(0);
            layer->setLayerPos(0);
            layer->setOptions(new OptionList(true));
            options(*layer->options());
            settings.addLayer(layer);
        },
        MString(QStringLiteral("GenericTiff")));
}

// Counts the debug lines of the distortion step's requeues.
std::atomic<int> s_requeues{0};
QtMessageHandler s_previousHandler = nullptr;

void countRequeues(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Extreme Warping!")) || message.contains(QLatin1String("Rotation Prerequisite Failure")))
        ++s_requeues;
    else if (s_previousHandler)
        s_previousHandler(type, context, message);
}

struct GeometryBench {
    GeometryBench(PipeFilter *filter, std::function<void(OptionList &)> options)
    {
        static const bool tables = [] {
            OptionList::buildFactoryDefaults(false);
            s_previousHandler = qInstallMessageHandler(countRequeues);
            return true;
        }();
        (void)tables;
        TileSize::setSize(kTile, kTile, 4);
        pipe.addFilter(new SmoothSource, ImagePipeline::Last, QString());
        pipe.addFilter(filter, ImagePipeline::Last, QString());
        pipe.numberSteps();
        version = AssetPtr<lumorabench::SettingsVersion>(mainLayerVersion(std::move(options)));
        stack = AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(version.get()), 0, true));
        const QSize size = stack->size();
        megapixels = double(size.width()) * size.height() / 1e6;
        tiles = lumorabench::requestLastStepTiles(*stack.get(), kTile, requestor);
        TileSize::setSize(256, 256, 4);
    }

    // Recomputes the geometry step of every tile from the kept source tiles.
    void runAll(lumorabench::TileCompletionCount &completions)
    {
        lumorabench::rerunTiles(*stack.get(), tiles, 1, completions);
    }

    ImagePipeline pipe;
    AssetPtr<lumorabench::SettingsVersion> version;
    AssetPtr<TileStack> stack;
    std::vector<AssetPtr<StackTile>> tiles;
    TMRequestor requestor;
    double megapixels = 0;
};

void setCrop(OptionList &o)
{
    o.setBool(97, 0, true, false);
    o.setInt(104, 0, 1, false);
    o.setDouble(102, 0, 0.05, false);
    o.setDouble(103, 0, 0.05, false);
    o.setDouble(100, 0, 1843, false);
    o.setDouble(101, 0, 1843, false);
}

GeometryBench &bench(int which)
{
    static std::unique_ptr<GeometryBench> s_benches[5];
    if (!s_benches[which]) {
        switch (which) {
        case 0: // rotation only
            s_benches[which] = std::make_unique<GeometryBench>(new SpatialDistortionFilter, [](OptionList &o) {
                o.setDouble(63, 0, 10, false);
            });
            break;
        case 1: // lens + CA, resized to fill the frame
            s_benches[which] = std::make_unique<GeometryBench>(new SpatialDistortionFilter, [](OptionList &o) {
                o.setBool(107, 0, true, false);
                o.setDouble(197, 0, 0.02, false);
                o.setDouble(198, 0, -0.06, false);
                o.setDouble(199, 0, 0.01, false);
                o.setBool(112, 0, true, false);
                o.setBool(200, 0, true, false);
                o.setDouble(201, 0, 4, false);
                o.setDouble(202, 0, -4, false);
            });
            break;
        case 2:
            s_benches[which] = std::make_unique<GeometryBench>(new CropFilter, setCrop);
            break;
        case 3:
            s_benches[which] = std::make_unique<GeometryBench>(new MirrorFilter, [](OptionList &o) {
                o.setBool(208, 0, true, false);
            });
            break;
        default:
            s_benches[which] = std::make_unique<GeometryBench>(new VignetteFilter(true), [](OptionList &o) {
                o.setBool(203, 0, true, false);
                o.setDouble(205, 0, 0.5, false);
            });
        }
        s_benches[which]->runAll(lumorabench::tileScheduler()); // the source tiles, kept from now on
    }
    return *s_benches[which];
}

void BM_GeometryStep(benchmark::State &state)
{
    lumorabench::TileCompletionCount &completions = lumorabench::tileScheduler();
    GeometryBench &b = bench(int(state.range(0)));
    const lumorabench::OneWorker one;
    s_requeues = 0;
    for (auto _ : state)
        b.runAll(completions);
    for (const AssetPtr<StackTile> &tile : b.tiles)
        if (!tile->valid())
            state.SkipWithError("a tile did not come out valid");
    state.counters["MP/s"] = benchmark::Counter(b.megapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["requeues/image"] = double(s_requeues.load()) / double(state.iterations());
}
BENCHMARK(BM_GeometryStep)
    ->ArgName("rotation|lensCA|crop|mirror|vignette")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer of the copying steps: memcpy of the image's three planes, one thread.
void BM_GeometryPeerMemcpy(benchmark::State &state)
{
    const std::size_t samples = std::size_t(3) * kSide * kSide;
    std::vector<uint16_t> from(samples, 1234), to(samples);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), samples * 2);
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GeometryPeerMemcpy)->Unit(benchmark::kMillisecond);

// The peer of the distortion step: ImageMagick's -distort with the same point sampling and
// bilinear interpolation, on one thread, less the time it takes to read the image.
void BM_GeometryPeerImageMagick(benchmark::State &state)
{
    const std::size_t plane = std::size_t(kSide) * kSide;
    std::vector<uint16_t> planes(3 * plane);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                planes[c * plane + std::size_t(y) * kSide + x] = smoothSample(x, y, c);
    const char *operators = state.range(0) == 0
                                ? "-filter point -interpolate bilinear +distort SRT 10"
                                : "-filter point -interpolate bilinear -distort Barrel \"0.02 -0.06 0.01 1.03\"";
    lumorabench::timeMagickOperators(state, planes, kSide, operators);
    state.counters["MP/s"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GeometryPeerImageMagick)
    ->ArgName("rotation|barrel")
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

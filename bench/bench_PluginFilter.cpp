// What wrapping a plug-in's filter costs a tile: a 2048 x 2048 image (padding 4) at 256- and
// 512-pixel tiles through the scheduler on one worker, the same step (each plane 65535 minus the
// opposite plane) once as a plug-in filter behind its host wrapper (views, prerequisite list,
// tile mapper, working-format check) and once as a built-in step. The source step's tiles are
// kept, so each round runs the step alone; the difference per tile is the wrapper's.

#include "BenchPipeVersion.h"
#include "BenchScheduler.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "PluginFilter.h"
#include "PluginImage.h"
#include "PluginPipeFilter.h"
#include "Settings.h"
#include "TMRequestor.h"
#include "TileStack.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 2048;

// The three planes of a padded 16-bit image with each plane 65535 minus the opposite one.
void invertSwap(uint16_t *red, uint16_t *green, uint16_t *blue, int rowWords, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * rowWords;
        for (int x = 0; x < width; ++x) {
            const uint16_t r = red[row + x];
            red[row + x] = uint16_t(65535 - blue[row + x]);
            green[row + x] = uint16_t(65535 - green[row + x]);
            blue[row + x] = uint16_t(65535 - r);
        }
    }
}

class FillSource : public PipeFilter
{
public:
    QString name() const override { return QStringLiteral("Fill"); }
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    bool isSlow(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    bool isPixelSource(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    QSize size(const ProcessingSettings &, const PipeSettings &, const QSize &) const override { return {kSide, kSide}; }
    void run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const override
    {
        const QSize size = pipe.tileSize();
        auto *image = new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
        for (std::ptrdiff_t i = 0; i < 3 * image->planeWords(); ++i)
            image->data16()[i] = uint16_t(i * 37);
        MImage *previous = tile.image();
        tile.setImage(image, true);
        delete previous;
    }
};

// The step as a built-in filter: it copies the kept tile before it and changes it in place.
class BuiltinInvert : public PipeFilter
{
public:
    QString name() const override { return QStringLiteral("Invert swap"); }
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    void run(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const override
    {
        MImage *image = tile.image();
        invertSwap(image->data16(), image->data16() + image->planeWords(), image->data16() + 2 * image->planeWords(),
                   image->rowWords(), image->paddedWidth(), image->paddedHeight());
    }
};

// The same step as a plug-in writes it, against the plug-in kit's views.
class PluginInvert : public PluginFilter_0
{
public:
    QString name() const override { return QStringLiteral("Invert swap"); }
    bool needsToRun(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return true; }
    bool isSlow(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    bool isLargeRadius(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    bool isPixelSource(const PluginImageSettings_0 &, const PluginPipeSettings_0 &) const override { return false; }
    QTransform transform(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, const QSize &) const override
    {
        return {};
    }
    QSize size(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, const QSize &input) const override
    {
        return input;
    }
    QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &, const PluginPipeSettings_0 &,
                                            PluginTile_0 &) const override
    {
        return {};
    }
    void run(const PluginImageSettings_0 &, const PluginPipeSettings_0 &, PluginTile_0 &tile) const override
    {
        PluginImage_0 *image = tile.image();
        invertSwap(image->data16(), image->data16() + image->planeWords(), image->data16() + 2 * image->planeWords(),
                   image->rowWords(), image->paddedWidth(), image->paddedHeight());
    }
};

struct WrapperBench {
    WrapperBench(bool plugin, int tile) : m_tile(tile)
    {
        static const bool s_tables = [] {
            OptionList::buildFactoryDefaults(false);
            return true;
        }();
        (void)s_tables;
        TileSize::setSize(tile, tile, 4);
        pipe.addFilter(new FillSource, ImagePipeline::Last, QString());
        if (plugin)
            pipe.addFilter(new PluginPipeFilter(&m_plugin), ImagePipeline::Last, QString());
        else
            pipe.addFilter(new BuiltinInvert, ImagePipeline::Last, QString());
        pipe.numberSteps();
        version = AssetPtr<lumorabench::SettingsVersion>(new lumorabench::SettingsVersion([](Settings &settings) {
            auto *layer = new SettingsLayer;
            layer->setLayerID(0);
            layer->setLayerPos(0);
            layer->setOptions(new OptionList(true));
            settings.addLayer(layer);
        }));
        stack = AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(version.get()), 0, true));
        tiles = lumorabench::requestLastStepTiles(*stack.get(), tile, requestor);
        TileSize::setSize(256, 256, 4);
    }

    void runAll(lumorabench::TileCompletionCount &completions)
    {
        lumorabench::rerunTiles(*stack.get(), tiles, 1, completions);
    }

    PluginInvert m_plugin;
    int m_tile;
    ImagePipeline pipe;
    AssetPtr<lumorabench::SettingsVersion> version;
    AssetPtr<TileStack> stack;
    std::vector<AssetPtr<StackTile>> tiles;
    TMRequestor requestor;
};

WrapperBench &bench(bool plugin, int tile)
{
    static std::unique_ptr<WrapperBench> s_benches[2][2];
    std::unique_ptr<WrapperBench> &slot = s_benches[plugin ? 1 : 0][tile == 512 ? 1 : 0];
    if (!slot)
        slot = std::make_unique<WrapperBench>(plugin, tile);
    return *slot;
}

// range(0): 0 the built-in step, 1 the plug-in filter; range(1): the tile side.
void BM_PluginFilterPerTile(benchmark::State &state)
{
    lumorabench::TileCompletionCount &completions = lumorabench::tileScheduler();
    WrapperBench &b = bench(state.range(0) == 1, int(state.range(1)));
    const lumorabench::OneWorker one;
    for (auto _ : state)
        b.runAll(completions);
    for (const AssetPtr<StackTile> &tile : b.tiles)
        if (!tile->valid())
            state.SkipWithError("a tile did not come out valid");
    // Seconds a tile (shown with its SI prefix, "u" for microseconds).
    state.counters["s/tile"] = benchmark::Counter(double(b.tiles.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PluginFilterPerTile)
    ->ArgNames({"builtin|plugin", "tile"})
    ->ArgsProduct({{0, 1}, {256, 512}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

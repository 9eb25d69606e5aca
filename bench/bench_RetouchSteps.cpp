// The raw noise and clone steps on one core. Raw noise with smoothing on, in MP/s, beside a plain C
// loop that takes the same nine-sample medians with std::nth_element and blends them the same way
// (the peer the fixed network has to beat). The clone of a whole tile through its alpha, beside
// memcpy of the same three planes (the limit). The heal step's latency, from a settings change to
// one tile delivered, for heal regions over 1, 4 and 16 tiles, beside the same passes with a
// one-pixel region in each tile, which leave only the renderer's scheduling of its 101 lock-step
// iterations.

#include "BenchPipeVersion.h"
#include "BenchScheduler.h"
#include "CloneLayerFilter.h"
#include "HealRendererFilter.h"
#include "HealingRenderer.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "RawNoiseFilter.h"
#include "SettingsRegion.h"
#include "StandInFilter.h"
#include "TileProcessingRect.h"
#include "TileStack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

namespace {

constexpr int kTile = 256;

// A raw tile (pad 8) of flat areas with noise below the threshold and a few edges above it.
std::unique_ptr<MImage> noisyMosaic()
{
    auto raw = std::make_unique<MImage>(1, kTile, kTile, 1, 2, true, 8);
    std::mt19937 random(52);
    std::uniform_int_distribution<int> noise(-60, 60);
    for (int y = 0; y < raw->paddedHeight(); ++y)
        for (int x = 0; x < raw->paddedWidth(); ++x)
            raw->data16()[std::ptrdiff_t(y) * raw->rowWords() + x] =
                uint16_t(std::clamp(3000 + 2000 * ((x / 41 + y / 29) % 2) + noise(random), 0, 16383));
    return raw;
}

const RawNoiseFilter::Smoothing kSmoothing{true, 400, 200};

void BM_RawNoise(benchmark::State &state)
{
    const auto source = noisyMosaic();
    MImage tile(1, kTile, kTile, 1, 2, true, 8);
    for (auto _ : state) {
        std::memcpy(tile.data16(), source->data16(), std::size_t(source->totalBytes()));
        RawNoiseFilter::process(tile, 1, 0, kSmoothing);
        benchmark::DoNotOptimize(tile.data16());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RawNoise);

// The impulse pass alone, which both of the above include.
void BM_RawNoiseImpulses(benchmark::State &state)
{
    const auto source = noisyMosaic();
    MImage tile(1, kTile, kTile, 1, 2, true, 8);
    for (auto _ : state) {
        std::memcpy(tile.data16(), source->data16(), std::size_t(source->totalBytes()));
        RawNoiseFilter::suppressImpulses(tile, 1, 0);
        benchmark::DoNotOptimize(tile.data16());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RawNoiseImpulses);

// The smoothing pass as plain C: each site's nine same-colour values through std::nth_element,
// the range from min and max, the same blend; every site on its own (no pairing).
void BM_RawNoiseNthElementPeer(benchmark::State &state)
{
    const auto source = noisyMosaic();
    MImage tile(1, kTile, kTile, 1, 2, true, 8);
    MImage copy(1, kTile, kTile, 1, 2, true, 8);
    const std::ptrdiff_t row = source->rowWords();
    const std::ptrdiff_t green[9] = {-2 * row, -row - 1, -row + 1, -2, 0, 2, row - 1, row + 1, 2 * row};
    const std::ptrdiff_t redBlue[9] = {-2 * row - 2, -2 * row, -2 * row + 2, -2, 0, 2, 2 * row - 2, 2 * row, 2 * row + 2};
    const int64_t t = kSmoothing.threshold;
    for (auto _ : state) {
        std::memcpy(tile.data16(), source->data16(), std::size_t(source->totalBytes()));
        RawNoiseFilter::suppressImpulses(tile, 1, 0);
        std::memcpy(copy.data16(), tile.data16(), std::size_t(tile.totalBytes()));
        for (int y = 2; y < tile.paddedHeight() - 2; ++y)
            for (int x = 2; x < tile.paddedWidth() - 2; ++x) {
                const uint16_t *site = copy.data16() + y * row + x;
                const std::ptrdiff_t *window = (x + y + 1) % 2 == 0 ? green : redBlue;
                uint16_t v[9];
                for (int k = 0; k < 9; ++k)
                    v[k] = site[window[k]];
                const auto [mn, mx] = std::minmax_element(v, v + 9);
                const int64_t range = *mx - *mn;
                std::nth_element(v, v + 4, v + 9);
                if (range >= t)
                    continue;
                const int64_t e = std::max<int64_t>(range, kSmoothing.lowerLimit);
                tile.data16()[y * row + x] = uint16_t(((t - e) * v[4] + e * *site) / t);
            }
        benchmark::DoNotOptimize(tile.data16());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RawNoiseNthElementPeer);

// A clone region over the whole image with one alpha.
class WholeClone : public SettingsRegion, public ICloneRegion
{
public:
    WholeClone() : SettingsRegion(CircleClone) {}
    int xmpVersion() const override { return 1; }
    QString toString() override { return QString(); }
    bool fromString(QString) override { return false; }
    bool operator==(const SettingsRegion &) const override { return false; }
    void applyTransform(const QTransform &) override {}
    TMReturnStatus renderAlpha(StackTile &, MImage *alpha, const PipeSettings &, bool, SettingsLayer *) override
    {
        alpha->clear(40000, 40000, 40000);
        return TMReturnStatus(TmTask::Complete, nullptr);
    }
    QPoint offset() const override { return {100, 60}; }
    void setOffset(QPoint) override {}
    eCompositionMode compositionMode() const override { return eDefaultComposition; }
    void setCompositionMode(eCompositionMode) override {}
    void swapOffset() override {}
};

// The middle tile of a 3 x 3 stand-in stack cloned from the tiles around it (its source straddles
// four of them).
void BM_CloneTile(benchmark::State &state)
{
    lumorabench::tileScheduler();
    StandInFilter::Answers answers;
    answers.needsToRun = answers.pixelSource = true;
    answers.size = [](const QSize &) { return QSize(3 * kTile, 3 * kTile); };
    ImagePipeline pipe;
    pipe.addFilter(new StandInFilter(QStringLiteral("Source"), answers), ImagePipeline::Last, QString());
    auto *clone = new CloneLayerFilter;
    pipe.addFilter(clone, ImagePipeline::Last, QString());
    pipe.numberSteps();
    AssetPtr<TileStack> stack(new TileStack(pipe, nullptr, BaseAssetPtr(), 0, false));
    QList<AssetPtr<StackTile>> sources;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            AssetPtr<StackTile> tile = stack->tileAt(col, row, 0);
            auto *image = new MImage(1, kTile, kTile, 3, 2, true, 4);
            image->clear(uint16_t(1000 * col), uint16_t(1000 * row), 7);
            tile->setImage(image, true);
            sources << tile;
        }
    TileProcessingRect rect(sources, QSize(kTile, kTile), 4);
    AssetPtr<StackTile> target = stack->tileAt(1, 1, 1);
    target->setImage(new MImage(1, kTile, kTile, 3, 2, true, 4), true);
    MImage alpha(1, kTile, kTile, 1, 2, false, 4);
    WholeClone region;
    for (auto _ : state) {
        clone->cloneRegion(stack->pipeSettings(), *target.get(), rect, &region, &alpha, nullptr);
        benchmark::DoNotOptimize(target->image()->data16());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CloneTile);

void BM_CloneMemcpyPeer(benchmark::State &state)
{
    MImage from(1, kTile, kTile, 3, 2, true, 4);
    MImage to(1, kTile, kTile, 3, 2, true, 4);
    from.clear(1, 2, 3);
    for (auto _ : state) {
        std::memcpy(to.data16(), from.data16(), std::size_t(from.totalBytes()));
        benchmark::DoNotOptimize(to.data16());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kTile) * kTile / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CloneMemcpyPeer);

// A heal region: rectangles of the step's pixels at full alpha.
class HealRects : public SettingsRegion, public ICloneRegion
{
public:
    explicit HealRects(QList<QRect> rects) : SettingsRegion(CircleClone), m_rects(std::move(rects))
    {
        setRegionID(1);
        setRegionPos(1);
    }
    HealRects(const HealRects &other) : SettingsRegion(other), ICloneRegion(), m_rects(other.m_rects) {}
    SettingsRegion *duplicate() const override { return new HealRects(*this); }
    int xmpVersion() const override { return 1; }
    QString toString() override { return QString(); }
    bool fromString(QString) override { return false; }
    bool operator==(const SettingsRegion &) const override { return false; }
    void applyTransform(const QTransform &) override {}
    using SettingsRegion::alphaInTile;
    bool alphaInTile(StackTile &tile, SettingsLayer *, const PipeSettings &pipe) override
    {
        return std::any_of(m_rects.begin(), m_rects.end(), [&](const QRect &r) { return r.intersects(padded(tile, pipe)); });
    }
    TMReturnStatus renderAlpha(StackTile &tile, MImage *alpha, const PipeSettings &pipe, bool, SettingsLayer *) override
    {
        const QRect area = padded(tile, pipe);
        for (int y = 0; y < alpha->paddedHeight(); ++y)
            for (int x = 0; x < alpha->paddedWidth(); ++x) {
                const QPoint p(area.x() + x, area.y() + y);
                alpha->data16()[std::ptrdiff_t(y) * alpha->rowWords() + x] =
                    std::any_of(m_rects.begin(), m_rects.end(), [&](const QRect &r) { return r.contains(p); }) ? 65535 : 0;
            }
        return TMReturnStatus(TmTask::Complete, nullptr);
    }
    QPoint offset() const override { return {}; }
    void setOffset(QPoint) override {}
    eCompositionMode compositionMode() const override { return eHeal; }
    void setCompositionMode(eCompositionMode) override {}
    void swapOffset() override {}

private:
    static QRect padded(const StackTile &tile, const PipeSettings &pipe)
    {
        const int pad = pipe.tilePad();
        return QRect(tile.x() - pad, tile.y() - pad, pipe.tileSize().width() + 2 * pad, pipe.tileSize().height() + 2 * pad);
    }
    QList<QRect> m_rects;
};

// A version that hands out settings with the heal layer.
lumorabench::SettingsVersion *healVersion(QList<QRect> rects)
{
    return new lumorabench::SettingsVersion([region = HealRects(std::move(rects))](Settings &layers) {
        auto *main = new SettingsLayer;
        main->setLayerID(0);
        main->setLayerPos(0);
        layers.addLayer(main);
        auto *heal = new SettingsLayer;
        heal->setLayerID(Settings::kCloneLayerID);
        heal->setLayerPos(1);
        heal->addRegion(region.duplicate());
        layers.addLayer(heal);
    });
}

// A source step that fills its tiles with a gradient.
class GradientSource : public StandInFilter
{
public:
    explicit GradientSource(QSize size) : StandInFilter(QStringLiteral("Source"), answers(size)) {}
    void run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const override
    {
        auto *image = new MImage(1, pipe.tileSize().width(), pipe.tileSize().height(), 3, 2, true, pipe.tilePad());
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image->paddedHeight(); ++y)
                for (int x = 0; x < image->paddedWidth(); ++x)
                    image->data16()[c * image->planeWords() + std::ptrdiff_t(y) * image->rowWords() + x] =
                        uint16_t((tile.x() + x) * 37 + (tile.y() + y) * 11 + c * 5000);
        tile.setImage(image, true);
    }

private:
    static Answers answers(QSize size)
    {
        Answers a;
        a.needsToRun = a.pixelSource = true;
        a.size = [size](const QSize &) { return size; };
        return a;
    }
};

// One heal pass per iteration: the settings change, and one tile of the heal step is asked for
// and waited for. state.range(0) is the side of the square of tiles the region reaches; with
// state.range(1) the region is one pixel in each of those tiles.
void BM_HealPass(benchmark::State &state)
{
    lumorabench::tileScheduler();
    const int side = int(state.range(0));
    const bool dots = state.range(1) != 0;
    QList<QRect> rects;
    if (dots) {
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                rects << QRect(kTile * i + 128, kTile * j + 128, 1, 1);
    } else {
        // Centred on the tile grid, reaching exactly side x side tiles.
        rects << QRect(20, 20, kTile * side - 40, kTile * side - 40);
    }
    const QSize size(kTile * (side + 1), kTile * (side + 1));
    ImagePipeline pipe;
    pipe.addFilter(new GradientSource(size), ImagePipeline::Last, QString());
    pipe.addFilter(new HealRendererFilter, ImagePipeline::Last, QString());
    pipe.numberSteps();
    AssetPtr<lumorabench::SettingsVersion> version(healVersion(rects));
    AssetPtr<TileStack> stack(new TileStack(pipe, nullptr, BaseAssetPtr(version.get()), 0, false));
    stack->addChildAsset(QStringLiteral("HealingRenderer"), BaseAssetPtr(new HealingRenderer(stack)));
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    for (auto _ : state) {
        while (tile->isActive())
            std::this_thread::yield();
        stack->versionSettingsChanged(1);
        AutoUser user;
        if (tile->waitBlock(user) != 0) {
            state.SkipWithError("heal pass failed");
            break;
        }
    }
    // Microseconds per lock-step iteration of the pass (101 of them).
    state.counters["us/iteration"] = benchmark::Counter(101 / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_HealPass)->ArgsProduct({{1, 2, 4}, {0, 1}})->ArgNames({"side", "dots"})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

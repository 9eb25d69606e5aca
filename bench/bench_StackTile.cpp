// The stack tiles' run against a plain loop over the same filters and tiles: a 24-megapixel image
// (6000 x 4000, 256-pixel tiles, 384 tiles) made by a pattern source and passed through 8 empty
// steps, or through 8 steps that multiply every sample. Every tile of the last step is asked for
// through the scheduler on 1, 2, 4 and 8 of its workers; the plain loop calls the same filters on
// the same tiles on one thread and on a std::thread pool of each size. The difference per tile is
// the run's own cost. Also the tiles' sample conversions beside memcpy.

#include "BenchScheduler.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "TMMangler.h"
#include "TMRequestor.h"
#include "TMResource.h"
#include "TileStack.h"
#include "Zezurude.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kImageWidth = 6000;
constexpr int kImageHeight = 4000;
constexpr int kSteps = 8;

// Writes a ramp into the tile's padded image, made on the first run and reused afterwards.
class PatternSource : public PipeFilter
{
public:
    QString name() const override { return QStringLiteral("Pattern"); }
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    bool isPixelSource(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    QSize size(const ProcessingSettings &, const PipeSettings &, const QSize &) const override
    {
        return QSize(kImageWidth, kImageHeight);
    }
    void run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const override
    {
        if (!tile.image()) {
            const QSize size = pipe.tileSize();
            tile.setImage(new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()), true);
        }
        MImage *image = tile.image();
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image->paddedHeight(); ++y) {
                uint16_t *row = image->data16() + c * image->planeWords() + y * image->rowWords();
                const int base = (tile.x() + tile.y() + y) * 3 + c * 1000;
                for (int x = 0; x < image->paddedWidth(); ++x)
                    row[x] = uint16_t(base + x * 3);
            }
    }
};

// A running step that does nothing, or multiplies every sample by a gain.
class BenchStep : public PipeFilter
{
public:
    BenchStep(int index, bool gain) : m_name(QStringLiteral("Step%1").arg(index)), m_gain(gain) {}
    QString name() const override { return m_name; }
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    void run(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const override
    {
        if (!m_gain)
            return;
        MImage *image = tile.image();
        uint16_t *p = image->data16();
        const std::ptrdiff_t n = image->planeWords() * image->numChannels();
        for (std::ptrdiff_t i = 0; i < n; ++i)
            p[i] = uint16_t(std::min(65535.0f, float(p[i]) * 1.0009765625f));
    }

private:
    QString m_name;
    bool m_gain;
};

struct BenchStack {
    explicit BenchStack(bool gain)
    {
        pipe.addFilter(new PatternSource, ImagePipeline::Last, QString());
        for (int i = 0; i < kSteps; ++i)
            pipe.addFilter(new BenchStep(i, gain), ImagePipeline::Last, QString());
        pipe.numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(), 0, false));
        const QSize size = stack->size();
        const QSize tile = stack->pipeSettings().tileSize();
        for (int row = 0; row * tile.height() < size.height(); ++row)
            for (int column = 0; column * tile.width() < size.width(); ++column)
                tiles.push_back(stack->tileAt(column, row, -1));
        for (const AssetPtr<StackTile> &t : tiles)
            requestor.addTask(t.get(), 0);
    }

    ImagePipeline pipe;
    AssetPtr<TileStack> stack;
    std::vector<AssetPtr<StackTile>> tiles;
    // Wants every tile, so that none is given up.
    TMRequestor requestor;
};

// Makes every tile stale, asks for all of them and waits until each has run all its steps.
void runAllTiles(BenchStack &bench, lumorabench::TileCompletionCount &completions)
{
    // A tile is told complete just before its task lets go; one still active would not be
    // started again.
    for (const AssetPtr<StackTile> &tile : bench.tiles)
        while (tile->isActive())
            std::this_thread::yield();
    bench.stack->versionSettingsChanged(0);
    completions.reset(int(bench.tiles.size()));
    for (const AssetPtr<StackTile> &tile : bench.tiles)
        tile->waitRedispatch()->lock()->unlock();
    completions.wait();
}

// Everything these benchmarks share, made once: the scheduler and both stacks.
struct Setup {
    Setup() : completions(lumorabench::tileScheduler())
    {
        stacks[0] = std::make_unique<BenchStack>(false);
        stacks[1] = std::make_unique<BenchStack>(true);
        // The tiles' images are made by their first runs.
        for (auto &stack : stacks)
            runAllTiles(*stack, completions);
    }
    lumorabench::TileCompletionCount &completions;
    std::unique_ptr<BenchStack> stacks[2];
};

Setup &setup()
{
    static Setup *const s_setup = new Setup;
    return *s_setup;
}

// Takes thread slots of the CPU resource away, so that only `threads` workers run tiles. Workers
// of the run before may still be leaving their slots.
class SlotLimit
{
public:
    explicit SlotLimit(int threads) : m_cpu(ResourceManager::cpu())
    {
        const int take = std::max(m_cpu->maxConcurrent() - threads, 0);
        while (m_taken < take) {
            if (m_cpu->tryAddThread())
                ++m_taken;
            else
                std::this_thread::yield();
        }
    }
    ~SlotLimit()
    {
        for (; m_taken > 0; --m_taken)
            m_cpu->removeThread();
    }
    int available() const { return m_cpu->freeThreadSlots(); }

private:
    TMResource *m_cpu;
    int m_taken = 0;
};

void BM_TileRunThroughScheduler(benchmark::State &state)
{
    Setup &s = setup();
    BenchStack &bench = *s.stacks[state.range(0)];
    const SlotLimit limit(int(state.range(1)));
    const int count = int(bench.tiles.size());
    for (auto _ : state)
        runAllTiles(bench, s.completions);
    for (const AssetPtr<StackTile> &tile : bench.tiles)
        if (!tile->valid())
            state.SkipWithError("a tile did not come out valid");
    state.counters["tiles/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["workers"] = limit.available();
}

// The same filters on the same tiles, called directly.
void BM_TileRunPlainLoop(benchmark::State &state)
{
    Setup &s = setup();
    BenchStack &bench = *s.stacks[state.range(0)];
    const int threads = int(state.range(1));
    const ProcessingSettings settings(nullptr);
    const PipeSettings &pipe = bench.stack->pipeSettings();
    const int count = int(bench.tiles.size());
    const auto runTile = [&](StackTile &tile) {
        for (int step = 0; step < bench.pipe.count(); ++step) {
            const PipeFilter *filter = bench.pipe.filter(step);
            filter->run(settings, pipe, tile);
            filter->tileTouched(settings, pipe, tile);
        }
    };
    for (auto _ : state) {
        if (threads == 1) {
            for (const AssetPtr<StackTile> &tile : bench.tiles)
                runTile(*tile.get());
            continue;
        }
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int i = next++; i < count; i = next++)
                    runTile(*bench.tiles[size_t(i)].get());
            });
        for (std::thread &thread : pool)
            thread.join();
    }
    state.counters["tiles/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}

void tileRunArguments(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"gain", "threads"});
    for (const int gain : {0, 1})
        for (const int threads : {1, 2, 4, 8})
            b->Args({gain, threads});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_TileRunThroughScheduler)->Apply(tileRunArguments);
BENCHMARK(BM_TileRunPlainLoop)->Apply(tileRunArguments);

// --- the sample conversions of one padded three-channel tile ------------------------------------

constexpr size_t kTileSamples = 264 * 264 * 3;

void BM_Convert16UToF(benchmark::State &state)
{
    std::vector<uint16_t> source(kTileSamples, 1234);
    std::vector<float> destination(kTileSamples);
    Zezurude::setSimdVersion(int(state.range(0)));
    for (auto _ : state) {
        Zezurude::convert_16UToF(destination.data(), source.data(), 65535.0f, kTileSamples);
        benchmark::DoNotOptimize(destination.data());
    }
    Zezurude::setSimdVersion(2);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTileSamples * 6));
}
BENCHMARK(BM_Convert16UToF)->ArgName("simd")->Arg(0)->Arg(2);

void BM_ConvertFTo16U(benchmark::State &state)
{
    std::vector<float> source(kTileSamples, 0.3f);
    std::vector<uint16_t> destination(kTileSamples);
    Zezurude::setSimdVersion(int(state.range(0)));
    for (auto _ : state) {
        Zezurude::convert_FTo16U(destination.data(), source.data(), 65535.0f, kTileSamples);
        benchmark::DoNotOptimize(destination.data());
    }
    Zezurude::setSimdVersion(2);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTileSamples * 6));
}
BENCHMARK(BM_ConvertFTo16U)->ArgName("simd")->Arg(0)->Arg(2);

// The peer: copying the float side of a tile, the larger of the two buffers a conversion touches.
void BM_ConvertPeerMemcpy(benchmark::State &state)
{
    std::vector<float> source(kTileSamples, 0.3f);
    std::vector<float> destination(kTileSamples);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kTileSamples * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTileSamples * 8));
}
BENCHMARK(BM_ConvertPeerMemcpy);

} // namespace

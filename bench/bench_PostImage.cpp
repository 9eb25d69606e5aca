// The post image step on one thread: halving, doubling and the unsharp mask of a 1024 x 1024
// image in 256-pixel tiles, beside ImageMagick's -resize (the same cubic, b = 0, c = 1) and
// -unsharp (sigma r / sqrt 2, amount 1, threshold 0) on one thread, less the time ImageMagick takes
// to read the image. MP/s counts output pixels.

#include "BenchScheduler.h"
#include "BenchSupport.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "PostImageExtraPipeSettings.h"
#include "PostImageFilter.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "TileStack.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Side of the square source. The drawn tiles, the ImageMagick planes and the MP/s all derive from
// it, so the figures stay comparable when it changes.
constexpr int kSide = 1024;

// The value depends on position and channel alone, so a pad pixel matches the same pixel in the
// neighbouring tile, and ImageMagick is given the very same image.
quint16 sample(int x, int y, int c)
{
    // The waves give 16768 to 48768 and the pattern adds up to 96 * 40 = 3840, so the top is
    // 52608. Left of or above the image the remainder can be negative, which lowers the bottom to
    // 12928. Both fit 16 bits without wrapping.
    return quint16(32768 + 16000 * std::sin(x / 23.0 + c) * std::cos(y / 31.0 - c) + ((x * 7 + y * 13 + c) % 97) * 40);
}

// The image as a kept source step: every tile drawn once, pads included.
class DrawnSource : public PipeFilter
{
public:
    QString name() const override { return QStringLiteral("Src"); }
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    bool isSlow(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    bool isPixelSource(const ProcessingSettings &, const PipeSettings &) const override { return true; }
    QSize size(const ProcessingSettings &, const PipeSettings &, const QSize &) const override { return QSize(kSide, kSide); }
    void run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const override
    {
        const int pad = pipe.tilePad();
        auto *image = new MImage(1, pipe.tileSize().width(), pipe.tileSize().height(), 3, 2, true, pad);
        // Coordinates start at minus the pad, so edge tiles hold drawn values beyond the image
        // instead of repeated border pixels. Rows and planes are stepped by rowWords() and
        // planeWords(), which need not equal the padded width and its product with the height.
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image->paddedHeight(); ++y)
                for (int x = 0; x < image->paddedWidth(); ++x)
                    image->data16()[c * image->planeWords() + std::ptrdiff_t(y) * image->rowWords() + x] =
                        sample(tile.x() + x - pad, tile.y() + y - pad, c);
        tile.setImage(image, true);
    }
};

// Runs a function once as a task on a CPU worker and waits for it.
class WorkerCall : public Asset
{
public:
    explicit WorkerCall(std::function<void()> body) : Asset(BaseAssetPtr(), Asset::s_allocator), m_body(std::move(body)) {}
    TMResource *resource() const override { return ResourceManager::cpu(); }
    TMReturnStatus run() override
    {
        m_body();
        // Set before the wait list is handed back, so that a woken waiter finds valid() true. The
        // list's lock is taken here and not released in this method; it goes back with the status.
        m_done = true;
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return m_done; }

private:
    std::function<void()> m_body;
    bool m_done = false;
};

void onWorker(std::function<void()> body)
{
    AssetPtr<WorkerCall> call(new WorkerCall(std::move(body)));
    AutoUser user;
    call->waitBlock(user);
}

// The post stack over the drawn source, its source tiles made before timing.
struct PostBench {
    explicit PostBench(PostImageExtraPipeSettings *settings)
    {
        lumorabench::tileScheduler();
        // Both filters are added at Last, so the source comes first and the post step reads from
        // it. The steps are numbered once the list is complete.
        pipe.addFilter(new DrawnSource, ImagePipeline::Last, QString());
        pipe.addFilter(post = new PostImageFilter, ImagePipeline::Last, QString());
        pipe.numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(pipe, settings, BaseAssetPtr(), 0, false));
        const QSize tile = stack->pipeSettings().tileSize();
        // With 256-pixel tiles this visits 4 x 4 source tiles. Each is waited for here, so drawing
        // them stays out of the timed loop.
        for (int row = 0; row * tile.height() < kSide; ++row)
            for (int column = 0; column * tile.width() < kSide; ++column) {
                AssetPtr<StackTile> source = stack->getCachedBuffer(0, column, row);
                AutoUser user;
                source->waitBlock(user);
            }
        // The output grid follows the stack's size after scaling, not kSide: 2 x 2 tiles at 50
        // percent, 8 x 8 at 200.
        const QSize size = stack->size();
        for (int row = 0; row * tile.height() < size.height(); ++row)
            for (int column = 0; column * tile.width() < size.width(); ++column)
                outputs.push_back(stack->tileAt(column, row, -1));
    }

    // Every output tile through the step, one after the other on one worker.
    void runAll()
    {
        onWorker([this] {
            const ProcessingSettings settings(nullptr);
            for (const AssetPtr<StackTile> &tile : outputs) {
                // The step is called directly, so its prerequisites are gathered by hand before
                // run(). They are cleared afterwards, so every pass starts from the same state and
                // pays for the gathering again.
                tile->prerequisites() = post->prerequisites(settings, stack->pipeSettings(), *tile.get());
                post->run(settings, stack->pipeSettings(), *tile.get());
                tile->prerequisites().clear();
            }
        });
    }

    // Declared ahead of the stack and the tiles, so it is destroyed after them.
    ImagePipeline pipe;
    PostImageFilter *post = nullptr; // owned by the pipeline
    AssetPtr<TileStack> stack;
    std::vector<AssetPtr<StackTile>> outputs;
};

void countOutput(benchmark::State &state, double scale)
{
    // Rounds to the nearest whole pixel: 512 at a scale of 0.5, 2048 at 2.0. The counter takes the
    // output of one iteration, about 0.26 or 4.19 MP, and the library multiplies it by the
    // iterations.
    const double side = std::floor(kSide * scale + 0.5);
    state.counters["MP/s"] = benchmark::Counter(side * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

PostImageExtraPipeSettings *scaled(double scale)
{
    auto *settings = new PostImageExtraPipeSettings;
    settings->setScale(scale);
    return settings;
}

void BM_PostImageResize(benchmark::State &state)
{
    // Benchmark arguments are integers, so the scale travels as a percentage: 50 becomes 0.5.
    const double scale = double(state.range(0)) / 100.0;
    PostBench bench(scaled(scale));
    for (auto _ : state)
        bench.runAll();
    countOutput(state, scale);
}
// Real time is needed because the work runs on a worker while the benchmark's own thread waits;
// that thread's CPU time would show next to nothing.
BENCHMARK(BM_PostImageResize)->ArgName("percent")->Arg(50)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PostImageUnsharp(benchmark::State &state)
{
    PostImageExtraPipeSettings *settings = scaled(1.0);
    settings->setEnabled(true);
    settings->setRadius(1.0);
    settings->setAmount(100);
    settings->setThreshold(0);
    PostBench bench(settings);
    for (auto _ : state)
        bench.runAll();
    countOutput(state, 1.0);
}
BENCHMARK(BM_PostImageUnsharp)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peers: ImageMagick on one thread, less its reading of the image.
void magickPeer(benchmark::State &state, const std::string &operators, double scale)
{
    // One plane after another, without pads or gaps. The last index is (2 * 1024 + 1023) * 1024 +
    // 1023 = 3145727, one less than the size.
    std::vector<uint16_t> planes(std::size_t(3) * kSide * kSide);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                planes[(std::size_t(c) * kSide + y) * kSide + x] = sample(x, y, c);
    lumorabench::timeMagickOperators(state, planes, kSide, operators.c_str());
    countOutput(state, scale);
}

void BM_PeerMagickResize(benchmark::State &state)
{
    const int percent = int(state.range(0));
    magickPeer(state, "-filter Cubic -define filter:b=0 -define filter:c=1 -resize " + std::to_string(percent) + "%",
               percent / 100.0);
}
BENCHMARK(BM_PeerMagickResize)->ArgName("percent")->Arg(50)->Arg(200)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PeerMagickUnsharp(benchmark::State &state)
{
    // The sigma matches the radius of 1.0 set in BM_PostImageUnsharp: 1 / sqrt 2 is about 0.7071.
    // Change the two together.
    magickPeer(state, "-unsharp 0x0.7071+1+0", 1.0);
}
BENCHMARK(BM_PeerMagickUnsharp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

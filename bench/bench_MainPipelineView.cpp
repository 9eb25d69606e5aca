// The 12 tiles (256 px, 4 x 3 at the image's centre) of a 1:1 view of a camera raw file rendered
// again after an exposure change, through the whole main pipeline: the pipeline built for the CPU,
// one tile at a time (so one worker computes) and all twelve at once (every worker), beside the
// pipeline built with OpenCL on, where the highlight, camera-to-working-space, sharpen and monitor
// steps run on the machine's OpenCL device (PoCL's CPU device here, itself on every core), all at
// once and one at a time. The file is the corpus's Magic Lantern DNG, or a synthetic DNG of its
// size when the shared images are missing. The exposure step comes after every step that could
// keep its tiles, so each tile runs from the raw data (decoded once, before timing).

#include "BenchOpenCL.h"
#include "BenchScheduler.h"
#include "BenchSupport.h"
#include "BenchVersion.h"

#include "ImagePipeline.h"
#include "MImage.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TMRequestor.h"
#include "TMResource.h"
#include "TileStack.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kExposureOption = 46;
constexpr int kViewColumns = 4;
constexpr int kViewRows = 3;

// The version of the raw file in a catalog of its own, and the main pipeline built both ways;
// made once, and kept for the program's life like the scheduler it runs on.
struct ViewFixture {
    benchcatalog::BenchCatalog catalog;
    AssetPtr<VersionAsset> version;
    std::unique_ptr<ImagePipeline> cpu;
    std::unique_ptr<ImagePipeline> openCL;
    QString error;
};

ViewFixture &fixture()
{
    static ViewFixture *const s_fixture = [] {
        // The manager first: building a pipeline with OpenCL asks it for the device.
        lumorabench::openCLManager();
        lumorabench::tileScheduler();
        auto *made = new ViewFixture;
        if (!benchcatalog::catalogAssetsStartUp() || !benchcatalog::useBuildTreeSupportFiles()) {
            made->error = QStringLiteral("the catalog start-up or the build tree's profiles failed");
            return made;
        }
        std::string path = lumorabench::testImage("raw/MagicLantern_Canon550D_colorchart.dng");
        if (path.empty())
            path = lumorabench::encodedDng("view-synthetic.dng", {"width=1888", "height=1182"});
        if (path.empty()) {
            made->error = QStringLiteral("no raw file: the shared images are missing and the encoder failed");
            return made;
        }
        int turns = 0;
        made->version = benchcatalog::versionOf(QFileInfo(QString::fromStdString(path)), made->catalog.index, turns,
                                                made->error);
        made->cpu = Pipe::build(false, false);
        made->openCL = Pipe::build(true, false);
        return made;
    }();
    return *s_fixture;
}

// The view's tiles of the last step on a stack of the version over one of the pipelines, asked
// for with a priority that keeps them running.
class View
{
public:
    View(const ImagePipeline &pipe, const AssetPtr<VersionAsset> &version)
        : m_stack(new TileStack(pipe, nullptr, BaseAssetPtr(version.get()), 0, false))
    {
        const int last = pipe.lastStep();
        const QSize size = m_stack->size(last), tile = m_stack->pipeSettings().tileSize();
        const int columns = (size.width() + tile.width() - 1) / tile.width();
        const int rows = (size.height() + tile.height() - 1) / tile.height();
        const int left = std::max(0, (columns - kViewColumns) / 2), top = std::max(0, (rows - kViewRows) / 2);
        for (int row = top; row < std::min(rows, top + kViewRows); ++row)
            for (int column = left; column < std::min(columns, left + kViewColumns); ++column)
                m_tiles.push_back(m_stack->tileAt(column, row, last));
        m_requestor.setBasePriority(10000);
        for (const AssetPtr<StackTile> &t : m_tiles)
            m_requestor.addTask(t.get(), 0);
    }
    ~View()
    {
        for (const AssetPtr<StackTile> &t : m_tiles)
            m_requestor.removeTask(t.get(), true);
    }
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    TileStack &stack() { return *m_stack.get(); }
    size_t tileCount() const { return m_tiles.size(); }
    // The samples of the view's first tile, padding included.
    std::vector<uint16_t> firstTileSamples() const
    {
        const MImage *image = m_tiles.front()->image();
        return image ? std::vector<uint16_t>(image->data16(), image->data16() + image->totalBytes() / 2)
                     : std::vector<uint16_t>();
    }

    // Asks for the tiles, all at once or each once the one before is done, and waits until every
    // one is valid; false when one failed.
    bool render(bool oneByOne)
    {
        // A tile is told complete just before its task lets go; one still active would not start.
        for (const AssetPtr<StackTile> &t : m_tiles)
            while (t->isActive())
                std::this_thread::yield();
        if (oneByOne) {
            for (const AssetPtr<StackTile> &t : m_tiles)
                if (!renderTiles(&t, &t + 1))
                    return false;
            return true;
        }
        return renderTiles(m_tiles.data(), m_tiles.data() + m_tiles.size());
    }

private:
    static bool renderTiles(const AssetPtr<StackTile> *begin, const AssetPtr<StackTile> *end)
    {
        for (const AssetPtr<StackTile> *t = begin; t != end; ++t)
            (*t)->waitRedispatch()->lock()->unlock();
        for (const AssetPtr<StackTile> *t = begin; t != end;) {
            StackTile &tile = *t->get();
            if (tile.isActive() || !tile.waitList()->isComplete()) {
                lumorabench::tileScheduler().waitForAnother(std::chrono::milliseconds(2));
                continue;
            }
            if (!tile.valid())
                return false;
            ++t;
        }
        return true;
    }

    AssetPtr<TileStack> m_stack;
    std::vector<AssetPtr<StackTile>> m_tiles;
    TMRequestor m_requestor;
};

// Sets the version's exposure as the exposure tool does, on this (the application's) thread.
void changeExposure(const AssetPtr<VersionAsset> &version, double value)
{
    Settings change(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(0);
    layer->setLayerPos(0);
    layer->setOptions(new OptionList(true));
    layer->options()->setDouble(kExposureOption, 0, value, false);
    change.addLayer(layer);
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    AutoUser user;
    settings->waitBlock(user);
    settings->changeSettings(&change);
}

// Device: 0 the CPU pipeline, 1 the OpenCL one. Arrival: 0 all twelve tiles at once, 1 one by one.
void BM_MainPipelineView(benchmark::State &state)
{
    const bool device = state.range(0) != 0, oneByOne = state.range(1) != 0;
    ViewFixture &f = fixture();
    if (f.version.isNull()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    if (device && !lumorabench::openCLReady(state))
        return;
    CLManager *manager = lumorabench::openCLManager();
    // Every OpenCL step may take a queue (the preference's default lends them to the raw stage only).
    if (device)
        manager->setUtilization(3, false);
    const ImagePipeline &pipe = device ? *f.openCL : *f.cpu;
    const int exposureStep = pipe.filter(QStringLiteral("Exposure"))->step();
    View view(pipe, f.version);
    // Before timing: the raw data decoded, the kernels built, and a check that a change of the
    // exposure reaches the view's tiles.
    double exposure = 0.6;
    std::vector<uint16_t> before;
    for (const double value : {0.3, 0.6}) {
        changeExposure(f.version, value);
        view.stack().versionSettingsChanged(exposureStep);
        if (!view.render(oneByOne)) {
            state.SkipWithError("a tile failed");
            return;
        }
        if (before.empty())
            before = view.firstTileSamples();
    }
    if (before.empty() || before == view.firstTileSamples()) {
        state.SkipWithError("the exposure change did not reach the view's tiles");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        exposure = exposure == 0.3 ? 0.6 : 0.3;
        changeExposure(f.version, exposure);
        state.ResumeTiming();
        view.stack().versionSettingsChanged(exposureStep);
        if (!view.render(oneByOne)) {
            state.SkipWithError("a tile failed");
            break;
        }
    }
    if (device)
        manager->setUtilization(0, true);
    state.counters["tiles"] = double(view.tileCount());
    state.counters["workers"] = double(oneByOne ? 1 : ResourceManager::cpu()->maxConcurrent());
}
BENCHMARK(BM_MainPipelineView)
    ->ArgNames({"opencl", "one_by_one"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

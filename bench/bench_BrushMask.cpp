// The brush region's mask. Per 256-pixel tile (pad 8, mip 0, strokes' cells drawn): 1, 50 and
// 300 strokes that all reach the tile, one thread, MP/s of padded tile pixels; the circular mask of
// bench_CircularMask.cpp on the same tile is the peer. Then the commit of a 301st stroke to a
// 24-MP image's region whose fit-to-window mask (mip 2) was shown: the time until every tile of
// the new mip-2 mask is rendered by 8 workers (target 100 ms), the cells drawn for it and the
// most memory the strokes' cells held meanwhile.

#include "BrushRegion.h"
#include "BrushStroke.h"
#include "BrushStrokeCells.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "MemoryManager.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "StandInFilter.h"
#include "TileSize.h"
#include "TileStack.h"

#include <benchmark/benchmark.h>

#include <QTransform>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr int kTile = 256;
constexpr int kPad = 8;
constexpr int kPadded = kTile + 2 * kPad;

void setUp()
{
    MemoryManager::instance();
    static const bool s_tables = [] {
        OptionList::buildFactoryDefaults();
        return true;
    }();
    (void)s_tables;
    TileSize::setSize(kTile, kTile, kPad);
}

// A stack of one source of the size at the level and one step with the transform.
struct Stack {
    Stack(QSize size, int mip, QTransform step)
    {
        StandInFilter::Answers source;
        source.needsToRun = true;
        source.pixelSource = true;
        source.size = [size](const QSize &) { return size; };
        StandInFilter::Answers moving;
        moving.needsToRun = true;
        moving.transform = [step](const QSize &) { return step; };
        pipe.addFilter(new StandInFilter(QStringLiteral("Source"), source), ImagePipeline::Last, QString());
        pipe.addFilter(new StandInFilter(QStringLiteral("Step"), moving), ImagePipeline::Last, QString());
        pipe.numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(), mip, false));
    }
    ImagePipeline pipe;
    AssetPtr<TileStack> stack;
};

std::unique_ptr<SettingsLayer> benchLayer()
{
    auto layer = std::make_unique<SettingsLayer>();
    layer->setLayerID(1);
    layer->setLayerPos(1);
    layer->setOptions(new OptionList(true));
    return layer;
}

// A stroke as a hand paints one: a wandering line of points a few pixels apart.
CBrushStroke *paintedStroke(std::mt19937 &random, QRect area, int size, int points)
{
    std::uniform_int_distribution<int> x(area.left(), area.right()), y(area.top(), area.bottom());
    std::uniform_real_distribution<double> turn(-0.4, 0.4);
    auto *stroke = new CBrushStroke(size, 0.75, QColor(Qt::white),
                                    random() % 5 == 0 ? CBrushRegion::Eraser : CBrushRegion::Normal);
    QPointF at(x(random), y(random));
    double heading = turn(random) * 15;
    QList<QPoint> list;
    for (int i = 0; i < points; ++i) {
        list.append(at.toPoint());
        heading += turn(random);
        at += QPointF(std::cos(heading), std::sin(heading)) * 6.0;
    }
    stroke->setPoints(list);
    return stroke;
}


// Strokes of 100 points (about 600 px of path) in and around the middle tile of a 1024-px image.
void BM_BrushRenderAlpha(benchmark::State &state)
{
    setUp();
    Stack stack(QSize(1024, 1024), 0, QTransform());
    AssetPtr<StackTile> tile = stack.stack->tileAt(1, 1, 1);
    auto layer = benchLayer();
    auto *region = new CBrushRegion;
    region->setRegionID(0);
    region->setRegionPos(0);
    std::mt19937 random(301);
    for (int i = 0; i < state.range(0); ++i)
        region->appendStroke(paintedStroke(random, QRect(300, 300, 170, 170), 40 + i % 5 * 20, 100));
    layer->addRegion(region);
    MImage alpha(1, kTile, kTile, 1, 2, false, kPad);
    region->renderAlpha(*tile.get(), &alpha, stack.stack->pipeSettings(), false, layer.get()); // builds the strokes
    for (auto _ : state) {
        std::fill(alpha.data16(), alpha.data16() + alpha.totalBytes() / 2, uint16_t(0));
        region->renderAlpha(*tile.get(), &alpha, stack.stack->pipeSettings(), false, layer.get());
        benchmark::DoNotOptimize(alpha.data16());
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * kPadded * kPadded / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BrushRenderAlpha)->Arg(1)->Arg(50)->Arg(300)->ArgNames({"strokes"})->Unit(benchmark::kMillisecond);

// Renders every tile of the stack at the level with the workers, each taking the next tile.
void renderAll(Stack &stack, SettingsLayer &layer, CBrushRegion &region, int workers)
{
    const QSize size = stack.stack->size();
    const int columns = (size.width() + kTile - 1) / kTile, rows = (size.height() + kTile - 1) / kTile;
    std::vector<AssetPtr<StackTile>> tiles;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            tiles.push_back(stack.stack->tileAt(column, row, 1));
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back([&] {
            MImage alpha(1, kTile, kTile, 1, 2, false, kPad);
            for (size_t i = next++; i < tiles.size(); i = next++) {
                std::fill(alpha.data16(), alpha.data16() + alpha.totalBytes() / 2, uint16_t(0));
                region.renderAlpha(*tiles[i].get(), &alpha, stack.stack->pipeSettings(), false, &layer);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
}

// The region of 300 strokes over a 6000 x 4000 image, its mip-2 mask rendered once (as shown to
// fit the window). Each iteration commits a 301st stroke as the viewer does (a copy with the
// stroke, the live region updated from it) and times the new mip-2 mask on 8 workers.
void BM_BrushCommitToFitMask(benchmark::State &state)
{
    setUp();
    const QRect image(0, 0, 6000, 4000);
    Stack stack(QSize(1500, 1000), 2, QTransform());
    auto layer = benchLayer();
    auto *live = new CBrushRegion(image.size());
    live->setRegionID(0);
    live->setRegionPos(0);
    std::mt19937 random(24);
    for (int i = 0; i < 300; ++i)
        live->appendStroke(paintedStroke(random, image, 60 + i % 8 * 20, 150));
    layer->addRegion(live);
    renderAll(stack, *layer, *live, 8);
    const std::unique_ptr<SettingsRegion> shown(live->duplicate());
    qint64 kept = 0;
    for (auto _ : state) {
        std::unique_ptr<SettingsRegion> copy(live->duplicate());
        static_cast<CBrushRegion *>(copy.get())->appendStroke(paintedStroke(random, image, 120, 150));
        const qint64 builds = CBrushStroke::cellBuilds();
        const auto start = std::chrono::steady_clock::now();
        live->update(*copy);
        renderAll(stack, *layer, *live, 8);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["cells drawn"] = double(CBrushStroke::cellBuilds() - builds);
        kept = std::max(kept, BrushStrokeCells::keptBytes());
        // The next commit starts from the 300 strokes shown again.
        live->update(*shown);
        renderAll(stack, *layer, *live, 8);
    }
    state.counters["cells kept MB"] = double(kept) / 1e6;
}
BENCHMARK(BM_BrushCommitToFitMask)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

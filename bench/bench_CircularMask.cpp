// The circular region's mask per 256-pixel tile with a pad of 8 at mip 0, under a translated and
// a rotated step, beside the layer blend that applies such a mask to the same tile. One thread,
// MP/s of padded tile pixels.

#include "CircularSettingsRegion.h"
#include "ImagePipeline.h"
#include "LayerFilter.h"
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

#include <algorithm>
#include <memory>
#include <random>

namespace {

constexpr int kTile = 256;
constexpr int kPad = 8;
constexpr int kPadded = kTile + 2 * kPad;

void perPixel(benchmark::State &state)
{
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * kPadded * kPadded / 1e6, benchmark::Counter::kIsRate);
}

// A source of 1024 x 1024 and one step with the transform; the region's disc covers the middle
// tile (1, 1) with its fall-off band.
void BM_CircularMask(benchmark::State &state)
{
    MemoryManager::instance();
    static const bool s_tables = [] {
        OptionList::buildFactoryDefaults();
        return true;
    }();
    (void)s_tables;
    TileSize::setSize(kTile, kTile, kPad);
    QTransform step = QTransform::fromTranslate(13, -7);
    if (state.range(0) == 1)
        step = QTransform().translate(512, 0).rotate(30);
    ImagePipeline pipe;
    StandInFilter::Answers source;
    source.needsToRun = true;
    source.pixelSource = true;
    source.size = [](const QSize &) { return QSize(1024, 1024); };
    StandInFilter::Answers moving;
    moving.needsToRun = true;
    moving.transform = [step](const QSize &) { return step; };
    pipe.addFilter(new StandInFilter(QStringLiteral("Source"), source), ImagePipeline::Last, QString());
    pipe.addFilter(new StandInFilter(QStringLiteral("Step"), moving), ImagePipeline::Last, QString());
    pipe.numberSteps();
    AssetPtr<TileStack> stack(new TileStack(pipe, nullptr, BaseAssetPtr(), 0, false));
    AssetPtr<StackTile> tile = stack->tileAt(1, 1, 1);

    SettingsLayer layer;
    layer.setLayerID(1);
    layer.setLayerPos(1);
    layer.setOptions(new OptionList(true));
    auto *region = new CircularSettingsRegion;
    region->setPoint(step.inverted().map(QPoint(tile->x() + kTile / 2, tile->y() + kTile / 2)));
    region->setRad1(60);
    region->setRad2(200);
    region->setRegionID(0);
    region->setRegionPos(0);
    layer.addRegion(region);
    MImage alpha(1, kTile, kTile, 1, 2, false, kPad);
    for (auto _ : state) {
        std::fill(alpha.data16(), alpha.data16() + alpha.totalBytes() / 2, uint16_t(0));
        region->renderAlpha(*tile.get(), &alpha, stack->pipeSettings(), false, &layer);
        benchmark::DoNotOptimize(alpha.data16());
    }
    perPixel(state);
}
BENCHMARK(BM_CircularMask)->Arg(0)->Arg(1)->ArgNames({"rotated"});

// The peer: the layer blend through a mask on a tile of the same size.
void BM_CircularMask_LayerBlendPeer(benchmark::State &state)
{
    MImage destination(1, kTile, kTile, 3, 2, true, kPad), layer(1, kTile, kTile, 3, 2, true, kPad);
    MImage alpha(1, kTile, kTile, 1, 2, false, kPad);
    std::mt19937 rng(3);
    for (MImage *image : {&destination, &layer, &alpha})
        for (std::ptrdiff_t i = 0; i < image->totalBytes() / 2; ++i)
            image->data16()[i] = uint16_t(rng());
    for (auto _ : state) {
        LayerFilter::blendImagesWithAlpha(&destination, &layer, &alpha);
        benchmark::DoNotOptimize(destination.data16());
    }
    perPixel(state);
}
BENCHMARK(BM_CircularMask_LayerBlendPeer);

} // namespace

// A polygon region's mask per 256-pixel tile (pad 8, mip 0) from its ready region image: one
// polygon and twenty, under a whole-pixel shift (the direct copy) and a rotation (the bilinear
// resampling), beside the circular region's mask on the same tile under the same steps. And the
// time from a point edit of a region over 20 MP until every tile of its alpha image is ready again
// (outline drawn, feathered), then the mask of every tile of the stack at mip 2 from it, beside
// the feather alone over an image of that size.

#include "Allocator.h"
#include "BenchScheduler.h"
#include "CircularSettingsRegion.h"
#include "ImageMasterAsset.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "MemoryManager.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "PolygonRegion.h"
#include "RegionFeather.h"
#include "RegionImageAssets.h"
#include "Settings.h"
#include "StackTile.h"
#include "StandInFilter.h"
#include "TMMangler.h"
#include "TMResource.h"
#include "TMTask.h"
#include "TMWaitList.h"
#include "TileSize.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <benchmark/benchmark.h>

#include <QTransform>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr int kTile = 256;
constexpr int kPad = 8;

// Regions render their masks on scheduler workers only: the body runs as a task of a resource
// that no worker serves, on the calling thread.
class IdleDispatcher : public TMResourceDispatcher
{
public:
    void aboutToDispatch(TMResource *) override {}
};

class InlineTask : public TmTask
{
public:
    InlineTask(TMResource *resource, std::function<void()> body) : m_resource(resource), m_body(std::move(body)) {}
    TMResource *resource() const override { return m_resource; }
    int waitListPriority() override { return m_list.priority(); }
    QList<TMWaitList *> waitLists() override { return {&m_list}; }
    void queued() override
    {
        m_list.setComplete(false);
        m_list.setError(0);
    }
    TMReturnStatus run() override
    {
        m_body();
        m_list.lock()->lock();
        return TMReturnStatus(TmTask::Complete, m_list);
    }
    TMWaitList &list() { return m_list; }

private:
    TMResource *m_resource;
    std::function<void()> m_body;
    TMWaitList m_list{this};
};

// The images are ready before the body runs, so a render that waits is a fault of the benchmark:
// it ends the program rather than leave the task parked on a wait list.
void onWorker(const std::function<void()> &body)
{
    static TMResource *const resource = new TMResource(1, 0, new IdleDispatcher);
    InlineTask task(resource, [&] {
        try {
            body();
        } catch (const TMReturnStatus &) {
            qFatal("A region image was not ready");
        }
    });
    task.list().lock()->lock();
    TMMangler::instance().run(&task, true);
    task.list().lock()->unlock();
    TMMangler::instance().processTasks(resource, 0);
}

void setUp()
{
    static const bool s_done = [] {
        // The application and the scheduler's workers, which make the region images.
        lumorabench::tileScheduler();
        OptionList::buildFactoryDefaults();
        return true;
    }();
    (void)s_done;
}

// A source of the size and one step with the transform; the stack's settings carry the version.
class Stack
{
public:
    Stack(QSize size, int mip, QTransform step, const AssetPtr<VersionAsset> &version)
    {
        StandInFilter::Answers source;
        source.needsToRun = true;
        source.pixelSource = true;
        source.size = [size](const QSize &) { return size; };
        StandInFilter::Answers moving;
        moving.needsToRun = true;
        moving.transform = [step](const QSize &) { return step; };
        m_pipe.addFilter(new StandInFilter(QStringLiteral("Source"), source), ImagePipeline::Last, QString());
        m_pipe.addFilter(new StandInFilter(QStringLiteral("Step"), moving), ImagePipeline::Last, QString());
        m_pipe.numberSteps();
        m_stack = AssetPtr<TileStack>(new TileStack(m_pipe, nullptr, BaseAssetPtr(), mip, false));
        const PipeSettings &own = m_stack->pipeSettings();
        // The settings refer to the pointer they are given, which the stack keeps.
        m_version = BaseAssetPtr(version.get());
        m_settings = std::make_unique<PipeSettings>(own.mip(), own.crop(), own.tileSize(), own.tilePad(), m_version,
                                                    MString(), nullptr);
    }
    AssetPtr<StackTile> tile(int column, int row) { return m_stack->tileAt(column, row, 1); }
    const PipeSettings &pipe() const { return *m_settings; }
    QSize size() const { return m_stack->size(); }

private:
    ImagePipeline m_pipe;
    AssetPtr<TileStack> m_stack;
    BaseAssetPtr m_version;
    std::unique_ptr<PipeSettings> m_settings;
};

std::unique_ptr<SettingsLayer> newLayer()
{
    auto layer = std::make_unique<SettingsLayer>();
    layer->setLayerID(1);
    layer->setLayerPos(1);
    layer->setOptions(new OptionList(true));
    return layer;
}

// Keeps the benchmark's versions for as long as they are held, as no catalog holds them.
class KeepingAllocator : public Allocator
{
public:
    QString caption() override { return QStringLiteral("Bench versions"); }
    QString status() override { return QString(); }
    void sizeFactorChanged() override {}
    void registerAsset(Asset *) override {}
    void unregisterAsset(Asset *) override {}
    bool easyDelete() override { return true; }
    bool preDelete(Asset *) override { return true; }
    void doDelete(Asset *asset) override { delete asset; }
    void touchAsset(Asset *) override {}
    void untouchAsset(Asset *) override {}
    void purgedChanged(Asset *, bool) override {}
    bool lightweightAssets() override { return false; }
};

AssetPtr<VersionAsset> newVersion()
{
    static KeepingAllocator *const allocator = new KeepingAllocator;
    return AssetPtr<VersionAsset>(new VersionAsset(AssetPtr<ImageMasterAsset>(), allocator));
}

// A star of the corners around the centre, its radius between inner and outer.
QList<QPoint> star(QPointF centre, double inner, double outer, int corners, double turn)
{
    QList<QPoint> points;
    for (int i = 0; i < corners; ++i) {
        const double angle = turn + 2 * M_PI * i / corners;
        const double radius = i % 2 ? inner : outer;
        points.append((centre + radius * QPointF(std::cos(angle), std::sin(angle))).toPoint());
    }
    return points;
}

CPolygonRegion *polygon(const QList<QPoint> &points, int feather, int position)
{
    auto *region = new CPolygonRegion(points);
    region->setFeatherRadius(feather);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setRegionID(position);
    region->setRegionPos(position);
    return region;
}

// Waits for the asset on a thread of its own, as a worker's prerequisite would: the benchmark's
// thread is the application's, which waits otherwise.
void waitFor(Asset *asset)
{
    std::thread waiter([asset] {
        AutoUser user;
        asset->waitBlock(user);
    });
    waiter.join();
}

// The feathered images of the layer's shape regions, made and waited for.
void prepare(VersionAsset &version, SettingsLayer &layer)
{
    for (SettingsRegion *region : layer.regionsByPos()) {
        auto *shape = dynamic_cast<CShapeRegion *>(region);
        if (!shape)
            continue;
        const AssetPtr<CRegionAlphaImgAsset> image = version.regionAlphaImgAsset(shape);
        if (image->cacheString() != shape->getCacheString())
            image->updateRegion(shape);
        waitFor(image.get());
    }
}

QTransform stepOf(int rotated)
{
    return rotated ? QTransform().translate(512, 0).rotate(30) : QTransform::fromTranslate(13, -7);
}

// The middle tile (1, 1) of a 1024 x 1024 image, its centre at the source position centre.
QPointF tileCentre(const QTransform &step)
{
    return step.inverted().map(QPointF(kTile + kTile / 2, kTile + kTile / 2));
}

void renderTile(benchmark::State &state, SettingsLayer &layer, const AssetPtr<VersionAsset> &version,
                const QTransform &step)
{
    Stack stack(QSize(1024, 1024), 0, step, version);
    AssetPtr<StackTile> tile = stack.tile(1, 1);
    MImage alpha(1, kTile, kTile, 1, 2, false, kPad);
    onWorker([&] {
        for (auto _ : state) {
            std::fill(alpha.data16(), alpha.data16() + alpha.totalBytes() / 2, uint16_t(0));
            for (SettingsRegion *region : layer.regionsByPos())
                if (region->alphaInTile(*tile.get(), &layer, stack.pipe()))
                    region->renderAlpha(*tile.get(), &alpha, stack.pipe(), false, &layer);
            benchmark::DoNotOptimize(alpha.data16());
        }
    });
}

// Polygons (range 0: how many) over the middle tile, under a shift or a rotation (range 1).
void BM_PolygonMaskTile(benchmark::State &state)
{
    setUp();
    TileSize::setSize(kTile, kTile, kPad);
    const QTransform step = stepOf(int(state.range(1)));
    const QPointF centre = tileCentre(step);
    auto layer = newLayer();
    const int count = int(state.range(0));
    std::mt19937 random(5);
    std::uniform_real_distribution<double> offset(-100, 100), turn(0, M_PI);
    for (int i = 0; i < count; ++i) {
        const QPointF at = count == 1 ? centre : centre + QPointF(offset(random), offset(random));
        layer->addRegion(polygon(star(at, 60, 150, 12, turn(random)), 20, i));
    }
    const AssetPtr<VersionAsset> version = newVersion();
    prepare(*version.get(), *layer);
    renderTile(state, *layer, version, step);
}
BENCHMARK(BM_PolygonMaskTile)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({20, 0})
    ->Args({20, 1})
    ->ArgNames({"polygons", "rotated"})
    ->Unit(benchmark::kMillisecond);

// The peer: one circle (inner radius 60, outer 200) on the same tile under the same step.
void BM_PolygonMaskTile_CirclePeer(benchmark::State &state)
{
    setUp();
    TileSize::setSize(kTile, kTile, kPad);
    const QTransform step = stepOf(int(state.range(0)));
    auto layer = newLayer();
    auto *region = new CircularSettingsRegion;
    region->setPoint(tileCentre(step).toPoint());
    region->setRad1(60);
    region->setRad2(200);
    region->setRegionID(0);
    region->setRegionPos(0);
    layer->addRegion(region);
    renderTile(state, *layer, newVersion(), step);
}
BENCHMARK(BM_PolygonMaskTile_CirclePeer)->Arg(0)->Arg(1)->ArgNames({"rotated"})->Unit(benchmark::kMillisecond);

// A polygon over most of a 5472 x 3648 image (20 MP), feather 40. Each iteration moves one corner
// and times until every tile of the region's alpha image is ready again (as the first render after
// the edit asks for it), then, apart, the mask of every tile of the mip-2 stack from that image.
void BM_PolygonEditToAlphaReady(benchmark::State &state)
{
    setUp();
    TileSize::setSize(kTile, kTile, kPad);
    const QSize size(5472, 3648);
    auto layer = newLayer();
    CPolygonRegion *region = polygon({{100, 150}, {2700, 60}, {5380, 200}, {5300, 1800}, {5400, 3550},
                                      {2800, 3300}, {80, 3580}, {300, 1900}},
                                     40, 0);
    layer->addRegion(region);
    const AssetPtr<VersionAsset> version = newVersion();
    prepare(*version.get(), *layer);
    // The stand-in source answers the size of the level it is asked for.
    Stack stack(size / 4, 2, QTransform(), version);
    const int columns = (stack.size().width() + kTile - 1) / kTile, rows = (stack.size().height() + kTile - 1) / kTile;
    MImage alpha(1, kTile, kTile, 1, 2, false, kPad);
    double renderSeconds = 0;
    int edit = 0;
    for (auto _ : state) {
        region->setPoint(1, QPoint(2700, 60 + (++edit % 2) * 40));
        const auto start = std::chrono::steady_clock::now();
        // What the first render after the edit does: the outline built (the layer filter's reach
        // test builds it), the image told.
        region->buildShape();
        const AssetPtr<CRegionAlphaImgAsset> image = version->regionAlphaImgAsset(region);
        image->updateRegion(region);
        waitFor(image.get());

        const auto ready = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(ready - start).count());
        onWorker([&] {
            const auto begin = std::chrono::steady_clock::now();
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    AssetPtr<StackTile> tile = stack.tile(column, row);
                    std::fill(alpha.data16(), alpha.data16() + alpha.totalBytes() / 2, uint16_t(0));
                    if (region->alphaInTile(*tile.get(), layer.get(), stack.pipe()))
                        region->renderAlpha(*tile.get(), &alpha, stack.pipe(), false, layer.get());
                }
            renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        });
    }
    state.counters["mip2 tiles"] = columns * rows;
    state.counters["mip2 mask ms"] = 1000.0 * renderSeconds / double(state.iterations());
}
BENCHMARK(BM_PolygonEditToAlphaReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The peer: the feather alone over a mask of the region image's size (the outline's bounds grown
// by 1.5 x the feather on each side).
void BM_PolygonEditToAlphaReady_FeatherPeer(benchmark::State &state)
{
    const int width = 5400 - 80 + 120, height = 3580 - 60 + 120;
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    for (int y = 60; y < height - 60; ++y)
        std::fill(mask.begin() + std::ptrdiff_t(y) * width + 60, mask.begin() + std::ptrdiff_t(y) * width + width - 60,
                  uint8_t(255));
    std::vector<uint16_t> alpha(mask.size());
    for (auto _ : state) {
        regionfeather::featherMask(mask.data(), width, width, height, regionfeather::boxRadius(40), alpha.data(), width);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PolygonEditToAlphaReady_FeatherPeer)->Unit(benchmark::kMillisecond);

} // namespace

// The metadata browser with 10,000 EXIF values under one node (one version each, half of them
// numbers), beside the counting pass that produces those counts:
//   - BM_MetaBrowserCountingPass: the counting asset's full recount of the expanded keys (the
//     root, EXIF and the field), the floor every update of the tree waits for;
//   - BM_MetaBrowserFillAndRepaint: the model brings an expanded but empty field in line with
//     the 10,000 counts (each value inserted at its sorted place) and the panel repaints;
//   - BM_MetaBrowserCountsChangeAndRepaint: every count changes, then the panel repaints;
//   - BM_MetaBrowserRepaint: the panel's repaint alone.
// Run on its own, since the window benchmarks need a widget application:
//   lumora_bench --benchmark_filter=BM_MetaBrowser (offscreen; QT_QPA_PLATFORM=xcb under xvfb-run)

#include "BenchApplication.h"
#include "BenchCatalog.h"
#include "BenchCounting.h"

#include "AssetHub.h"
#include "BrowseMetaView.h"
#include "BrowseMetaWidget.h"
#include "MSqlQuery.h"
#include "MemoryManager.h"
#include "MetaCountingAsset.h"
#include "MetaDataModel.h"
#include "MetaDataPathCache.h"
#include "NContainerAsset.h"
#include "RefinementStrings.h"
#include "ResourceManager.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kValues = 10000;
constexpr quint64 kFieldNode = 899990;
const QString kField = QStringLiteral(";EXIF;Lens Model");

// The field node under EXIF with one value a version; each version's implied row under EXIF (the
// field's name) is derived from it, as a catalog of schema 27 holds it.
void fill(DbIndex db)
{
    const quint64 exif = MetaDataPathCache::metaId(db, QStringLiteral(";EXIF"));
    MSqlQuery writer(db, true);
    const bool filled =
        writer.exec(QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                                   "(%1, %2, 'Root of All Meta;EXIF;Lens Model', 'Lens Model', 'EXIF', 0, 0)")
                        .arg(kFieldNode)
                        .arg(exif))
        && writer.exec(QStringLiteral("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < %1) "
                                      "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                      "SELECT %2, v, CASE WHEN v % 2 THEN 'Lens ' || v ELSE CAST(v / 10.0 AS TEXT) END, "
                                      "0, 0, 0, 0 FROM n")
                           .arg(kValues)
                           .arg(kFieldNode));
    if (!filled)
        qFatal("the bench catalog could not be filled");
}

struct Bench
{
    std::unique_ptr<benchcatalog::BenchCatalog> catalog;
    qint64 now = 0;
    AssetPtr<NContainerAsset> world;
    AssetPtr<MetaCountingAsset> asset;
    MetaCountingAsset::Results counts;
    MetaCountingAsset::Results changed;

    void settle() { lumorabench::settleCounting(asset, now); }
};

Bench *bench(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "BM_MetaBrowser"))
        return nullptr;
    static Bench *const s_bench = [] {
        auto *made = new Bench;
        MemoryManager::instance();
        if (!ResourceManager::io())
            new ResourceManager(2, 2);
        AssetHub::instance();
        made->catalog = std::make_unique<benchcatalog::BenchCatalog>();
        const DbIndex db = made->catalog->index;
        fill(db);
        DbManagerTestAccess::mount(db);
        made->world = AssetPtr<NContainerAsset>(new NContainerAsset);
        made->world->initialize(RefinementStrings(), QList<quint64>());
        made->asset = AssetPtr<MetaCountingAsset>(new MetaCountingAsset);
        made->asset->setClock([made] { return made->now; });
        made->asset->setContainer(made->world);
        for (const QString &key : {QString(), QStringLiteral(";EXIF"), kField})
            made->asset->addPath(key);
        made->settle();
        made->counts = made->asset->results();
        made->changed = made->counts;
        for (auto it = made->changed.counts.begin(); it != made->changed.counts.end(); ++it) {
            if (it.key().startsWith(kField + u';'))
                ++it.value();
        }
        return made;
    }();
    return s_bench;
}

// The panel over a scripted model whose field is expanded and, with values, filled.
struct Panel
{
    MetaDataModel model{nullptr, MetaDataModel::Counting::Scripted};
    BrowseMetaWidget widget;

    explicit Panel(const Bench &b, bool filled)
    {
        MetaCountingAsset::Results start;
        for (const QString &key : b.counts.counts.keys()) {
            if (filled || !key.startsWith(kField + u';'))
                start.counts.insert(key, b.counts.counts.value(key));
        }
        start.hasChildren = b.counts.hasChildren;
        start.types = b.counts.types;
        model.updateTree(start);
        widget.setModel(&model);
        widget.metaView()->setSelectionModel(new MetaSelectionModel(&model, widget.metaView()));
        widget.resize(320, 900);
        widget.show();
        widget.metaView()->expand(model.index(QStringLiteral(";EXIF")));
        widget.metaView()->expand(model.index(kField));
        repaint();
    }
    // Lays the panel out and paints it whole, as its window would.
    void repaint()
    {
        QCoreApplication::sendPostedEvents();
        if (canvas.size() != widget.size())
            canvas = QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
        widget.render(&canvas);
    }
    QImage canvas;
};

void BM_MetaBrowserCountingPass(benchmark::State &state)
{
    Bench *b = bench(state);
    if (!b)
        return;
    for (auto _ : state) {
        b->asset->recount();
        b->settle();
    }
    state.counters["values"] = double(b->asset->results().counts.size());
}
BENCHMARK(BM_MetaBrowserCountingPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MetaBrowserFillAndRepaint(benchmark::State &state)
{
    Bench *b = bench(state);
    if (!b)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<Panel>(*b, false);
        state.ResumeTiming();
        panel->model.updateTree(b->counts);
        panel->repaint();
        state.PauseTiming();
        const bool full = panel->model.rowCount(panel->model.index(kField)) == kValues;
        panel.reset();
        if (!full) {
            state.SkipWithError("the field did not fill");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MetaBrowserFillAndRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MetaBrowserCountsChangeAndRepaint(benchmark::State &state)
{
    Bench *b = bench(state);
    if (!b)
        return;
    Panel panel(*b, true);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        panel.model.updateTree(flip ? b->changed : b->counts);
        panel.repaint();
    }
}
BENCHMARK(BM_MetaBrowserCountsChangeAndRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MetaBrowserRepaint(benchmark::State &state)
{
    Bench *b = bench(state);
    if (!b)
        return;
    Panel panel(*b, true);
    for (auto _ : state)
        panel.repaint();
}
BENCHMARK(BM_MetaBrowserRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The thumbnail view's layout pass and placement pass over a folder of 100,000 versions, in a
// 1920 x 1080 grid of 160-pixel thumbnails, beside the peer that every layout waits for anyway:
// the thumbnail filter rebuilding its output list for the same folder (the SQL sort of the
// filter table). A layout pass that costs a fraction of the rebuild adds nothing the user feels.
// Run it on its own (--benchmark_filter=ThumbView): the view needs a GUI application, which a
// benchmark run before it may have made impossible.

#include "BenchApplication.h"
#include "BenchCatalogAssets.h"

#include "AssetHub.h"
#include "MemoryManager.h"
#include "NContainerAsset.h"
#include "ThumbFilter.h"
#include "ThumbView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QSignalBlocker>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kVersions = 100000;

// One catalog whose folder 10 holds the versions, and a view showing it.
struct ThumbViewBench {
    benchcatalog::BenchCatalog catalog;
    std::unique_ptr<ThumbView> view;

    ThumbViewBench()
    {
        sqlite3 *db = nullptr;
        const QByteArray base = QFile::encodeName(QDir(catalog.dir.path()).filePath(QStringLiteral("base")));
        if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open the bench catalog");
        benchcatalog::run(db, "INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, "
                              "reference, viewed) VALUES (10, 2, 0, 0, 0, 0, '', 0, 0);");
        const QByteArray rows = QByteArrayLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ")
            + QByteArray::number(kVersions - 1)
            + ") INSERT INTO Version (id, masterID, name, rating, label, tag, sortdate, remove) "
              "SELECT 100 + i, 1, printf('IMG_%06d', (i * 7919) % 100000), i % 6, i % 6, i % 3, "
              "'2024-01-01 10:00:00', 0 FROM n;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + QByteArray::number(kVersions - 1)
            + ") INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
              "SELECT 10 + i, 10, 100 + i, 2 * i, '', 2, 0, 0, 0 FROM n;";
        benchcatalog::run(db, rows.constData());
        sqlite3_close(db);

        globals->appSettings()->setValue(QStringLiteral("/Browser/thumbIndex"), 160);
        globals->appSettings()->setValue(QStringLiteral("/Browser/ThumbViewMode"), 0);
        view = std::make_unique<ThumbView>(nullptr, nullptr);
        view->resize(1920, 1080);
        view->show();
        QCoreApplication::processEvents();
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(DbID(catalog.index, 10));
        view->setContainer(container);
        const QDeadlineTimer deadline(600000);
        while (view->positionCount() < kVersions && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

ThumbViewBench *bench(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "ThumbView") || !benchcatalog::catalogAssetsStartUp())
        return nullptr;
    MemoryManager::instance();
    AssetHub::instance();
    static ThumbViewBench *const s_bench = new ThumbViewBench;
    if (s_bench->view->positionCount() != kVersions) {
        state.SkipWithError("the folder's layout did not arrive");
        return nullptr;
    }
    return s_bench;
}

void BM_ThumbView_LayoutPass(benchmark::State &state)
{
    ThumbViewBench *b = bench(state);
    if (!b)
        return;
    for (auto _ : state)
        b->view->assignPositions();
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_ThumbView_LayoutPass)->Unit(benchmark::kMillisecond);

void BM_ThumbView_PlacementPass(benchmark::State &state)
{
    ThumbViewBench *b = bench(state);
    if (!b)
        return;
    for (auto _ : state)
        b->view->placeItems(false);
    state.counters["items"] = double(b->view->items().size());
}
BENCHMARK(BM_ThumbView_PlacementPass)->Unit(benchmark::kMillisecond);

// The peer: the filter sorting the same folder's table into its output list.
void BM_ThumbView_FilterRebuildPeer(benchmark::State &state)
{
    ThumbViewBench *b = bench(state);
    if (!b)
        return;
    // Without the view's answer to the new output, which the layout figure times.
    const QSignalBlocker quiet(b->view->filter());
    for (auto _ : state)
        b->view->filter()->rebuildOutputList();
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_ThumbView_FilterRebuildPeer)->Unit(benchmark::kMillisecond);

} // namespace

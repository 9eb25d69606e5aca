// The open of a catalog of 100,000 versions whose thumbnails are all made (no master holds a
// quick one), as the cache catalog is opened before the window at every start of the start
// yardstick's home: the open that sweeps its unnamed thumbnails itself beside the open that
// leaves the sweep to the cleaning's thread, and that sweep alone, as the thread runs it. The
// catalog is the same for all three; the sweep finds nothing to delete, so every round reads the
// same rows.
#include "AssetDB.h"
#include "BenchCatalog.h"
#include "CatalogTables.h"
#include "MSqlQuery.h"
#include "ThumbTable.h"

#include <benchmark/benchmark.h>

namespace {

using benchcatalog::BenchCatalog;

constexpr int kVersions = 100000;

DbIndex filledCatalog()
{
    static BenchCatalog *const s_catalog = [] {
        auto *catalog = new BenchCatalog;
        MSqlQuery query(catalog->index, true);
        const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                                 .arg(kVersions);
        if (!query.exec(rows + QStringLiteral("INSERT INTO Thumb (id, remove, thumb) SELECT i, 0, randomblob(200) FROM n"))
            || !query.exec(rows + QStringLiteral("INSERT INTO Master (id, exifID, thumbID, remove) SELECT 1000000 + i, 0, 0, 0 FROM n"))
            || !query.exec(rows + QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, remove) "
                                                 "SELECT 2000000 + i, 1000000 + i, i, 0, 0, 0 FROM n")))
            qFatal("the catalog was not filled");
        return catalog;
    }();
    return s_catalog->index;
}

void BM_OpenSweepingItsThumbnails(benchmark::State &state)
{
    const DbIndex db = filledCatalog();
    for (auto _ : state) {
        if (!AssetDB::validateDb(db, AssetDB::ThumbSweep::AtOpen))
            state.SkipWithError("the open failed");
    }
}
BENCHMARK(BM_OpenSweepingItsThumbnails)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OpenLeavingTheSweep(benchmark::State &state)
{
    const DbIndex db = filledCatalog();
    for (auto _ : state) {
        if (!AssetDB::validateDb(db, AssetDB::ThumbSweep::Later))
            state.SkipWithError("the open failed");
    }
}
BENCHMARK(BM_OpenLeavingTheSweep)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SweepBehindTheWindow(benchmark::State &state)
{
    const DbIndex db = filledCatalog();
    ThumbTable &thumbs = *CatalogTables::instance().thumbTable();
    for (auto _ : state) {
        state.PauseTiming();
        ThumbTable::sweepLater(db);
        state.ResumeTiming();
        if (!thumbs.deleteUnclaimed(db))
            state.SkipWithError("the sweep failed");
    }
}
BENCHMARK(BM_SweepBehindTheWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

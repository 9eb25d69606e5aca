// A query container's full rebuild over the 100 000 entries of one folder, in a catalog of
// 300 000 entries, beside its floor: the same statement stepped through with the sqlite3 C API
// and its rows kept in a std::map. Once without a condition, once with one on the version row.

#include "BenchCatalog.h"

#include "AssetHub.h"
#include "MSqlQuery.h"
#include "MemoryManager.h"
#include "NContainerAsset.h"
#include "ResourceManager.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

// The same id stands as a literal 12 in kFill and in the statements of BM_SqliteContainerSelect,
// so a change here must be made there too.
constexpr quint64 kFolder = 12;
constexpr int kEntries = 100000;

// Entry i gets childID 1000000 + i, which is the id of version i, so each entry finds one version
// row. Entries 1 to 100000 go to folder 12; the rest spread over ids 13 to 1012, rows that a query
// has to leave out.
const char *const kFill[] = {
    "INSERT INTO ContainerInfo (id, pathID, remove) VALUES (12, 5, 0)",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
    "INSERT INTO Container (hid, id, childID, type, remove) "
    "SELECT i, CASE WHEN i <= 100000 THEN 12 ELSE 13 + i % 1000 END, 1000000 + i, 2, 0 FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
    "INSERT INTO Version (id, masterID, rating, remove) SELECT 1000000 + i, 1, i % 6, 0 FROM n",
};
// Ratings are i % 6, so 3, 4 and 5 pass. Among the folder's 100000 entries that is 16666 whole
// cycles of three plus entries 99999 and 100000 (ratings 3 and 4): 50000, exactly half.
const char *const kCondition = "V.rating >= 3";

// Filled on the first call and then shared by both benchmarks, which call it before their timed
// loops so that the filling is not measured.
benchcatalog::BenchCatalog &catalog()
{
    static benchcatalog::BenchCatalog *const s_catalog = [] {
        auto *made = new benchcatalog::BenchCatalog;
        MSqlQuery writer(made->index, true);
        for (const char *statement : kFill) {
            if (!writer.exec(QString::fromLatin1(statement)))
                qFatal("%s", statement);
        }
        return made;
    }();
    return *s_catalog;
}

void BM_NContainerRebuild(benchmark::State &state)
{
    const DbIndex index = catalog().index;
    MemoryManager::instance();
    if (!ResourceManager::io())
        new ResourceManager(2, 2);
    AssetHub::instance();
    RefinementStrings refinements;
    if (state.range(0))
        refinements.setCondition(index, QString::fromLatin1(kCondition));
    // One rebuild first: the worker's connection to the catalog opens in it.
    const auto rebuild = [&] {
        // A new container each time, so no iteration finds members left by an earlier one; waiting
        // here puts the whole rebuild into the measured time.
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(refinements, QList<DbID>{DbID(index, kFolder)}, false);
        AutoUser user;
        container->waitBlock(user);
        return container;
    };
    size_t members = rebuild()->entries().size();
    QCoreApplication::sendPostedEvents(); // the notices, which hold the members
    for (auto _ : state) {
        AssetPtr<NContainerAsset> container = rebuild();
        members = container->entries().size();
        // Releasing the members is kept out of the time: the container goes first, then the
        // pending notices that still hold them.
        state.PauseTiming();
        container.clear();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    if (members != size_t(state.range(0) ? kEntries / 2 : kEntries))
        state.SkipWithError("wrong member count");
    state.counters["entries"] = double(members);
}
BENCHMARK(BM_NContainerRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteContainerSelect(benchmark::State &state)
{
    catalog();
    const QByteArray base = QFile::encodeName(CatalogSchema::mainFile(catalog().dir.path()));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open");
    // The bound 3 must match kCondition, or the two benchmarks select different rows.
    const char *statement = state.range(0)
                                ? "select C.hid, C.childID, C.type from Container C where C.id in (12 ) and ((select rating "
                                  "from Version where id = C.childID) >= ?) and C.remove = 0"
                                : "select C.hid, C.childID, C.type from Container C where C.id in (12 ) and C.remove = 0";
    size_t members = 0;
    for (auto _ : state) {
        // Preparing and finalizing inside the loop counts the statement's compilation in every
        // iteration.
        sqlite3_stmt *query = nullptr;
        sqlite3_prepare_v2(db, statement, -1, &query, nullptr);
        if (state.range(0))
            sqlite3_bind_int(query, 1, 3);
        // Keyed by hid, which is unique in the fill, so no row is dropped by emplace. Freeing the
        // map falls inside the timed iteration.
        std::map<quint64, std::pair<quint64, int>> rows;
        while (sqlite3_step(query) == SQLITE_ROW)
            rows.emplace(quint64(sqlite3_column_int64(query, 0)),
                         std::make_pair(quint64(sqlite3_column_int64(query, 1)), sqlite3_column_int(query, 2)));
        sqlite3_finalize(query);
        members = rows.size();
    }
    sqlite3_close(db);
    state.counters["entries"] = double(members);
}
BENCHMARK(BM_SqliteContainerSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The ID table through the catalog layer beside a plain sqlite3 C-API loop doing the same work on
// the same kind of files: 100,000 ids added in transactions of 1,000, then each id's kind read
// back once. Both run with the catalog's settings (WAL, synchronous=NORMAL, foreign keys, the
// three attached files); the peer prepares each statement once and reuses it, while the catalog
// layer pays for its query objects, the writer protocol and Qt's driver on every call.

#include "BenchCatalog.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"

#include <benchmark/benchmark.h>

namespace {

using benchcatalog::BenchCatalog;
using benchcatalog::PeerCatalog;
using benchcatalog::run;

constexpr int kIds = 100000;
constexpr int kBatch = 1000;

void addIds(IDTable &ids, DbIndex db)
{
    for (int batch = 0; batch < kIds / kBatch; ++batch) {
        MSqlTransaction transaction(db, true);
        transaction.transaction();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(ids.addID(IDTable::VersionType, db));
        transaction.commit();
    }
}

void BM_CatalogAddID(benchmark::State &state)
{
    IDTable &ids = *CatalogTables::instance().idTable();
    for (auto _ : state) {
        state.PauseTiming();
        BenchCatalog catalog;
        state.ResumeTiming();
        addIds(ids, catalog.index);
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(BM_CatalogAddID)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CatalogGetIDType(benchmark::State &state)
{
    IDTable &ids = *CatalogTables::instance().idTable();
    BenchCatalog catalog;
    addIds(ids, catalog.index);
    for (auto _ : state) {
        for (int i = 0; i < kIds; ++i)
            benchmark::DoNotOptimize(ids.getIDType(DbID(catalog.index, 1024 + quint64(i))));
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(BM_CatalogGetIDType)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// --- the peer: the sqlite3 C API, prepared statements, the same settings ------------------------

void peerAddIds(sqlite3 *db)
{
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ID (type, refcount, remove) VALUES (?, 0, 0)", -1, &insert, nullptr);
    for (int batch = 0; batch < kIds / kBatch; ++batch) {
        run(db, "BEGIN EXCLUSIVE TRANSACTION");
        for (int i = 0; i < kBatch; ++i) {
            sqlite3_bind_int(insert, 1, 2);
            if (sqlite3_step(insert) != SQLITE_DONE)
                qFatal("insert failed");
            benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
            sqlite3_reset(insert);
        }
        run(db, "COMMIT");
    }
    sqlite3_finalize(insert);
}

void BM_SqliteAddID(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PeerCatalog peer;
        state.ResumeTiming();
        peerAddIds(peer.db);
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(BM_SqliteAddID)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SqliteGetIDType(benchmark::State &state)
{
    PeerCatalog peer;
    peerAddIds(peer.db);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(peer.db, "SELECT type FROM ID WHERE id = ? and remove = 0 LIMIT 1", -1, &select, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kIds; ++i) {
            sqlite3_bind_int64(select, 1, 1024 + i);
            benchmark::DoNotOptimize(sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : 0);
            sqlite3_reset(select);
        }
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(BM_SqliteGetIDType)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

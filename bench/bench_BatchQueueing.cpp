// Queueing 10,000 versions into a batch queue with a copy output (each version's row and its
// master's row read from a catalog, the 1,000 masters added, an item made and queued each), against a
// limit of 2 s, beside one batched sqlite3 C-API query that reads the same rows: the version and
// the master version of every HID, 500 bound values at a time.

#include "BatchQueue.h"
#include "BatchQueueing.h"
#include "BenchCatalog.h"
#include "CatalogSchema.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

namespace {

using benchcatalog::BenchCatalog;
using benchcatalog::run;

constexpr int kVersions = 10000;
// Ten versions sent per master; each master's own version (HID 20001 and on) is not sent, so the
// copy output adds 1,000 masters.
constexpr int kPerMaster = 10;
constexpr int kMasters = kVersions / kPerMaster;
constexpr int kMasterVersionBase = 20000;
constexpr double kLimitSeconds = 2.0;

// Writes the rows with the C API into the catalog's base file: HID n places version 100000 + n.
void fillRows(const QString &folder)
{
    sqlite3 *db = nullptr;
    const QByteArray base = QFile::encodeName(CatalogSchema::mainFile(folder));
    if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("cannot open the catalog");
    run(db, "BEGIN");
    sqlite3_stmt *master = nullptr;
    sqlite3_stmt *child = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Master (id, masterVersionHID, remove) VALUES (?, ?, 0)", -1, &master, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
                           "VALUES (?, 5, ?, ?, 'v', 2, ?, 0, 0)", -1, &child, nullptr);
    const auto addChild = [&](int n, int masterId) {
        sqlite3_bind_int(child, 1, n);
        sqlite3_bind_int(child, 2, 100000 + n);
        sqlite3_bind_int(child, 3, n);
        sqlite3_bind_int(child, 4, masterId);
        if (sqlite3_step(child) != SQLITE_DONE)
            qFatal("cannot add a row");
        sqlite3_reset(child);
    };
    for (int m = 0; m < kMasters; ++m) {
        sqlite3_bind_int(master, 1, 1000000 + m);
        sqlite3_bind_int(master, 2, kMasterVersionBase + 1 + m);
        if (sqlite3_step(master) != SQLITE_DONE)
            qFatal("cannot add a master");
        sqlite3_reset(master);
        addChild(kMasterVersionBase + 1 + m, 1000000 + m);
    }
    for (int n = 1; n <= kVersions; ++n)
        addChild(n, 1000000 + (n - 1) / kPerMaster);
    sqlite3_finalize(master);
    sqlite3_finalize(child);
    run(db, "COMMIT");
    sqlite3_close(db);
}

struct QueueingCatalog {
    BenchCatalog catalog;
    QueueingCatalog()
    {
        fillRows(catalog.dir.path());
        BatchQueueing::Reach reach;
        reach.promptForLibrary = [](BatchQueue &) { return true; };
        BatchQueueing::setReach(reach);
    }
};

QueueingCatalog &queueingCatalog()
{
    static QueueingCatalog made;
    return made;
}

// The versions sent, none of them its master's own.
QList<HID> sentVersions(DbIndex db)
{
    QList<HID> hids;
    for (int n = 1; n <= kVersions; ++n)
        hids << HID(db, n);
    return hids;
}

void BM_QueueIntoCopyQueue(benchmark::State &state)
{
    QueueingCatalog &made = queueingCatalog();
    const QList<HID> hids = sentVersions(made.catalog.index);
    double worst = 0;
    for (auto _ : state) {
        BatchQueue queue(MString("Copies"));
        queue.m_dstDirMode = BatchQueue::FixedFolder;
        queue.outputs() << new FileOutputFormat << new CopyOutputFormat;
        QElapsedTimer timer;
        timer.start();
        const int queued = BatchQueueing::staticQueueItems(hids, &queue, false);
        worst = std::max(worst, timer.nsecsElapsed() / 1e9);
        if (queued != kVersions + kMasters)
            state.SkipWithError("not every version was queued");
        state.PauseTiming();
        queue.doCancel();
        state.ResumeTiming();
    }
    state.counters["versions"] = kVersions;
    state.counters["limit_s"] = kLimitSeconds;
    state.counters["within_limit"] = worst <= kLimitSeconds ? 1 : 0;
}
BENCHMARK(BM_QueueIntoCopyQueue)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The peer: the same rows in one statement per 500 HIDs, joined to their masters.
void BM_PeerBatchedQuery(benchmark::State &state)
{
    QueueingCatalog &made = queueingCatalog();
    const QList<HID> hids = sentVersions(made.catalog.index);
    sqlite3 *db = nullptr;
    const QByteArray base = QFile::encodeName(CatalogSchema::mainFile(made.catalog.dir.path()));
    if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open the catalog");
    constexpr int kPerStatement = 500;
    QByteArray sql = "SELECT c.hid, c.childID, m.masterVersionHID FROM Container c JOIN Master m ON m.id = c.master "
                     "WHERE c.remove = 0 AND c.hid IN (?";
    for (int i = 1; i < kPerStatement; ++i)
        sql += ",?";
    sql += ")";
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    for (auto _ : state) {
        qint64 rows = 0;
        for (qsizetype start = 0; start < hids.size(); start += kPerStatement) {
            for (int i = 0; i < kPerStatement; ++i) {
                const qsizetype at = start + i;
                sqlite3_bind_int64(statement, i + 1, at < hids.size() ? qint64(hids[at].id()) : -1);
            }
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows += sqlite3_column_int64(statement, 2) != 0;
            sqlite3_reset(statement);
        }
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(BM_PeerBatchedQuery)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// The ID table through the catalog layer beside a plain sqlite3 C-API loop doing the same work on
// the same kind of files: 100,000 ids added in transactions of 1,000, then each id's kind read
// back once. Both run with the catalog's settings (WAL, synchronous=NORMAL, foreign keys, the
// three attached files); the peer prepares each statement once and reuses it, while the catalog
// layer pays for its query objects, the writer protocol and Qt's driver on every call.

#include "CatalogTables.h"
#include "Database.h"
#include "DbManager.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "ThreadedDbConnection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <memory>
#include <mutex>

// The catalog manager lets this class (its tests' access) add catalogs without the opening code.
class DbManagerTestAccess
{
public:
    static DbIndex openCatalog(const QString &folder)
    {
        DbManager *manager = DbManager::instance();
        std::lock_guard<std::mutex> lock(manager->m_openLock);
        const DbIndex index = manager->addEntry(DbSpec(0, 0, "bench", "bench", QUuid::createUuid(), folder));
        manager->setEntryConnection(index, std::make_unique<ThreadedDbConnection>(index, false));
        manager->confirmEntry(index);
        return index;
    }
};

namespace {

constexpr int kIds = 100000;
constexpr int kBatch = 1000;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "lumora_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *const s_application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(s_application);
}

// A new catalog with its schema, in a folder that lives as long as the object.
struct BenchCatalog {
    QTemporaryDir dir;
    DbIndex index = 0;

    BenchCatalog()
    {
        ensureApplication();
        QString error;
        if (!Database::createCatalogFiles(dir.path(), &error))
            qFatal("%s", qPrintable(error));
        index = DbManagerTestAccess::openCatalog(dir.path());
        if (!AssetDB::initializeDb(index, DbManager::instance()->spec(index)))
            qFatal("no catalog");
    }
};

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

void run(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

struct PeerCatalog {
    QTemporaryDir dir;
    sqlite3 *db = nullptr;

    PeerCatalog()
    {
        const QByteArray folder = QFile::encodeName(dir.path());
        if (sqlite3_open_v2((folder + "/base").constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK)
            qFatal("cannot open");
        run(db, "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
        for (const char *name : {"thumbs", "settings", "meta"}) {
            const QByteArray attach = "ATTACH DATABASE '" + folder + "/" + name + "' AS " + name + "Db; PRAGMA " + name
                + "Db.journal_mode=WAL; PRAGMA " + name + "Db.synchronous=NORMAL";
            run(db, attach.constData());
        }
        run(db, "CREATE TABLE ID (id INTEGER PRIMARY KEY, type INTEGER, remove INTEGER, refcount INTEGER);"
                "INSERT INTO ID VALUES (1023, 4, 0, 1); CREATE INDEX ID_Remove_Idx ON ID (remove)");
    }
    ~PeerCatalog() { sqlite3_close(db); }
};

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

// The metadata counting asset over 100 000 versions with 1 000 000 Browse rows in 3 catalogs,
// seven nodes expanded: a full recount, and uncounting and recounting 1 000 versions, each beside
// its floor, the sqlite3 program running the same statements from a script on each catalog's
// meta file (values written into the text). The program's start and opening the files are
// included there; BM_Sqlite3StartOnly measures them alone.

#include "BenchCatalog.h"
#include "BenchCounting.h"
#include "BenchSupport.h"

#include "AssetHub.h"
#include "BrowseTable.h"
#include "MSqlQuery.h"
#include "MemoryManager.h"
#include "MetaCountingAsset.h"
#include "MetaDataPathCache.h"
#include "NContainerAsset.h"
#include "RefinementStrings.h"
#include "ResourceManager.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kCatalogs = 3;
constexpr int kVersions = 100000;
constexpr int kChanged = 1000;
constexpr quint64 kGroupBase = 900000;
constexpr quint64 kModelNode = 899999;

const QStringList &expanded()
{
    static const QStringList s_keys = {QString(),           QStringLiteral(";Rating"),     QStringLiteral(";Color Label"),
                                       QStringLiteral(";Tag"), QStringLiteral(";EXIF;Model"), QStringLiteral(";Keywords"),
                                       QStringLiteral(";Keywords;G07")};
    return s_keys;
}

quint64 nodeId(DbIndex db, const QString &key)
{
    return MetaDataPathCache::metaId(db, key);
}

// Seven rows a version: its rating, label, tag and camera model, and three keywords in groups of
// 50 (the keyword under its group; the group under Keywords is its implied row, derived as a
// catalog of schema 27 holds it); every version's filed mark, a rating of 0 no row (as schema 28
// holds it); every 50th rating row and mark removed.
void fill(DbIndex db, int versions)
{
    MSqlQuery writer(db, true);
    QString nodes = QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                                   "(%1, %2, 'Root of All Meta;EXIF;Model', 'Model', 'EXIF', 0, 0)")
                        .arg(kModelNode)
                        .arg(nodeId(db, QStringLiteral(";EXIF")));
    for (int group = 0; group < 50; ++group)
        nodes += QStringLiteral(", (%1, %2, 'Root of All Meta;Keywords;G%3', 'G%3', 'KW', 0, 0)")
                     .arg(kGroupBase + group)
                     .arg(nodeId(db, QStringLiteral(";Keywords")))
                     .arg(group, 2, 10, QLatin1Char('0'));
    QString rows = QStringLiteral("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < %1) "
                                  "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                  "SELECT %2, v, CAST(v % 6 AS TEXT), 0, 0, 0, v % 50 = 0 FROM n WHERE v % 6 <> 0 "
                                  "UNION ALL SELECT %3, v, CAST((v * 7) % 8 AS TEXT), 0, 0, 0, 0 FROM n "
                                  "UNION ALL SELECT %4, v, 'tag' || (v % 3), 0, 0, 0, 0 FROM n "
                                  "UNION ALL SELECT %5, v, 'Camera ' || (v % 20), 0, 0, 0, 0 FROM n")
                       .arg(versions)
                       .arg(nodeId(db, QStringLiteral(";Rating")))
                       .arg(nodeId(db, QStringLiteral(";Color Label")))
                       .arg(nodeId(db, QStringLiteral(";Tag")))
                       .arg(kModelNode);
    for (int k = 0; k < 3; ++k) {
        const QString group = QStringLiteral("((v + %1) % 50)").arg(k * 17);
        rows += QStringLiteral(" UNION ALL SELECT %1 + %2, v, 'kw' || ((v * 31 + %3) % 100), 0, 0, 0, 0 FROM n")
                    .arg(kGroupBase)
                    .arg(group)
                    .arg(k * 7);
    }
    const QString marks = QStringLiteral("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < %1) "
                                         "INSERT INTO BrowseFiled (id, remove) SELECT v, v % 50 = 0 FROM n")
                              .arg(versions);
    if (!writer.exec(nodes) || !writer.exec(rows) || !writer.exec(marks))
        qFatal("the bench catalog could not be filled");
}

struct Bench
{
    std::vector<std::unique_ptr<benchcatalog::BenchCatalog>> catalogs;
    QList<DbIndex> indexes;
    qint64 now = 0;
    AssetPtr<NContainerAsset> world;
    AssetPtr<MetaCountingAsset> asset;
    QList<DbID> changed;

    void settle() { lumorabench::settleCounting(asset, now); }
};

Bench &bench()
{
    static Bench *const s_bench = [] {
        auto *made = new Bench;
        benchcatalog::ensureApplication();
        MemoryManager::instance();
        if (!ResourceManager::io())
            new ResourceManager(2, 2);
        AssetHub::instance();
        for (int i = 0; i < kCatalogs; ++i) {
            made->catalogs.push_back(std::make_unique<benchcatalog::BenchCatalog>());
            const DbIndex db = made->catalogs.back()->index;
            const int versions = kVersions / kCatalogs + (i < kVersions % kCatalogs ? 1 : 0);
            fill(db, versions);
            DbManagerTestAccess::mount(db);
            made->indexes << db;
            // Spread over the catalogs: every 33rd version of each.
            const int share = kChanged / kCatalogs + (i < kChanged % kCatalogs ? 1 : 0);
            for (int n = 0; n < share; ++n)
                made->changed << DbID(db, quint64(1 + n * 33));
        }
        made->world = AssetPtr<NContainerAsset>(new NContainerAsset);
        made->world->initialize(RefinementStrings(), QList<quint64>());
        made->asset = AssetPtr<MetaCountingAsset>(new MetaCountingAsset);
        made->asset->setClock([made] { return made->now; });
        made->asset->setContainer(made->world);
        for (const QString &key : expanded())
            made->asset->addPath(key);
        made->settle();
        return made;
    }();
    return *s_bench;
}

// --- the program --------------------------------------------------------------------------------

void BM_MetaCountingFullRecount(benchmark::State &state)
{
    Bench &b = bench();
    const int before = b.asset->statements();
    for (auto _ : state) {
        b.asset->recount();
        b.settle();
    }
    state.counters["keys"] = double(b.asset->results().counts.size());
    state.counters["statements"] = double(b.asset->statements() - before) / double(state.iterations());
}
BENCHMARK(BM_MetaCountingFullRecount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MetaCountingUncountRecount(benchmark::State &state)
{
    Bench &b = bench();
    const int before = b.asset->statements();
    for (auto _ : state) {
        MetaCountingAsset::uncount(b.changed);
        MetaCountingAsset::recount(b.changed);
        QCoreApplication::sendPostedEvents();
    }
    state.counters["versions"] = double(b.changed.size());
    state.counters["statements"] = double(b.asset->statements() - before) / double(state.iterations());
}
BENCHMARK(BM_MetaCountingUncountRecount)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the sqlite3 program on the same statements ---------------------------------------------------

QString literal(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The statements a pass runs on one catalog: the value counts of each expanded key (of the listed
// versions, twice, when given), then the look-up of every counted key's node, 500 paths a
// statement (twice with versions, as uncount and recount each make a pass).
QByteArray script(DbIndex db, bool first, const QList<quint64> *versions)
{
    QString text;
    const int passes = versions ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (first && !versions)
            text += QStringLiteral("SELECT value, type FROM MetaData WHERE parent = %1 AND remove = 0;\n")
                        .arg(nodeId(db, QString()));
        for (const QString &key : expanded()) {
            const quint64 node = nodeId(db, key);
            if (node == 0)
                continue;
            if (!versions) {
                text += QStringLiteral("SELECT value, count(DISTINCT childID) FROM Browse WHERE id = %1 AND remove = 0 "
                                       "GROUP BY value;\n")
                            .arg(node);
                continue;
            }
            // As the program counts them: each listed version's rows by the range of its hids (the
            // table holds no index by version), 500 versions a statement.
            for (qsizetype start = 0; start < versions->size(); start += MetaCountingAsset::kIdsPerStatement) {
                QStringList ids;
                for (const quint64 id : versions->mid(start, MetaCountingAsset::kIdsPerStatement))
                    ids << QStringLiteral("(%1)").arg(id);
                text += QStringLiteral("SELECT B.value, count(DISTINCT B.childID) FROM (VALUES %2) V CROSS JOIN Browse B "
                                       "NOT INDEXED ON %3 WHERE +B.id = %1 AND B.remove = 0 GROUP BY B.value;\n")
                            .arg(node)
                            .arg(ids.join(QLatin1Char(',')),
                                 BrowseTable::versionRowsSql(QStringLiteral("B"), QStringLiteral("V.column1")));
            }
        }
        const QStringList keys = bench().asset->results().counts.keys();
        for (qsizetype start = 0; start < keys.size(); start += MetaCountingAsset::kIdsPerStatement) {
            QStringList paths;
            for (const QString &key : keys.mid(start, MetaCountingAsset::kIdsPerStatement))
                paths << literal(MetaDataPathCache::pathOf(key));
            text += QStringLiteral("SELECT path, type FROM MetaData WHERE remove = 0 AND path IN (%1);\n")
                        .arg(paths.join(QLatin1Char(',')));
        }
    }
    return text.toUtf8();
}

enum class Script { Full, Incremental, Nothing };

void runSqlite3(benchmark::State &state, Script kind)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        state.SkipWithError("the sqlite3 program is not installed");
        return;
    }
    Bench &b = bench();
    std::vector<std::unique_ptr<QTemporaryFile>> scripts;
    std::vector<std::string> files;
    for (int i = 0; i < kCatalogs; ++i) {
        const DbIndex db = b.indexes.at(i);
        QList<quint64> versions;
        for (const DbID &id : std::as_const(b.changed)) {
            if (id.database() == db)
                versions << id.id();
        }
        auto file = std::make_unique<QTemporaryFile>();
        const QByteArray text = kind == Script::Nothing
                                    ? QByteArray("SELECT 1;\n")
                                    : script(db, i == 0, kind == Script::Incremental ? &versions : nullptr);
        if (!file->open() || file->write(text) != text.size() || !file->flush())
            qFatal("cannot write the script");
        files.push_back(file->fileName().toStdString());
        scripts.push_back(std::move(file));
    }
    for (auto _ : state) {
        for (int i = 0; i < kCatalogs; ++i) {
            const std::string meta = QDir(b.catalogs.at(i)->dir.path()).filePath(QStringLiteral("meta")).toStdString();
            if (!lumorabench::runQuietly({"sqlite3", "-batch", "-bail", "-readonly", meta, ".read " + files.at(i)}))
                state.SkipWithError("sqlite3 failed");
        }
    }
}

void BM_Sqlite3FullRecount(benchmark::State &state)
{
    runSqlite3(state, Script::Full);
}
BENCHMARK(BM_Sqlite3FullRecount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3UncountRecount(benchmark::State &state)
{
    runSqlite3(state, Script::Incremental);
}
BENCHMARK(BM_Sqlite3UncountRecount)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// What the program's start and the opening of the three files cost of the figures above.
void BM_Sqlite3StartOnly(benchmark::State &state)
{
    runSqlite3(state, Script::Nothing);
}
BENCHMARK(BM_Sqlite3StartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

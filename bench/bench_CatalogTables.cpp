// The core catalog tables through the catalog layer, beside the same work done by a plain sqlite3
// C-API program (prepared once, reused, the same settings and batches) and by the sqlite3 program
// running the same SQL from a script:
//  - adding 100,000 versions, each an ID and a Version row, an ID and a Settings row and a 2 KB
//    thumbnail, in transactions of 1,000;
//  - 100,000 version reads by random id;
//  - 100,000 look-ups of existing folders four levels below the root ("/" and four nodes).
// The sqlite3 program's times include its start and the parsing of the script's text.

#include "BenchCatalog.h"
#include "CatalogTables.h"
#include "MSqlQuery.h"
#include "PathTable.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "ThumbTable.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <random>
#include <string>
#include <vector>

namespace {

using benchcatalog::BenchCatalog;
using benchcatalog::PeerCatalog;
using benchcatalog::run;

constexpr int kVersions = 100000;
constexpr int kBatch = 1000;
constexpr int kReads = 100000;
constexpr int kFolders = 1000;

// A fixed pattern, the same for every contestant: the first bytes are 7, 138 and 13 (2 * 131 + 7 =
// 269, less 256). It contains zero bytes, so it has to travel as a blob or as hex, not as a C
// string.
QByteArray thumbnailBytes()
{
    QByteArray bytes(2048, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    return bytes;
}

// The folders looked up: /Volumes/Photos<n>/<year>/<day>, 1,000 of them.
QString folder(int n)
{
    // Folder 123 is /Volumes/Photos3/2023/Day 123. The last node carries n itself, so all folders
    // differ, while the nodes above are shared: the 1,000 folders need 1 + 1 + 10 + 100 + 1,000 =
    // 1,112 nodes.
    return QStringLiteral("/Volumes/Photos%1/%2/Day %3").arg(n % 10).arg(2000 + n % 100).arg(n);
}

QStringList folderNodes(int n)
{
    // Splitting drops the empty part before the leading slash, so the root is put back as a node
    // of its own. Folder 123 gives "/", "Volumes", "Photos3", "2023" and "Day 123".
    QStringList nodes = folder(n).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    nodes.prepend(QStringLiteral("/"));
    return nodes;
}

// The same pseudo-random order of reads for every contestant.
std::vector<int> readOrder(int count)
{
    // The fixed seed gives the same order for the same count. The result has kReads entries
    // whatever the count is, drawn with repeats: with 1,000 folders each comes up about 100 times.
    // The count must be at least 1, since the range 0 to count - 1 may not be empty.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> pick(0, count - 1);
    std::vector<int> order(kReads);
    for (int &n : order)
        n = pick(random);
    return order;
}

// --- through the catalog layer -------------------------------------------------------------------

QList<DbID> layerAddVersions(DbIndex db)
{
    CatalogTables &tables = CatalogTables::instance();
    const ThumbTable::ThumbTableData thumb(thumbnailBytes());
    QList<DbID> versions;
    versions.reserve(kVersions);
    for (int batch = 0; batch < kVersions / kBatch; ++batch) {
        MSqlTransaction transaction(db, true);
        transaction.transaction();
        for (int i = 0; i < kBatch; ++i) {
            VersionTableItem item;
            // The master ids run from 5000 to 5999 and start again in each batch, as the names do.
            // The peer and the script write the same values, so the rows match.
            item.setMasterID(DbID(db, 5000 + quint64(i)));
            // The thumbnail and the settings are added before the version, because the version's
            // row stores their ids. One settings id serves as both the current and the import
            // settings.
            item.setThumbID(tables.thumbTable()->addThumb(thumb, db));
            const DbID settings = tables.settingsTable()->addSettings(SettingsTableItem(), db);
            item.setSettingsID(settings);
            item.setImportSettingsID(settings);
            item.setName(QStringLiteral("Version %1").arg(i));
            item.setDate(QStringLiteral("2011-03-04 05:06:07"));
            // A failure ends the whole program, so a run that skipped work cannot report a good
            // time.
            if (!tables.versionTable()->addItem(item, db))
                qFatal("addItem failed");
            // The id is read after the add, and the list keeps the order of adding, so the indexes
            // from readOrder pick versions directly.
            versions.append(item.getID());
        }
        if (!transaction.commit())
            qFatal("commit failed");
    }
    return versions;
}

// The filled catalog the layer's read benchmarks work on. The versions are added first, then the
// folders in one transaction of their own.
struct LayerFixture {
    BenchCatalog catalog;
    QList<DbID> versions;

    LayerFixture()
    {
        versions = layerAddVersions(catalog.index);
        PathTable &paths = *CatalogTables::instance().pathTable();
        MSqlTransaction transaction(catalog.index, true);
        transaction.transaction();
        for (int n = 0; n < kFolders; ++n) {
            PathTableItem item;
            paths.getItemOrAdd(item, catalog.index, MString(folder(n)));
        }
        transaction.commit();
    }
};

// Built on the first call and shared by the two read benchmarks, so whichever runs first waits for
// the filling, outside its timed loop. The object is never deleted, so its destructor does not run
// among the static ones at exit.
LayerFixture &layerFixture()
{
    static LayerFixture *const s_fixture = new LayerFixture;
    return *s_fixture;
}

void BM_LayerAddVersions(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<BenchCatalog>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(layerAddVersions(catalog->index));
        state.PauseTiming();
        // The catalog is destroyed by hand while the clock is stopped. Left to the end of the
        // scope, its closing would fall after ResumeTiming and be counted.
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVersions);
}
// One pass is already 100,000 versions in a catalog of its own, so the count is fixed at a single
// iteration and not left to the library.
BENCHMARK(BM_LayerAddVersions)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LayerGetVersion(benchmark::State &state)
{
    LayerFixture &fixture = layerFixture();
    const std::vector<int> order = readOrder(int(fixture.versions.size()));
    VersionTable &versions = *CatalogTables::instance().versionTable();
    for (auto _ : state) {
        for (int n : order) {
            // A new item for each read, so nothing from the version before is carried over; only
            // the id is set, as the key.
            VersionTableItem item;
            item.setID(fixture.versions[n]);
            if (!versions.getItem(item))
                qFatal("getItem failed");
            benchmark::DoNotOptimize(item.rating());
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_LayerGetVersion)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LayerFolderLookup(benchmark::State &state)
{
    LayerFixture &fixture = layerFixture();
    const std::vector<int> order = readOrder(kFolders);
    QList<MString> folders;
    // The strings are made before the loop, so the time is that of the look-ups and not of
    // composing paths.
    for (int n = 0; n < kFolders; ++n)
        folders.append(MString(folder(n)));
    PathTable &paths = *CatalogTables::instance().pathTable();
    for (auto _ : state) {
        for (int n : order) {
            PathTableItem item;
            // The fixture has added every one of these folders, so the call finds each and has
            // nothing to add. Another folder count here than in LayerFixture would turn the
            // look-ups into inserts.
            if (!paths.getItemOrAdd(item, fixture.catalog.index, folders[n]))
                qFatal("look-up failed");
            benchmark::DoNotOptimize(item.getID());
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_LayerFolderLookup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// --- the peer: the sqlite3 C API ------------------------------------------------------------------

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    // The caller owns the statement and finalizes it. SQL that does not compile ends the program
    // with SQLite's message.
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
    return statement;
}

// For statements that give no rows: a SELECT that found something would return SQLITE_ROW and be
// taken for a failure, so the read loops step theirs directly. The reset makes the statement ready
// for its next run; its bindings stay until they are bound again.
void step(sqlite3_stmt *statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        qFatal("step failed: %s", sqlite3_errmsg(sqlite3_db_handle(statement)));
    sqlite3_reset(statement);
}

std::vector<sqlite3_int64> peerAddVersions(sqlite3 *db)
{
    const QByteArray thumb = thumbnailBytes();
    sqlite3_stmt *addThumb = prepare(db, "INSERT INTO Thumb VALUES (NULL, 0, ?)");
    sqlite3_stmt *addId = prepare(db, "INSERT INTO ID (type, refcount, remove) VALUES (?, 0, 0)");
    sqlite3_stmt *addSettings =
        prepare(db, "INSERT INTO Settings (id, currentHistory, modifiedDate, remove) VALUES (?, ?, '', 0)");
    sqlite3_stmt *addVersion = prepare(db, "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, "
                                           "name, rating, label, tag, sortdate, remove, uuid) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)");
    std::vector<sqlite3_int64> versions;
    versions.reserve(kVersions);
    for (int batch = 0; batch < kVersions / kBatch; ++batch) {
        run(db, "BEGIN EXCLUSIVE TRANSACTION");
        for (int i = 0; i < kBatch; ++i) {
            // SQLITE_STATIC makes SQLite use the bytes in place without a copy, which holds
            // because the array outlives the statements.
            sqlite3_bind_blob(addThumb, 1, thumb.constData(), int(thumb.size()), SQLITE_STATIC);
            step(addThumb);
            // The row id is fetched right after each insert, because the next insert on this
            // connection replaces it.
            const sqlite3_int64 thumbId = sqlite3_last_insert_rowid(db);
            // The ID row comes first and gives the id the Settings row is stored under. The type
            // is 3 for settings and 2 for versions, so this parameter is bound anew before each of
            // the two inserts.
            sqlite3_bind_int(addId, 1, 3);
            step(addId);
            const sqlite3_int64 settingsId = sqlite3_last_insert_rowid(db);
            sqlite3_bind_int64(addSettings, 1, settingsId);
            sqlite3_bind_int64(addSettings, 2, -1);
            step(addSettings);
            sqlite3_bind_int(addId, 1, 2);
            step(addId);
            const sqlite3_int64 versionId = sqlite3_last_insert_rowid(db);
            const std::string name = "Version " + std::to_string(i);
            sqlite3_bind_int64(addVersion, 1, versionId);
            sqlite3_bind_int64(addVersion, 2, 5000 + i);
            sqlite3_bind_int64(addVersion, 3, thumbId);
            sqlite3_bind_int64(addVersion, 4, settingsId);
            sqlite3_bind_int64(addVersion, 5, settingsId);
            // The name lives only for this round of the loop, so SQLite is told to take its own
            // copy. The date below is a literal and needs none.
            sqlite3_bind_text(addVersion, 6, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(addVersion, 7, 0);
            sqlite3_bind_int(addVersion, 8, 0);
            sqlite3_bind_int(addVersion, 9, 0);
            sqlite3_bind_text(addVersion, 10, "2011-03-04 05:06:07", -1, SQLITE_STATIC);
            sqlite3_bind_text(addVersion, 11, "", 0, SQLITE_STATIC);
            step(addVersion);
            versions.push_back(versionId);
        }
        run(db, "COMMIT");
    }
    for (sqlite3_stmt *statement : {addThumb, addId, addSettings, addVersion})
        sqlite3_finalize(statement);
    return versions;
}

// The same content as LayerFixture, written through the C API. The sqlite3 program's read
// benchmarks use its files too.
struct PeerFixture {
    PeerCatalog catalog;
    std::vector<sqlite3_int64> versions;

    PeerFixture()
    {
        versions = peerAddVersions(catalog.db);
        sqlite3_stmt *find = prepare(catalog.db, "SELECT id FROM Paths WHERE parentID = ? AND nodeName = ? AND "
                                                 "remove = 0 LIMIT 1");
        sqlite3_stmt *addId = prepare(catalog.db, "INSERT INTO ID (type, refcount, remove) VALUES (7, 0, 0)");
        sqlite3_stmt *addNode =
            prepare(catalog.db, "INSERT INTO Paths (id, nodeName, remove, parentID) VALUES (?, ?, 0, ?)");
        run(catalog.db, "BEGIN EXCLUSIVE TRANSACTION");
        for (int n = 0; n < kFolders; ++n) {
            // Each folder is walked from parent 0, the parent of the root node. Folder 0 adds all
            // five of its nodes, folder 1 finds "/" and "Volumes" and adds three, and folder 100
            // adds only "Day 100", since Photos0 and 2000 are there by then.
            sqlite3_int64 parent = 0;
            for (const QString &node : folderNodes(n)) {
                const QByteArray name = node.toUtf8();
                sqlite3_bind_int64(find, 1, parent);
                sqlite3_bind_text(find, 2, name.constData(), int(name.size()), SQLITE_STATIC);
                if (sqlite3_step(find) == SQLITE_ROW) {
                    // The id has to be read before the reset, which gives up the current row.
                    parent = sqlite3_column_int64(find, 0);
                    sqlite3_reset(find);
                    continue;
                }
                sqlite3_reset(find);
                // The new ID row supplies the node's id, and that id becomes the parent of the
                // next node down.
                step(addId);
                const sqlite3_int64 id = sqlite3_last_insert_rowid(catalog.db);
                sqlite3_bind_int64(addNode, 1, id);
                sqlite3_bind_text(addNode, 2, name.constData(), int(name.size()), SQLITE_STATIC);
                sqlite3_bind_int64(addNode, 3, parent);
                step(addNode);
                parent = id;
            }
        }
        // The rows must be committed before the sqlite3 program, a separate process, can see them.
        run(catalog.db, "COMMIT");
        for (sqlite3_stmt *statement : {find, addId, addNode})
            sqlite3_finalize(statement);
    }
};

// Kept for the whole run like the layer's fixture, and used by four benchmarks: two of the C API
// and two of the sqlite3 program.
PeerFixture &peerFixture()
{
    static PeerFixture *const s_fixture = new PeerFixture;
    return *s_fixture;
}

void BM_PeerAddVersions(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<PeerCatalog>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(peerAddVersions(catalog->db));
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_PeerAddVersions)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PeerGetVersion(benchmark::State &state)
{
    PeerFixture &fixture = peerFixture();
    const std::vector<int> order = readOrder(int(fixture.versions.size()));
    sqlite3_stmt *select = prepare(fixture.catalog.db,
                                   "SELECT masterID, thumbID, settingID, importSettingID, name, rating, label, tag, "
                                   "sortdate, uuid FROM Version WHERE id = ? and remove = 0 LIMIT 1");
    for (auto _ : state) {
        for (int n : order) {
            sqlite3_bind_int64(select, 1, fixture.versions[size_t(n)]);
            if (sqlite3_step(select) != SQLITE_ROW)
                qFatal("no version");
            // All ten columns are fetched and fed into one result, so the compiler cannot drop any
            // of the reads: four ids, three small numbers and three texts.
            sqlite3_int64 ids = 0;
            for (int column = 0; column < 4; ++column)
                ids += sqlite3_column_int64(select, column);
            // The text is copied because SQLite's pointer is good only until the statement is
            // stepped or reset again.
            const std::string name(reinterpret_cast<const char *>(sqlite3_column_text(select, 4)));
            const int rating = sqlite3_column_int(select, 5) + sqlite3_column_int(select, 6) + sqlite3_column_int(select, 7);
            const std::string date(reinterpret_cast<const char *>(sqlite3_column_text(select, 8)));
            const std::string uuid(reinterpret_cast<const char *>(sqlite3_column_text(select, 9)));
            benchmark::DoNotOptimize(ids + rating + sqlite3_int64(name.size() + date.size() + uuid.size()));
            sqlite3_reset(select);
        }
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_PeerGetVersion)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PeerFolderLookup(benchmark::State &state)
{
    PeerFixture &fixture = peerFixture();
    const std::vector<int> order = readOrder(kFolders);
    // The paths are split and turned into UTF-8 ahead of the loop, so only binding and querying
    // are timed.
    std::vector<std::vector<QByteArray>> folders(kFolders);
    for (int n = 0; n < kFolders; ++n) {
        for (const QString &node : folderNodes(n))
            folders[size_t(n)].push_back(node.toUtf8());
    }
    sqlite3_stmt *find = prepare(fixture.catalog.db,
                                 "SELECT id FROM Paths WHERE parentID = ? AND nodeName = ? AND remove = 0 LIMIT 1");
    for (auto _ : state) {
        for (int n : order) {
            // One look-up is five queries, each giving the parent for the next, so an iteration
            // runs 500,000 of them. The item count is still the 100,000 folders.
            sqlite3_int64 parent = 0;
            for (const QByteArray &name : folders[size_t(n)]) {
                sqlite3_bind_int64(find, 1, parent);
                sqlite3_bind_text(find, 2, name.constData(), int(name.size()), SQLITE_STATIC);
                if (sqlite3_step(find) != SQLITE_ROW)
                    qFatal("no folder");
                parent = sqlite3_column_int64(find, 0);
                sqlite3_reset(find);
            }
            benchmark::DoNotOptimize(parent);
        }
    }
    sqlite3_finalize(find);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_PeerFolderLookup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// --- the sqlite3 program, running the same SQL from a script --------------------------------------

QByteArray quoted(const QString &text)
{
    // Inside an SQL literal a single quote is written twice: Day's becomes 'Day''s'.
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return "'" + doubled.toUtf8() + "'";
}

// Runs the script with the sqlite3 program on the folder's main file; its output is dropped.
void runCli(const QString &folder, const QByteArray &script)
{
    // The flush matters because the program opens the file by its name and would miss bytes still
    // in this process's buffer. The file exists until this function returns, which is after the
    // program has ended.
    QTemporaryFile file;
    if (!file.open() || file.write(script) != script.size() || !file.flush())
        qFatal("cannot write the script");
    QProcess process;
    process.setStandardInputFile(file.fileName());
    process.setStandardOutputFile(QProcess::nullDevice());
    // With -bail the program stops at the first statement that fails and returns an error code,
    // which the check below relies on.
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"),
                                              CatalogSchema::mainFile(folder)});
    // -1 waits without a limit; the default of 30 seconds could cut off a long script.
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("sqlite3 failed: %s", process.readAllStandardError().constData());
}

// On false the state is already marked as skipped, and the caller has only to return.
bool haveCli(benchmark::State &state)
{
    if (!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        return true;
    state.SkipWithError("the sqlite3 program is not installed");
    return false;
}

void BM_CliAddVersions(benchmark::State &state)
{
    if (!haveCli(state))
        return;
    // A blob literal, starting x'078a0d. The 2,048 bytes become 4,099 characters, so the
    // thumbnails alone make about 410 MB of script for 100,000 versions.
    const QByteArray thumb = "x'" + thumbnailBytes().toHex() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass fills a new folder, so its script has to create the tables as well. Composing
        // the text is not timed, but writing it to the temporary file is, since runCli does that.
        QTemporaryDir dir;
        QByteArray script = benchcatalog::openingStatements(dir.path()) + benchcatalog::schemaStatements();
        // Ids as the ID table gives them: the seed row 1023 makes the first 1024; thumbnails count
        // from 1.
        qint64 nextId = 1024;
        for (int batch = 0; batch < kVersions / kBatch; ++batch) {
            script += "BEGIN EXCLUSIVE TRANSACTION;\n";
            for (int i = 0; i < kBatch; ++i) {
                // Counts on across the batches: batch 2, i = 5 gives 2 * 1000 + 5 + 1 = 2006.
                const QByteArray thumbId = QByteArray::number(batch * kBatch + i + 1);
                // The script names its ids as plain numbers, so they must follow the order of its
                // ID inserts, settings before version. The first version has settings 1024 and id
                // 1025, the second 1026 and 1027. Swapping the two inserts would make the rows
                // refer to the wrong ids.
                const QByteArray settingsId = QByteArray::number(nextId++);
                const QByteArray versionId = QByteArray::number(nextId++);
                script += "INSERT INTO Thumb VALUES (NULL, 0, " + thumb + ");\n"
                    "INSERT INTO ID (type, refcount, remove) VALUES (3, 0, 0);\n"
                    "INSERT INTO Settings (id, currentHistory, modifiedDate, remove) VALUES (" + settingsId
                    + ", -1, '', 0);\n"
                    "INSERT INTO ID (type, refcount, remove) VALUES (2, 0, 0);\n"
                    "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, rating, label, "
                    "tag, sortdate, remove, uuid) VALUES (" + versionId + ", " + QByteArray::number(5000 + i) + ", "
                    + thumbId + ", " + settingsId + ", " + settingsId + ", 'Version " + QByteArray::number(i)
                    + "', 0, 0, 0, '2011-03-04 05:06:07', 0, '');\n";
            }
            script += "COMMIT;\n";
        }
        state.ResumeTiming();
        runCli(dir.path(), script);
    }
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_CliAddVersions)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CliGetVersion(benchmark::State &state)
{
    if (!haveCli(state))
        return;
    PeerFixture &fixture = peerFixture();
    const std::vector<int> order = readOrder(int(fixture.versions.size()));
    const QString folder = fixture.catalog.dir.path();
    // The tables exist already, so only the opening statements come before the queries. The script
    // is composed once and run as it stands in each iteration.
    QByteArray script = benchcatalog::openingStatements(folder);
    for (int n : order) {
        script += "SELECT masterID, thumbID, settingID, importSettingID, name, rating, label, tag, sortdate, uuid "
                  "FROM Version WHERE id = " + QByteArray::number(fixture.versions[size_t(n)])
            + " and remove = 0 LIMIT 1;\n";
    }
    for (auto _ : state)
        runCli(folder, script);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_CliGetVersion)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CliFolderLookup(benchmark::State &state)
{
    if (!haveCli(state))
        return;
    PeerFixture &fixture = peerFixture();
    const std::vector<int> order = readOrder(kFolders);
    const QString folderPath = fixture.catalog.dir.path();
    // One statement per look-up: each node found under the one before, as the walk does.
    QByteArray script = benchcatalog::openingStatements(folderPath);
    for (int n : order) {
        // Every round wraps the text so far in another SELECT, so the root's query, with parent 0,
        // ends up innermost and the last node's outermost. A folder of five nodes is five SELECTs
        // deep, and SQLite works from the inside out.
        QByteArray parent = "0";
        for (const QString &node : folderNodes(n)) {
            parent = "(SELECT id FROM Paths WHERE parentID = " + parent + " AND nodeName = " + quoted(node)
                + " AND remove = 0 LIMIT 1)";
        }
        script += "SELECT " + parent + ";\n";
    }
    for (auto _ : state)
        runCli(folderPath, script);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_CliFolderLookup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

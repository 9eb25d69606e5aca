// The cache catalog's cleaner over a folder of 10,000 masters of which 1,000 files are gone,
// beside its floor: python3 stat-ing the same 10,000 files plus one sqlite3 script of the same
// deletes. And the container selection controller's search over 100,000 Browse rows, run by the
// query container, beside the sqlite3 program running the same selection.

#include "BenchCatalogAssets.h"

#include "AssetHub.h"
#include "AssetManager.h"
#include "ContainerAsset.h"
#include "ContainerSelectionController.h"
#include "FSCleanerAsset.h"
#include "MSqlQuery.h"
#include "MemoryManager.h"
#include "NContainerAsset.h"
#include "PathAllocator.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>

namespace {

// Has to be a multiple of kGone, because gone() and the floor benchmark step through the masters
// by kMasters / kGone, here 10, and the last step must land on a real file.
constexpr int kMasters = 10000;
constexpr int kGone = 1000; // every tenth file
constexpr quint64 kFolder = 900000000;

// QProcess::execute gives a negative number when a program cannot be started, so a tool that is
// not installed fails both spellings of the flag and yields false.
bool haveTool(const QString &tool)
{
    return QProcess::execute(tool, {QStringLiteral("--version")}) == 0 ||
           QProcess::execute(tool, {QStringLiteral("-version")}) == 0;
}

// One folder on disk with the files, and its catalog rows (master n, version 100000 + n).
struct CleanerFolder {
    benchcatalog::BenchCatalog catalog;
    QTemporaryDir files;
    DbID node;

    CleanerFolder()
    {
        benchcatalog::catalogAssetsStartUp();
        MemoryManager::instance();
        AssetHub::instance();
        for (int n = 1; n <= kMasters; ++n) {
            QFile file(files.filePath(QStringLiteral("IMG_%1.JPG").arg(n)));
            // QFile buffers the byte, so the flush makes a write error show up here instead of
            // passing unnoticed when the file closes.
            if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1 || !file.flush())
                qFatal("cannot write the folder");
        }
        // The canonical path has symbolic links resolved. The id of the node found for it is what
        // fill() writes as the path of both the folder and the master files.
        node = PathAllocator::instance()->findAsset(MString(QDir(files.path()).canonicalPath()), catalog.index)->id();
    }
    // Counts from 1: gone(1) is IMG_10.JPG and gone(1000) is IMG_10000.JPG. An i of 0 would name a
    // file that was not created.
    QString gone(int i) const { return files.filePath(QStringLiteral("IMG_%1.JPG").arg(i * (kMasters / kGone))); }
    // The rows of every master again, as an import leaves them.
    void fill() const
    {
        MSqlQuery writer(catalog.index, true);
        // Prefix that gives each INSERT the numbers 1 to kMasters: the step from 9999 still adds
        // 10000, and 10000 fails the WHERE and ends it. Its own %1 is filled here, before the
        // statements with further placeholders are joined to it.
        const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                                     .arg(kMasters);
        // The deletes come first because a purge leaves most of the rows behind, and inserting
        // over them would collide or double them. Ids are told apart by offset: master 10 has
        // version 100010, thumb 200010, setting 300010 and import setting 400010. The ranges stay
        // apart while kMasters is below 100000, and the floor benchmark repeats the same offsets.
        const QStringList statements = {
                "DELETE FROM Container", "DELETE FROM ContainerInfo WHERE id = " + QString::number(kFolder),
                "DELETE FROM Version", "DELETE FROM Master", "DELETE FROM MasterFile", "DELETE FROM Thumb",
                "DELETE FROM NewSettings", "DELETE FROM History", "DELETE FROM Browse",
                QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove) VALUES "
                               "(%1, %2, 0, 0, 0, 0)")
                        .arg(kFolder)
                        .arg(node.id()),
                rows + QStringLiteral("INSERT INTO Container (id, childID, type, master, isStack, remove) SELECT %1, "
                                      "100000 + i, 2, i, 0, 0 FROM n")
                               .arg(kFolder),
                rows + "INSERT INTO Master (id, remove) SELECT i, 0 FROM n",
                rows + QStringLiteral("INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove) SELECT i, "
                                      "'IMG_' || i || '.JPG', %1, '', '', 0 FROM n")
                               .arg(node.id()),
                rows + "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, remove) SELECT "
                       "100000 + i, i, 200000 + i, 300000 + i, 400000 + i, 'IMG_' || i, 0 FROM n",
                rows + "INSERT INTO Thumb (id, remove, thumb) SELECT 200000 + i, 0, x'00' FROM n",
                rows + "INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT 300000 + i, 0, 'Exposure', "
                       "'1', 0 FROM n",
                rows + "INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, remove) SELECT "
                       "300000 + i, 1, 'Exposure', '1', '0', 0, 0 FROM n",
                rows + "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT 7, 100000 + i, "
                       "'v', i, 0, 0, 0 FROM n",
        };
        // One transaction covers the deletes and about 80,000 inserted rows, so they are committed
        // together. A failure ends the program, since timings over a half-filled catalog would
        // mean nothing.
        writer.transaction(true);
        for (const QString &statement : statements) {
            if (!writer.exec(statement))
                qFatal("%s", qPrintable(statement));
        }
        if (!writer.commit())
            qFatal("cannot fill");
    }
};

// Built on first use and shared by the purge and its floor, so both work on the same files and
// catalog. It is held by a pointer that is not deleted, which keeps its destructors out of the
// static destruction at exit.
CleanerFolder &cleanerFolder()
{
    static CleanerFolder *const s_folder = [] {
        auto *made = new CleanerFolder;
        // The files are removed once only. fill() restores rows but no files, so every iteration
        // finds the same thousand missing.
        for (int i = 1; i <= kGone; ++i)
            QFile::remove(made->gone(i));
        return made;
    }();
    return *s_folder;
}

void BM_FSCleanerPurge(benchmark::State &state)
{
    CleanerFolder &folder = cleanerFolder();
    const DbID container(folder.catalog.index, kFolder);
    qsizetype missing = 0;
    for (auto _ : state) {
        // Refilling the rows and loading the folder's asset are kept off the clock; the timed part
        // starts with the wait on the cleaner.
        state.PauseTiming();
        folder.fill();
        // The folder's asset afresh, with every child, where the cleaner finds it.
        AssetPtr<ContainerAsset> asset(new ContainerAsset(container, AssetPtr<ContainerAsset>()));
        benchcatalog::waitOnThread(BaseAssetPtr(asset.asset()));
        // Has to come before the cleaner runs, and the local pointer keeps the asset referenced
        // until the iteration ends.
        AssetManager::instance().ioAssetManager()->addToIDList(asset.asset());
        AssetPtr<FSCleanerAsset> cleaner(new FSCleanerAsset(container));
        state.ResumeTiming();
        if (benchcatalog::waitOnThread(BaseAssetPtr(cleaner.asset())) != 0)
            state.SkipWithError("the cleaner failed");
        missing = cleaner->missingMasters().size();
    }
    // Checks the last iteration's count, as each one overwrites the value before it.
    if (missing != kGone)
        state.SkipWithError("wrong number of masters purged");
    state.counters["purged"] = double(missing);
}
// The count is fixed because the untimed refill would otherwise be repeated for as many iterations
// as the library needs to fill its minimum time.
BENCHMARK(BM_FSCleanerPurge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor: python3 asks for each file, then sqlite3 runs the eleven deletes over the gone ids.
void BM_FSCleanerFloor(benchmark::State &state)
{
    if (!haveTool(QStringLiteral("python3")) || !haveTool(QStringLiteral("sqlite3"))) {
        state.SkipWithError("python3 or sqlite3 is not installed");
        return;
    }
    CleanerFolder &folder = cleanerFolder();
    // arg() replaces %1 alone, giving range(1, 10001); the %d is left for Python. With -c, the
    // folder passed after the script arrives as sys.argv[1].
    const QString script = QStringLiteral("import os, sys\nfolder = sys.argv[1]\nmissing = [i for i in range(1, %1 + 1) "
                                          "if not os.path.exists(os.path.join(folder, 'IMG_%d.JPG' % i))]\n"
                                          "print(len(missing))\n")
                                   .arg(kMasters);
    QStringList masters, versions, settings;
    // Rebuilds the ids fill() gave the missing masters: i = 3 gives master 30, version 100030 and
    // settings 300030 and 400030. The settings list is therefore twice as long as the other two.
    for (int i = 1; i <= kGone; ++i) {
        const int n = i * (kMasters / kGone);
        masters << QString::number(n);
        versions << QString::number(100000 + n);
        settings << QString::number(300000 + n) << QString::number(400000 + n);
    }
    const QString m = masters.join(u','), v = versions.join(u','), s = settings.join(u',');
    QString deletes = QString::fromLatin1(benchcatalog::openingStatements(folder.catalog.dir.path()));
    // The Thumb delete finds its ids through Version, so it must run before the Version rows go;
    // after them its subselect would be empty and the thumbs would stay. The three-argument arg()
    // fills every repeat of a placeholder and applies to this literal only, not to the opening
    // statements before it.
    deletes += QStringLiteral("BEGIN EXCLUSIVE;"
                              "SELECT count(*) FROM Version WHERE masterID IN (%1);"
                              "SELECT DISTINCT id FROM Container WHERE childID IN (%2);"
                              "DELETE FROM Container WHERE childID IN (%2);"
                              "DELETE FROM NewSettings WHERE settingsID IN (%3);"
                              "DELETE FROM NewSettingsMulti WHERE settingsID IN (%3);"
                              "DELETE FROM History WHERE settingsID IN (%3);"
                              "DELETE FROM Browse WHERE childID IN (%2);"
                              "DELETE FROM Thumb WHERE id IN (SELECT thumbID FROM Version WHERE id IN (%2));"
                              "DELETE FROM Version WHERE id IN (%2);"
                              "DELETE FROM Master WHERE id IN (%1);"
                              "DELETE FROM MasterFile WHERE id IN (%1);"
                              "COMMIT;")
                       .arg(m, v, s);
    const QString base = CatalogSchema::mainFile(folder.catalog.dir.path());
    // Summed over the iterations so that the two halves of the floor can be reported apart; each
    // includes the start of its process.
    qint64 statNs = 0, sqlNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.fill();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, folder.files.path()});
        python.waitForFinished(-1);
        // Text that is not a number, or no output at all because python3 did not start, converts
        // to 0 and so also fails this comparison.
        if (python.readAllStandardOutput().trimmed().toInt() != kGone)
            state.SkipWithError("python3 counted otherwise");
        statNs += clock.nsecsElapsed();
        clock.restart();
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {base});
        sqlite.write(deletes.toUtf8());
        // sqlite3 reads statements until its input ends, so without this close it would not exit
        // and the unlimited wait below would hang.
        sqlite.closeWriteChannel();
        sqlite.waitForFinished(-1);
        if (sqlite.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
        sqlNs += clock.nsecsElapsed();
    }
    // kAvgIterations divides the sum by the iterations: 1500 ms over 5 iterations is reported as
    // 300.
    state.counters["stat_ms"] = benchmark::Counter(double(statNs) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["sql_ms"] = benchmark::Counter(double(sqlNs) / 1e6, benchmark::Counter::kAvgIterations);
}
// Real time is needed here because the work is done in child processes, which the benchmark's own
// CPU time leaves out.
BENCHMARK(BM_FSCleanerFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// --- the search ---

constexpr int kVersions = 100000;
constexpr quint64 kSearchFolder = 910000000;
// The sqlite3 peer spells these two words out in its LIKE patterns, and kFound is counted for
// them, so the three have to change together.
const char *const kWords = "harbour 17";

struct SearchCatalog {
    benchcatalog::BenchCatalog catalog;
    SearchCatalog()
    {
        benchcatalog::catalogAssetsStartUp();
        MemoryManager::instance();
        AssetHub::instance();
        MSqlQuery writer(catalog.index, true);
        const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                                     .arg(kVersions);
        // Plain inserts without deletes, as this runs once on a new catalog. The names use i and
        // not the id, so "17" is matched against 1 to 100000, and the Browse values hold no digits
        // that could add matches.
        const QStringList statements = {
                QStringLiteral("INSERT INTO ContainerInfo (id, pathID, remove) VALUES (%1, 5, 0)").arg(kSearchFolder),
                rows + QStringLiteral("INSERT INTO Container (id, childID, type, remove) SELECT %1, 1000000 + i, 2, 0 FROM n")
                               .arg(kSearchFolder),
                rows + "INSERT INTO Version (id, masterID, name, remove) SELECT 1000000 + i, i, 'IMG_' || i, 0 FROM n",
                // One Browse row per version: a place every hundredth "harbour", else "field".
                rows + "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT 7, 1000000 + i, "
                       "CASE WHEN i % 100 = 0 THEN 'Old harbour' ELSE 'Open field' END, i, 0, 0, 0 FROM n",
        };
        for (const QString &statement : statements) {
            if (!writer.exec(statement))
                qFatal("%s", qPrintable(statement));
        }
    }
};

// Shared by both search benchmarks, which only query it; that is why neither has to refill it
// between iterations.
SearchCatalog &searchCatalog()
{
    static SearchCatalog *const s_catalog = new SearchCatalog;
    return *s_catalog;
}

// Versions named with "17" (3,970) or with a value holding "harbour" (1,000), 20 of them both.
constexpr int kFound = 4950;

void BM_SearchQueryContainer(benchmark::State &state)
{
    SearchCatalog &search = searchCatalog();
    RefinementStrings refinements;
    refinements.setCondition(search.catalog.index,
                             ContainerSelectionController::createSearchQuery(QString::fromLatin1(kWords)));
    const auto run = [&] {
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(refinements, QList<DbID>{DbID(search.catalog.index, kSearchFolder)}, false);
        AutoUser user;
        container->waitBlock(user);
        return container;
    };
    // A first run outside the loop keeps one-time costs out of the timings, and the events it
    // queued are delivered before the clock starts.
    size_t found = run()->entries().size();
    QCoreApplication::sendPostedEvents();
    for (auto _ : state) {
        AssetPtr<NContainerAsset> container = run();
        found = container->entries().size();
        state.PauseTiming();
        // Dropped while the clock is paused; left to the end of the loop body, the release would
        // be timed along with the search.
        container.clear();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["found"] = double(found);
    // 3,970 + 1,000 - 20 = 4,950: a version that matches by both name and value must be counted
    // once.
    if (found != size_t(kFound))
        state.SkipWithError("wrong number found");
}
BENCHMARK(BM_SearchQueryContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchSqliteProgram(benchmark::State &state)
{
    if (!haveTool(QStringLiteral("sqlite3"))) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    SearchCatalog &search = searchCatalog();
    const QString folder = search.catalog.dir.path();
    // arg() reads up to two digits after a percent sign, so '%17%' looks like placeholder 17. It
    // survives because a single arg() replaces only the lowest number, %1; a second arg() on this
    // string would overwrite the pattern.
    const QString sql = QString::fromLatin1(benchcatalog::openingStatements(folder)) +
                        QStringLiteral("SELECT count(*) FROM (SELECT C.hid, C.childID, C.type FROM Container C WHERE "
                                       "C.id IN (%1) AND C.remove = 0 AND (C.childID IN (SELECT childID FROM Browse WHERE "
                                       "value LIKE '%harbour%' OR value LIKE '%17%') OR C.childID IN (SELECT id FROM "
                                       "Version WHERE name LIKE '%harbour%' OR name LIKE '%17%')));")
                                .arg(kSearchFolder);
    int found = 0;
    for (auto _ : state) {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {CatalogSchema::mainFile(folder)});
        sqlite.write(sql.toUtf8());
        sqlite.closeWriteChannel();
        sqlite.waitForFinished(-1);
        // The count is the last statement's output, so lines printed by the opening statements are
        // passed over. split() returns at least one element, so empty output reads as 0 and fails
        // the check after the loop.
        const QList<QByteArray> lines = sqlite.readAllStandardOutput().trimmed().split('\n');
        found = lines.last().toInt();
    }
    state.counters["found"] = double(found);
    if (found != kFound)
        state.SkipWithError("wrong number found");
}
BENCHMARK(BM_SearchSqliteProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

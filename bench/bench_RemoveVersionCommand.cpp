// Remove Version on the 5,000 master versions of a folder of real masters (BenchThumbMasters.h):
// the command's construction, which flags each placement with its version, thumbnail and
// settings, then each master's rows, each in a transaction of its own, and collects the preview
// files (none exist, so no file moves); its undo is run outside the timing to give the rows back.
// Beside it the floor: the same flags set by one UPDATE per table in one transaction, through the
// sqlite3 program (its start included). Items are versions. Run it alone
// (--benchmark_filter=RemoveVersion): it makes the application.

#include "BenchApplication.h"
#include "BenchCatalogAssets.h"
#include "BenchThumbMasters.h"

#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "RemoveVersionCommand.h"
#include "SelectionList.h"

#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace {

constexpr int kVersions = 5000;

struct Folder
{
    benchcatalog::BenchCatalog catalog;
    benchcatalog::ThumbFolderMasters masters;
    SelectionList selection;
    QString error;
    // The folder's container, with an id of the catalogue's own.
    DbID container;

    Folder()
    {
        DbID path;
        error = masters.makeFolder(catalog, kVersions, path, container);
        // The folder's container under a top container, as the catalogue tree holds folders.
        if (error.isEmpty())
            error = benchcatalog::selectFolderPlacements(catalog.index, path, container, kVersions, selection);
    }
};

Folder *readyFolder(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "RemoveVersion") || !benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the application did not start");
        return nullptr;
    }
    static Folder *const s_folder = new Folder;
    if (!s_folder->error.isEmpty()) {
        state.SkipWithError(s_folder->error.toStdString().c_str());
        return nullptr;
    }
    return s_folder;
}

void BM_RemoveVersionCommand(benchmark::State &state)
{
    Folder *folder = readyFolder(state);
    if (!folder)
        return;
    const SelectionList none;
    benchcatalog::timeCommandRounds<RemoveVersionCommand>(
        state, [&] { return new RemoveVersionCommand(folder->selection, false, false, none); }, kVersions, false,
        "versions removed");
}
BENCHMARK(BM_RemoveVersionCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the flags the command sets, one UPDATE per table, and back, by the sqlite3 program.
void BM_RemoveVersionSqlite(benchmark::State &state)
{
    Folder *folder = readyFolder(state);
    if (!folder)
        return;
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const QString catalogue = folder->catalog.dir.path();
    auto flags = [&](int remove) {
        const QString versions = QStringLiteral("(SELECT childID FROM Container WHERE id = %1)").arg(folder->container.id());
        const QString sql =
            QStringLiteral("ATTACH '%1/settings' AS s; ATTACH '%1/thumbs' AS t; BEGIN;"
                           "UPDATE Container SET remove = %2 WHERE id = %3;"
                           "UPDATE Version SET remove = %2 WHERE id IN %4;"
                           "UPDATE t.Thumb SET remove = %2 WHERE id IN (SELECT thumbID FROM Version WHERE id IN %4);"
                           "UPDATE s.Settings SET remove = %2 WHERE id IN (SELECT settingID FROM Version WHERE id IN %4);"
                           "UPDATE s.NewSettings SET remove = %2 WHERE settingsID IN (SELECT settingID FROM Version WHERE id IN %4);"
                           "UPDATE Master SET remove = %2 WHERE id IN (SELECT masterID FROM Version WHERE id IN %4);"
                           "UPDATE MasterFile SET remove = %2 WHERE id IN (SELECT masterID FROM Version WHERE id IN %4);"
                           "COMMIT;")
                .arg(catalogue)
                .arg(remove)
                .arg(folder->container.id())
                .arg(versions);
        QProcess process;
        process.start(sqlite3, {CatalogSchema::mainFile(catalogue)});
        process.write(sql.toUtf8());
        process.closeWriteChannel();
        return process.waitForFinished(600000) && process.exitCode() == 0;
    };
    for (auto _ : state) {
        if (!flags(1))
            state.SkipWithError("sqlite3 failed");
        state.PauseTiming();
        flags(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_RemoveVersionSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// Rename Version on 1,000 masters of a folder (BenchThumbMasters.h), each with an .xmp and a .thm
// side file: the command's construction, which names each master, renames its three files under
// the file-move journal and writes its rows in a transaction of its own; its undo is run outside
// the timing to give the names back. Beside it the peer: a shell loop of one `mv` per file of the
// same 3,000 files, and back. Items are masters. Run it alone (--benchmark_filter=Rename): it makes
// the application.

#include "BenchApplication.h"
#include "BenchCatalogAssets.h"
#include "BenchThumbMasters.h"

#include "CatalogTables.h"
#include "Globals.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "Rename.h"
#include "RenameVersionCommand.h"
#include "SelectionList.h"

#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMasters = 1000;

struct Folder
{
    benchcatalog::BenchCatalog catalog;
    benchcatalog::ThumbFolderMasters masters;
    SelectionList selection;
    QString error;
    DbID container;

    Folder()
    {
        DbID path;
        error = masters.makeFolder(catalog, kMasters, path, container);
        if (!error.isEmpty())
            return;
        // The side files, each a few bytes of its own.
        for (int i = 0; i < kMasters; ++i) {
            for (const char *side : {".xmp", ".thm"}) {
                QFile file(masters.folder + QStringLiteral("/IMG_%1").arg(i, 5, 10, QLatin1Char('0')) + QLatin1String(side));
                if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(i)) <= 0) {
                    error = QStringLiteral("cannot write the side files");
                    return;
                }
            }
        }
        error = benchcatalog::selectFolderPlacements(catalog.index, path, container, kMasters, selection);
    }
};

Folder *readyFolder(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "Rename") || !benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the application did not start");
        return nullptr;
    }
    if (!globals->getRenamer())
        Rename::createForGlobals(*globals);
    static Folder *const s_folder = new Folder;
    if (!s_folder->error.isEmpty()) {
        state.SkipWithError(s_folder->error.toStdString().c_str());
        return nullptr;
    }
    return s_folder;
}

void BM_RenameVersionCommand(benchmark::State &state)
{
    Folder *folder = readyFolder(state);
    if (!folder)
        return;
    benchcatalog::timeCommandRounds<RenameVersionCommand>(
        state,
        [&] {
            return new RenameVersionCommand(folder->selection, MString(QStringLiteral("Trip_[rseq][oext]")), false, 1,
                                            QString());
        },
        kMasters, true, "masters renamed");
}
BENCHMARK(BM_RenameVersionCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The peer: a shell loop of one mv per file (no syncs, no rows), and back outside the timing.
void BM_RenameMvLoop(benchmark::State &state)
{
    Folder *folder = readyFolder(state);
    if (!folder)
        return;
    auto loop = [&](bool back) {
        const QString script =
            back ? QStringLiteral("for f in Trip_IMG_*.JPG; do b=${f#Trip_}; b=${b%.JPG}; "
                                  "for s in JPG xmp thm; do mv -n Trip_$b.$s $b.$s; done; done")
                 : QStringLiteral("for f in IMG_*.JPG; do b=${f%.JPG}; "
                                  "for s in JPG xmp thm; do mv -n $b.$s Trip_$b.$s; done; done");
        QProcess shell;
        shell.setWorkingDirectory(folder->masters.folder);
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        return shell.waitForFinished(600000) && shell.exitCode() == 0;
    };
    for (auto _ : state) {
        if (!loop(false))
            state.SkipWithError("the mv loop failed");
        state.PauseTiming();
        loop(true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMasters);
}
BENCHMARK(BM_RenameMvLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

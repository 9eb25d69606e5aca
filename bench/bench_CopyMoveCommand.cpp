// The catalogue's move of 1,000 versions of real masters (BenchThumbMasters.h, their files made
// not references), each master with three side files of 2 KB, from one folder into another of
// the same file system: the command's construction, which re-parents the rows, moves the 4,000
// files in one batch of the journaled mover and commits the MasterFile rows in one synced
// transaction. Its undo, which moves them back, is reported as a counter and not timed. Beside it
// the peer: `mv` of the same 4,000 files, which syncs nothing. Run it alone
// (--benchmark_filter=CopyMove): it makes the application.

#include "BenchApplication.h"
#include "BenchCatalogAssets.h"
#include "BenchThumbMasters.h"

#include "CatalogTables.h"
#include "CopyMoveDRUdozuze.h"
#include "DbManager.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "PathTable.h"
#include "SelectionList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

constexpr int kVersions = 1000;

const char *const kSides[] = {".xmp", ".THM", ".JPG.xmp"};

struct Folders
{
    benchcatalog::BenchCatalog catalog;
    benchcatalog::ThumbFolderMasters masters;
    SelectionList selection;
    QString error;
    QString target;
    DbID source;
    DbID destination;

    Folders()
    {
        DbID path;
        error = masters.makeFiles(catalog.index, kVersions, path);
        IDTable &ids = *CatalogTables::instance().idTable();
        const DbID top = ids.addID(IDTable::ContainerType, catalog.index);
        source = ids.addID(IDTable::ContainerType, catalog.index);
        destination = ids.addID(IDTable::ContainerType, catalog.index);
        if (error.isEmpty())
            error = masters.makeRows(catalog.dir.path(), path, source.id(), kVersions);
        if (!error.isEmpty())
            return;
        target = QFileInfo(masters.folder).absolutePath() + QStringLiteral("/target");
        PathTableItem node;
        if (!QDir().mkpath(target)
            || !CatalogTables::instance().pathTable()->getItemOrAdd(
                node, catalog.index, DbManager::instance()->compressFilesystemPath(catalog.index, MString(target)))) {
            error = QStringLiteral("no target folder");
            return;
        }
        const QByteArray side(2 * 1024, 's');
        for (int i = 0; i < kVersions; ++i) {
            const QString base = masters.folder + QStringLiteral("/IMG_%1").arg(i, 5, 10, QLatin1Char('0'));
            for (const char *suffix : kSides) {
                QFile file(base + QString::fromLatin1(suffix));
                if (!file.open(QIODevice::WriteOnly) || file.write(side) != side.size()) {
                    error = QStringLiteral("cannot write the side files");
                    return;
                }
            }
        }
        error = benchcatalog::folderContainers(catalog.index, top, {{source, path}, {destination, node.getID()}},
                                               kVersions, selection);
        if (!error.isEmpty())
            return;
        // The masters were imported in place; these are the catalogue's own, so their files move.
        MSqlQuery query(catalog.index, true);
        if (!query.run(QStringLiteral("UPDATE Master SET reference = 0")))
            error = QStringLiteral("the masters stay references");
    }
};

Folders *readyFolders(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "CopyMove") || !benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the application did not start");
        return nullptr;
    }
    static Folders *const s_folders = new Folders;
    if (!s_folders->error.isEmpty()) {
        state.SkipWithError(s_folders->error.toStdString().c_str());
        return nullptr;
    }
    return s_folders;
}

void BM_CopyMoveCommand(benchmark::State &state)
{
    Folders *folders = readyFolders(state);
    if (!folders)
        return;
    double undoSeconds = 0;
    for (auto _ : state) {
        auto command = std::make_unique<CopyMoveDRUdozuze>(folders->selection, folders->destination, true);
        state.PauseTiming();
        const qsizetype moved = command->record().m_mastersMoved.size();
        const qsizetype arrived = QDir(folders->target).entryList(QDir::Files).size();
        command->redo();
        QElapsedTimer undo;
        undo.start();
        const bool undone = command->undo();
        undoSeconds += double(undo.nsecsElapsed()) / 1e9;
        // The undo must have taken every file back, or the next round would measure nothing.
        const qsizetype left = QDir(folders->target).entryList(QDir::Files).size();
        if (moved != kVersions || arrived != 4 * kVersions || !undone || left != 0) {
            state.SkipWithError(QStringLiteral("%1 masters moved, %2 files arrived, undo %3, %4 files left behind")
                                    .arg(moved)
                                    .arg(arrived)
                                    .arg(undone ? "done" : "failed")
                                    .arg(left)
                                    .toStdString()
                                    .c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["undo_s"] = undoSeconds / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_CopyMoveCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The peer: one mv of the same 4,000 files there (timed) and back (not timed).
void BM_CopyMoveMvPeer(benchmark::State &state)
{
    Folders *folders = readyFolders(state);
    if (!folders)
        return;
    auto mv = [](const QString &from, const QString &to) {
        QStringList arguments;
        for (const QString &name : QDir(from).entryList(QDir::Files))
            arguments << from + u'/' + name;
        arguments << to + u'/';
        QProcess process;
        process.start(QStringLiteral("mv"), arguments);
        return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    for (auto _ : state) {
        if (!mv(folders->masters.folder, folders->target)) {
            state.SkipWithError("mv failed");
            return;
        }
        state.PauseTiming();
        mv(folders->target, folders->masters.folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_CopyMoveMvPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

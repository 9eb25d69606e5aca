// The move of 1,000 versions, each the master version of a small JPEG with three side files,
// into another folder: within the file system (Arg 0) and onto a tmpfs mounted for the run
// (Arg 1, skipped where none can be mounted). Timed is the command's construction, which plans,
// writes the rows in one synced transaction and moves the 4,000 files through the journaled mover
// in batches of 32 masters, all on the GUI thread; its undo, outside the timing, brings them back.
// Beside it the peers on the same files: one `mv` of the 4,000 files and one `cp` of them (no
// syncs either). Counters: the GUI thread's stall per file and per batch (between two batches the
// event loop runs). Run it alone (--benchmark_filter=CopyMoveVersion): it makes the application.

#include "BenchApplication.h"
#include "BenchCatalog.h"
#include "BenchCatalogAssets.h"

#include "CatalogTables.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "CopyMoveVersionCommand.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "PathAllocator.h"
#include "SelectionList.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/mount.h>

namespace {

// Each iteration is expected to leave exactly this many masters, with their side files, back in
// the source folder, because the benchmarks share one set of files.
constexpr int kVersions = 1000;
// Four files per version: the picture and its .jpg.xmp, .xmp and .thm companions, so 4 * 1000 =
// 4000. The arrival and undo checks compare directory counts with this number.
constexpr int kFiles = 4 * kVersions;
// Feeds only the "batches" counter; changing it here does not change how the command splits its
// work.
constexpr int kBatch = 32;

// A temporary directory with a tmpfs mounted over it. Mounting needs privileges, so a failure is
// an expected outcome that leaves ok false rather than an error.
struct Tmpfs
{
    QTemporaryDir dir;
    bool ok = false;
    Tmpfs() { ok = dir.isValid() && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=512m") == 0; }
    ~Tmpfs()
    {
        if (ok)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
};

// The shared fixture: a catalog, the files on disk, the folder containers and a selection of all
// versions. The constructor stops at the first failure and leaves the later members unfilled, so
// error must be checked before anything else is used.
struct Versions
{
    benchcatalog::BenchCatalog catalog;
    QTemporaryDir work;
    Tmpfs tmpfs;
    QString source;
    // Parallel to targetContainers: the benchmark's Arg indexes both, 0 for the folder beside the
    // source and 1 for the tmpfs.
    QStringList targets;
    DbID sourceContainer;
    QList<DbID> targetContainers;
    SelectionList selection;
    QString error;

    // Finds the path's asset, waits for it to load, then adds a container row pointing at its id.
    // The result is the container's ID, not the path's; an invalid DbID reports a failure of
    // either step.
    DbID folder(const QString &path)
    {
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(path), catalog.index);
        if (node.isNull() || benchcatalog::waitOnThread(node) != 0)
            return DbID();
        ContainerItem item;
        item.setPathID(node->id());
        if (!CatalogTables::instance().containerInfoTable()->addItem(item, catalog.index))
            return DbID();
        return item.getID();
    }

    Versions()
    {
        source = QDir(work.path()).canonicalPath() + QStringLiteral("/source");
        targets << QDir(work.path()).canonicalPath() + QStringLiteral("/near");
        // Without a mount the list keeps one entry, which is how ready() recognises that Arg 1
        // cannot run.
        if (tmpfs.ok)
            targets << tmpfs.dir.path();
        for (const QString &path : QStringList{source} + targets)
            QDir().mkpath(path);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QByteArray side(2000, 's');
        for (int i = 0; i < kVersions; ++i) {
            // Zero-padded to five digits, so i = 7 gives IMG_00007. The master lookup further down
            // builds the same name and must stay in step with it.
            const QString base = source + QStringLiteral("/IMG_%1").arg(i, 5, 10, QLatin1Char('0'));
            if (!image.save(base + QStringLiteral(".jpg"), "JPG")) {
                error = QStringLiteral("cannot write the pictures");
                return;
            }
            // Covers both ways of naming a side file: appended to the full name
            // (IMG_00007.jpg.xmp) and replacing the extension (IMG_00007.xmp, IMG_00007.thm).
            for (const QString &name : {base + QStringLiteral(".jpg.xmp"), base + QStringLiteral(".xmp"), base + QStringLiteral(".thm")}) {
                QFile file(name);
                if (!file.open(QIODevice::WriteOnly) || file.write(side) != side.size()) {
                    error = QStringLiteral("cannot write the side files");
                    return;
                }
            }
        }
        sourceContainer = folder(source);
        // A failed folder is appended too, as an invalid ID, which keeps the two lists aligned and
        // is caught by the contains() test below.
        for (const QString &target : std::as_const(targets))
            targetContainers << folder(target);
        // Looked up again because folder() returns only the container's ID, while the masters are
        // found by the id of the path asset.
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(source), catalog.index);
        if (!sourceContainer.isValid() || targetContainers.contains(DbID()) || node.isNull()) {
            error = QStringLiteral("no folder containers");
            return;
        }
        QList<SelectionRecord> records;
        for (int i = 0; i < kVersions; ++i) {
            const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(
                MString(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))), node->id());
            if (master.isNull() || benchcatalog::waitOnThread(BaseAssetPtr(master.get())) != 0) {
                error = QStringLiteral("a master did not load");
                return;
            }
            // Per master the order matters: the settings row gives the ID the version is created
            // with, the version's ID goes into the placement, and the placement's hid then becomes
            // the master version's.
            const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), catalog.index);
            const DbID version = master->createVersion(settings, DbID());
            master->appendVersion(version);
            ContainerChildItem child;
            child.setID(version);
            child.setType(2);
            child.setMaster(master->getID());
            ContainerItem into;
            into.setID(sourceContainer);
            // child.hid() is read only after this call has succeeded, for both the master and the
            // selection record.
            if (!CatalogTables::instance().containerTable()->addChildItem(into, child, false)) {
                error = QStringLiteral("a placement was not written");
                return;
            }
            master->setMasterVersionHID(child.hid());
            master->update(false);
            SelectionRecord record(child.hid(), sourceContainer, version);
            record.setFlag(SelectionRecord::Visible, true);
            records << record;
        }
        selection.beginChange();
        selection.setList(records);
        selection.endChange();
    }
};

// Returns the fixture, or null after marking the benchmark as skipped, so callers just return on
// null.
Versions *ready(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "CopyMoveVersion") || !benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the application did not start");
        return nullptr;
    }
    // Built on the first call that gets past the start-up, and never deleted. A set-up error
    // therefore sticks: every later benchmark is skipped with the same message.
    static Versions *const s_versions = new Versions;
    if (!s_versions->error.isEmpty()) {
        state.SkipWithError(s_versions->error.toStdString().c_str());
        return nullptr;
    }
    // With no tmpfs there is one target, so Arg 1 gives 1 >= 1 and is skipped, while Arg 0 still
    // runs.
    if (state.range(0) >= s_versions->targets.size()) {
        state.SkipWithError("no tmpfs could be mounted");
        return nullptr;
    }
    return s_versions;
}

void BM_CopyMoveVersionCommand(benchmark::State &state)
{
    Versions *versions = ready(state);
    if (!versions)
        return;
    const DbID target = versions->targetContainers.at(int(state.range(0)));
    const QString targetFolder = versions->targets.at(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<CopyMoveVersionCommand> command;
        // The constructor does the whole move and reports failure by throwing an int, so the try
        // block encloses all the timed work.
        try {
            command = std::make_unique<CopyMoveVersionCommand>(versions->selection, target, true, true);
        } catch (int code) {
            state.SkipWithError(("the command failed with " + std::to_string(code)).c_str());
            return;
        }
        state.PauseTiming();
        // Counted before the undo empties the target again.
        const qsizetype arrived = QDir(targetFolder).entryList(QDir::Files).size();
        command->finalize();
        const bool undone = command->undo();
        command.reset();
        // Checks both directions: 4000 files arrived and 4000 are back. A partial result ends the
        // run, since the next iteration would otherwise time a different amount of work.
        if (arrived != kFiles || !undone || QDir(versions->source).entryList(QDir::Files).size() != kFiles) {
            state.SkipWithError(QStringLiteral("%1 of %2 files arrived, undo %3").arg(arrived).arg(kFiles).arg(undone ? "done" : "failed").toStdString().c_str());
            return;
        }
        state.ResumeTiming();
    }
    // An inverted rate is elapsed time divided by files, in seconds: 3 iterations move 12,000
    // files, so 1.2 s in total gives 0.0001 s per file.
    state.counters["stall_per_file_us"] =
        benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["files_per_s"] = benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Rounds up: (1000 + 31) / 32 = 32, that is 31 full batches and a last one of 8 masters.
    state.counters["batches"] = double((kVersions + kBatch - 1) / kBatch);
}

// Runs the tool without a shell and blocks until it ends, for at most ten minutes. The trailing
// slash makes the destination count as a directory.
bool runTool(const QString &tool, const QStringList &files, const QString &destination)
{
    QProcess process;
    process.start(tool, files + QStringList{destination + u'/'});
    // The exit code means something only after a normal exit, so the status is tested first. A
    // tool that cannot be started fails at the wait.
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The peers: mv (and back, untimed) and cp (the copies removed, untimed) of the same 4,000 files.
void runPeer(benchmark::State &state, const QString &tool)
{
    Versions *versions = ready(state);
    if (!versions)
        return;
    const QString targetFolder = versions->targets.at(int(state.range(0)));
    // Listed once, before the loop; the paths stay valid because mv's files are moved back after
    // each iteration and cp leaves the originals in place.
    QStringList files;
    for (const QString &name : QDir(versions->source).entryList(QDir::Files))
        files << versions->source + u'/' + name;
    for (auto _ : state) {
        if (!runTool(tool, files, targetFolder)) {
            state.SkipWithError("the peer failed");
            return;
        }
        state.PauseTiming();
        QStringList arrived;
        for (const QString &name : QDir(targetFolder).entryList(QDir::Files))
            arrived << targetFolder + u'/' + name;
        // For cp the copies are deleted, so that each iteration creates new files instead of
        // overwriting old ones.
        if (tool == QLatin1String("mv"))
            runTool(QStringLiteral("mv"), arrived, versions->source);
        else
            for (const QString &path : std::as_const(arrived))
                QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CopyMoveVersionMvPeer(benchmark::State &state)
{
    runPeer(state, QStringLiteral("mv"));
}

void BM_CopyMoveVersionCpPeer(benchmark::State &state)
{
    runPeer(state, QStringLiteral("cp"));
}

} // namespace

// The iteration count is fixed because each one needs a full undo outside the timing. Wall time is
// used since the process's CPU time would miss waits on the disk.
BENCHMARK(BM_CopyMoveVersionCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// For the peers wall time is essential: the work happens in a child process, whose CPU time is not
// charged to the benchmark's thread.
BENCHMARK(BM_CopyMoveVersionMvPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyMoveVersionCpPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

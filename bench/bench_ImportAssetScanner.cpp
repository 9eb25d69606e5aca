// The folder scanner's walk of 100,000 empty files in nested folders (10 folders of 10 folders of
// 1000 ".DNG" files) into a new catalog's ImportMaster table, recursing, beside
// `find <folder> -type f | wc -l` on the same tree. Items are files: items per second is rows
// per second for the scanner. The scanner's longest run (one batch of 100 rows, written in one
// transaction) is reported in milliseconds: it is how long the walk holds an IO worker at once.

#include "BenchCatalogAssets.h"

#include "CameraReaderFactory.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "ImportAssetScanner.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "ImportSettings.h"
#include "MemoryManager.h"
#include "PathAllocator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

constexpr int kFolders = 10;
constexpr int kSubfolders = 10;
constexpr int kFilesPerFolder = 1000;
constexpr int kFiles = kFolders * kSubfolders * kFilesPerFolder;

// The tree, made once; empty when it cannot be written.
const QString &tree()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString top = QDir(folder.path()).canonicalPath();
        for (int f = 0; f < kFolders; ++f) {
            for (int s = 0; s < kSubfolders; ++s) {
                const QString leaf = QStringLiteral("%1/roll%2/day%3").arg(top).arg(f).arg(s);
                if (!QDir().mkpath(leaf))
                    return QString();
                for (int i = 0; i < kFilesPerFolder; ++i) {
                    const QByteArray name = QFile::encodeName(QStringLiteral("%1/IMG_%2.DNG").arg(leaf).arg(i, 4, 10, QLatin1Char('0')));
                    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
                    if (fd < 0 || ::close(fd) != 0)
                        return QString();
                }
            }
        }
        return top;
    }();
    return path;
}

// A reader claim for ".DNG", in case the build registers none.
class DngClaim : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &) override { return nullptr; }
    MString extension() const override { return MString(".DNG"); }
    MString qualName() const override { return MString("BenchDng"); }
};

// The scanner with each run timed.
class TimedScanner : public ImportAssetScanner
{
public:
    using ImportAssetScanner::ImportAssetScanner;
    TMReturnStatus run() override
    {
        QElapsedTimer timer;
        timer.start();
        TMReturnStatus status = ImportAssetScanner::run();
        const qint64 elapsed = timer.nsecsElapsed();
        qint64 longest = longestNs.load();
        while (elapsed > longest && !longestNs.compare_exchange_weak(longest, elapsed)) {
        }
        return status;
    }
    std::atomic<qint64> longestNs{0};
};

using benchcatalog::waitOnThread;

void BM_ImportScanner_Walk(benchmark::State &state)
{
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return;
    }
    if (tree().isEmpty()) {
        state.SkipWithError("the tree could not be written");
        return;
    }
    MemoryManager::instance();
    static DngClaim claim;
    benchcatalog::BenchCatalog catalog;
    const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(tree()), catalog.index);
    if (node.isNull() || waitOnThread(node) != 0) {
        state.SkipWithError("no folder node");
        return;
    }
    ImportSettings settings;
    settings.ImportPath = tree();
    settings.Recurse = true;
    ImportMasterTable &rows = *CatalogTables::instance().importMasterTable();
    qint64 longest = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QUuid job = QUuid::createUuid();
        CatalogTables::instance().importJobTable()->createJob(
            ImportJobTable::ImportJob(DbManager::guidOf(catalog.index), false, MString(settings.toString())), job);
        const AssetPtr<TimedScanner> scanner(new TimedScanner(job, node->id(), settings, BaseAssetPtr()));
        state.ResumeTiming();
        while (!scanner->valid())
            waitOnThread(BaseAssetPtr(scanner.get()));
        state.PauseTiming();
        if (scanner->result() != 0 || rows.getProgress(job).second != kFiles) {
            state.SkipWithError("the walk did not list every file");
            return;
        }
        longest = std::max(longest, scanner->longestNs.load());
        runs = scanner->runs();
        rows.removeMasters(job);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
    state.counters["longest_run_ms"] = double(longest) / 1e6;
    state.counters["runs"] = runs;
}

void BM_ImportScanner_FindPeer(benchmark::State &state)
{
    if (tree().isEmpty()) {
        state.SkipWithError("the tree could not be written");
        return;
    }
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find \"$1\" -type f | wc -l"),
                                          QStringLiteral("sh"), tree()});
        if (!find.waitForFinished(-1) || find.readAllStandardOutput().trimmed().toInt() != kFiles) {
            state.SkipWithError("find did not count the files");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

} // namespace

BENCHMARK(BM_ImportScanner_Walk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportScanner_FindPeer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

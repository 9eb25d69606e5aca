// The cache reducer's walks of a cache folder of 100,000 previews (100 folders of 1,000 files)
// beside the tools a user would reach for: measuring it beside `du -sb`, and the reclaim of
// previews that no version owns (all of them here: the cache catalog has no versions; emptied
// folders removed) beside `find ... -delete` deleting the same files by their date. The tools'
// times include starting their process.

#include "BenchCatalog.h"
#include "BenchSupport.h"
#include "CacheReducer.h"
#include "Globals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
// A preview's size; the files are sparse, so the tree costs no disk space.
constexpr off_t kPreviewBytes = 60 * 1024;

// A user home whose cache folder holds the previews, with the globals object on it installed.
class BenchCache
{
public:
    BenchCache()
    {
        static int argc = 1;
        static char name[] = "lumora_bench";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        m_globals = std::make_unique<Globals>(
            std::make_unique<QSettings>(m_home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        m_globals->setFolders(m_home.path(), m_home.path());
        m_previous = globals;
        globals = m_globals.get();
    }
    ~BenchCache() { globals = m_previous; }

    QString assets() const { return m_home.filePath(QStringLiteral("cache/assets")); }
    QString cache() const { return m_home.filePath(QStringLiteral("cache")); }

    void fill() const
    {
        for (int folder = 0; folder < kFolders; ++folder) {
            const QByteArray path =
                QFile::encodeName(assets() + QStringLiteral("/folder%1/.cache.noindex").arg(folder));
            QDir().mkpath(QString::fromLocal8Bit(path));
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const QByteArray name = path + "/IMG_" + QByteArray::number(file) + ".prv.noindex";
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    if (::ftruncate(fd, kPreviewBytes) != 0)
                        std::perror("ftruncate");
                    // An hour old: the reclaim leaves files newer than its reading of the catalog.
                    const struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
                    if (::futimens(fd, times) != 0)
                        std::perror("futimens");
                    ::close(fd);
                }
            }
        }
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<Globals> m_globals;
    Globals *m_previous = nullptr;
};

void BM_CacheFolderSize(benchmark::State &state)
{
    BenchCache cache;
    cache.fill();
    for (auto _ : state)
        benchmark::DoNotOptimize(CacheReducer::folderSize(QString(), 0));
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_CacheFolderSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CacheFolderSizeDu(benchmark::State &state)
{
    BenchCache cache;
    cache.fill();
    for (auto _ : state) {
        if (!lumorabench::runQuietly({"du", "-sb", cache.cache().toStdString()}))
            state.SkipWithError("du did not run");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_CacheFolderSizeDu)->Unit(benchmark::kMillisecond)->UseRealTime();

// No version owns any preview, so each pass deletes all of them and the folders.
void BM_CacheOrphanPass(benchmark::State &state)
{
    BenchCache cache;
    benchcatalog::ensureApplication();
    QDir().mkpath(cache.cache());
    QString error;
    if (!Database::createCatalogFiles(cache.cache(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const DbIndex index = DbManagerTestAccess::openCatalog(cache.cache());
    const DbSpec spec = DbManager::instance()->spec(index);
    if (!AssetDB::initializeDb(index, spec)) {
        state.SkipWithError("no cache catalog");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        cache.fill();
        state.ResumeTiming();
        if (CacheReducer::reclaimOrphanPreviews(spec) != kFolders * kFilesPerFolder)
            state.SkipWithError("not every preview was reclaimed");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_CacheOrphanPass)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CacheOrphanPassFind(benchmark::State &state)
{
    BenchCache cache;
    const std::string cutoff =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        cache.fill();
        state.ResumeTiming();
        if (!lumorabench::runQuietly({"find", cache.assets().toStdString(), "-depth", "-mindepth", "1", "(", "-type", "f",
                                      "-name", "*prv.noindex", "!", "-newermt", cutoff, "-delete", ")", "-o", "(",
                                      "-type", "d", "-empty", "-delete", ")"}))
            state.SkipWithError("find did not run");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_CacheOrphanPassFind)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

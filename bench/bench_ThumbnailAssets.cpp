// Thumbnails of a folder of 1000 camera JPEGs (copies of the corpus's 24) in a new catalog on
// local disk: first the embedded road (each file's EXIF read, its thumbnail extracted and stored
// in the Thumb table, the master's row written), then again from the stored blobs (the catalog's
// copies, the files' JPEG data left unread). The embedded-thumbnail assets run on the IO
// resource's two threads as the browser starts them, all at once. Beside them, exiftool
// -b -ThumbnailImage over the same folder in one process (its output thrown away). Items are
// thumbnails.

#include "BenchCatalogAssets.h"
#include "BenchSupport.h"

#include "CameraReaderAsset.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "OriginalThumbAsset.h"
#include "PathAllocator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr int kFiles = 1000;

const QString &thumbFolder()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const std::string any = lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG");
        if (any.empty())
            return QString();
        const QDir cameras(QString::fromStdString(any.substr(0, any.rfind('/'))));
        const QStringList sources = cameras.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
        const QString target = QDir(folder.path()).canonicalPath();
        for (int i = 0; i < kFiles; ++i)
            if (!QFile::copy(cameras.filePath(sources.at(i % sources.size())),
                             target + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))))
                return QString();
        return target;
    }();
    return path;
}

using benchcatalog::waitOnThread;

// The loaded masters of the folder in a new catalog.
struct ThumbCatalog {
    std::unique_ptr<benchcatalog::BenchCatalog> catalog = std::make_unique<benchcatalog::BenchCatalog>();
    std::vector<AssetPtr<ImageMasterAsset>> masters;

    bool load()
    {
        const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString(thumbFolder()), catalog->index);
        if (folder.isNull() || waitOnThread(folder) != 0)
            return false;
        for (const QString &name : QDir(thumbFolder()).entryList(QDir::Files, QDir::Name)) {
            masters.push_back(ImageMasterAllocator::instance()->findAsset(MString(name), folder->id()));
            if (masters.back().isNull() || masters.back()->runInline() != 0)
                return false;
        }
        return true;
    }
    // Starts a new embedded-thumbnail asset of every master, then waits for them all; the number
    // that failed.
    int thumbnails()
    {
        std::vector<AssetPtr<OriginalThumbAsset>> thumbs;
        for (const AssetPtr<ImageMasterAsset> &master : masters) {
            thumbs.emplace_back(new OriginalThumbAsset(master));
            thumbs.back()->waitRedispatch()->lock()->unlock();
        }
        int failed = 0;
        std::thread([&] {
            for (const AssetPtr<OriginalThumbAsset> &thumb : thumbs) {
                AutoUser user;
                failed += thumb->waitBlock(user) != 0;
            }
        }).join();
        return failed;
    }
};

void runThumbnails(benchmark::State &state, bool again)
{
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return;
    }
    if (thumbFolder().isEmpty()) {
        state.SkipWithError("the corpus files are missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<ThumbCatalog>();
        if (!catalog->load()) {
            state.SkipWithError("the masters could not be loaded");
            return;
        }
        if (again && catalog->thumbnails() != 0) {
            state.SkipWithError("a thumbnail failed");
            return;
        }
        state.ResumeTiming();
        if (catalog->thumbnails() != 0) {
            state.SkipWithError("a thumbnail failed");
            return;
        }
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

void BM_Thumbnails_Embedded(benchmark::State &state)
{
    runThumbnails(state, false);
}

void BM_Thumbnails_CatalogCopies(benchmark::State &state)
{
    runThumbnails(state, true);
}

void BM_Thumbnails_ExiftoolThumbnailImage(benchmark::State &state)
{
    if (thumbFolder().isEmpty()) {
        state.SkipWithError("the corpus files are missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (auto _ : state) {
        if (!lumorabench::runQuietly({"exiftool", "-b", "-ThumbnailImage", thumbFolder().toStdString()})) {
            state.SkipWithError("exiftool did not run");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

} // namespace

BENCHMARK(BM_Thumbnails_Embedded)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Thumbnails_CatalogCopies)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Thumbnails_ExiftoolThumbnailImage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

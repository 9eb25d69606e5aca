// What a web gallery costs per image: 1000 images added one by one to a new gallery (each adds
// its entry to the index, writes its page and links the previous page to it, every file replaced
// whole through a synced copy), beside the floor of that rule: three page-sized files replaced the
// same way per image.

#include "CreateGallery.h"
#include "Globals.h"
#include "OutputFormat.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kImages = 1000;

void ensureGlobals(const QTemporaryDir &home)
{
    if (!globals)
        globals = new Globals(std::make_unique<QSettings>(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
}

void BM_GalleryOfImages(benchmark::State &state)
{
    static QTemporaryDir home;
    ensureGlobals(home);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        QDir().mkpath(folder.filePath(QStringLiteral("htmls")));
        // The support files are in place, as after the gallery's first image.
        for (const char *name : {"style.css", "lumora-gallery.js", "lumora-image.js"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write("/* */") != 5)
                state.SkipWithError("the support files could not be written");
        }
        GalleryOutputFormat gallery;
        gallery.m_subDir = MString(folder.path());
        gallery.m_thumbSize = QSize(160, 160);
        gallery.m_previewSize = QSize(800, 800);
        gallery.m_galleryOutputMetaData = false;
        state.ResumeTiming();
        for (int k = 0; k < kImages; ++k) {
            gallery.m_currentFileName = MString(QStringLiteral("IMG_%1.jpg").arg(k, 4, 10, QLatin1Char('0')));
            if (!CreateGallery::createGallery(&gallery, AssetPtr<VersionAsset>()))
                state.SkipWithError("an image was not added");
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
    state.counters["ms_per_image"] = benchmark::Counter(double(state.iterations() * kImages) / 1000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GalleryOfImages)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor: three page-sized files (about 1.1 kB) per image replaced whole through a synced copy,
// as the page, the index and the previous page are.
void BM_GalleryFloorSyncedPages(benchmark::State &state)
{
    const QByteArray page(1100, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        state.ResumeTiming();
        for (int k = 0; k < kImages; ++k) {
            for (int n = 0; n < 3; ++n) {
                QSaveFile file(folder.filePath(QStringLiteral("page%1.html").arg(k - n)));
                if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
                    state.SkipWithError("a page was not written");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
    state.counters["ms_per_image"] = benchmark::Counter(double(state.iterations() * kImages) / 1000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GalleryFloorSyncedPages)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

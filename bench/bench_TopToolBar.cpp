// How long the top tool bar holds the GUI thread when it follows a new hot version that is a raw
// file not loaded yet (a DNG of the shared images, a new copy each time): it waits for the
// version and its settings and fills its indicators and layer combo. Beside one 16 ms frame of a
// 60 Hz display. Run it on its own (--benchmark_filter=TopToolBar): the window needs a widget
// application, which a benchmark run before it may have made impossible.

#include "BenchApplication.h"
#include "BenchVersion.h"
#include "BenchSupport.h"

#include "CEHandler.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "Globals.h"
#include "ImageMasterAllocator.h"
#include "MarletMainWindow.h"
#include "TopToolBar.h"
#include "PathAllocator.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "VersionAllocator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr double kFrameMs = 16.0;

void BM_TopToolBarFollowsANewRawVersion(benchmark::State &state)
{
    const std::string dng = lumorabench::testImage("raw/ACR_lossy_Canon_EOS_6D.dng");
    if (dng.empty()) {
        state.SkipWithError("the shared images are missing");
        return;
    }
    if (!lumorabench::makeWidgetApplication(state, "TopToolBar"))
        return;
    static benchcatalog::BenchCatalog *const catalog = new benchcatalog::BenchCatalog;
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the catalog start-up failed");
        return;
    }
    auto *window = new MarletMainWindow();
    QTemporaryDir folder;
    const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(QDir(folder.path()).canonicalPath()), catalog->index);
    if (node.isNull() || benchcatalog::waitFor(node) != 0) {
        state.SkipWithError("no catalog folder");
        return;
    }
    int copy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = QStringLiteral("IMG_%1.dng").arg(copy++);
        QFile::copy(QString::fromStdString(dng), QDir(folder.path()).canonicalPath() + u'/' + file);
        const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(MString(file), node->id());
        if (master.isNull() || benchcatalog::waitFor(BaseAssetPtr(master.get())) != 0) {
            state.SkipWithError("the copy did not open");
            break;
        }
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), catalog->index);
        const BaseAssetPtr version = VersionAllocator::instance()->findAsset(master->createVersion(settings, DbID()));
        auto *hot = dynamic_cast<VersionAsset *>(version.asset());
        if (!hot) {
            state.SkipWithError("no version");
            break;
        }
        Commander::the()->blockSignals(true); // the tool bar's own following is what is timed
        Commander::the()->setHotness(AssetPtr<VersionAsset>(hot));
        Commander::the()->blockSignals(false);
        state.ResumeTiming();
        window->topToolBar()->hotnessChanged(AssetPtr<VersionAsset>(hot));
    }
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    delete window;
    state.counters["frame_ms"] = kFrameMs;
}

} // namespace

BENCHMARK(BM_TopToolBarFollowsANewRawVersion)->Unit(benchmark::kMillisecond)->Iterations(20);

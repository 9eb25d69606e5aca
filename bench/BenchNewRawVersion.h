#pragma once

// New versions of a raw file that nothing has loaded yet, one per call: each a new copy of a DNG
// of the shared images in a folder of the catalog benchmarks' catalog, for the benchmarks that
// time what the GUI thread does when such a version becomes hot. The widget application and the
// catalog start-up are made once per process.

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "BenchVersion.h"

#include "CatalogTables.h"
#include "ImageMasterAllocator.h"
#include "PathAllocator.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "VersionAllocator.h"
#include "CEHandler.h"
#include "Commander.h"
#include "MarletMainWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace benchcatalog {

class NewRawVersions
{
public:
    // Skips the benchmark with a message and answers false when the shared images, the widget
    // application or the catalog are not to be had.
    bool start(benchmark::State &state, const char *name)
    {
        m_dng = lumorabench::testImage("raw/ACR_lossy_Canon_EOS_6D.dng");
        if (m_dng.empty()) {
            state.SkipWithError("the shared images are missing");
            return false;
        }
        if (!lumorabench::makeWidgetApplication(state, name))
            return false;
        static BenchCatalog *const catalog = new BenchCatalog;
        m_catalog = catalog->index;
        if (!catalogAssetsStartUp()) {
            state.SkipWithError("the catalog start-up failed");
            return false;
        }
        m_node = PathAllocator::instance()->findAsset(MString(QDir(m_folder.path()).canonicalPath()), m_catalog);
        if (m_node.isNull() || waitFor(m_node) != 0) {
            state.SkipWithError("no catalog folder");
            return false;
        }
        return true;
    }

    // The version of a new copy; null, with the benchmark skipped, when it could not be made.
    AssetPtr<VersionAsset> next(benchmark::State &state)
    {
        const QString file = QStringLiteral("IMG_%1.dng").arg(m_copies++);
        QFile::copy(QString::fromStdString(m_dng), QDir(m_folder.path()).canonicalPath() + u'/' + file);
        const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(MString(file), m_node->id());
        if (master.isNull() || waitFor(BaseAssetPtr(master.get())) != 0) {
            state.SkipWithError("the copy did not open");
            return {};
        }
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), m_catalog);
        const BaseAssetPtr version = VersionAllocator::instance()->findAsset(master->createVersion(settings, DbID()));
        auto *made = dynamic_cast<VersionAsset *>(version.asset());
        if (!made)
            state.SkipWithError("no version");
        return AssetPtr<VersionAsset>(made);
    }

private:
    std::string m_dng;
    DbIndex m_catalog = 0;
    QTemporaryDir m_folder;
    BaseAssetPtr m_node;
    int m_copies = 0;
};

// Times the step of the main window for each new raw version made hot, the hot announcement
// itself kept quiet so that only the step is timed; the frame of a 60 Hz display beside it.
inline void timeOnNewHotRawVersions(benchmark::State &state, const char *name,
                                    const std::function<void(MarletMainWindow &, const AssetPtr<VersionAsset> &)> &step)
{
    NewRawVersions versions;
    if (!versions.start(state, name))
        return;
    auto *window = new MarletMainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        const AssetPtr<VersionAsset> hot = versions.next(state);
        if (hot.isNull())
            break;
        Commander::the()->blockSignals(true);
        Commander::the()->setHotness(hot);
        Commander::the()->blockSignals(false);
        state.ResumeTiming();
        step(*window, hot);
    }
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    delete window;
    state.counters["frame_ms"] = 16.0;
}

} // namespace benchcatalog

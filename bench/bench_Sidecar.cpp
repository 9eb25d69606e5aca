// Writing the own sidecar of a master with 10 versions, each with two layers of the factory
// settings (about 330 options), into a sidecar that already holds them and other software's
// properties: the whole write (merge with the XMP toolkit, splice into the old text, atomic
// replace, dates into the catalog) beside the toolkit's own parse and serialise of the same
// sidecar written in place, the part no writer can do without. The limit is 50 ms per sidecar.

#include "BenchCatalogAssets.h"
#include "BenchSupport.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "MemoryManager.h"
#include "OptionList.h"
#include "PathAllocator.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "VersionAsset.h"
#include "VersionTable.h"

#include <QFile>
#include <QMutexLocker>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr int kVersions = 10;

// A master of a stand-in file with 10 versions whose settings are loaded, and its sidecar made
// once from other software's sidecar; null when something failed.
struct SidecarMaster {
    benchcatalog::BenchCatalog catalog;
    QTemporaryDir folder;
    AssetPtr<ImageMasterAsset> master;
    QString sidecar;

    SidecarMaster()
    {
        const QString dir = QDir(folder.path()).canonicalPath();
        QFile image(dir + QStringLiteral("/IMG.CR2"));
        if (!image.open(QIODevice::WriteOnly))
            return;
        image.write("stand-in");
        image.close();
        sidecar = dir + QStringLiteral("/IMG.CR2.xmp");
        const std::string other = lumorabench::testImage("xmp/XMP.xmp");
        if (!other.empty())
            QFile::copy(QString::fromStdString(other), sidecar);
        MemoryManager::instance();
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(dir), catalog.index);
        std::thread([&] {
            AutoUser user;
            if (node->waitBlock(user) != 0)
                return;
            master = ImageMasterAllocator::instance()->findAsset(MString("IMG.CR2"), node->id());
            AutoUser masterUser;
            if (master.isNull() || master->waitBlock(masterUser) != 0) {
                master.clear();
                return;
            }
            for (int k = 0; k < kVersions; ++k) {
                const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), catalog.index);
                master->appendVersion(master->createVersion(settings, DbID()));
            }
            // The first write loads the versions and their settings; then each version gets a
            // second layer, every option of the default table in both.
            if (!master->justWrite()) {
                master.clear();
                return;
            }
            for (const DbID &id : master->versions()) {
                const BaseAssetPtr found = AssetManager::instance().getAsset(id, "", false);
                auto *version = dynamic_cast<VersionAsset *>(found.asset());
                const AssetPtr<SettingsAsset> settings = version ? version->settingsAsset() : AssetPtr<SettingsAsset>();
                if (settings.isNull() || !settings->settings()->mainLayer()) {
                    master.clear();
                    return;
                }
                QMutexLocker<AssetMutex> lock(settings->assetMutex());
                *settings->settings()->mainLayer()->options() = OptionList(false);
                QMap<int, SettingsRegion *> noRegions;
                auto *layer = new SettingsLayer(new OptionList(false), noRegions);
                layer->setLayerID(1);
                layer->setLayerPos(-1);
                settings->settings()->addLayer(layer);
            }
        }).join();
    }
};

// Whether the fixture is there; the benchmark is skipped with the reason when not.
bool ready(benchmark::State &state, const SidecarMaster &fixture)
{
    if (fixture.master.isNull())
        state.SkipWithError("the master could not be written");
    return !fixture.master.isNull();
}

void BM_OwnSidecarWrite_Lumora(benchmark::State &state)
{
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return;
    }
    SidecarMaster fixture;
    if (!ready(state, fixture))
        return;
    for (auto _ : state) {
        if (!fixture.master->justWrite()) {
            state.SkipWithError("write failed");
            return;
        }
    }
    QFile written(fixture.sidecar);
    written.open(QIODevice::ReadOnly);
    const QByteArray text = written.readAll();
    state.counters["bytes"] = double(text.size());
    state.counters["options_per_version"] = double(text.count("mopt:") - text.count("xmlns:mopt")) / kVersions;
    state.counters["limit_ms"] = 50;
}

void BM_OwnSidecarWrite_ToolkitParseSerialise(benchmark::State &state)
{
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return;
    }
    SidecarMaster fixture;
    if (!ready(state, fixture))
        return;
    QFile file(fixture.sidecar);
    file.open(QIODevice::ReadOnly);
    const QByteArray text = file.readAll();
    file.close();
    for (auto _ : state) {
        SXMPMeta meta;
        meta.ParseFromBuffer(text.constData(), XMP_StringLen(text.size()));
        XQString out;
        meta.SerializeToBuffer(&out, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        QFile target(fixture.sidecar + QStringLiteral(".peer"));
        target.open(QIODevice::WriteOnly | QIODevice::Truncate);
        target.write(out.toUtf8());
    }
}

} // namespace

BENCHMARK(BM_OwnSidecarWrite_Lumora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnSidecarWrite_ToolkitParseSerialise)->Unit(benchmark::kMillisecond);

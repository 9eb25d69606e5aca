#pragma once

// A test catalog with a folder of image files and versions of its masters, made through the
// program's own allocators and children, for the proxy, preparation and preflight tests.

#include "AssetRequestor.h"
#include "AssetTestSupport.h"
#include "BatchAsset.h"
#include "BatchControllerAsset.h"
#include "BatchTestSupport.h"
#include "CatalogTables.h"
#include "MasterTestSupport.h"
#include "NewSettingsTable.h"
#include "ProxyVersionAsset.h"
#include "RendererTestSupport.h"
#include "ResourceManager.h"
#include "TMResource.h"
#include "SettingsTable.h"
#include "SpawnedTool.h"
#include "VersionAllocator.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <vector>

namespace batchtest {

// Every worker of the IO resource held in a task of its own until open() (or the end of the
// scope): what is queued there meanwhile stays queued, and what loads elsewhere goes on.
class IoWorkersHeld
{
public:
    IoWorkersHeld()
    {
        TMResource *io = ResourceManager::io();
        for (int i = 0; io && i < io->maxConcurrent(); ++i) {
            AssetPtr<assettest::TestAsset> hold(new assettest::TestAsset(Asset::s_allocator, BaseAssetPtr(), io));
            hold->body = [this](assettest::TestAsset &self) {
                m_started.fetch_add(1);
                m_gate.wait();
                return self.finish(0);
            };
            hold->waitRedispatch()->lock()->unlock();
            m_holds.push_back(hold);
        }
        m_allHeld = waitUntil([this] { return m_started.load() == int(m_holds.size()); });
    }
    ~IoWorkersHeld() { open(); }
    // Whether every IO worker took its hold.
    bool allHeld() const { return m_allHeld; }
    // Lets the workers go, and waits until each hold has ended.
    void open()
    {
        m_gate.open();
        for (const AssetPtr<assettest::TestAsset> &hold : m_holds)
            waitUntil([&hold] { return !hold->isActive(); });
        m_holds.clear();
    }

private:
    assettest::Gate m_gate;
    std::atomic<int> m_started{0};
    std::vector<AssetPtr<assettest::TestAsset>> m_holds;
    bool m_allHeld = false;
};

class BatchCatalogTest : public librarytest::MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!ResourceManager::cpu())
            lumoratest::keepForProcess(new ResourceManager());
    }

    // A new version of the file's master, which is loaded first.
    AssetPtr<VersionAsset> versionOf(const QString &name)
    {
        const AssetPtr<ImageMasterAsset> master = importedMaster(name);
        if (master.isNull())
            return AssetPtr<VersionAsset>();
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = master->createVersion(settings, DbID());
        EXPECT_TRUE(id.isValid());
        return AssetPtr<VersionAsset>(VersionAllocator::instance()->findAsset(id));
    }

    // A version of a pattern TIFF of that size written into the folder.
    AssetPtr<VersionAsset> tiffVersion(const QString &name, int width, int height)
    {
        EXPECT_TRUE(rendertest::writeTiff(pathOf(name), rendertest::patternImage(width, height, 8)));
        return versionOf(name);
    }

    // A version of a JPEG written into the folder, with the little EXIF a camera's has (a file
    // without any is refused by the metadata asset that output waits for).
    AssetPtr<VersionAsset> jpegVersion(const QString &name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(x * 4 % 256, y * 4 % 256, 128));
        EXPECT_TRUE(image.save(pathOf(name), "JPG", 95));
        const lumoratest::ToolResult tagged = lumoratest::spawnTool(
            QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Lumora"),
                                         QStringLiteral("-Model=Test"), pathOf(name)});
        EXPECT_TRUE(tagged.finished && tagged.exitCode == 0) << "exiftool could not tag the JPEG";
        return versionOf(name);
    }

    // A proxy over the version, as the preflight makes it.
    static AssetPtr<ProxyVersionAsset> proxyOf(const AssetPtr<VersionAsset> &version)
    {
        AssetPtr<ProxyVersionAsset> proxy(new ProxyVersionAsset(version));
        proxy->setVTI(version->vti());
        return proxy;
    }

    // Runs the step in a task on a worker until it no longer waits; its answer, and how many
    // runs it took.
    static bool onWorker(const std::function<bool()> &step, int *runs = nullptr)
    {
        AssetPtr<assettest::TestAsset> task(new assettest::TestAsset(Asset::s_allocator));
        task->body = [step](assettest::TestAsset &self) { return self.finish(step() ? 0 : 1); };
        const int error = assettest::waitOnThread(BaseAssetPtr(task.get()));
        if (runs)
            *runs = task->runs.load();
        return error == 0;
    }

    // Stages the batch asset as the controller does (its preflight, which gives it its proxy)
    // and runs it to its end at the controller's priority, which the renderers ask of whoever
    // waits for them; the error on its wait list.
    static int runStaged(const AssetPtr<BatchAsset> &asset)
    {
        EXPECT_TRUE(onWorker([&] {
            asset->preflightAsset(nullptr);
            return true;
        }));
        AssetRequestor requestor;
        requestor.setBasePriority(BatchControllerAsset::kBasePriority);
        requestor.addAsset(BaseAssetPtr(asset.get()), 0);
        requestor.startAsset(BaseAssetPtr(asset.get()));
        EXPECT_TRUE(waitUntil([&] { return !asset->isActive(); }));
        requestor.removeAsset(BaseAssetPtr(asset.get()));
        return asset->waitList()->error();
    }

    // The stored rows of the version and of its settings, as sqlite3 reads them.
    QString storedRows(const AssetPtr<VersionAsset> &version)
    {
        const QString base = m_catalog.file("base");
        const QString store = m_catalog.file("settings");
        const qint64 settings = version->vti().getSettingsID().id();
        return lumoratest::cli(base, QStringLiteral("SELECT * FROM Version WHERE id = %1;").arg(version->getID().id()))
               + lumoratest::cli(store, QStringLiteral("SELECT * FROM Settings WHERE id = %1;").arg(settings))
               + lumoratest::cli(store, QStringLiteral("SELECT * FROM NewSettings WHERE settingsID = %1 ORDER BY 1, 2, 3;").arg(settings));
    }
};

} // namespace batchtest

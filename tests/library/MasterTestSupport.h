#pragma once

// Test helpers of the catalog object assets: a test catalog with a folder of image files, the
// option and metadata tables and a modulator as start-up makes them, and waits on a thread of
// their own.

#include "AssetTestSupport.h"
#include "LibraryTestSupport.h"

#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "ExifAsset.h"
#include "FactoryTables.h"
#include "Globals.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "MModulator.h"
#include "MetadataTestSupport.h"
#include "PathAllocator.h"
#include "ResourceManager.h"
#include "TestSupport.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace librarytest {

// The corpus JPEG the master tests read: a Canon camera's file with EXIF, rotated (orientation 6).
inline QString corpusJpeg()
{
    return lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Canon_EOS5D-MIII__K6A7946.JPG");
}

// Records the notices of each asset instead of delivering them, for its lifetime.
class AssetNotices : public AssetNoticeSink
{
public:
    AssetNotices() : m_previous(Asset::noticeSink()) { Asset::setNoticeSink(this); }
    ~AssetNotices() override { Asset::setNoticeSink(m_previous); }
    void assetChanged(Asset *asset) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_changed[asset];
        }
        m_condition.notify_all();
    }
    void childrenAdded(Asset *asset, const QList<ContainerChildItem> &children) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_added[asset].append(children);
    }
    void childrenRemoved(Asset *asset, const QList<ContainerChildItem> &children) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_removed[asset].append(children);
    }
    int changed(Asset *asset)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_changed[asset];
    }
    // Waits (at most ten seconds) until the asset was announced changed that many times.
    bool waitForChanged(Asset *asset, int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_condition.wait_for(lock, std::chrono::seconds(10), [&] { return m_changed[asset] >= count; });
    }
    QList<QList<ContainerChildItem>> added(Asset *asset)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_added[asset];
    }

    QList<QList<ContainerChildItem>> removed(Asset *asset)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_removed[asset];
    }

private:
    AssetNoticeSink *m_previous;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::map<Asset *, int> m_changed;
    std::map<Asset *, QList<QList<ContainerChildItem>>> m_added;
    std::map<Asset *, QList<QList<ContainerChildItem>>> m_removed;
};

// What catalog object assets need of the start-up, in a test process or a child process of
// one: workers, the allocators, the XMP toolkit with the program's schemas, the option and
// metadata tables (built once: assets cached past a test keep lists made over them) and the
// modulator. False when the XMP toolkit did not start.
inline bool startCatalogObjects()
{
    if (!ResourceManager::io())
        lumoratest::keepForProcess(new ResourceManager(2, 2));
    MemoryManager::instance();
    static const bool tablesBuilt = [] {
        if (!SXMPMeta::Initialize())
            return false;
        SXMPMeta schemas;
        registerXMP(schemas);
        lumoratest::keepForProcess(new FactoryTables);
        lumoratest::keepForProcess(new lumoratest::ExifTables);
        return true;
    }();
    if (tablesBuilt && !globals->modulator())
        MModulator::createForGlobals(*globals);
    return tablesBuilt;
}

class MasterTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(startCatalogObjects()) << "the XMP toolkit did not start";
        ASSERT_TRUE(m_files.isValid());
    }

    QString folder() const { return QDir(m_files.path()).canonicalPath(); }
    QString pathOf(const QString &name) const { return folder() + u'/' + name; }

    // Copies a file into the folder under the name, writable.
    void copyInto(const QString &source, const QString &name) const
    {
        ASSERT_TRUE(QFile::copy(source, pathOf(name))) << source.toStdString();
        QFile::setPermissions(pathOf(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    BaseAssetPtr folderNode() const { return PathAllocator::instance()->findAsset(MString(folder()), db()); }

    AssetPtr<ImageMasterAsset> masterOf(const QString &name) const
    {
        const BaseAssetPtr node = folderNode();
        if (node.isNull())
            return AssetPtr<ImageMasterAsset>();
        return ImageMasterAllocator::instance()->findAsset(MString(name), node->id());
    }

    // The master of a file of the folder, loaded as the import loads it: its reader, then the
    // metadata the reader reads (a rendered file's reader learns its size there), then the row's
    // camera text and size from the reader. Null, with a failure, when the master did not load.
    AssetPtr<ImageMasterAsset> importedMaster(const QString &name) const
    {
        const AssetPtr<ImageMasterAsset> master = masterOf(name);
        EXPECT_FALSE(master.isNull());
        if (master.isNull())
            return master;
        EXPECT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
        if (waitFor(BaseAssetPtr(master->cameraReaderAsset().get())) == 0) {
            waitFor(BaseAssetPtr(master->exifAsset().get()));
            master->updateProperties();
        }
        return master;
    }

    // Makes the version the master's principal one: its place in the folder's container.
    void makePrincipal(ImageMasterAsset &master, const DbID &version)
    {
        ContainerItem folderContainer;
        folderContainer.setPathID(folderNode()->id());
        ASSERT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(folderContainer, db()));
        ContainerChildItem child;
        child.setID(version);
        child.setMaster(master.getID());
        child.setType(2);
        ASSERT_TRUE(CatalogTables::instance().containerTable()->addChildItem(folderContainer, child, false));
        master.setMasterVersionHID(child.hid());
    }

    // Waits for the asset on a thread of its own (ThreadSanitizer loses the locks of the main
    // thread, which starts child processes) and answers the wait's error.
    static int waitFor(const BaseAssetPtr &asset) { return assettest::waitOnThread(asset); }

    // Runs the function on a thread of its own.
    template <typename Function>
    static void onWorker(Function function)
    {
        std::thread worker(function);
        worker.join();
    }

    QTemporaryDir m_files;
};

} // namespace librarytest

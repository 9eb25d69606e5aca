// The live object of one image file: its rows, its file's state, its children and its keys.

#include "MasterTestSupport.h"

#include "AssetManager.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "MasterTable.h"
#include "MasterTableItem.h"
#include "MSqlQuery.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QImage>

#include <atomic>

using librarytest::MasterTest;

namespace {

// A child from the heavy allocator, which its master lets go as soon as nobody else holds it.
class HeavyChild : public IoAsset
{
public:
    explicit HeavyChild(const BaseAssetPtr &master) : IoAsset(master, Asset::s_heavyAllocator) { ++s_live; }
    ~HeavyChild() override { --s_live; }
    bool valid() override { return true; }
    static inline std::atomic<int> s_live{0};
};

class ImageMasterTest : public MasterTest
{
protected:
    // A loaded master of a copy of the corpus JPEG.
    AssetPtr<ImageMasterAsset> loadedMaster(const QString &name = QStringLiteral("IMG_0108.JPG"))
    {
        copyInto(librarytest::corpusJpeg(), name);
        AssetPtr<ImageMasterAsset> master = masterOf(name);
        EXPECT_FALSE(master.isNull());
        if (!master.isNull()) {
            EXPECT_EQ(waitFor(master), 0);
        }
        return master;
    }
};

} // namespace

// The first run adds the file's rows and takes their id, after waiting for its folder node (new
// and not yet run here); one file has one master.
TEST_F(ImageMasterTest, FirstRunAddsTheRowsAndTakesTheirId)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<ImageMasterAsset> master = loadedMaster();
    ASSERT_TRUE(master->valid());
    const DbID id = master->getID();
    ASSERT_TRUE(id.isValid());
    EXPECT_TRUE(master->isFresh());
    EXPECT_TRUE(master->fileExists());
    EXPECT_EQ(master->filePathName().qstring(), pathOf(QStringLiteral("IMG_0108.JPG")));
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"),
                              QStringLiteral("SELECT filename FROM MasterFile WHERE id = %1;"
                                             "SELECT count(*) FROM Master WHERE id = %1;")
                                  .arg(id.id())),
              QStringLiteral("IMG_0108.JPG\n1"));
    EXPECT_EQ(masterOf(QStringLiteral("IMG_0108.JPG")).asset(), master.asset());
    EXPECT_EQ(ImageMasterAllocator::instance()->findAsset(id).asset(), master.asset());
    EXPECT_EQ(master->caption(), QStringLiteral("ImageMaster"));
    EXPECT_EQ(master->manager(), &AssetManager::instance());
}

// A hint equal to the known state does nothing; a file that went makes the master run again,
// note it and tell its requestors once.
TEST_F(ImageMasterTest, ExistenceHintRunsTheMasterAgain)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    librarytest::AssetNotices notices;
    const AssetPtr<ImageMasterAsset> master = loadedMaster();
    ASSERT_TRUE(master->fileExists());
    const int before = notices.changed(master.asset());
    master->fileExistsHint(true);
    EXPECT_FALSE(master->isActive());
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("IMG_0108.JPG"))));
    master->fileExistsHint(false);
    ASSERT_TRUE(notices.waitForChanged(master.asset(), before + 1));
    EXPECT_EQ(waitFor(master), 0);
    EXPECT_FALSE(master->fileExists());
    EXPECT_TRUE(master->valid()) << "the row still stands for the file";
    EXPECT_EQ(notices.changed(master.asset()), before + 1);
}

// Sizes per mip level follow the shared rule: each side halved per level, rounded down.
TEST_F(ImageMasterTest, MipSizes)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    AssetPtr<ImageMasterAsset> master = loadedMaster();
    MasterTableItem row = CatalogTables::instance().masterTable()->getItem(master->getID());
    row.setFileWidth(6001);
    row.setFileHeight(4001);
    ASSERT_TRUE(CatalogTables::instance().masterTable()->updateItem(row));
    int loaded = -1;
    onWorker([&] { loaded = master->runInline(); });
    ASSERT_EQ(loaded, 0);
    const struct {
        int mip;
        QSize size;
    } cases[] = {{0, {6001, 4001}}, {1, {3000, 2000}}, {2, {1500, 1000}}, {4, {375, 250}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mip);
        EXPECT_EQ(master->mipSize(c.mip), c.size);
    }
}

// The record is stale when the file's date changed, and, unless only the file counts, when its
// sidecar appeared, changed or went.
TEST_F(ImageMasterTest, StalenessFollowsTheFileAndItsSidecar)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString name = QStringLiteral("IMG_0108.JPG");
    copyInto(librarytest::corpusJpeg(), QStringLiteral("IMG_0108.JPG.XMP"));
    const AssetPtr<ImageMasterAsset> master = loadedMaster(name);
    EXPECT_FALSE(master->isStale(false));
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("IMG_0108.JPG.XMP"))));
    EXPECT_FALSE(master->isStale(true));
    EXPECT_TRUE(master->isStale(false)) << "sidecar deleted";

    const AssetPtr<ImageMasterAsset> other = loadedMaster(QStringLiteral("IMG_0109.JPG"));
    EXPECT_FALSE(other->isStale(false));
    copyInto(librarytest::corpusJpeg(), QStringLiteral("IMG_0109.XMP"));
    EXPECT_FALSE(other->isStale(true));
    EXPECT_TRUE(other->isStale(false)) << "sidecar created";
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("IMG_0109.XMP"))));
    EXPECT_FALSE(other->isStale(false));
    QFile file(pathOf(QStringLiteral("IMG_0109.JPG")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-86400), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(other->isStale(true)) << "file changed";
}

// A child is made once; a heavy child goes as soon as its last outside holder lets go, a
// lightweight one stays while the master is held and goes with purge.
TEST_F(ImageMasterTest, ChildrenAreMadeOnceAndLetGo)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    MasterChildMakers saved = MasterChildMakers::installed();
    MasterChildMakers::installed().rawData = [](const AssetPtr<ImageMasterAsset> &master) -> Asset * {
        return new HeavyChild(master);
    };
    MasterChildMakers::installed().autoNoiseProfile = [](const AssetPtr<ImageMasterAsset> &master, int) -> Asset * {
        return new HeavyChild(master);
    };
    MasterChildMakers::installed().originalThumb = nullptr;
    const AssetPtr<ImageMasterAsset> master = loadedMaster();
    {
        const AssetPtr<ExifAsset> exif = master->exifAsset();
        EXPECT_EQ(master->exifAsset().asset(), exif.asset());
        EXPECT_EQ(exif->imageMaster().asset(), master.asset());
        EXPECT_EQ(master->cameraReaderAsset().asset(), master->cameraReaderAsset().asset());
        const BaseAssetPtr raw = master->rawDataAsset();
        EXPECT_EQ(master->rawDataAsset().asset(), raw.asset());
        EXPECT_EQ(HeavyChild::s_live.load(), 1);
        EXPECT_FALSE(master->autoNoiseProfileAsset(4).isNull());
        EXPECT_TRUE(master->originalThumbAsset().isNull()) << "no maker installed";
    }
    EXPECT_EQ(HeavyChild::s_live.load(), 0);
    EXPECT_EQ(master->childRefs(), 2) << "the EXIF and camera reader assets stay while the master is held";
    master->purge();
    EXPECT_EQ(master->childRefs(), 0);
    MasterChildMakers::installed() = saved;
}

TEST_F(ImageMasterTest, NoiseProfileLevelAboveFourIsRefused)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AssetPtr<ImageMasterAsset> master = loadedMaster();
    EXPECT_DEATH(master->autoNoiseProfileAsset(5), "autoNoiseProfileAsset: Asking for too big a mip");
}

// After dissociate the file's key and row id yield a new master; the old one stays invalid.
TEST_F(ImageMasterTest, DissociateFreesTheKey)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<ImageMasterAsset> master = loadedMaster();
    const DbID id = master->getID();
    master->dissociate();
    EXPECT_FALSE(master->valid());
    EXPECT_TRUE(master->fileName().qstring().endsWith(QStringLiteral("}.dead")));
    const AssetPtr<ImageMasterAsset> fresh = masterOf(QStringLiteral("IMG_0108.JPG"));
    ASSERT_FALSE(fresh.isNull());
    EXPECT_NE(fresh.asset(), master.asset());
    EXPECT_EQ(waitFor(fresh), 0);
    EXPECT_EQ(fresh->getID(), id) << "the rows stay the file's";
    EXPECT_NE(waitFor(master), 0) << "a dissociated master does not load again";
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"), QStringLiteral("SELECT count(*) FROM MasterFile;")),
              QStringLiteral("1"));
}

// A catalog that cannot answer the row look-up fails the load: the master keeps its catalog, so
// that loading it again fails again instead of stopping the program.
TEST_F(ImageMasterTest, ALoadWithoutARowFailsAndKeepsTheCatalog)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(pathOf(QStringLiteral("a.jpg")), "JPG"));
    ASSERT_FALSE(folderNode().isNull());
    ASSERT_EQ(waitFor(folderNode()), 0);
    {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE MasterFile")));
    }
    const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("a.jpg"));
    ASSERT_FALSE(master.isNull());
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        EXPECT_NE(waitFor(master), 0);
        EXPECT_EQ(master->database(), db());
        EXPECT_FALSE(master->valid());
    }
}

// A thread that reads paths (as runInline does around its own reads) reads them again while a
// writer waits for the path lock: the master loads and names its file instead of deadlocking.
TEST_F(ImageMasterTest, NestedPathReadsPassAWaitingWriter)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    copyInto(librarytest::corpusJpeg(), QStringLiteral("IMG_0108.JPG"));
    lumoratest::expectEnds(lumoratest::kHangSeconds, [&] {
        const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("IMG_0108.JPG"));
        ASSERT_FALSE(master.isNull());
        ASSERT_EQ(waitFor(master->pathAsset()), 0);
        PathLock *lock = PathAsset::rwLock();
        onWorker([&] {
            PathReadLocker outer(lock);
            std::thread writer([lock] { PathWriteLocker write(lock); });
            while (lock->waitingWriters() == 0)
                std::this_thread::yield();
            EXPECT_EQ(master->runInline(), 0);
            EXPECT_EQ(master->filePathName().qstring(), pathOf(QStringLiteral("IMG_0108.JPG")));
            outer.unlock();
            writer.join();
        });
        EXPECT_TRUE(master->valid());
    });
}

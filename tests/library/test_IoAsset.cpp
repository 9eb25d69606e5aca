#include "LibraryTestSupport.h"

#include "DbidNamedAllocator.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "ResourceManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using librarytest::KindAsset;

namespace {

// An IO asset with no work of its own: the base's run.
class PlainIoAsset : public IoAsset
{
public:
    PlainIoAsset() : IoAsset(BaseAssetPtr(), librarytest::allocatorNamed("Asset")) {}
};

class BytesAsset : public IoDataAsset
{
public:
    BytesAsset() : IoDataAsset(BaseAssetPtr(), librarytest::allocatorNamed("Asset")) {}
    void fill(const char *text)
    {
        const std::size_t size = std::strlen(text);
        buffer().allocate(size, -1);
        buffer().copy(reinterpret_cast<const unsigned char *>(text), size);
        setLoaded(true);
    }
    TMReturnStatus run() override { return IoAsset::run(); }
};

class IoAssetTest : public lumoratest::CatalogTest
{
};

} // namespace

// A plain IO asset that is waited for completes at once with error 1.
TEST(IoAsset, PlainAssetCompletesWithError1)
{
    if (!ResourceManager::io())
        lumoratest::keepForProcess(new ResourceManager(2, 2));
    ASSERT_NE(ResourceManager::io(), nullptr);
    AssetPtr<PlainIoAsset> asset(new PlainIoAsset);
    EXPECT_FALSE(asset->valid());
    // Waited for on a thread of its own: ThreadSanitizer loses the locks of a thread that started
    // a child process, as the main thread does for the sqlite3 program in other tests.
    int error = -1;
    std::thread waiter([&] {
        AutoUser user;
        error = asset->waitBlock(user);
    });
    waiter.join();
    EXPECT_EQ(error, 1);
}

// The path asset is found once and kept; setPath makes the next call find the new folder's.
TEST_F(IoAssetTest, PathAssetFollowsThePathId)
{
    const BaseAssetPtr first = PathAllocator::instance()->findAsset(MString("/one"), db());
    const BaseAssetPtr second = PathAllocator::instance()->findAsset(MString("/two"), db());
    AssetPtr<PlainIoAsset> asset(new PlainIoAsset);
    asset->setPath(first->id());
    const AssetPtr<PathAsset> found = asset->pathAsset();
    EXPECT_EQ(found.asset(), first.asset());
    EXPECT_EQ(asset->pathAsset(), found);
    asset->setPath(second->id());
    EXPECT_EQ(asset->pathAsset().asset(), second.asset());
}

TEST(IoAssetDeathTest, PathAssetNeedsAPathId)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            AssetPtr<PlainIoAsset> asset(new PlainIoAsset);
            asset->pathAsset();
        },
        "Need a pathid in ioAsset::pathAsset");
}

// A data asset is valid once filled; its bytes outlive it while a reader holds a copy.
TEST(IoDataAsset, BytesOutliveTheAssetInACopy)
{
    AssetPtr<BytesAsset> asset(new BytesAsset);
    EXPECT_FALSE(asset->valid());
    asset->fill("raw bytes");
    EXPECT_TRUE(asset->valid());
    TBufferedPointer<unsigned char> copy = asset->buffer();
    asset.clear();
    char read[10] = {};
    copy.seek(0);
    copy.copyTo(reinterpret_cast<unsigned char *>(read), 9);
    EXPECT_STREQ(read, "raw bytes");
}

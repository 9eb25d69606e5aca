#include "AssetTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <barrier>
#include <thread>
#include <vector>

using namespace assettest;

namespace {


std::vector<AssetPtr<TestAsset>> make(Allocator *allocator, int count, std::atomic<int> *destroyed = nullptr)
{
    std::vector<AssetPtr<TestAsset>> assets;
    for (int i = 0; i < count; ++i)
        assets.emplace_back(new TestAsset(allocator, BaseAssetPtr(), nullptr, destroyed));
    return assets;
}

} // namespace

TEST(CachingAllocatorSizes, CacheSizeScalesWithAMinimumAndRaisesThePurgeLimit)
{
    struct Case {
        const char *memory; // MB; the cache factor is half the clamped size in GB
        unsigned int purge, cache, minimum;
        int purgeLimit, cacheSize;
    };
    const Case cases[] = {
        {"3072", 100, 8, 0, 300, 12},  // cache factor 1.5
        {"512", 100, 8, 2, 50, 2},     // cache factor 0.25
        {"512", 100, 8, 12, 50, 12},   // raised to the minimum
        {"512", 8, 8, 12, 12, 12},     // the purge limit is raised to the cache size
        {"2048", 200, 200, 50, 400, 200},
        {"3072", 2147483647u, 2147483647u, 2147483647u, 2147483647, 2147483647},
        {"3072", 10, 0, 0, 30, 1},     // a cache holds at least one asset
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.memory << " MB, " << c.purge << "/" << c.cache << "/" << c.minimum);
        ScopedMemory memory(c.memory);
        TestCachingAllocator allocator(c.purge, c.cache, c.minimum);
        EXPECT_EQ(allocator.purgeLimitValue(), c.purgeLimit);
        EXPECT_EQ(allocator.cacheSize(), c.cacheSize);
    }
}

class CachingAllocatorTest : public ::testing::Test
{
protected:
    ScopedMemory m_memory{"2048"}; // size factor 2, cache factor 1
};

// Cache size 2: A and B are cached as they come; C is not. Touching C caches it and pushes B
// out of the cache, whose cache reference goes at the end of the touch.
TEST_F(CachingAllocatorTest, TouchMovesAnAssetIntoTheCache)
{
    TestCachingAllocator allocator(50, 2, 0);
    ASSERT_EQ(allocator.cacheSize(), 2);
    auto assets = make(&allocator, 3);
    Asset *a = assets[0].asset(), *b = assets[1].asset(), *c = assets[2].asset();
    EXPECT_TRUE(a->links().isCached());
    EXPECT_TRUE(b->links().isCached());
    EXPECT_FALSE(c->links().isCached());
    EXPECT_EQ(allocator.cacheCursor(), b);
    EXPECT_EQ(a->refs(), 2);
    EXPECT_EQ(c->refs(), 1);
    EXPECT_TRUE(allocator.checkList());

    c->touch();
    EXPECT_EQ(allocator.listOrder(), raw(assets, {2, 0, 1}));
    EXPECT_TRUE(c->links().isCached());
    EXPECT_FALSE(b->links().isCached());
    EXPECT_EQ(allocator.cacheCursor(), a);
    EXPECT_EQ(c->refs(), 2);
    EXPECT_EQ(b->refs(), 1);
    EXPECT_EQ(allocator.cacheReferences(b), 0);
    EXPECT_EQ(allocator.cacheReferences(c), 1);
    EXPECT_EQ(allocator.queuedDerefs(), 0);
    EXPECT_TRUE(allocator.checkList());

    // Touching the cursor asset: it moves to the head, the cursor to its predecessor, and no
    // reference changes.
    a->touch();
    EXPECT_EQ(allocator.listOrder(), raw(assets, {0, 2, 1}));
    EXPECT_EQ(allocator.cacheCursor(), c);
    EXPECT_EQ(a->refs(), 2);
    EXPECT_EQ(c->refs(), 2);
    EXPECT_TRUE(allocator.checkList());

    EXPECT_EQ(allocator.status(), QStringLiteral("3 assets, 2 cached (100%), 0 purged (3%)"));
}

TEST_F(CachingAllocatorTest, CacheKeepsAReleasedAssetUntilItFallsOut)
{
    TestCachingAllocator allocator(50, 2, 0);
    std::atomic<int> destroyed{0};
    auto assets = make(&allocator, 3, &destroyed);
    assets[0].clear();
    EXPECT_EQ(destroyed, 0) << "held by the cache";
    assets[2]->touch(); // C into the cache; B falls out, A is the cursor
    EXPECT_EQ(destroyed, 0);
    assets[1]->touch(); // B back in; A falls out and goes with its last reference
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(allocator.assetCount(), 2);
    EXPECT_TRUE(allocator.checkList());
    EXPECT_EQ(allocator.status(), QStringLiteral("2 assets, 2 cached (100%), 0 purged (2%)"));
    assets.clear();
    EXPECT_EQ(destroyed, 1) << "the cache holds the other two";
}

TEST_F(CachingAllocatorTest, RemovingACachedAssetCachesTheNextOne)
{
    TestCachingAllocator allocator(50, 2, 0);
    auto assets = make(&allocator, 4); // A B | C D
    Asset *c = assets[2].asset();
    ASSERT_FALSE(c->links().isCached());
    // Destroyed while cached (a subclass removes assets this way when it renames them).
    Asset *b = assets[1].asset();
    b->removeReference(); // the cache's reference, so that only the pointer's is left
    assets[1].clear();
    EXPECT_TRUE(c->links().isCached());
    EXPECT_EQ(c->refs(), 2);
    EXPECT_EQ(allocator.cacheReferences(c), 1);
    EXPECT_EQ(allocator.cacheCursor(), c);
    EXPECT_TRUE(allocator.checkList());
    EXPECT_EQ(allocator.status(), QStringLiteral("3 assets, 2 cached (100%), 0 purged (3%)"));
}

// The last reference of the first asset behind the cache goes at the moment a cached asset
// leaves the list (here destroyed directly, as a subclass that removes an asset does) and hands
// that asset a cache reference. The allocator's decision under its list lock sees the new
// reference, and the asset lives on, held by the cache, instead of being deleted under the
// cache's hands.
TEST_F(CachingAllocatorTest, CacheReferenceWinsAgainstAConcurrentLastRelease)
{
    TestCachingAllocator allocator(50, 2, 0);
    std::atomic<int> destroyed{0};
    AssetPtr<TestAsset> a(new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed));
    auto *b = new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed);
    AssetPtr<TestAsset> c(new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed));
    Asset *rawC = c.asset();
    ASSERT_FALSE(rawC->links().isCached());
    Gate deciding, decide;
    std::atomic<bool> first{true};
    allocator.beforeDecision = [&] {
        if (first.exchange(false)) {
            deciding.open();
            decide.wait();
        }
    };
    std::thread releaser([&] { c.clear(); }); // C's last reference
    deciding.wait();
    ASSERT_EQ(rawC->refs(), 0);
    delete b; // B leaves the cache: C is next and receives a cache reference
    decide.open();
    releaser.join();
    EXPECT_EQ(destroyed, 1) << "only B";
    EXPECT_TRUE(rawC->isGood());
    EXPECT_EQ(rawC->refs(), 1);
    EXPECT_TRUE(rawC->links().isCached());
    EXPECT_TRUE(allocator.checkList());

    // Later it falls out of the cache like any other asset and goes.
    auto more = make(&allocator, 1, &destroyed);
    more[0]->touch();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(allocator.listOrder(), std::vector<Asset *>({more[0].asset(), a.asset()}));
    EXPECT_TRUE(allocator.checkList());
}

TEST_F(CachingAllocatorTest, PurgeZoneWorksBehindTheCache)
{
    TestCachingAllocator allocator(1, 2, 0); // purge limit 2 = cache size 2
    ASSERT_EQ(allocator.purgeLimitValue(), 2);
    auto assets = make(&allocator, 3);
    for (auto &asset : assets)
        asset->data = true;
    assets[2]->touch(); // B leaves cache and kept zone together
    EXPECT_EQ(assets[1]->purges, 1);
    EXPECT_FALSE(assets[1]->links().isCached());
    EXPECT_TRUE(assets[1]->links().isPurged());
    EXPECT_TRUE(allocator.checkList());
    EXPECT_EQ(allocator.status(), QStringLiteral("3 assets, 2 cached (100%), 1 purged (150%)"));
}

// Threads make, use and drop assets of one caching allocator at random. Every asset is deleted
// once at most, cache references are all accounted for, and what is left is exactly the cache.
TEST_F(CachingAllocatorTest, ConcurrentUseKeepsTheCacheConsistent)
{
    constexpr int kThreads = 4;
    constexpr int kSteps = 2000;
    TestCachingAllocator allocator(4, 6, 0);
    std::atomic<int> made{0}, destroyed{0}, lostWhileUsed{0};
    auto shared = make(&allocator, 10, &destroyed);
    made += 10;
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            QRandomGenerator random(t + 7);
            start.arrive_and_wait();
            for (int step = 0; step < kSteps; ++step) {
                AssetPtr<TestAsset> asset;
                if (random.bounded(3) == 0) {
                    asset = new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed);
                    ++made;
                } else {
                    asset = shared[random.bounded(10)];
                }
                AutoUser user;
                user.use(asset);
                asset->data = true;
                lostWhileUsed += !asset->data.load();
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(lostWhileUsed, 0);
    EXPECT_TRUE(allocator.checkList());
    EXPECT_EQ(allocator.queuedDerefs(), 0);
    shared.clear();
    // Only the cache holds assets now: one more touch of a fresh asset works off any leftovers.
    auto last = make(&allocator, 1, &destroyed);
    ++made;
    last[0]->touch();
    last.clear();
    EXPECT_EQ(made - destroyed, allocator.assetCount());
    EXPECT_LE(allocator.assetCount(), allocator.cacheSize());
    for (Asset *asset : allocator.listOrder()) {
        EXPECT_EQ(asset->refs(), 1);
        EXPECT_EQ(allocator.cacheReferences(asset), 1);
    }
    EXPECT_TRUE(allocator.checkList());
}

#include "AssetTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <barrier>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

using namespace assettest;

namespace {

// Allocators made inside see a size factor of exactly 1 (1024 MB, no preference).
class AnonAllocatorTest : public ::testing::Test
{
protected:
    ScopedMemory m_memory{"1024"};

    // New assets with data, in registration order.
    std::vector<AssetPtr<TestAsset>> make(Allocator *allocator, int count)
    {
        std::vector<AssetPtr<TestAsset>> assets;
        for (int i = 0; i < count; ++i) {
            assets.emplace_back(new TestAsset(allocator));
            assets.back()->data = true;
        }
        return assets;
    }
};


} // namespace

TEST_F(AnonAllocatorTest, LimitOfTwoWithThreeAssets)
{
    TestAnonAllocator allocator(2);
    ASSERT_EQ(allocator.purgeLimit(), 2);
    auto assets = make(&allocator, 3);
    auto &a = assets[0], &b = assets[1], &c = assets[2];
    EXPECT_TRUE(c->links().isPurged()) << "a new asset behind the limit is only marked";
    EXPECT_FALSE(a->links().isPurged());
    EXPECT_EQ(allocator.purgeCursor(), c.asset());
    EXPECT_EQ(c->purges, 0);
    EXPECT_TRUE(allocator.checkList());

    c->touch();
    EXPECT_EQ(allocator.listOrder(), raw(assets, {2, 0, 1}));
    EXPECT_EQ(allocator.purgeCursor(), b.asset());
    EXPECT_FALSE(c->links().isPurged());
    EXPECT_TRUE(b->links().isPurged());
    EXPECT_EQ(b->purges, 1) << "pushed over the boundary with no use: purged at once";
    EXPECT_FALSE(b->valid());
    EXPECT_EQ(a->purges, 0);
    EXPECT_EQ(allocator.queuedPurges(), 0);
    EXPECT_EQ(b->refs(), 1) << "the queue's reference is gone";
    EXPECT_TRUE(allocator.checkList());
    EXPECT_EQ(allocator.status(), QStringLiteral("3 ass, 1 res, 1 max (100%)"));
}

TEST_F(AnonAllocatorTest, TouchingAKeptAssetOnlyMovesIt)
{
    TestAnonAllocator allocator(3);
    auto assets = make(&allocator, 4);
    for (auto &asset : assets)
        EXPECT_FALSE(asset->links().isCached()) << "registered at the tail: not marked";
    Asset *cursor = allocator.purgeCursor();
    ASSERT_EQ(cursor, assets[3].asset());
    assets[1]->touch();
    EXPECT_EQ(allocator.listOrder(), raw(assets, {1, 0, 2, 3}));
    EXPECT_TRUE(assets[1]->links().isCached());
    EXPECT_FALSE(assets[1]->links().isPurged());
    EXPECT_EQ(allocator.purgeCursor(), cursor);
    for (auto &asset : assets)
        EXPECT_EQ(asset->purges, 0);
    EXPECT_TRUE(allocator.checkList());
}

TEST_F(AnonAllocatorTest, DestroyingAssetsMovesTheCursor)
{
    TestAnonAllocator allocator(2);
    auto assets = make(&allocator, 4); // A B | C D
    ASSERT_EQ(allocator.purgeCursor(), assets[2].asset());

    // A kept asset goes: the cursor asset gets its data back and the cursor moves on.
    assets[0].clear();
    EXPECT_EQ(allocator.purgeCursor(), assets[3].asset());
    EXPECT_FALSE(assets[2]->links().isPurged());
    EXPECT_TRUE(allocator.checkList());

    // Again: the list no longer exceeds the limit, the cursor is gone.
    assets[1].clear();
    EXPECT_EQ(allocator.purgeCursor(), nullptr);
    EXPECT_FALSE(assets[3]->links().isPurged());
    EXPECT_TRUE(allocator.checkList());

    // The cursor asset itself goes: the cursor moves to its successor.
    auto more = make(&allocator, 2); // C D | E F
    ASSERT_EQ(allocator.purgeCursor(), more[0].asset());
    more[0].clear();
    EXPECT_EQ(allocator.purgeCursor(), more[1].asset());
    EXPECT_TRUE(allocator.checkList());
    EXPECT_EQ(allocator.assetCount(), 3);
}

TEST(AnonAllocatorLimits, ScaledCounts)
{
    struct Case {
        unsigned int count;
        double factor;
        int limit;
    };
    const Case cases[] = {
        {2147483647u, 3.0, INT_MAX},   // clamped
        {2147483647u, 0.5, 1073741823},
        {8388607u, 0.5, 4194303},
        {1000u, 3.0, 3000},
        {600u, 2.0, 1200},
        {3u, 0.5, 1},                  // truncated toward zero
        {4294967295u, 1.0, INT_MAX},   // read as unsigned, so never negative
        {0u, 2.0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnonAllocator::scaledCount(c.count, c.factor), c.limit) << c.count << " x " << c.factor;

    ScopedMemory memory("256"); // factor 0.5
    TestAnonAllocator tiny(1);
    EXPECT_EQ(tiny.purgeLimit(), 1) << "at least the most recent asset keeps its data";
    AnonAllocator unlimited(nullptr, 2147483647u, true, QStringLiteral("Unlimited"));
    EXPECT_EQ(unlimited.purgeLimit(), 1073741823);
    EXPECT_TRUE(unlimited.lightweightAssets());
    EXPECT_EQ(unlimited.caption(), QStringLiteral("Unlimited"));
    Allocator *slot = nullptr;
    AnonAllocator slotted(&slot, 5, false, QStringLiteral("Slotted"));
    EXPECT_EQ(slot, &slotted);
    EXPECT_STREQ(slotted.metaObject()->className(), "AnonAllocator");
}

TEST_F(AnonAllocatorTest, PurgedChangedMovesTheAssetUnlessTheAllocatorPurgesIt)
{
    TestAnonAllocator allocator(1);
    auto assets = make(&allocator, 3); // A | B C
    // Data that comes back by other means: the asset moves to the head like a use.
    allocator.purgedChanged(assets[2].asset(), false);
    EXPECT_EQ(allocator.listOrder(), raw(assets, {2, 0, 1}));
    EXPECT_FALSE(assets[2]->links().isPurged());
    EXPECT_TRUE(allocator.checkList());

    // While the allocator purges it, a purge that reports the change back moves nothing.
    std::vector<Asset *> during;
    assets[0]->onPurge = [&](TestAsset &self) {
        allocator.purgedChanged(&self, false);
        during = allocator.listOrder();
    };
    assets[1]->touch(); // A enters the zone and is purged
    EXPECT_EQ(assets[0]->purges, 1);
    EXPECT_EQ(during, raw(assets, {1, 2, 0}));
    allocator.purgedChanged(assets[1].asset(), true); // data gone by other means: no move
    EXPECT_EQ(allocator.listOrder(), raw(assets, {1, 2, 0}));
    EXPECT_TRUE(allocator.checkList());
}

TEST_F(AnonAllocatorTest, QueueTakesNoAssetTwiceAndNoAssetWithoutReferences)
{
    TestAnonAllocator allocator(10, true); // keeps assets whose references all went
    auto assets = make(&allocator, 2);
    allocator.queue(assets[0].asset());
    allocator.queue(assets[0].asset());
    EXPECT_EQ(allocator.queuedPurges(), 1);
    EXPECT_EQ(assets[0]->refs(), 2) << "one queue reference";
    assets[0]->links().setPurged(true);
    allocator.doDelayedPurge();
    EXPECT_EQ(assets[0]->purges, 1);
    EXPECT_EQ(assets[0]->refs(), 1);
    assets[0]->links().setPurged(false);
    // Taken off the queue, it may be queued again; out of the zone by then, it is not purged.
    allocator.queue(assets[0].asset());
    EXPECT_EQ(allocator.queuedPurges(), 1);
    allocator.doDelayedPurge();
    EXPECT_EQ(assets[0]->purges, 1);
    EXPECT_EQ(assets[0]->refs(), 1);

    // An asset kept with no references is not queued (and so not revived by the queue).
    Asset *kept = assets[1].asset();
    assets[1].clear();
    ASSERT_EQ(kept->refs(), 0);
    allocator.queue(kept);
    EXPECT_EQ(allocator.queuedPurges(), 0);
    EXPECT_EQ(kept->refs(), 0);
    delete kept;

    // Nor is an asset that nobody holds yet: it may still be under construction.
    auto *fresh = new TestAsset(&allocator);
    allocator.queue(fresh);
    EXPECT_EQ(allocator.queuedPurges(), 0);
    AssetPtr<TestAsset> held(fresh);
    allocator.queue(fresh);
    EXPECT_EQ(allocator.queuedPurges(), 1);
    allocator.doDelayedPurge();
}

TEST_F(AnonAllocatorTest, PurgeNeverRunsUnderTheListLock)
{
    TestAnonAllocator allocator(2);
    auto assets = make(&allocator, 6);
    std::atomic<int> underLock{0};
    for (auto &asset : assets)
        asset->onPurge = [&](TestAsset &) { underLock += !allocator.listLockFree(); };
    for (int round = 0; round < 3; ++round)
        for (auto &asset : assets)
            asset->touch();
    int purges = 0;
    for (auto &asset : assets)
        purges += asset->purges;
    EXPECT_GT(purges, 0);
    EXPECT_EQ(underLock, 0);
}

// An asset queued for purging while it is in use keeps its data until its last use ends.
TEST_F(AnonAllocatorTest, AssetInUseIsPurgedWhenItsLastUseEnds)
{
    TestAnonAllocator allocator(1);
    auto assets = make(&allocator, 2); // A | B
    AutoUser user;
    user.use(assets[0]); // A to the head
    assets[1]->touch(); // A is pushed into the zone while in use
    EXPECT_TRUE(assets[0]->links().isPurged());
    EXPECT_TRUE(assets[0]->valid());
    EXPECT_EQ(assets[0]->purges, 0);
    user.clear();
    EXPECT_EQ(assets[0]->purges, 1);
    EXPECT_FALSE(assets[0]->valid());
}

// Workers use assets of a small allocator at random while others are created and dropped. Data
// is never taken away while a use holds it, and the list stays consistent.
TEST_F(AnonAllocatorTest, DataInUseSurvivesConcurrentTouchesAndReleases)
{
    constexpr int kThreads = 4;
    constexpr int kAssets = 24;
    constexpr int kSteps = 3000;
    TestAnonAllocator allocator(5);
    auto assets = make(&allocator, kAssets);
    std::atomic<int> lostWhileUsed{0};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            QRandomGenerator random(t + 1);
            start.arrive_and_wait();
            for (int step = 0; step < kSteps; ++step) {
                AssetPtr<TestAsset> asset = assets[random.bounded(kAssets)];
                AutoUser user;
                user.use(asset);
                asset->data = true; // computed again if it was purged
                for (int k = 0; k < 3; ++k)
                    lostWhileUsed += !asset->data.load();
                user.clear();
                // Short-lived assets come and go through the same list.
                AssetPtr<TestAsset> temporary(new TestAsset(&allocator));
                temporary->touch();
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(lostWhileUsed, 0);
    EXPECT_EQ(allocator.queuedPurges(), 0);
    EXPECT_EQ(allocator.assetCount(), kAssets);
    EXPECT_TRUE(allocator.checkList());
    for (auto &asset : assets)
        EXPECT_EQ(asset->refs(), 1);
}

#include "TestSupport.h"
#include "AssetTestSupport.h"

#include "AssetRequestor.h"
#include "HeldQueries.h"
#include "ResourceManager.h"
#include "TMRequestor.h"

#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <thread>
#include <vector>

using namespace assettest;

namespace {

// Tasks and their resources live as long as the process: a worker may still be leaving a
// resource after its last task reported.
TMResource *sharedWorkers()
{
    static TMResource *const s_resource = workerResource(4, 8);
    return s_resource;
}

} // namespace

TEST(AssetCounting, NewAssetInOnePointerHoldsOneReference)
{
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    auto *asset = new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed);
    EXPECT_EQ(allocator.registered, 1);
    EXPECT_EQ(asset->links().m_next, nullptr);
    EXPECT_EQ(asset->links().m_prev, nullptr);
    EXPECT_EQ(asset->links().flags(), 0u);
    EXPECT_FALSE(asset->links().shouldPurge());
    asset->links().setPurged(true);
    EXPECT_TRUE(asset->links().shouldPurge());
    asset->links().setPurged(false);

    EXPECT_EQ(asset->refs(), 1);
    EXPECT_TRUE(asset->isGood());
    {
        BaseAssetPtr pointer(asset);
        EXPECT_EQ(asset->refs(), 1) << "the first pointer takes over the initial reference";
        BaseAssetPtr copy(pointer);
        EXPECT_EQ(asset->refs(), 2);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(allocator.easyDeleteCalls, 1);
    EXPECT_EQ(allocator.unregistered, 1);
}

TEST(AssetCounting, CacheReferenceDoesNotConsumeTheInitialOne)
{
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    auto *asset = new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed);
    EXPECT_EQ(asset->addCacheReference(), 2);
    EXPECT_EQ(asset->addReference(), 2);
    EXPECT_EQ(asset->removeReference(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(asset->removeReference(), 0);
    EXPECT_EQ(destroyed, 1);
}

// With 3 references of which 1 comes from its own child: one release tells the parent that only
// it still holds the asset; the next leaves only the child's, which the asset answers by letting
// its child go, whereupon both are deleted.
TEST(AssetCounting, FamilyReferencesLetParentAndChildrenGo)
{
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    auto *grandparent = new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed);
    AssetPtr<TestAsset> holder(grandparent);

    auto *asset = new TestAsset(&allocator, holder, nullptr, &destroyed);
    AssetPtr<TestAsset> first(asset);
    auto *child = new TestAsset(&allocator, first, nullptr, &destroyed);
    asset->child = child; // the child's parent pointer references the asset
    AssetPtr<TestAsset> second(asset);
    EXPECT_EQ(asset->refs(), 3);
    EXPECT_EQ(asset->childRefs(), 1);
    EXPECT_EQ(asset->effectiveRefs(), 2);
    EXPECT_EQ(child->refs(), 1);

    asset->onEffectiveZero = [](TestAsset &self) { self.child.clear(); };
    second.clear();
    EXPECT_EQ(asset->refs(), 2);
    EXPECT_EQ(grandparent->singleRefChildCalls, 1);
    EXPECT_EQ(asset->effectiveZeroCalls, 0);

    first.clear();
    EXPECT_EQ(destroyed, 2) << "the asset and its child";
    EXPECT_EQ(grandparent->refs(), 1);
    EXPECT_EQ(grandparent->singleRefChildCalls, 1);
    holder.clear();
    EXPECT_EQ(destroyed, 3);
}

// The race a browse met under load: the last outside holder's release finds only the child's
// reference left and starts the asset's sweep, but before the sweep holds the asset another
// thread lets the child go, and with it the asset's last reference. The sweep's hold must then
// come back empty (the asset is already going): a reference taken anew on a dying asset aborts.
// While the asset is held, the hold is a counted reference like any other.
TEST(AssetCounting, AReleasePassFindsItsAssetAlreadyGoing)
{
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    auto *asset = new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed);
    AssetPtr<TestAsset> holder(asset);
    {
        const BaseAssetPtr hold = BaseAssetPtr::whileHeld(asset);
        ASSERT_FALSE(hold.isNull());
        EXPECT_EQ(asset->refs(), 2);
    }
    EXPECT_EQ(asset->refs(), 1);
    asset->child = new TestAsset(&allocator, holder, nullptr, &destroyed);

    bool heldDuringSweep = true;
    asset->onEffectiveZero = [&](TestAsset &self) {
        self.child.clear(); // the other thread's release, come first
        EXPECT_EQ(destroyed, 1) << "the child went, the asset waits for this pass to leave";
        heldDuringSweep = !BaseAssetPtr::whileHeld(&self).isNull();
    };
    holder.clear();
    EXPECT_FALSE(heldDuringSweep);
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(BaseAssetPtr::whileHeld(nullptr).isNull());
}

TEST(AssetCounting, AllocatorThatRefusesDeletionKeepsTheAsset)
{
    ProbeAllocator allocator;
    allocator.easy = false;
    allocator.agree = false;
    std::atomic<int> destroyed{0};
    auto *asset = new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed);
    {
        BaseAssetPtr pointer(asset);
    }
    EXPECT_EQ(allocator.preDeleteCalls, 1);
    EXPECT_EQ(asset->refs(), 0);
    EXPECT_TRUE(asset->isGood());
    EXPECT_EQ(destroyed, 0);

    EXPECT_EQ(asset->addReference(), 1) << "a kept asset can be referenced again";
    allocator.agree = true;
    EXPECT_EQ(asset->removeReference(), 0);
    EXPECT_EQ(allocator.doDeleteCalls, 1) << "without easy deletion the allocator disposes of it";
    EXPECT_EQ(destroyed, 1);
}

TEST(AssetCountingDeathTest, ReferencingADyingAssetStops)
{
    EXPECT_DEATH(
        {
            ProbeAllocator allocator;
            allocator.easy = false;
            allocator.onDoDelete = [](Asset *asset) { asset->addReference(); };
            auto *asset = new TestAsset(&allocator);
            asset->removeReference();
        },
        "reffing a dying asset");
}

TEST(AssetCountingDeathTest, ReleasingMoreThanWasTakenStops)
{
    EXPECT_DEATH(
        {
            ProbeAllocator allocator;
            allocator.easy = false;
            allocator.agree = false;
            auto *asset = new TestAsset(&allocator);
            asset->removeReference();
            asset->removeReference();
        },
        "Released more references than were taken");
}

// Many threads drop the last references of one asset at the same moment, round after round:
// every asset is deleted exactly once, by the thread that leaves last, and none is touched
// after it went (ThreadSanitizer watches the run).
TEST(AssetCounting, ConcurrentLastReleasesDeleteExactlyOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 1500;
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    std::vector<AssetPtr<TestAsset>> holders(kThreads);
    std::barrier sync(kThreads + 1);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                sync.arrive_and_wait(); // the round's pointers are handed out
                // A few copies and releases of one's own, then the last release.
                AssetPtr<TestAsset> copy = holders[t];
                BaseAssetPtr another(copy);
                copy.clear();
                holders[t].clear();
                another.clear();
                sync.arrive_and_wait(); // round done
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed));
        for (auto &slot : holders)
            slot = asset;
        asset.clear();
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        ASSERT_EQ(destroyed, round + 1);
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(allocator.unregistered, kRounds);
}

// A parent and its child released from two threads at once: the family protocol and the
// deletion protocol meet, and still every asset goes exactly once.
TEST(AssetCounting, ConcurrentParentAndChildReleases)
{
    constexpr int kRounds = 1000;
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    AssetPtr<TestAsset> parentSlot, childSlot;
    std::recursive_mutex childLock;
    std::barrier sync(3);
    auto release = [&](AssetPtr<TestAsset> &slot) {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            slot.clear();
            sync.arrive_and_wait();
        }
    };
    std::thread a(release, std::ref(parentSlot));
    std::thread b(release, std::ref(childSlot));
    for (int round = 0; round < kRounds; ++round) {
        AssetPtr<TestAsset> parent(new TestAsset(&allocator, BaseAssetPtr(), nullptr, &destroyed));
        // The parent lets a child go that only it holds, and lets all children go when only
        // they hold it. Both may be called at once from two threads; like every parent, it
        // guards its child pointers with a lock (here a standard one, which ThreadSanitizer
        // sees, in place of the data lock).
        parent->onSingleRefChild = [&childLock](TestAsset &self, Asset *) {
            std::lock_guard<std::recursive_mutex> lock(childLock);
            self.child.tryClearChild();
        };
        parent->onEffectiveZero = [&childLock](TestAsset &self) {
            std::lock_guard<std::recursive_mutex> lock(childLock);
            self.child.clear();
        };
        AssetPtr<TestAsset> child(new TestAsset(&allocator, parent, nullptr, &destroyed));
        parent->child = child;
        parentSlot = parent;
        childSlot = child;
        parent.clear();
        child.clear();
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        ASSERT_EQ(destroyed, 2 * (round + 1));
    }
    a.join();
    b.join();
}

// --- uses and purging -------------------------------------------------------------------------

TEST(AssetUses, LastUsePurgesOnlyWhenTheAllocatorChoseTheAsset)
{
    ProbeAllocator allocator;
    for (bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "flagged" : "not flagged");
        AssetPtr<TestAsset> asset(new TestAsset(&allocator));
        asset->data = true;
        EXPECT_EQ(asset->addUse(), 1);
        EXPECT_EQ(asset->addUse(), 2);
        asset->links().setPurged(flagged);
        EXPECT_EQ(asset->removeUse(), 1);
        EXPECT_EQ(asset->purges, 0) << "still in use";
        EXPECT_EQ(asset->removeUse(), 0);
        EXPECT_EQ(asset->purges, flagged ? 1 : 0);
        EXPECT_EQ(asset->valid(), !flagged);
        asset->links().setPurged(false);
    }
    EXPECT_EQ(allocator.touches, 4) << "every use tells the allocator first";
}

TEST(AssetUses, DoPurgeLeavesDataInUse)
{
    ProbeAllocator allocator;
    AssetPtr<TestAsset> asset(new TestAsset(&allocator));
    asset->data = true;
    AutoUser user;
    user.use(asset);
    asset->doPurge();
    EXPECT_TRUE(asset->valid());
    user.clear();
    asset->doPurge();
    EXPECT_FALSE(asset->valid());
    EXPECT_EQ(asset->purges, 1);
}

// A use that begins while a purge runs waits for the purge, and then finds the data gone
// rather than losing it while it reads.
TEST(AssetUses, UseBeginningDuringAPurgeWaitsForIt)
{
    ProbeAllocator allocator;
    AssetPtr<TestAsset> asset(new TestAsset(&allocator));
    asset->data = true;
    Gate purging, release;
    std::atomic<bool> purged{false};
    asset->onPurge = [&](TestAsset &) {
        purging.open();
        release.wait();
        purged = true;
    };
    std::thread purger([&] { asset->doPurge(); });
    purging.wait();
    std::atomic<bool> sawPurgeDone{false};
    std::thread user([&] {
        asset->addUse();
        sawPurgeDone = purged.load();
        asset->removeUse();
    });
    release.open();
    purger.join();
    user.join();
    EXPECT_TRUE(sawPurgeDone) << "the use began only after the purge was complete";
    EXPECT_FALSE(asset->valid());
}

// --- running and waiting --------------------------------------------------------------------

TEST(AssetWait, ValidAssetIsNotQueuedButStillUsed)
{
    ProbeAllocator allocator;
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), sharedWorkers()));
    asset->data = true;
    AutoUser user;
    EXPECT_EQ(asset->waitBlock(user), 0);
    EXPECT_EQ(asset->runs, 0);
    EXPECT_FALSE(asset->isActive());
    EXPECT_TRUE(user.contains(asset.get()));
    EXPECT_EQ(asset->refs(), 2);
    EXPECT_EQ(asset->uses(), 1);
    EXPECT_TRUE(asset->validate());
}

TEST(AssetWait, BlocksUntilTheRunCompletesAndReturnsItsError)
{
    ProbeAllocator &allocator = lastingAllocator();
    struct Case {
        int error;
        bool valid;
    };
    for (const Case c : {Case{0, true}, Case{7, false}}) {
        SCOPED_TRACE(c.error);
        AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), sharedWorkers()));
        asset->body = [c](TestAsset &self) { return self.finish(c.error); };
        AutoUser user;
        EXPECT_EQ(asset->waitBlock(user), c.error);
        EXPECT_EQ(asset->runs, 1);
        EXPECT_EQ(asset->valid(), c.valid);
        EXPECT_EQ(asset->uses(), 1);
    }
}

TEST(AssetWait, LockerComesBackHoldingTheDataLock)
{
    ProbeAllocator &allocator = lastingAllocator();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), sharedWorkers()));
    AutoUser user;
    MMutexLocker locker;
    EXPECT_EQ(asset->waitBlock(user, &locker), 0);
    EXPECT_EQ(locker.mutex(), asset->assetMutex());
    EXPECT_TRUE(locker.isLocked());
    bool otherThreadGotIt = true;
    std::thread other([&] {
        otherThreadGotIt = asset->assetMutex()->tryLock();
        if (otherThreadGotIt)
            asset->assetMutex()->unlock();
    });
    other.join();
    EXPECT_FALSE(otherThreadGotIt);
    locker.unlock();
}

TEST(AssetWaitDeathTest, LockerThatHoldsAMutexIsRefused)
{
    EXPECT_DEATH(
        {
            ProbeAllocator allocator;
            AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), sharedWorkers()));
            AssetMutex other;
            MMutexLocker locker(&other);
            AutoUser user;
            asset->waitBlock(user, &locker);
        },
        "must be empty");
}

// A thread that holds a catalog query could keep the catalog's writer waiting for ever.
TEST(AssetWaitDeathTest, AThreadHoldingAQueryIsRefused)
{
    EXPECT_DEATH(
        {
            ProbeAllocator allocator;
            AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), sharedWorkers()));
            HeldQueries::add();
            AutoUser user;
            asset->waitBlock(user);
        },
        "must not wait for an asset");
}

TEST(AssetWait, RedispatchQueuesOnlyAnIdleInvalidAsset)
{
    ProbeAllocator allocator;
    TMResource *manual = manualResource();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), manual));
    EXPECT_FALSE(asset->validate());
    EXPECT_TRUE(asset->isActive());
    EXPECT_EQ(asset->refs(), 2) << "the scheduler holds the queued asset";
    EXPECT_FALSE(asset->validate()) << "already active: not queued twice";
    EXPECT_EQ(manual->queuedCount(), 1);

    // Nothing serves this resource: run it here.
    TMMangler::instance().processTasks(manual, 1000);
    EXPECT_EQ(asset->runs, 1);
    EXPECT_EQ(asset->refs(), 1);
    EXPECT_TRUE(asset->validate());
    EXPECT_EQ(manual->queuedCount(), 0);
}

// A task whose resource has no blocked-thread slot still waits for the asset it needs: a 0
// from waitBlock always means a finished run. Two cases: the asset runs on another resource,
// and it waits in the queue of the very resource the waiting task holds (which nobody else
// could run, so the waiting thread runs it).
TEST(AssetWait, TaskWithoutBlockedSlotStillWaits)
{
    ProbeAllocator &allocator = lastingAllocator();
    TMResource *noBlocking = workerResource(1, 0);
    for (const bool sameResource : {false, true}) {
        SCOPED_TRACE(sameResource ? "same resource" : "other resource");
        AssetPtr<TestAsset> needed(new TestAsset(&allocator, BaseAssetPtr(), sameResource ? noBlocking : sharedWorkers()));
        Gate started, proceed;
        needed->body = [&](TestAsset &self) {
            started.open();
            proceed.wait();
            return self.finish(0);
        };
        std::atomic<int> error{-1};
        std::atomic<bool> sawValid{false};
        Gate done;
        AssetPtr<TestAsset> waiter(new TestAsset(&allocator, BaseAssetPtr(), noBlocking));
        waiter->body = [&](TestAsset &self) {
            AutoUser user;
            error = needed->waitBlock(user);
            sawValid = needed->valid();
            user.clear();
            done.open();
            return self.finish(0);
        };
        if (!sameResource) {
            waiter->validate();
            started.wait();
            proceed.open();
        } else {
            proceed.open(); // the needed asset can only run once the waiter runs it
            waiter->validate();
        }
        done.wait();
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(sawValid) << "the wait ended before the asset was computed";
        EXPECT_EQ(needed->runs, 1);
        AutoUser user;
        EXPECT_EQ(waiter->waitBlock(user), 0);
    }
}

namespace {
std::atomic<int> g_guiBlocks{0};
int recordingGuiBlock(Asset *asset, AutoUser &user, MMutexLocker *locker)
{
    ++g_guiBlocks;
    return asset->waitBlockPrivate(user, locker);
}
} // namespace

TEST(AssetWait, ThreadsOutsideTheSchedulerWaitThroughTheGuiBlock)
{
    ProbeAllocator &allocator = lastingAllocator();
    const Asset::GuiBlock previous = Asset::guiBlock();
    Asset::setGuiBlock(&recordingGuiBlock);
    g_guiBlocks = 0;
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), sharedWorkers()));
    AutoUser user;
    EXPECT_EQ(asset->waitBlock(user), 0);
    EXPECT_EQ(g_guiBlocks, 1);

    // A task waits directly.
    AssetPtr<TestAsset> inner(new TestAsset(&allocator, BaseAssetPtr(), sharedWorkers()));
    AssetPtr<TestAsset> outer(new TestAsset(&allocator, BaseAssetPtr(), sharedWorkers()));
    outer->body = [&](TestAsset &self) {
        AutoUser innerUser;
        inner->waitBlock(innerUser);
        return self.finish(0);
    };
    AutoUser outerUser;
    EXPECT_EQ(outer->waitBlock(outerUser), 0);
    EXPECT_EQ(g_guiBlocks, 2) << "only the test thread's wait went through it";
    EXPECT_TRUE(inner->valid());
    Asset::setGuiBlock(previous);
}

TEST(AssetWait, DefaultResourceIsTheCpuResource)
{
    if (!ResourceManager::cpu())
        lumoratest::keepForProcess(new ResourceManager(2, 2));
    ProbeAllocator &allocator = lastingAllocator();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator));
    EXPECT_EQ(asset->resource(), ResourceManager::cpu());
    AutoUser user;
    EXPECT_EQ(asset->waitBlock(user), 0);
}

// The GUI thread waiting outside a time slice for an asset queued on the GUI resource runs it
// itself; nothing else would.
TEST(AssetWait, GuiThreadRunsAnAssetQueuedOnTheGuiResource)
{
    if (!ResourceManager::cpu())
        lumoratest::keepForProcess(new ResourceManager(2, 2));
    ASSERT_NE(ResourceManager::gui(), nullptr);
    ProbeAllocator &allocator = lastingAllocator();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), ResourceManager::gui()));
    AutoUser user;
    EXPECT_EQ(asset->waitBlock(user), 0);
    EXPECT_TRUE(asset->valid());
    EXPECT_EQ(asset->runs.load(), 1);
}

// --- requestors -----------------------------------------------------------------------------

namespace {
class TestRequestor : public AssetRequestor
{
public:
    explicit TestRequestor(int base) { setBasePriority(base); }
};
} // namespace

TEST(AssetRequestors, RegistrationHoldsOneReferenceAndLendsPriority)
{
    ProbeAllocator allocator;
    std::atomic<int> destroyed{0};
    TMResource *manual = manualResource();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), manual, &destroyed));
    auto *requestor = new TestRequestor(1000);
    requestor->addAsset(asset, 5);
    EXPECT_EQ(asset->refs(), 2);
    EXPECT_TRUE(asset->hasRequestors());
    EXPECT_TRUE(asset->hasAssetRequestor(requestor));
    EXPECT_EQ(asset->priority(), 1005);

    // A second registration of the same requestor takes no second reference, and one removal
    // forgets it.
    asset->addRequestor(requestor, 1005);
    EXPECT_EQ(asset->refs(), 2);
    requestor->removeAsset(asset);
    EXPECT_EQ(asset->refs(), 1);
    EXPECT_FALSE(asset->hasRequestors());
    EXPECT_LT(asset->priority(), 1005);

    // A plain task requestor lends priority but holds nothing.
    TMRequestor plain;
    plain.setBasePriority(50);
    plain.addTask(asset.get(), 0);
    EXPECT_EQ(asset->refs(), 1);
    EXPECT_FALSE(asset->hasAssetRequestor(&plain));
    plain.removeTask(asset.get(), true);

    // A requestor destroyed while it holds the asset lets it go; the asset's last holder.
    requestor->addAsset(asset, 0);
    asset.clear();
    EXPECT_EQ(destroyed, 0);
    delete requestor;
    EXPECT_EQ(destroyed, 1);
}

TEST(AssetRequestors, StartAssetQueuesOnlyWhatNeedsIt)
{
    ProbeAllocator allocator;
    TMResource *manual = manualResource();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), manual));
    TestRequestor requestor(10);
    requestor.addAsset(asset, 0);
    requestor.startAsset(asset);
    requestor.startAsset(asset);
    EXPECT_EQ(manual->queuedCount(), 1);
    TMMangler::instance().processTasks(manual, 1000);
    requestor.startAsset(asset);
    EXPECT_EQ(manual->queuedCount(), 0) << "valid: nothing to do";
    requestor.removeAsset(asset);
    EXPECT_EQ(asset->refs(), 1);
}

// --- identity, notices and the rest -------------------------------------------------------------

namespace {
class RecordingSink : public AssetNoticeSink
{
public:
    void assetChanged(Asset *asset) override { changed.push_back(asset); }
    void childrenAdded(Asset *, const QList<ContainerChildItem> &) override { ++added; }
    void childrenRemoved(Asset *, const QList<ContainerChildItem> &) override { ++removed; }
    std::vector<Asset *> changed;
    int added = 0;
    int removed = 0;
};
} // namespace

TEST(AssetBase, DirtyFlagNoticesCaptionAndIdentity)
{
    ProbeAllocator allocator;
    AssetPtr<TestAsset> asset(new TestAsset(&allocator));
    RecordingSink sink;
    AssetNoticeSink *const previous = Asset::noticeSink();
    Asset::setNoticeSink(&sink);

    EXPECT_FALSE(asset->getDirty());
    asset->setDirty(true);
    EXPECT_TRUE(asset->write(asset));
    EXPECT_FALSE(asset->getDirty());
    EXPECT_TRUE(sink.changed.empty());
    asset->setDirty(true);
    EXPECT_TRUE(asset->read(asset));
    EXPECT_FALSE(asset->getDirty());
    ASSERT_EQ(sink.changed.size(), 1u);
    EXPECT_EQ(sink.changed[0], asset.get());
    asset->setDirty(true);
    asset->remove();
    EXPECT_FALSE(asset->getDirty());
    Asset::setNoticeSink(nullptr);
    asset->sendAssetChanged(); // no sink: goes nowhere
    EXPECT_EQ(sink.changed.size(), 1u);
    Asset::setNoticeSink(previous);

    // An asset of a kind that names no caption is told apart in a log by its address.
    EXPECT_EQ(asset->caption(), QStringLiteral("asset 0x%1").arg(quintptr(asset.asset()), 0, 16));
    EXPECT_TRUE(asset->isPurged());
    asset->data = true;
    EXPECT_FALSE(asset->isPurged());

    EXPECT_EQ(asset->id(), DbID());
    asset->setDatabase(3);
    EXPECT_EQ(asset->database(), 3u);
    asset->setID(DbID(3, 9));
    EXPECT_EQ(asset->getID(), DbID(3, 9));
    EXPECT_EQ(asset->allocator(), &allocator);
    EXPECT_TRUE(asset->parent().isNull());
    EXPECT_EQ(asset->waitLists().size(), 1);
    EXPECT_EQ(asset->waitLists().front(), asset->waitList());
}

TEST(AssetBaseDeathTest, SecondDatabaseIsRefused)
{
    EXPECT_DEATH(
        {
            ProbeAllocator allocator;
            AssetPtr<TestAsset> asset(new TestAsset(&allocator));
            asset->setDatabase(1);
            asset->setDatabase(2);
        },
        "Trying to setdatabase on an asset that has one already");
}

TEST(AssetBaseDeathTest, AssetNeedsAnAllocator)
{
    EXPECT_DEATH({ new TestAsset(nullptr); }, "Trying to create an asset with no allocator");
}

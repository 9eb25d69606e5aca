// The run of stack tiles over filter doubles: where it starts, what it publishes when the plan moves
// on, nobody wants the tile, a filter fails or a wait ends with an error, and delivery from outside.

#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace pipetest;

namespace {

constexpr int kWhite = 65535;

class StackTileRunTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        ensureWorkers();
    }

    AssetPtr<TileStack> makeStack(DoublePipe &pipe, const BaseAssetPtr &version = BaseAssetPtr())
    {
        return AssetPtr<TileStack>(new TileStack(*pipe.pipe, nullptr, version, 0, false));
    }
};

int doubled(int v)
{
    return std::min(65535, 2 * v);
}

} // namespace

TEST_F(StackTileRunTest, TileRunsEveryStepFromTheSourceAndPublishesSuccess)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running(), idle(), running()});
    pipe[1].onRun = [](StackTile &tile) { multiplySamples(tile, 2); };
    AssetPtr<TileStack> stack = makeStack(pipe);
    AssetPtr<StackTile> tile = stack->tileAt(2, 1, -1);
    ASSERT_EQ(runTile(tile), 0);
    EXPECT_TRUE(tile->valid());
    EXPECT_EQ(tile->revision(), stack->currentSettingsRevision());
    EXPECT_TRUE(holdsPattern(*tile.get(), kWhite, doubled));
    EXPECT_EQ(pipe[0].runs(tile.get()), 1);
    EXPECT_EQ(pipe[2].runs(), 0) << "a step that does not run is skipped";
    EXPECT_EQ(pipe[3].runs(tile.get()), 1);
    EXPECT_EQ(tile->runState(), StackTile::Finished);
    EXPECT_EQ(tile->runError(), 0);

    // A valid tile is not run again.
    ASSERT_EQ(runTile(tile), 0);
    EXPECT_EQ(pipe[3].runs(tile.get()), 1);
}

// The walk back: from a kept tile of an earlier step that holds a result of the run's revision,
// or else from the nearest stop step.
TEST_F(StackTileRunTest, WalkBackStartsAfterAValidKeptTileOrAtTheNearestStopStep)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), slowStep(), running(), running()});
    pipe[1].onRun = [](StackTile &tile) { multiplySamples(tile, 2); };
    AssetPtr<TileStack> stack = makeStack(pipe);
    AssetPtr<StackTile> last = stack->tileAt(1, 0, -1);
    ASSERT_EQ(runTile(last), 0);
    AssetPtr<StackTile> kept = stack->getCachedBuffer(1, 1, 0);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->valid()) << "the run left its step-1 result in the kept tile";
    EXPECT_TRUE(holdsPattern(*kept.get(), kWhite, doubled));
    EXPECT_EQ(pipe[0].runs(last.get()), 1);

    // A change from step 2 on: the step-1 tile carries over, the last tile is stale.
    stack->versionSettingsChanged(2);
    EXPECT_TRUE(kept->valid());
    EXPECT_FALSE(last->valid());
    ASSERT_EQ(runTile(last), 0);
    EXPECT_EQ(pipe[0].runs(last.get()), 1) << "the source did not run again";
    EXPECT_EQ(pipe[1].runs(last.get()), 1);
    EXPECT_EQ(pipe[2].runs(last.get()), 2);
    const std::vector<const StackTile *> touched = pipe[1].touched();
    ASSERT_FALSE(touched.empty());
    EXPECT_EQ(touched.back(), kept.get()) << "the reused kept tile is touched, not the new one";
    EXPECT_TRUE(holdsPattern(*last.get(), kWhite, doubled));

    // A change from step 0: nothing is valid, so the run starts at the source, the stop step.
    stack->versionSettingsChanged(0);
    EXPECT_FALSE(kept->valid());
    ASSERT_EQ(runTile(last), 0);
    EXPECT_EQ(pipe[0].runs(last.get()), 2);
    EXPECT_EQ(pipe[1].runs(last.get()), 2);
}

TEST_F(StackTileRunTest, MovingStepStartsAfreshFromThePrerequisitesItNames)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running(), movingStep(), running()});
    pipe[1].onRun = [](StackTile &tile) { multiplySamples(tile, 2); };
    fetchFromStepBefore(pipe[2]);
    AssetPtr<TileStack> stack = makeStack(pipe);
    AssetPtr<StackTile> last = stack->tileAt(0, 1, -1);
    ASSERT_EQ(runTile(last), 0);
    EXPECT_TRUE(holdsPattern(*last.get(), kWhite, doubled));
    // The last tile started at the moving step; the kept step-1 tile ran the first two.
    EXPECT_EQ(pipe[0].runs(last.get()), 0);
    EXPECT_EQ(pipe[1].runs(last.get()), 0);
    EXPECT_GE(pipe[2].runs(last.get()), 1) << "run again after each wait for the prerequisite";
    AssetPtr<StackTile> before = stack->getCachedBuffer(1, 0, 1);
    EXPECT_EQ(pipe[0].runs(before.get()), 1);
    EXPECT_TRUE(last->prerequisites().isEmpty()) << "released once the step ran";
    EXPECT_EQ(before->dependantCount(), 0);
}

TEST_F(StackTileRunTest, RevisionChangeDuringTheRunPublishesStale)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running(), running(), running()});
    AssetPtr<TileStack> stack = makeStack(pipe);
    pipe[1].onRun = [&stack](StackTile &) { stack->versionSettingsChanged(0); };
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    EXPECT_EQ(runTile(tile), StackTile::kStale);
    EXPECT_FALSE(tile->valid());
    EXPECT_EQ(pipe[2].runs(tile.get()), 0) << "closed at the next pass";

    // Consumers ask again and get the result of the new revision.
    pipe[1].onRun = {};
    EXPECT_EQ(runTile(tile), 0);
    EXPECT_EQ(tile->revision(), stack->currentSettingsRevision());
    EXPECT_TRUE(tile->valid());
}

TEST_F(StackTileRunTest, TileNobodyWantsIsAbandonedBeforeItsNextStep)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running(), running(), running()});
    AssetPtr<TileStack> stack = makeStack(pipe);
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    TMRequestor requestor;
    pipe[1].onRun = [&requestor](StackTile &running) { requestor.removeTask(&running, true); };
    requestor.addTask(tile.get(), 0);
    ASSERT_GT(tile->priority(), 0);
    tile->waitRedispatch()->lock()->unlock();
    EXPECT_EQ(waitUnlent(*tile.get()), StackTile::kAbandoned);
    EXPECT_EQ(pipe[1].runs(tile.get()), 1);
    EXPECT_EQ(pipe[2].runs(tile.get()), 0);
    EXPECT_FALSE(tile->valid());
}

// A consumer that comes while a run nobody wanted is closing gets the tile, whether the run gave up
// before it took a revision (started as a prerequisite of a tile nobody waits for) or after its
// consumer left: the run starts afresh rather than answer the newcomer abandoned or stale.
TEST_F(StackTileRunTest, ConsumerComingWhileAnAbandonedRunClosesGetsTheTile)
{
    for (const bool wantedAtFirst : {false, true}) {
        SCOPED_TRACE(wantedAtFirst);
        DoublePipe pipe({patternSource(QSize(600, 300)), running(), running()});
        assettest::ProbeAllocator &tiles = assettest::lastingAllocator();
        pipe[2].tilesAllocator = &tiles;
        AssetPtr<TileStack> stack = makeStack(pipe);
        AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
        ASSERT_EQ(tile->allocator(), &tiles);

        // The closing run touches its tile after it gave up and before it answers; there it waits
        // until the consumer stands on the tile.
        struct Window {
            const StackTile *tile = nullptr;
            assettest::Gate closing, stood;
            std::atomic<bool> reached{false};
        };
        auto window = std::make_shared<Window>();
        window->tile = tile.get();
        tiles.onTouch = [window](Asset *asset) {
            if (asset == window->tile && window->tile->runState() == StackTile::Close
                && !window->reached.exchange(true)) {
                window->closing.open();
                window->stood.wait();
            }
        };
        TMRequestor requestor;
        std::atomic<bool> left{false};
        if (wantedAtFirst) {
            pipe[1].onRun = [&](StackTile &running) {
                if (!left.exchange(true))
                    requestor.removeTask(&running, true);
            };
            requestor.addTask(tile.get(), 0);
        }
        tile->waitRedispatch()->lock()->unlock();
        window->closing.wait();
        auto *consumer = lumoratest::keepForProcess(new ListWaiter(3000));
        {
            std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
            consumer->standOn(tile->waitList());
        }
        window->stood.open();
        EXPECT_EQ(consumer->waitWoken(), 0);
        EXPECT_TRUE(tile->valid());
        EXPECT_TRUE(holdsPattern(*tile.get(), kWhite));
        EXPECT_EQ(pipe[1].runs(tile.get()), wantedAtFirst ? 2 : 1);
        EXPECT_EQ(pipe[2].runs(tile.get()), 1);
    }
}

// A filter's MError ends the run: a stale tile mapping (1032) as stale, anything else as failed.
// Either way the step's prerequisites are let go.
TEST_F(StackTileRunTest, FilterErrorsEndTheRunAndReleaseThePrerequisites)
{
    struct Case {
        int type;
        int published;
    };
    const Case cases[] = {{MError::eOldTile, StackTile::kStale}, {MError::eNullImage, StackTile::kFailed},
                          {MError::eExternal, StackTile::kFailed}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        DoublePipe pipe({patternSource(QSize(600, 300)), running(), running()});
        AssetPtr<TileStack> stack = makeStack(pipe);
        AssetPtr<StackTile> neighbour = stack->tileAt(1, 0, 0);
        pipe[1].onPrerequisites = [&](StackTile &) { return QList<BaseAssetPtr>{neighbour}; };
        pipe[1].onRun = [&](StackTile &tile) {
            EXPECT_EQ(neighbour->dependantCount(), 1) << "the prerequisite works for the tile meanwhile";
            EXPECT_EQ(tile.prerequisites().size(), 1);
            throw MError(QStringLiteral("double failed"), c.type, QString(), 0);
        };
        AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
        EXPECT_EQ(runTile(tile), c.published);
        EXPECT_TRUE(tile->prerequisites().isEmpty());
        EXPECT_EQ(neighbour->dependantCount(), 0);
        EXPECT_EQ(pipe[2].runs(), 0);
        EXPECT_FALSE(tile->valid());
        // The neighbour's own run, started as a prerequisite, ends before its filters go.
        waitUnlent(*neighbour.get());
    }
}

TEST_F(StackTileRunTest, WakeWithAnErrorClosesTheRunWithThatError)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running(), running()});
    AssetPtr<TileStack> stack = makeStack(pipe);
    AssetPtr<Latch> latch(new Latch);
    pipe[1].onRun = [&latch](StackTile &) { waitFor(*latch.get()); };
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    std::thread opener([&latch] {
        latch->waitStarted();
        latch->open(777);
    });
    EXPECT_EQ(runTile(tile), 777);
    opener.join();
    EXPECT_EQ(pipe[1].runs(tile.get()), 1) << "not run again after the wake";
    EXPECT_EQ(pipe[2].runs(), 0);
}

TEST_F(StackTileRunTest, VersionWithoutLayersFailsTheRun)
{
    for (const bool layered : {false, true}) {
        SCOPED_TRACE(layered);
        AssetPtr<TestVersion> version(new TestVersion);
        version->layered = layered;
        DoublePipe pipe({patternSource(QSize(600, 300)), running()});
        AssetPtr<TileStack> stack = makeStack(pipe, version);
        AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
        EXPECT_EQ(runTile(tile), layered ? 0 : StackTile::kFailed);
        EXPECT_EQ(pipe[0].runs(), layered ? 1 : 0);
        EXPECT_EQ(tile->alphaImageCount(), 0) << "the run's alpha slots go when it closes";
        // The run gave back its snapshot before it published; only the stack's own is out.
        EXPECT_EQ(version->acquired.load() - version->released.load(), 1);
    }
}

TEST_F(StackTileRunTest, StepsThatLeaveNoImageFailTheRun)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running()});
    pipe[0].onRun = {};
    AssetPtr<TileStack> stack = makeStack(pipe);
    EXPECT_EQ(runTile(stack->tileAt(0, 0, -1)), StackTile::kFailed);
}

TEST_F(StackTileRunTest, PurgeWhileTheRunWaitsClosesItAtTheNextPass)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running(), running()});
    AssetPtr<TileStack> stack = makeStack(pipe);
    AssetPtr<Latch> latch(new Latch);
    pipe[1].onRun = [&latch](StackTile &) { waitFor(*latch.get()); };
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    TMRequestor requestor;
    requestor.addTask(tile.get(), 0);
    tile->waitRedispatch()->lock()->unlock();
    waitParked(*tile.get());
    // The run is parked on the latch; nothing uses the tile.
    tile->doPurge();
    EXPECT_EQ(tile->image(), nullptr);
    latch->open(0);
    EXPECT_EQ(waitUnlent(*tile.get()), StackTile::kStale);
    EXPECT_EQ(pipe[2].runs(), 0);
    requestor.removeTask(tile.get(), true);
}

TEST_F(StackTileRunTest, DestroyedTileWakesItsWaitersWithTheDestroyedError)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running()});
    AssetPtr<TileStack> stack = makeStack(pipe);
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, 0); // not kept: only this pointer holds it
    auto *waiter = lumoratest::keepForProcess(new ListWaiter(0));
    {
        std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
        waiter->standOn(tile->waitList());
    }
    tile = AssetPtr<StackTile>();
    EXPECT_EQ(waiter->waitWoken(), StackTile::kDestroyed);
}

// A renderer delivers a tile: an idle one is finished at once, a running one completes at its next
// pass without processing; the waiters are woken at delivery either way.
TEST_F(StackTileRunTest, DeliveryFinishesAnIdleTileAndCompletesARunningOne)
{
    DoublePipe pipe({patternSource(QSize(600, 300)), running(), running()});
    AssetPtr<TileStack> stack = makeStack(pipe);
    const auto deliver = [&stack](StackTile &tile, int error) {
        MImage image(1, 256, 256, 3, 2, true, 4);
        image.clear(5, 6, 7);
        tile.setImage(&image, false);
        tile.waitList()->lock()->lock();
        tile.setRenderedRevision(stack->currentSettingsRevision(), error);
    };

    AssetPtr<StackTile> idle = stack->tileAt(1, 0, -1);
    auto *idleWaiter = lumoratest::keepForProcess(new ListWaiter(0));
    {
        std::lock_guard<TMMutex> lock(*idle->waitList()->lock());
        idleWaiter->standOn(idle->waitList());
    }
    deliver(*idle.get(), 0);
    EXPECT_EQ(idle->runState(), StackTile::Finished);
    EXPECT_TRUE(idle->valid());
    EXPECT_EQ(idleWaiter->waitWoken(), 0);

    // A delivery of an older revision wakes with stale and leaves the tile invalid.
    AssetPtr<StackTile> old = stack->tileAt(0, 1, -1);
    old->waitList()->lock()->lock();
    old->setRenderedRevision(stack->currentSettingsRevision() - 1, 0);
    EXPECT_EQ(old->waitList()->error(), StackTile::kStale);
    EXPECT_FALSE(old->valid());

    AssetPtr<Latch> latch(new Latch);
    pipe[1].onRun = [&latch](StackTile &) { waitFor(*latch.get()); };
    AssetPtr<StackTile> running = stack->tileAt(0, 0, -1);
    TMRequestor requestor;
    requestor.addTask(running.get(), 0);
    running->waitRedispatch()->lock()->unlock();
    waitParked(*running.get());
    deliver(*running.get(), 0);
    EXPECT_EQ(running->runState(), StackTile::Delivered);
    EXPECT_TRUE(running->valid()) << "consumers may take the delivered tile at once";
    // The parked run resumes, even with an error from its wait, and only completes; its completion
    // wakes the list again.
    auto *runWaiter = lumoratest::keepForProcess(new ListWaiter(0));
    {
        std::lock_guard<TMMutex> lock(*running->waitList()->lock());
        runWaiter->standOn(running->waitList());
    }
    latch->open(555);
    EXPECT_EQ(runWaiter->waitWoken(), 0);
    EXPECT_EQ(running->runState(), StackTile::Finished);
    EXPECT_EQ(pipe[1].runs(running.get()), 1);
    EXPECT_EQ(pipe[2].runs(), 0);
    EXPECT_EQ(running->image()->data16()[0], 5);
    requestor.removeTask(running.get(), true);
}

TEST_F(StackTileRunTest, SecondQueuedWaitsForTheFirstDequeued)
{
    DoublePipe pipe({patternSource(QSize(600, 300))});
    AssetPtr<TileStack> stack = makeStack(pipe);
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    const int stackRefs = stack->refs();
    const auto queue = [&tile] {
        std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
        tile->queued();
    };
    queue();
    EXPECT_EQ(stack->refs(), stackRefs + 1) << "a queued tile holds its stack";
    std::atomic<bool> entering{false}, second{false};
    std::thread other([&] {
        entering = true;
        queue();
        second = true;
    });
    while (!entering.load())
        std::this_thread::yield();
    // No latch can show that a thread is stuck: it gets a moment to pass if it could.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(second.load()) << "the second caller waits for the permit";
    tile->dequeued();
    other.join();
    EXPECT_TRUE(second.load());
    tile->dequeued();
    EXPECT_EQ(stack->refs(), stackRefs);
}

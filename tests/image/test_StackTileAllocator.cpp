/*
 * Checks how many tiles the stack tile allocator keeps before it purges, and how pinning lowers
 * that limit and unpinning restores it. The limit starts from the registered count, is capped at
 * twice the pool's blocks and never falls below kMinimumTiles. Pins add up to a total of requests,
 * and the limit follows from that total, so every pin needs a matching unpin. Tiles beyond the
 * limit are tracked by a purge cursor in the allocator's list, which the tests compare with tiles
 * they created in a known order.
 */
#include "AssetTestSupport.h"

#include "StackTileAllocator.h"
#include "MImagePool.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <vector>

using namespace assettest;

namespace {

// Global because a Qt message handler is a plain function and cannot carry state of its own. Tests
// that read it clear it first.
QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// The limit is the registered count at a size factor of 1, with a pool large enough not to cap
// it unless a test says otherwise.
class StackTileTest : public ::testing::Test
{
protected:
    ScopedMemory m_memory{"1024"};

    static std::vector<AssetPtr<TestAsset>> tiles(Allocator *allocator, int count)
    {
        std::vector<AssetPtr<TestAsset>> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i) {
            list.emplace_back(new TestAsset(allocator));
            list.back()->data = true;
        }
        return list;
    }
    // Adds up the purge counts of the tiles, so a tile purged twice counts twice.
    static int purged(const std::vector<AssetPtr<TestAsset>> &list)
    {
        int n = 0;
        for (const auto &tile : list)
            n += tile->purges.load();
        return n;
    }
};

} // namespace

TEST_F(StackTileTest, LimitIsCappedAtTwiceThePoolBlocks)
{
    g_messages.clear();
    // The handler is in place only while the two allocators are constructed, which is when the
    // fallback message is expected.
    QtMessageHandler previous = qInstallMessageHandler(&recordMessage);
    StackTileAllocator capped(nullptr, 3000, false, QStringLiteral("StackTile"), 400);
    StackTileAllocator roomy(nullptr, 3000, false, QStringLiteral("StackTile"), 2000);
    qInstallMessageHandler(previous);
    // Twice 400 blocks is 800, below the count of 3000, so the cap applies. Twice 2000 is 4000, so
    // the second allocator keeps its 3000 and logs no fallback.
    EXPECT_EQ(capped.purgeLimit(), 800);
    EXPECT_EQ(roomy.purgeLimit(), 3000);
    EXPECT_TRUE(g_messages.contains(QStringLiteral("FALLBACK to 800 tiles")));
    EXPECT_EQ(g_messages.filter(QStringLiteral("FALLBACK")).size(), 1);
}

// However small the memory or the pool, the limit holds the floor's tiles: with fewer, a file's
// pass over a 100-MP image read the file from the top again for every tile row.
TEST_F(StackTileTest, LimitNeverStartsBelowTheFloor)
{
    struct Case {
        const char *name;
        unsigned int count, poolBlocks;
        int limit;
    };
    // With 90 blocks the cap alone would give 180 tiles, and a count of 269 would give 269; both
    // end at the floor.
    const Case cases[] = {
        {"a small pool caps at the floor", 3000, 90, StackTileAllocator::kMinimumTiles},
        {"a small count rises to the floor", 269, 100000, StackTileAllocator::kMinimumTiles},
        {"both small", 269, 90, StackTileAllocator::kMinimumTiles},
        {"above the floor: as counted", 1000, 100000, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StackTileAllocator allocator(nullptr, c.count, false, QStringLiteral("StackTile"), c.poolBlocks);
        EXPECT_EQ(allocator.purgeLimit(), c.limit);
        allocator.pin(50);
        // From 1000 the pin gives 950. A limit already at the floor stays there, and the unpin
        // must not raise it above its starting value.
        EXPECT_EQ(allocator.purgeLimit(), std::max(c.limit - 50, StackTileAllocator::kMinimumTiles));
        allocator.unpin(50);
        EXPECT_EQ(allocator.purgeLimit(), c.limit);
    }
}

TEST_F(StackTileTest, PinLowersTheLimitDownToItsFloorAndUnpinGivesItBack)
{
    struct Step {
        bool pin;
        int count;
        // What is expected after the step: requests is the total asked for, pinned the part that
        // really lowered the limit. Pinning 500 from 1000 stops at 600, so requests is 500 and
        // pinned is 400.
        int limit, requests, pinned;
    };
    struct Case {
        const char *name;
        unsigned int count;
        std::vector<Step> steps;
    };
    // In the case of two pins the second brings the requests to 600 but lowers the limit by only
    // 100. Unpinning 300 leaves 300 requested, so the limit becomes 1000 - 300 = 700, not 600 +
    // 300.
    const Case cases[] = {
        {"to the floor and back", 1000, {{true, 500, 600, 500, 400}, {false, 500, 1000, 0, 0}}},
        {"at the floor: only recorded", 600, {{true, 10, 600, 10, 0}, {false, 10, 600, 0, 0}}},
        {"two pins, one unpin",
         1000,
         {{true, 300, 700, 300, 300}, {true, 300, 600, 600, 400}, {false, 300, 700, 300, 300}, {false, 300, 1000, 0, 0}}},
        {"below the floor from the start: raised to it", 500, {{true, 50, 600, 50, 0}, {false, 50, 600, 0, 0}}},
        {"nothing to pin", 1000, {{true, 0, 1000, 0, 0}, {false, 0, 1000, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StackTileAllocator allocator(nullptr, c.count, false, QStringLiteral("StackTile"), 100000);
        int index = 0;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(index++);
            if (step.pin)
                allocator.pin(step.count);
            else
                allocator.unpin(step.count);
            EXPECT_EQ(allocator.purgeLimit(), step.limit);
            EXPECT_EQ(allocator.pinRequests(), step.requests);
            EXPECT_EQ(allocator.pinned(), step.pinned);
        }
    }
}

TEST_F(StackTileTest, PinPurgesTilesBeyondTheNewLimit)
{
    // Declared before the tiles, so it is destroyed after the lists that hold them.
    StackTileAllocator allocator(nullptr, 1000, false, QStringLiteral("StackTile"), 100000);

    // Fewer tiles than the new limit: no cursor, nothing purged.
    auto few = tiles(&allocator, 500);
    allocator.pin(300);
    EXPECT_EQ(allocator.purgeLimit(), 700);
    EXPECT_EQ(allocator.purgeCursor(), nullptr);
    EXPECT_EQ(purged(few), 0);
    allocator.unpin(300);

    // 800 tiles and a limit of 1000 lowered to 600: the cursor is made on the tail and moves to
    // position 600; every tile it passes is purged, the tail itself is only marked.
    auto more = tiles(&allocator, 300);
    std::vector<AssetPtr<TestAsset>> all(few);
    all.insert(all.end(), more.begin(), more.end());
    allocator.pin(400);
    EXPECT_EQ(allocator.purgeLimit(), 600);
    EXPECT_EQ(allocator.purgeCursor(), all[600].asset());
    // Positions 600 to 798 are purged, which makes 199; the tail at 799 is the one that is only
    // marked.
    EXPECT_EQ(purged(all), 199);
    EXPECT_EQ(all.back()->purges, 0);
    EXPECT_TRUE(all.back()->links().isPurged());
    EXPECT_TRUE(allocator.checkList());

    // Unpinning purges nothing: the tiles get back into the kept zone, unmarked.
    allocator.unpin(400);
    EXPECT_EQ(allocator.purgeLimit(), 1000);
    EXPECT_EQ(allocator.purgeCursor(), nullptr);
    // The count is unchanged from before the unpin, so no tile was purged a second time.
    EXPECT_EQ(purged(all), 199);
    EXPECT_FALSE(all.back()->links().isPurged());
    EXPECT_TRUE(allocator.checkList());

    // With a cursor in place a pin moves it toward the head.
    auto beyond = tiles(&allocator, 300); // 1100 tiles: cursor at 1000
    ASSERT_NE(allocator.purgeCursor(), nullptr);
    allocator.pin(100);
    EXPECT_EQ(allocator.purgeLimit(), 900);
    // The list holds 800 earlier tiles, so beyond[100] is at position 900, the new limit.
    EXPECT_EQ(allocator.purgeCursor(), beyond[100].asset());
    EXPECT_TRUE(allocator.checkList());
    allocator.unpin(100);
    EXPECT_TRUE(allocator.checkList());
}

TEST_F(StackTileTest, TheProgramsStackTileAllocatorTakesPins)
{
    // This is the program's shared allocator and not one made for the test, so the pins taken here
    // have to be given back.
    auto *tiles = dynamic_cast<TilePinning *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("StackTile")));
    ASSERT_NE(tiles, nullptr);
    auto *allocator = dynamic_cast<StackTileAllocator *>(tiles);
    ASSERT_NE(allocator, nullptr);
    const int limit = allocator->purgeLimit();
    // Compared in 64 bits so that doubling the pool's block count cannot wrap around.
    EXPECT_LE(static_cast<unsigned long long>(limit),
              std::max(2ull * MImagePool::count(), static_cast<unsigned long long>(StackTileAllocator::kMinimumTiles)));
    EXPECT_GE(limit, StackTileAllocator::kMinimumTiles);
    tiles->pin(5);
    EXPECT_EQ(allocator->pinRequests(), 5);
    tiles->unpin(5);
    EXPECT_EQ(allocator->pinRequests(), 0);
    EXPECT_EQ(allocator->purgeLimit(), limit);
}

// GoogleTest runs suites whose names end in DeathTest before the others. The statement runs in a
// child process, so the stop does not end the test program, and the memory setting is made inside
// it because this test has no fixture.
TEST(StackTileDeathTest, UnpinningMoreThanWasPinnedStops)
{
    EXPECT_DEATH(
        {
            ScopedMemory memory("1024");
            StackTileAllocator allocator(nullptr, 1000, false, QStringLiteral("StackTile"), 100000);
            allocator.pin(5);
            allocator.unpin(6);
        },
        "Unpinned too many tiles");
}

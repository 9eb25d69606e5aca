#include "MImagePool.h"

#include "MImage.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// A block size the routing tests use (12 bytes a padded pixel and 80 a row of 256 x 256 tiles).
constexpr uint32_t kB256 = 857472;
// The blocks of the tile geometries: 256 x 256 and 512 x 512 tiles, pad 4 (870352 and 3311568
// bytes rounded up to a multiple of 128).
constexpr uint32_t kTile256 = 870400;
constexpr uint32_t kTile512 = 3311616;

char *tagOf(void *address) { return static_cast<char *>(address) - MImagePool::kTagSize; }

} // namespace

TEST(MImagePool, BlockSizeAndCountFromTileGeometryAndSizeFactor)
{
    EXPECT_EQ(MImagePool::blockSizeFor(256, 256, 4), kTile256);
    EXPECT_EQ(MImagePool::blockSizeFor(512, 512, 4), kTile512);

    struct Case { uint32_t block; double factor; uint32_t count; };
    const Case cases[] = {
        {kTile256, 0.5, 134}, {kTile256, 1.0, 231}, {kTile256, 3.0, 616},
        {kTile512, 0.5, 35},  {kTile512, 1.0, 60},  {kTile512, 3.0, 162},
        // A budget of 4 GiB or more stops just below 4 GiB.
        {kTile512, 100.0, uint32_t(0xffffffffull / kTile512)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MImagePool::blockCountFor(c.block, c.factor), c.count) << c.block << " x " << c.factor;

    // Usable sizes of the four levels; two halves with their tags fill their parent exactly.
    EXPECT_EQ(MImagePool::usableSize(kB256, 0), kB256 + 448u);
    EXPECT_EQ(MImagePool::usableSize(kB256, 1), 428928u);
    EXPECT_EQ(MImagePool::usableSize(kB256, 2), (kB256 >> 2) + 64u);
    EXPECT_EQ(MImagePool::usableSize(kB256, 3), 107184u);
    for (int level = 1; level < MImagePool::CUT_FACTOR; ++level)
        EXPECT_EQ(2 * (MImagePool::usableSize(kB256, level) + MImagePool::kTagSize),
                  MImagePool::usableSize(kB256, level - 1));
}

// The pieces of every level lie on 16 bytes, for the geometries of the program and the tests'
// odd sides: a block of only 16 bytes' multiple put an eighth's tag and samples 2 bytes off.
TEST(MImagePool, PiecesOfEveryLevelAreAligned)
{
    for (const int side : {256, 512, 250}) {
        SCOPED_TRACE(side);
        const uint32_t block = MImagePool::blockSizeFor(uint32_t(side), uint32_t(side), 4);
        EXPECT_EQ(block % MImagePool::kPieceAlignment, 0u);
        MImagePool pool(block, 8);
        std::vector<void *> pieces;
        for (int level = MImagePool::CUT_FACTOR - 1; level >= 1; --level)
            for (int k = 0; k < 3; ++k) {
                // Just over half the level's size: the request goes to a piece of that level.
                void *p = pool.allocate_p((std::size_t(block) >> (level + 1)) + 64);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(pool.levelOf(p), level);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << "level " << level;
                pieces.push_back(p);
            }
        for (void *p : pieces)
            pool.free_p(p);
    }
}

// A padded tile of three 16-bit planes takes half a block and one of three 8-bit planes (the
// source tiles of rendered files) a quarter, row tables included: an 8-bit tile that spilt into a
// half held twice its bytes.
TEST(MImagePool, TilesOfEitherDepthFitTheirShareOfABlock)
{
    for (const int side : {256, 512, 250}) {
        const uint32_t block = MImagePool::blockSizeFor(uint32_t(side), uint32_t(side), 4);
        MImagePool pool(block, 2);
        for (const int bytes : {2, 1}) {
            MImage image(1, side, side, 3, bytes, true, 4);
            const std::size_t request =
                MImage::blockRequestSize(std::ptrdiff_t(image.planeBytes()) * 3, image.height());
            void *p = pool.allocate_p(request);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(pool.levelOf(p), bytes == 2 ? 1 : 2) << side << " x " << bytes;
            EXPECT_GE(MImagePool::usableSize(block, pool.levelOf(p)), request);
            pool.free_p(p);
        }
    }
}

TEST(MImagePool, RoutesRequestsBySize)
{
    MImagePool pool(kB256, 4);
    EXPECT_EQ(pool.smallRequestLimit(), 37208u);
    struct Case { std::size_t size; int level; };
    const Case cases[] = {
        {1, -1},      {37207, -1},  {37208, 3}, {107183, 3}, {107184, 2}, {214367, 2},
        {214368, 1},  {428735, 1},  {428736, 0}, {857472, 0}, {857473, -1}, {5000000, -1},
    };
    for (const Case &c : cases) {
        void *p = pool.allocate_p(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(pool.levelOf(p), c.level) << c.size;
        EXPECT_EQ(pool.inRegion(p), c.level >= 0) << c.size;
        if (c.level >= 0) {
            EXPECT_GE(MImagePool::usableSize(kB256, c.level), c.size);
        }
        // The whole request is usable; the tags around it survive (checked on release).
        std::memset(p, 0xA5, c.size);
        pool.free_p(p);
    }
    EXPECT_EQ(pool.availableBlocks(), 4u);
    EXPECT_EQ(pool.mallockedCount(), 0u);
    for (int level = 0; level < MImagePool::CUT_FACTOR; ++level)
        EXPECT_EQ(pool.freePieces(level), 0u);
}

TEST(MImagePool, WholeBlocksComeLastReleasedFirst)
{
    MImagePool pool(kB256, 3);
    void *first = pool.allocate_p(kB256);
    // The block at the highest address goes first.
    void *second = pool.allocate_p(kB256);
    EXPECT_GT(first, second);
    EXPECT_FALSE(pool.inRegion(static_cast<char *>(first) + kB256 + 448));
    pool.free_p(second);
    EXPECT_EQ(pool.allocate_p(kB256), second);
    pool.free_p(second);
    pool.free_p(first);
    EXPECT_EQ(pool.availableBlocks(), 3u);
}

TEST(MImagePool, CutAndMergeRoundTrip)
{
    MImagePool pool(kB256, 2);
    void *whole = pool.allocate_p(kB256);
    pool.free_p(whole);
    void *eighth = pool.allocate_p(40000);
    ASSERT_NE(eighth, nullptr);
    EXPECT_EQ(pool.levelOf(eighth), 3);
    // One block cut into halves, one half into quarters, one quarter into eighths; the eighth
    // handed out is the lowest one, right behind the four nested tags.
    EXPECT_EQ(pool.availableBlocks(), 1u);
    EXPECT_EQ(pool.freePieces(1), 1u);
    EXPECT_EQ(pool.freePieces(2), 1u);
    EXPECT_EQ(pool.freePieces(3), 1u);
    EXPECT_EQ(static_cast<char *>(eighth), static_cast<char *>(whole) + 3 * 32);

    // Its buddy is the other eighth; releasing one while the other is out keeps it free at its
    // level, releasing the second merges all the way up.
    void *buddy = pool.allocate_p(40000);
    EXPECT_EQ(pool.freePieces(3), 0u);
    EXPECT_EQ(static_cast<char *>(buddy), static_cast<char *>(eighth) + MImagePool::usableSize(kB256, 3) + 32);
    pool.free_p(eighth);
    EXPECT_EQ(pool.freePieces(3), 1u);
    EXPECT_EQ(pool.availableBlocks(), 1u);
    pool.free_p(buddy);
    for (int level = 1; level < MImagePool::CUT_FACTOR; ++level)
        EXPECT_EQ(pool.freePieces(level), 0u) << level;
    EXPECT_EQ(pool.availableBlocks(), 2u);

    // Mixed levels inside one block come back together as well.
    void *half = pool.allocate_p(300000);
    void *quarter = pool.allocate_p(150000);
    void *e1 = pool.allocate_p(50000);
    void *e2 = pool.allocate_p(50000);
    EXPECT_EQ(pool.availableBlocks(), 1u);
    pool.free_p(e2);
    pool.free_p(half);
    pool.free_p(e1);
    pool.free_p(quarter);
    EXPECT_EQ(pool.availableBlocks(), 2u);
}

TEST(MImagePool, FallbackBlocksGoBackToTheSystem)
{
    MImagePool pool(kB256, 2);
    void *a = pool.allocate_p(kB256);
    void *b = pool.allocate_p(kB256);
    void *c = pool.allocate_p(kB256);
    EXPECT_TRUE(pool.inRegion(a));
    EXPECT_TRUE(pool.inRegion(b));
    EXPECT_FALSE(pool.inRegion(c));
    EXPECT_EQ(pool.fallbackBlocks(), 1u);
    // Pieces are cut from a fallback block when the region is out as well.
    void *eighth = pool.allocate_p(40000);
    EXPECT_FALSE(pool.inRegion(eighth));
    EXPECT_EQ(pool.fallbackBlocks(), 2u);
    pool.free_p(c);
    pool.free_p(eighth);
    EXPECT_EQ(pool.fallbackBlocks(), 0u);
    EXPECT_EQ(pool.availableBlocks(), 0u);
    pool.free_p(a);
    pool.free_p(b);
    EXPECT_EQ(pool.availableBlocks(), 2u);
}

// A block nobody took stays untouched: a process whose pool is hundreds of megabytes keeps
// resident only the blocks it used. The region of a pool this large is a fresh mapping of the
// system allocator; its first page (the allocator's own header) is left out, and a kernel that
// backs the region with huge pages may bring in the neighbours of that page.
TEST(MImagePool, BlocksNeverTakenAreNotTouched)
{
    constexpr uint32_t kBlocks = 64;
    MImagePool pool(kB256, kBlocks);
    ASSERT_EQ(pool.poolCount(), kBlocks);
    // The block at the highest address goes first, so the others lie below its tag.
    void *taken = pool.allocate_p(kB256);
    ASSERT_TRUE(pool.inRegion(taken));
    const std::size_t tagged = std::size_t(kB256) + MImagePool::kBlockOverhead;
    const uintptr_t start = reinterpret_cast<uintptr_t>(tagOf(taken)) - (kBlocks - 1) * tagged;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    int touched = 0;
    for (uint32_t block = 1; block + 1 < kBlocks; ++block) {
        const uintptr_t tag = (start + block * tagged) & ~(page - 1);
        unsigned char resident = 0;
        ASSERT_EQ(mincore(reinterpret_cast<void *>(tag), page, &resident), 0);
        touched += resident & 1;
    }
    EXPECT_LE(touched, 4) << "blocks never handed out hold resident pages";
    // A block handed out the first time is fit to use and comes back whole.
    std::memset(taken, 0x5a, kB256);
    void *next = pool.allocate_p(kB256);
    ASSERT_NE(next, nullptr);
    std::memset(next, 0x33, kB256);
    pool.free_p(next);
    pool.free_p(taken);
    EXPECT_EQ(pool.availableBlocks(), std::size_t(kBlocks));
}

// Warming makes the next requests resident: with one block released before, warming for two
// writes one block never handed out, and the next two whole blocks are it (every page resident
// before anyone writes it) and the released one. Warming again before anything is handed out
// writes nothing more, so repeated warming never makes the whole region resident; once every
// block has been used there is nothing left to warm.
TEST(MImagePool, WarmedBlocksAreResidentAndGoNext)
{
    constexpr uint32_t kBlocks = 8;
    MImagePool pool(kB256, kBlocks);
    ASSERT_EQ(pool.poolCount(), kBlocks);
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    auto residentPages = [&](void *address) {
        const uintptr_t from = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(address) + kB256) & ~(page - 1);
        std::vector<unsigned char> flags((to - from) / page);
        EXPECT_EQ(mincore(reinterpret_cast<void *>(from), to - from, flags.data()), 0);
        std::size_t resident = 0;
        for (unsigned char flag : flags)
            resident += flag & 1;
        return std::make_pair(resident, flags.size());
    };
    void *used = pool.allocate_p(kB256);
    std::memset(used, 0x11, kB256);
    pool.free_p(used);
    EXPECT_EQ(pool.warmBlocks(2), 1);
    EXPECT_EQ(pool.warmBlocks(2), 0) << "warmed again for the same two requests";
    EXPECT_EQ(pool.availableBlocks(), std::size_t(kBlocks));
    void *first = pool.allocate_p(kB256);
    void *second = pool.allocate_p(kB256);
    void *third = pool.allocate_p(kB256);
    ASSERT_TRUE(pool.inRegion(first));
    EXPECT_NE(first, used);
    const auto [resident, pages] = residentPages(first);
    EXPECT_EQ(resident, pages) << "a warmed block with pages not yet resident";
    EXPECT_EQ(second, used);
    EXPECT_NE(third, first);
    EXPECT_NE(third, used);
    // Warmed and handed out, they are whole blocks like any other.
    std::memset(first, 0x5a, kB256);
    std::memset(second, 0x33, kB256);
    for (void *address : {first, second, third})
        pool.free_p(address);
    EXPECT_EQ(pool.warmBlocks(100), int(kBlocks) - 3);
    EXPECT_EQ(pool.warmBlocks(1), 0);
    EXPECT_EQ(pool.warmBlocks(-1), 0);
    EXPECT_EQ(pool.availableBlocks(), std::size_t(kBlocks));
    MImagePool none(kB256, 0);
    EXPECT_EQ(none.warmBlocks(4), 0);
}

TEST(MImagePool, NoRegionAndSmallBlocks)
{
    // Without any region every block is a fallback block.
    MImagePool empty(kB256, 0);
    void *p = empty.allocate_p(kB256);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(empty.fallbackBlocks(), 1u);
    empty.free_p(p);
    EXPECT_EQ(empty.fallbackBlocks(), 0u);
    empty.free_p(nullptr);

    // Below 262,144 bytes the small-request limit wraps: the system serves everything.
    MImagePool small(131072, 2);
    for (std::size_t size : {std::size_t(1), std::size_t(20000), std::size_t(131072)}) {
        void *q = small.allocate_p(size);
        EXPECT_EQ(small.levelOf(q), -1) << size;
        small.free_p(q);
    }
    EXPECT_EQ(small.availableBlocks(), 2u);
}

TEST(MImagePool, ConcurrentUseKeepsEveryPieceIntact)
{
    MImagePool pool(kB256, 16);
    std::atomic<int> corrupt{0};
    auto worker = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> sizes(1, kB256 + 1000);
        std::vector<std::pair<unsigned char *, std::size_t>> held;
        for (int i = 0; i < 400; ++i) {
            if (held.size() < 6 && (random() & 1)) {
                const std::size_t size = sizes(random);
                auto *p = static_cast<unsigned char *>(pool.allocate_p(size));
                const unsigned char mark = static_cast<unsigned char>(random());
                p[0] = mark;
                p[size - 1] = mark;
                p[size / 2] = mark;
                held.emplace_back(p, size);
            } else if (!held.empty()) {
                auto [p, size] = held.back();
                held.pop_back();
                if (p[0] != p[size - 1] || p[0] != p[size / 2])
                    ++corrupt;
                pool.free_p(p);
            }
        }
        for (auto [p, size] : held)
            pool.free_p(p);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(worker, 17 + t);
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(corrupt, 0);
    EXPECT_EQ(pool.availableBlocks(), 16u);
    EXPECT_EQ(pool.mallockedCount(), 0u);
    EXPECT_EQ(pool.fallbackBlocks(), 0u);
}

TEST(MImagePoolDeathTest, DamagedTagStopsTheProgram)
{
    EXPECT_DEATH(
        {
            MImagePool pool(kB256, 2);
            void *p = pool.allocate_p(100000);
            std::memset(tagOf(p), 0, MImagePool::kTagSize);
            pool.free_p(p);
        },
        "tag.m_pad1 == 111");
    EXPECT_DEATH(
        {
            MImagePool pool(kB256, 2);
            void *p = pool.allocate_p(100000);
            reinterpret_cast<MImagePool::Tag *>(tagOf(p))->m_pad4 = 7;
            pool.free_p(p);
        },
        "tag.m_pad4 == 444");
    EXPECT_DEATH(
        {
            MImagePool pool(kB256, 2);
            void *p = pool.allocate_p(kB256);
            pool.free_p(p);
            pool.free_p(p);
        },
        "released twice");
}

TEST(MImagePool, ProcessPoolUsesTheTileGeometry)
{
    // Nothing in this test binary sets another geometry: 512 x 512 tiles with a pad of 4.
    EXPECT_EQ(MImagePool::blockSize(), kTile512);
    EXPECT_GT(MImagePool::count(), 0u);
    void *p = MImagePool::allocate(kTile512 / 2);
    ASSERT_NE(p, nullptr);
    MImagePool::free(p);
}

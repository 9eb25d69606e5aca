/*
 * Checks a table of expected allocators against those the memory manager holds. For each row the
 * allocator is looked up by name, its class is established by casts, and the cache size and purge
 * limit are recomputed from the row and the manager's current scale factors. The static slots are
 * then compared with the registered objects by address, and a final count ties the table to the
 * whole registry.
 */
#include "AnonAllocator.h"
#include "Asset.h"
#include "CachingAllocator.h"
#include "ImageMasterAllocator.h"
#include "MImagePool.h"
#include "MemoryManager.h"
#include "NContainerAllocator.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "StackTileAllocator.h"
#include "TileStack.h"
#include "VersionAllocator.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <iterator>

// Every allocator kind of the program is registered by the library itself, with its class,
// limits, lightweight answer and static slot.
TEST(MemoryManager, EveryAllocatorKindIsRegistered)
{
    // Anon here means neither of the two other classes: every row must cast to AnonAllocator,
    // whatever its kind.
    enum Kind { Anon, Caching, StackTile };
    struct Row {
        const char *name;
        Kind kind;
        // Unscaled figures, except that minimum is applied after scaling and so is a floor no
        // factor can lower.
        unsigned int purge, cache, minimum;
        bool light;
    };
    const Row rows[] = {
        {"Asset", Anon, 2147483647u, 0, 0, true},
        {"Heavy Asset", Anon, 2147483647u, 0, 0, false},
        {"NoiseEngine", Caching, 50, 50, 50, false},
        {"Histogram", Caching, 8, 8, 12, false},
        {"PluginData", Caching, 3, 6, 8, false},
        {"ImageMaster", Caching, 200, 200, 50, false},
        {"NContainer", Anon, 2147483647u, 0, 0, false},
        {"Path", Caching, 2147483647u, 2147483647u, 2147483647u, false},
        {"RawData", Anon, 0x7fffffu, 0, 0, false},
        {"UncompressedRawData", Caching, 3, 6, 8, false},
        {"Version", Caching, 200, 200, 50, false},
        {"Claravix", Caching, 2, 2, 4, false},
        {"StackTile", StackTile, 1000, 0, 0, false},
        {"TileStack", Caching, 8, 8, 12, false},
        {"RegionImageTile", Anon, 1000, 0, 0, false},
        {"MTiledImage", Anon, 2147483647u, 0, 0, false},
        {"MImageTile", Anon, 600, 0, 0, false},
    };
    MemoryManager *manager = MemoryManager::instance();
    // Reading the factors in force keeps the expectations right whatever scale the manager runs
    // at.
    const double size = MemoryManager::sizeFactor();
    const double cache = MemoryManager::cacheFactor();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Allocator *allocator = manager->getAllocatorByName(QString::fromLatin1(row.name));
        // A missing name ends the whole test here, since the checks below dereference the pointer;
        // later rows then go unchecked.
        ASSERT_NE(allocator, nullptr);
        EXPECT_EQ(allocator->caption(), QString::fromLatin1(row.name));
        EXPECT_EQ(allocator->lightweightAssets(), row.light);
        auto *anon = dynamic_cast<AnonAllocator *>(allocator);
        ASSERT_NE(anon, nullptr);
        auto *caching = dynamic_cast<CachingAllocator *>(allocator);
        auto *tiles = dynamic_cast<StackTileAllocator *>(allocator);
        EXPECT_EQ(caching != nullptr, row.kind == Caching);
        EXPECT_EQ(tiles != nullptr, row.kind == StackTile);
        int purgeLimit = std::max(1, AnonAllocator::scaledCount(row.purge, size));
        if (caching) {
            int cacheSize = AnonAllocator::scaledCount(row.cache, cache);
            // For "Histogram", a scaled cache of 8 is raised to 12. "Path" has the largest int as
            // its minimum, so it ends there under any factor, and the cast back still fits.
            if (static_cast<unsigned int>(cacheSize) < row.minimum)
                cacheSize = static_cast<int>(row.minimum);
            EXPECT_EQ(caching->cacheSize(), cacheSize);
            // The purge limit may not fall below the cache: with 8 scaled and a cache of 12, it
            // becomes 12.
            purgeLimit = std::max(purgeLimit, cacheSize);
        }
        if (tiles) {
            const unsigned long long floor = StackTileAllocator::kMinimumTiles;
            // Twice the pool's image count caps the tiles, but never below the floor: a scaled
            // 1000 with 300 images gives 600 if the floor is smaller, and an empty pool gives the
            // floor.
            purgeLimit = static_cast<int>(std::max<unsigned long long>(
                floor, std::min<unsigned long long>(purgeLimit, std::max(2ull * MImagePool::count(), floor))));
        }
        EXPECT_EQ(anon->purgeLimit(), purgeLimit);
    }
    EXPECT_EQ(Asset::s_allocator, manager->getAllocatorByName(QStringLiteral("Asset")));
    EXPECT_EQ(Asset::s_heavyAllocator, manager->getAllocatorByName(QStringLiteral("Heavy Asset")));
    EXPECT_EQ(TileStack::s_tileAllocator, manager->getAllocatorByName(QStringLiteral("StackTile")));
    EXPECT_EQ(TileStack::s_allocator, manager->getAllocatorByName(QStringLiteral("TileStack")));
    // The catalog object kinds have their own classes and slots.
    EXPECT_EQ(PathAsset::s_allocator, PathAllocator::instance());
    EXPECT_EQ(ImageMasterAllocator::s_allocator, ImageMasterAllocator::instance());
    EXPECT_EQ(NContainerAllocator::s_allocator, NContainerAllocator::instance());
    EXPECT_EQ(VersionAllocator::s_allocator, VersionAllocator::instance());
    // The slot comparisons above would also hold if both sides were null, so the instances are
    // checked separately.
    EXPECT_NE(PathAllocator::instance(), nullptr);
    EXPECT_NE(ImageMasterAllocator::instance(), nullptr);
    EXPECT_NE(NContainerAllocator::instance(), nullptr);
    EXPECT_NE(VersionAllocator::instance(), nullptr);
    // The rows have distinct names and each was found, so a larger count means a registered kind
    // has no row; adding a kind requires adding one.
    EXPECT_EQ(manager->allocatorNames().size(), int(std::size(rows)));
}

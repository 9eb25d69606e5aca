// The allocator kinds that the pipeline's assets use, registered for the pipeline tests as the
// program's table registers them. The table sits higher up, with the catalog object allocators,
// so this executable does not get it.

#include "AnonAllocator.h"
#include "Asset.h"
#include "CachingAllocator.h"
#include "MImageTile.h"
#include "MemoryManager.h"
#include "StackTileAllocator.h"
#include "TileStack.h"

namespace {

constexpr unsigned int kUnlimited = 2147483647u;

struct PipelineAllocatorKinds {
    PipelineAllocatorKinds()
    {
        MemoryManager::registerAllocator(&assets);
        MemoryManager::registerAllocator(&heavyAssets);
        MemoryManager::registerAllocator(&stackTiles);
        MemoryManager::registerAllocator(&tileStacks);
        MemoryManager::registerAllocator(&tiledImages);
        MemoryManager::registerAllocator(&imageTiles);
    }
    static Allocator *assets() { return new AnonAllocator(&Asset::s_allocator, kUnlimited, true, QStringLiteral("Asset")); }
    static Allocator *heavyAssets()
    {
        return new AnonAllocator(&Asset::s_heavyAllocator, kUnlimited, false, QStringLiteral("Heavy Asset"));
    }
    static Allocator *stackTiles()
    {
        return new StackTileAllocator(&TileStack::s_tileAllocator, 1000, false, QStringLiteral("StackTile"));
    }
    static Allocator *tileStacks()
    {
        return new CachingAllocator(&TileStack::s_allocator, 8, 8, 12, false, QStringLiteral("TileStack"));
    }
    static Allocator *tiledImages()
    {
        return new AnonAllocator(&BaseTiledImageAsset::s_allocator, kUnlimited, false, QStringLiteral("MTiledImage"));
    }
    static Allocator *imageTiles()
    {
        return new AnonAllocator(&BaseTiledImageAsset::s_tileAllocator, 600, false, QStringLiteral("MImageTile"));
    }
};

const PipelineAllocatorKinds s_pipelineAllocatorKinds;

} // namespace

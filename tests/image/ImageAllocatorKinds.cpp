// The allocator kinds of the image layer, registered for the image tests as the program's table
// registers them. The table sits higher up, with the classes of the pipeline, so this executable
// does not get it; the tests of tiled images and of the tile pins need these kinds by name.

#include "AnonAllocator.h"
#include "MImageTile.h"
#include "MemoryManager.h"
#include "StackTileAllocator.h"

namespace {

struct ImageAllocatorKinds {
    ImageAllocatorKinds()
    {
        MemoryManager::registerAllocator(&stackTiles);
        MemoryManager::registerAllocator(&tiledImages);
        MemoryManager::registerAllocator(&imageTiles);
    }
    static Allocator *stackTiles() { return new StackTileAllocator(nullptr, 1000, false, QStringLiteral("StackTile")); }
    static Allocator *tiledImages()
    {
        return new AnonAllocator(&BaseTiledImageAsset::s_allocator, 2147483647u, false, QStringLiteral("MTiledImage"));
    }
    static Allocator *imageTiles()
    {
        return new AnonAllocator(&BaseTiledImageAsset::s_tileAllocator, 600, false, QStringLiteral("MImageTile"));
    }
};

const ImageAllocatorKinds s_imageAllocatorKinds;

} // namespace

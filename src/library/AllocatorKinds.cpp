// Every allocator kind of the catalog object layer and the layers below it, registered with the
// memory manager while the library is loaded, in this order; the manager makes them when it is
// first used. The computation layer registers the kinds of its own assets in a table of its own
// (ComputationAllocatorKinds.cpp) as it loads, after these.
//
// The numbers are the purge count (scaled by the size factor), the cache count (scaled by the
// cache factor) and the cache minimum. Kinds whose asset class fills a static allocator pointer
// pass that pointer as the slot; kinds whose asset class is not part of the program yet pass
// none, and their users find the allocator by name.
//
// A table sits in the lowest layer that sees every class it names; when a kind's own class
// arrives in a higher layer, its registration moves up to that layer's table.

#include "AnonAllocator.h"
#include "Asset.h"
#include "CachingAllocator.h"
#include "ImageMasterAllocator.h"
#include "MImageTile.h"
#include "MemoryManager.h"
#include "NContainerAllocator.h"
#include "NoiseEngineAllocator.h"
#include "NoiseEngineAsset.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "StackTileAllocator.h"
#include "TileStack.h"
#include "VersionAllocator.h"

#include <QString>

namespace {

constexpr unsigned int kUnlimited = 2147483647u;

struct AssetAllocatorRegistration {
    AssetAllocatorRegistration()
    {
        MemoryManager::registerAllocator(&createAllocator);
        MemoryManager::registerAllocator(&createHeavyAllocator);
    }
    static Allocator *createAllocator()
    {
        return new AnonAllocator(&Asset::s_allocator, kUnlimited, true, QStringLiteral("Asset"));
    }
    static Allocator *createHeavyAllocator()
    {
        return new AnonAllocator(&Asset::s_heavyAllocator, kUnlimited, false, QStringLiteral("Heavy Asset"));
    }
};

struct NoiseEngineAllocatorRegistration {
    NoiseEngineAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new NoiseEngineAllocator(&NoiseEngineAsset::s_allocator, 50, 50, 50, QStringLiteral("NoiseEngine"));
    }
};

struct PluginDataAllocatorRegistration {
    PluginDataAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new CachingAllocator(nullptr, 3, 6, 8, false, QStringLiteral("PluginData"));
    }
};

struct ImageMasterAllocatorRegistration {
    ImageMasterAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new ImageMasterAllocator(&ImageMasterAllocator::s_allocator, QStringLiteral("ImageMaster"), 200, 200, 50);
    }
};

struct NContainerAllocatorRegistration {
    NContainerAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new NContainerAllocator(&NContainerAllocator::s_allocator, QStringLiteral("NContainer"), int(kUnlimited));
    }
};

struct PathAllocatorRegistration {
    PathAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new PathAllocator(&PathAsset::s_allocator, QStringLiteral("Path"), kUnlimited, kUnlimited, kUnlimited);
    }
};

struct VersionAllocatorRegistration {
    VersionAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new VersionAllocator(&VersionAllocator::s_allocator, QStringLiteral("Version"), 200, 200, 50);
    }
};

struct StackTileAllocatorRegistration {
    StackTileAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new StackTileAllocator(&TileStack::s_tileAllocator, 1000, false, QStringLiteral("StackTile"));
    }
};

struct TileStackAllocatorRegistration {
    TileStackAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new CachingAllocator(&TileStack::s_allocator, 8, 8, 12, false, QStringLiteral("TileStack"));
    }
};

struct RegionImageTileAllocatorRegistration {
    RegionImageTileAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new AnonAllocator(nullptr, 1000, false, QStringLiteral("RegionImageTile"));
    }
};

struct BaseTiledImageAllocatorRegistration {
    BaseTiledImageAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new AnonAllocator(&BaseTiledImageAsset::s_allocator, kUnlimited, false, QStringLiteral("MTiledImage"));
    }
};

struct MImageTileAllocatorRegistration {
    MImageTileAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new AnonAllocator(&BaseTiledImageAsset::s_tileAllocator, 600, false, QStringLiteral("MImageTile"));
    }
};

// One object of each, in the order of the table above; constructed while the library loads.
const AssetAllocatorRegistration s_assetRegistration;
const NoiseEngineAllocatorRegistration s_noiseEngineRegistration;
const PluginDataAllocatorRegistration s_pluginDataRegistration;
const ImageMasterAllocatorRegistration s_imageMasterRegistration;
const NContainerAllocatorRegistration s_nContainerRegistration;
const PathAllocatorRegistration s_pathRegistration;
const VersionAllocatorRegistration s_versionRegistration;
const StackTileAllocatorRegistration s_stackTileRegistration;
const TileStackAllocatorRegistration s_tileStackRegistration;
const RegionImageTileAllocatorRegistration s_regionImageTileRegistration;
const BaseTiledImageAllocatorRegistration s_baseTiledImageRegistration;
const MImageTileAllocatorRegistration s_mImageTileRegistration;

} // namespace

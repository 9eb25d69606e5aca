// The allocator kinds of the computation assets, registered with the memory manager while this
// layer loads, after the library's table (AllocatorKinds.cpp); the manager makes them when it is
// first used. The numbers read as in that table: purge count, cache count, cache minimum.

#include "AnonAllocator.h"
#include "CachingAllocator.h"
#include "ClaravixAsset.h"
#include "HistogramAsset.h"
#include "MemoryManager.h"
#include "RawDataAsset.h"

#include <QString>

namespace {

struct HistogramAllocatorRegistration {
    HistogramAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new CachingAllocator(&HistogramAsset::s_allocator, 8, 8, 12, false, QStringLiteral("Histogram"));
    }
};

struct RawDataAllocatorRegistration {
    RawDataAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new AnonAllocator(&RawDataAsset::s_allocator, 0x7fffffu, false, QStringLiteral("RawData"));
    }
};

struct UnCompressedRawDataAllocatorRegistration {
    UnCompressedRawDataAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new CachingAllocator(&UnCompressedRawDataAsset::s_allocator, 3, 6, 8, false,
                                    QStringLiteral("UncompressedRawData"));
    }
};

struct ClaravixAllocatorRegistration {
    ClaravixAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new CachingAllocator(&ClaravixAsset::s_allocator, 2, 2, 4, false, QStringLiteral("Claravix"));
    }
};

// One object of each, in the order of the table above; constructed while the layer loads.
const HistogramAllocatorRegistration s_histogramRegistration;
const RawDataAllocatorRegistration s_rawDataRegistration;
const UnCompressedRawDataAllocatorRegistration s_unCompressedRawDataRegistration;
const ClaravixAllocatorRegistration s_claravixRegistration;

} // namespace

// The allocator kinds of the regions layer's assets, registered with the memory manager while
// this layer loads, as the library's and the computation layer's tables are; the manager makes
// them when it is first used.

#include "AnonAllocator.h"
#include "MemoryManager.h"

#include <QString>

namespace {

// The brush strokes' cells (BrushStrokeCells): 256 x 256 coverage bytes at most each, so the
// limit of 512 (times the memory's size factor, 0.5 to 3) keeps 32 to 96 MB of them; a purged
// cell is drawn again when a tile needs it.
struct BrushStrokeTileAllocatorRegistration {
    BrushStrokeTileAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator()
    {
        return new AnonAllocator(nullptr, 512, false, QStringLiteral("BrushStrokeTile"));
    }
};

const BrushStrokeTileAllocatorRegistration s_brushStrokeTileRegistration;

} // namespace

// The library layer's allocator table registers every kind these tests use, the pipeline's
// included, while the library loads. The filters use nothing of that layer yet, so this reference
// makes the executable load it whichever way the linker treats unused libraries.
#include "VersionAllocator.h"

VersionAllocator *(*g_loadAllocatorTable)() = &VersionAllocator::instance;

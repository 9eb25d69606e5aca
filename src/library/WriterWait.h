#pragma once

#include "AssetPtr.h"

class Allocator;

// What the version's writers share: their allocator and their way of waiting.
namespace writerwait {

// The shared allocator of heavy assets ("Heavy Asset"), made with the memory manager when needed.
Allocator *heavyAllocator();

// Waits for the asset from inside a task's run: holds a use of it in the user and, while it is
// not valid, throws the wait on its wait list, so the run starts again from the top once the
// asset has run; one that failed wakes the run with its error.
void awaitValid(Asset *asset, AutoUser &user);

} // namespace writerwait

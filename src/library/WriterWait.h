#pragma once

#include "AssetPtr.h"

class Allocator;
class ImageMasterAsset;
class VersionAsset;

// What the version's writers share: their allocator and their way of waiting.
namespace writerwait {

// The shared allocator of heavy assets ("Heavy Asset"), made with the memory manager when needed.
Allocator *heavyAllocator();

// Waits for the asset from inside a task's run: holds a use of it in the user and, while it is
// not valid, throws the wait on its wait list, so the run starts again from the top once the
// asset has run; one that failed wakes the run with its error.
void awaitValid(Asset *asset, AutoUser &user);

// The version a writer writes (its parent) and the version's image master, each waited for as
// awaitValid does; false when either is missing.
bool awaitVersionAndMaster(const BaseAssetPtr &parent, AutoUser &user, AssetPtr<VersionAsset> &version,
                           AssetPtr<ImageMasterAsset> &master);

} // namespace writerwait

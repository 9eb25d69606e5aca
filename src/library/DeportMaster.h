#pragma once

#include "AssetPtr.h"

class ImageMasterAsset;

// Takes an image master out of its catalog: the preview files of its versions, every folder or
// stack entry that shows one of them, the versions with their metadata rows, and then the master
// and master-file rows; finally the live master lets go of its file, so a fresh master can be
// made for the same path. Rows are flagged removed, not deleted. Blocks on assets, so it runs on
// a worker thread. True when every step succeeded.
//
// A missing folder, stack folder or folder node stops it before the catalog changes. Each entry
// is one transaction; a failed entry is rolled back and the others still go, but the master then
// stays, so that no version outlives its master. A stack left with one member is dissolved: the
// member takes the stack's place in the folder, keeping its own name.
bool deportMaster(const AssetPtr<ImageMasterAsset> &master);

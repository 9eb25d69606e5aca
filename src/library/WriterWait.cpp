/*
 * Gives a version's writers their allocator and a wait that leaves the run by exception. The
 * version is awaited before its master is asked for.
 */
#include "WriterWait.h"

#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MemoryManager.h"
#include "TMWaitList.h"
#include "VersionAsset.h"

namespace writerwait {

Allocator *heavyAllocator()
{
    // Called for its side effect: the allocator pointer is expected to be set once the manager
    // exists.
    MemoryManager::instance();
    M_ASSERT(Asset::s_heavyAllocator != nullptr, "The heavy asset allocator is registered with the library");
    return Asset::s_heavyAllocator;
}

void awaitValid(Asset *asset, AutoUser &user)
{
    user.use(asset);
    TMWaitList *list = asset->waitRedispatch();
    if (!asset->valid())
        throw TMReturnStatus(TmTask::Wait, list);
    // The list comes back locked; with nothing to wait for, the lock is released here.
    list->lock()->unlock();
}

bool awaitVersionAndMaster(const BaseAssetPtr &parent, AutoUser &user, AssetPtr<VersionAsset> &version,
                           AssetPtr<ImageMasterAsset> &master)
{
    version = AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(parent.asset()));
    if (version.isNull())
        return false;
    awaitValid(version.get(), user);
    master = version->imageMaster();
    if (master.isNull())
        return false;
    awaitValid(master.get(), user);
    return true;
}

} // namespace writerwait

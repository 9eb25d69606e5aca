#include "WriterWait.h"

#include "MAssert.h"
#include "MemoryManager.h"
#include "TMWaitList.h"

namespace writerwait {

Allocator *heavyAllocator()
{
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
    list->lock()->unlock();
}

} // namespace writerwait

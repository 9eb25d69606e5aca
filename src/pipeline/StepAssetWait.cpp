#include "StepAssetWait.h"

#include "Asset.h"
#include "MAssert.h"
#include "TMMangler.h"
#include "TMWaitList.h"

namespace stepwait {

bool awaitAsset(const BaseAssetPtr &asset, AutoUser &user)
{
    if (!asset)
        return false;
    user.use(asset);
    // The step's task lends its priority before the asset may start: a tile started with no
    // one wanting it gives up at once, and the wait would end with that.
    TMWaitList *list = asset->waitList();
    list->lock()->lock();
    TMMangler::instance().lendPriority(list);
    list->lock()->unlock();
    list = asset->waitRedispatch();
    if (asset->valid()) {
        list->lock()->unlock();
        return true;
    }
    if (list->isComplete()) {
        list->lock()->unlock();
        return false;
    }
    throwWaitWithoutUses(asset, user);
}

void throwWaitWithoutUses(const BaseAssetPtr &asset, AutoUser &user)
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    TMWaitList *list = asset->waitList();
    list->lock()->unlock();
    user.clear();
    list = asset->waitRedispatch();
    if (asset->valid() || list->isComplete()) {
        list->lock()->unlock();
        throw TMReturnStatus(TmTask::Requeue, nullptr);
    }
    // The scheduler parks the task on the locked list and unlocks it.
    throw TMReturnStatus(TmTask::Wait, list);
}

} // namespace stepwait

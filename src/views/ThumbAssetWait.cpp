#include "ThumbAssetWait.h"

#include "Asset.h"
#include "MAssert.h"
#include "TMMangler.h"

namespace thumbwait {

void assertWorker()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
}

bool mustWait(TmTask &waiting, const BaseAssetPtr &asset, AutoUser *user, TMReturnStatus &status, int &error)
{
    assertWorker();
    if (user)
        user->use(asset);
    TMWaitList *list = asset->waitRedispatch();
    error = 0;
    if (!asset->valid()) {
        if (!list->isComplete()) {
            if (user && user->count() != 0) {
                list->lock()->unlock();
                user->clear();
                list = asset->waitRedispatch();
                if (asset->valid() || list->isComplete()) {
                    // It finished while the uses ended: the run starts over and takes them again,
                    // as a fresh run whose wake is not the one the previous run answered.
                    list->lock()->unlock();
                    waiting.setWokeOn(nullptr);
                    waiting.setWokeError(0);
                    status = TMReturnStatus(TmTask::Requeue, nullptr);
                    return true;
                }
            }
            status = TMReturnStatus(TmTask::Wait, list);
            return true;
        }
        error = list->error() != 0 ? list->error() : 1;
    }
    list->lock()->unlock();
    return false;
}

TMReturnStatus complete(Asset &asset, int error)
{
    assertWorker();
    TMWaitList *list = asset.waitList();
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

} // namespace thumbwait

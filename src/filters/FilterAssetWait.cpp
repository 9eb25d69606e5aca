#include "FilterAssetWait.h"

#include "Asset.h"
#include "CameraReaderAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "PipeSettings.h"
#include "TMMangler.h"
#include "TMWaitList.h"

namespace filterassetwait {

bool awaitAsset(const BaseAssetPtr &asset, AutoUser &user)
{
    if (!asset)
        return false;
    user.use(asset);
    TMWaitList *list = asset->waitRedispatch();
    if (asset->valid()) {
        list->lock()->unlock();
        return true;
    }
    if (list->isComplete()) {
        // Finished without a result: waiting again would only run the step again.
        list->lock()->unlock();
        return false;
    }
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    // The scheduler parks the task on the locked list and unlocks it.
    throw TMReturnStatus(TmTask::Wait, list);
}

CameraReaderAsset *awaitCameraReader(const PipeSettings &pipe, AutoUser &user)
{
    auto *asset = dynamic_cast<CameraReaderAsset *>(pipe.cameraReader().asset());
    if (!asset || !awaitAsset(pipe.cameraReader(), user) || !asset->cameraReader())
        THROW_MERROR(QStringLiteral("pipeSettings.cameraReader()->cameraReader() is NULL"), 1004);
    return asset;
}

} // namespace filterassetwait

/*
 * Fetches the pipeline's camera reader for a running step, or throws when there is none.
 */
#include "FilterAssetWait.h"

#include "CameraReaderAsset.h"
#include "MError.h"
#include "PipeSettings.h"

namespace filterassetwait {

CameraReaderAsset *awaitCameraReader(const PipeSettings &pipe, AutoUser &user)
{
    auto *asset = dynamic_cast<CameraReaderAsset *>(pipe.cameraReader().asset());
    // The reader is looked at last, once the wait has succeeded.
    if (!asset || !awaitAsset(pipe.cameraReader(), user) || !asset->cameraReader())
        THROW_MERROR(QStringLiteral("pipeSettings.cameraReader()->cameraReader() is NULL"), 1004);
    return asset;
}

} // namespace filterassetwait

#pragma once

#include "AssetPtr.h"
#include "StepAssetWait.h"

class CameraReader;
class CameraReaderAsset;
class PipeSettings;

// Waiting for the camera reader inside a step's run, as for any asset (StepAssetWait.h).
namespace filterassetwait {

using stepwait::awaitAsset;

// The pipe settings' camera reader asset, waited for. MError 1004
// "pipeSettings.cameraReader()->cameraReader() is NULL" when it holds no reader. The reader is
// used under the asset's reader lock.
CameraReaderAsset *awaitCameraReader(const PipeSettings &pipe, AutoUser &user);

} // namespace filterassetwait

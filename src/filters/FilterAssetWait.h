#pragma once

#include "AssetPtr.h"

class CameraReader;
class CameraReaderAsset;
class PipeSettings;

// Waiting for an asset inside a step's run: the step holds a use of the asset for the call and,
// while the asset is being made, throws a wait on its wait list, so the scheduler runs the whole
// step again once the asset is complete. A step keeps no partial result across a wait.
namespace filterassetwait {

// True when the asset is valid; false when it is empty or finished without a result. Throws
// TMReturnStatus(Wait) while it is being made (never on the GUI thread).
bool awaitAsset(const BaseAssetPtr &asset, AutoUser &user);

// The pipe settings' camera reader asset, waited for. MError 1004
// "pipeSettings.cameraReader()->cameraReader() is NULL" when it holds no reader. The reader is
// used under the asset's reader lock.
CameraReaderAsset *awaitCameraReader(const PipeSettings &pipe, AutoUser &user);

} // namespace filterassetwait

#pragma once

#include "AssetPtr.h"
#include "MString.h"

#include <QString>

class ProcessingSettings;
class TileStack;

// What a tile stack needs of the version it develops. The version asset lives in a higher layer
// and implements this interface beside its asset base; a stack finds it on its version pointer.
// Every operation may be called from any thread.
class PipeVersion
{
public:
    virtual ~PipeVersion();

    // A counted snapshot of the version's current settings, which the caller gives back once
    // with processingSettingsRelease; an old snapshot lives until its last release.
    virtual ProcessingSettings *processingSettingsAcquire() = 0;
    virtual void processingSettingsRelease(ProcessingSettings *settings) = 0;
    // The camera text of the version's image master: the qualified name of its reader,
    // "GenericJpeg" or "GenericTiff" for rendered files, "Other" for other input.
    virtual MString cameraName() = 0;
    // The camera reader asset of the version's image master (may be empty).
    virtual BaseAssetPtr cameraReaderAsset() = 0;
    // The name of the version's catalog row.
    virtual QString versionName() = 0;
    // The version's tile stack over the main pipeline for a mip level and crop flag, made when
    // missing; empty when the version has none for that level.
    virtual AssetPtr<TileStack> tileStack(int mip, bool crop) = 0;
};

// The version interface of an asset; null for an empty pointer or an asset that is no version.
inline PipeVersion *pipeVersionOf(const BaseAssetPtr &version)
{
    return dynamic_cast<PipeVersion *>(version.asset());
}

#pragma once

#include "ImageMasterAsset.h"

// An asset computed from an image master's file (its camera reader, its EXIF): a child of the
// master, which makes it on first request, in the master's catalog database.
class MasterChildAsset : public IoAsset
{
public:
    MasterChildAsset(const AssetPtr<ImageMasterAsset> &master, Allocator *allocator) : IoAsset(master, allocator)
    {
        if (!master.isNull())
            setDatabase(master->database());
    }

    // The parent as an image master; null when it is missing or of another kind.
    AssetPtr<ImageMasterAsset> imageMaster() const { return AssetPtr<ImageMasterAsset>(parent()); }
};

#pragma once

#include "ImageMasterAsset.h"

#include <initializer_list>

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

protected:
    // Asks each prerequisite in turn to run, holding a use of it in user. True when all are valid;
    // otherwise status is the wait to answer, or the completion with the error of the first one
    // that ended without a result.
    bool prerequisitesReady(std::initializer_list<BaseAssetPtr> prerequisites, AutoUser &user, TMReturnStatus &status)
    {
        for (const BaseAssetPtr &prerequisite : prerequisites) {
            user.use(prerequisite);
            int error = 0;
            if (mustWaitFor(prerequisite, status, error))
                return false;
            if (error != 0) {
                status = complete(error);
                return false;
            }
        }
        return true;
    }
};

#pragma once

#include "ImageMasterAsset.h"

#include <QByteArray>
#include <QDebug>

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

    // Copies count bytes from position from of what the asset read from its master's file into
    // bytes; false when it holds no such bytes or not that many. None in the base.
    virtual bool copyBytes(qint64 from, qint64 count, QByteArray &bytes)
    {
        (void)from;
        (void)count;
        (void)bytes;
        return false;
    }

protected:
    // The first steps of a run that needs its master loaded: the master goes into the user, and
    // true means the run ends now with status (the wait for the master, or the completion with
    // its error, or with error 1 and a line naming the caller when there is no master).
    bool endsWaitingForMaster(AutoUser &user, TMReturnStatus &status, const char *caller)
    {
        const AssetPtr<ImageMasterAsset> master = imageMaster();
        if (master.isNull()) {
            qDebug("%s::run() - no image master", caller);
            status = complete(1);
            return true;
        }
        return !prerequisitesReady({BaseAssetPtr(master)}, user, status);
    }

    // Asks each prerequisite in turn to run, holding a use of it in user. True when all are valid;
    // otherwise status is the wait to answer, or the completion with the error of the first one
    // that ended without a result.
    bool prerequisitesReady(std::initializer_list<BaseAssetPtr> prerequisites, AutoUser &user, TMReturnStatus &status)
    {
        for (const BaseAssetPtr &prerequisite : prerequisites)
            if (mustEndFor(prerequisite, user, status))
                return false;
        return true;
    }
};

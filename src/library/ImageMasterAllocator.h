#pragma once

#include "PathNamedAllocator.h"

// The path-named allocator of image masters: the master of a file name under a folder path id.
class ImageMasterAllocator : public PathNamedAllocator
{
public:
    // The registered "ImageMaster" allocator, or null.
    static ImageMasterAllocator *instance();
    // The allocator slot of image masters.
    static Allocator *s_allocator;

    ImageMasterAllocator(Allocator **slot, const QString &name, unsigned int purgeCount, unsigned int cacheCount,
                         unsigned int cacheMinimum);

    // The folder path of a master file; empty without a maker.
    virtual MString pathFromId(const DbID &id);

protected:
    IoAsset *create(const MString &fileName, const DbID &pathID) override;
};

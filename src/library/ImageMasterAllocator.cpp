/*
 * Makes image masters by handing the work to the makers in CatalogObjectMakers, so this code has
 * no knowledge of how a master is built. A missing maker yields null or an empty path instead of
 * an error.
 */
#include "ImageMasterAllocator.h"

#include "CatalogObjectMakers.h"
#include "IoAsset.h"
#include "MemoryManager.h"

#include <QDebug>

Allocator *ImageMasterAllocator::s_allocator = nullptr;

ImageMasterAllocator *ImageMasterAllocator::instance()
{
    return dynamic_cast<ImageMasterAllocator *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("ImageMaster")));
}

ImageMasterAllocator::ImageMasterAllocator(Allocator **slot, const QString &name, unsigned int purgeCount,
                                           unsigned int cacheCount, unsigned int cacheMinimum)
    : PathNamedAllocator(slot, purgeCount, cacheCount, cacheMinimum, false, name)
{
}

IoAsset *ImageMasterAllocator::create(const MString &fileName, const DbID &pathID)
{
    // No maker, a maker that returns null and a maker that throws all end alike: null for the
    // caller, with one log line.
    const auto &maker = CatalogObjectMakers::installed().imageMaster;
    IoAsset *master = nullptr;
    try {
        master = maker ? maker(fileName, pathID) : nullptr;
    } catch (...) {
        master = nullptr;
    }
    if (!master)
        qDebug() << "Could not create the master." << fileName.qstring() << pathID;
    return master;
}

MString ImageMasterAllocator::pathFromId(const DbID &id)
{
    const auto &maker = CatalogObjectMakers::installed().imageMasterPath;
    if (!maker) {
        qDebug() << "ImageMasterAllocator: no maker of master paths for" << id;
        return MString();
    }
    // Unlike in create, an exception from the maker passes through to the caller.
    return maker(id);
}

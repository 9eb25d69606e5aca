#include "VersionAllocator.h"

#include "CatalogObjectMakers.h"
#include "CatalogTables.h"
#include "ImageMasterAllocator.h"
#include "IoAsset.h"
#include "MemoryManager.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <QDebug>

Allocator *VersionAllocator::s_allocator = nullptr;

VersionAllocator *VersionAllocator::instance()
{
    return dynamic_cast<VersionAllocator *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("Version")));
}

VersionAllocator::VersionAllocator(Allocator **slot, const QString &name, unsigned int purgeCount,
                                   unsigned int cacheCount, unsigned int cacheMinimum)
    : DbidNamedAllocator(slot, purgeCount, cacheCount, cacheMinimum, false, name)
{
}

BaseAssetPtr VersionAllocator::findAsset(const DbID &id)
{
    if (!CatalogTables::instance().versionTable()->isIDValid(id))
        return BaseAssetPtr();
    return DbidNamedAllocator::findAsset(id);
}

BaseAssetPtr VersionAllocator::findDeadAsset(const DbID &id)
{
    return DbidNamedAllocator::findAsset(id);
}

Asset *VersionAllocator::create(const DbID &id)
{
    VersionTableItem row;
    row.setID(id);
    if (!CatalogTables::instance().versionTable()->getItem(row) || !row.getMasterID().isValid())
        return nullptr;
    ImageMasterAllocator *masters = ImageMasterAllocator::instance();
    const BaseAssetPtr master = masters ? masters->findAsset(row.getMasterID()) : BaseAssetPtr();
    if (master.isNull())
        return nullptr;
    const auto &maker = CatalogObjectMakers::installed().version;
    if (!maker) {
        qDebug() << "VersionAllocator: no maker of versions for" << id;
        return nullptr;
    }
    try {
        return maker(master, row);
    } catch (...) {
        auto *io = dynamic_cast<IoAsset *>(master.asset());
        qDebug() << "Failed to new IoAsset: " << (io ? io->fileName().qstring() : QString());
        return nullptr;
    }
}

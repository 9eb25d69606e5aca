/*
 * Resolves a hierarchy id to its Container row id by a query, then hands that to the inherited
 * look-up by catalog id; new containers come from an installed maker, so nothing here names their
 * concrete class.
 */
#include "NContainerAllocator.h"

#include "CatalogObjectMakers.h"
#include "MSqlQuery.h"
#include "MemoryManager.h"

#include <QDebug>
#include <QSqlError>
#include <QVariant>

Allocator *NContainerAllocator::s_allocator = nullptr;

NContainerAllocator *NContainerAllocator::instance()
{
    // The cast also gives null when the allocator registered under this name is of another class.
    return dynamic_cast<NContainerAllocator *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("NContainer")));
}

NContainerAllocator::NContainerAllocator(Allocator **slot, const QString &name, int purgeCount)
    : UncachedDbidNamedAllocator(slot, purgeCount, false, name)
{
}

Asset *NContainerAllocator::create(const DbID &id)
{
    const auto &maker = CatalogObjectMakers::installed().queryContainer;
    if (!maker) {
        qDebug() << "NContainerAllocator: no maker of query-defined containers for" << id;
        return nullptr;
    }
    return maker(id);
}

BaseAssetPtr NContainerAllocator::findAsset(const HID &hid)
{
    // Stays 0 when no row matches, which the check after the block relies on.
    quint64 row = 0;
    {
        // The block ends the query before the look-up by row id starts, so no statement stays open
        // on the catalog meanwhile.
        MSqlQuery query(hid.database(), false);
        if (!query.run(QStringLiteral("SELECT id FROM Container WHERE hid = ?"), {QVariant(qint64(hid.id()))})) {
            qDebug() << "failed to locate the container" << hid.database() << hid.id() << query.lastError().text();
            return BaseAssetPtr();
        }
        if (query.next())
            row = query.value(0).toULongLong();
    }
    if (row == 0) {
        qDebug() << "failed to locate the container: no Container row has the hid" << hid.database() << hid.id();
        return BaseAssetPtr();
    }
    return findAsset(DbID(hid.database(), row));
}

#include "PathAllocator.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MAssert.h"
#include "MemoryManager.h"
#include "PathAsset.h"

#include <QDebug>
#include <QStringList>

#include <set>

PathAllocator *PathAllocator::instance()
{
    return dynamic_cast<PathAllocator *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("Path")));
}

PathAllocator::PathAllocator(Allocator **slot, QString name, unsigned int purgeCount, unsigned int cacheCount,
                             unsigned int cacheMinimum)
    : PathNamedAllocator(slot, purgeCount, cacheCount, cacheMinimum, false, std::move(name))
{
}

IoAsset *PathAllocator::create(const MString &, const DbID &)
{
    M_ASSERT(false, "Wrong Create");
    return nullptr;
}

void PathAllocator::listUnkeyed(PathAsset *node)
{
    AnonAllocator::registerAsset(node);
}

void PathAllocator::checkNewcomer(IoAsset *asset)
{
    M_ASSERT(dynamic_cast<PathAsset *>(asset) != nullptr, " PathAllocator::registerAssetNamed only takes io PathAsset");
    M_ASSERT(asset->database() != 0, "PathAllocator: asset has no database");
}

BaseAssetPtr PathAllocator::findAsset(const MString &path, quint64 database)
{
    const QString &text = path.qstring();
    QStringList nodes = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (text == QLatin1String("/"))
        nodes = QStringList{text};
    else if (!nodes.isEmpty() && text.startsWith(QLatin1Char('/')))
        nodes.prepend(QStringLiteral("/"));
    if (nodes.isEmpty() || database == 0)
        return BaseAssetPtr();
    AssetPtr<PathAsset> parent;
    DbID parentID(database, 0);
    for (const QString &name : nodes) {
        parent = findAsset(MString(name), parentID, parent);
        if (parent.isNull())
            return BaseAssetPtr();
        parentID = parent->id();
    }
    return parent;
}

BaseAssetPtr PathAllocator::findAsset(const MString &name, const DbID &parentID, const AssetPtr<PathAsset> &parent)
{
    M_ASSERT(parentID.database() != 0, "Null db in pathnamedallocater::findasset");
    return findOrMake(parentID, name, [&]() -> IoAsset * {
        PathTableItem row;
        row.setNodeName(name);
        row.setParentID(parentID);
        if (!CatalogTables::instance().pathTable()->getChildOrAdd(row, parentID.database())) {
            qDebug() << "Could not create the path." << name.qstring() << "under" << parentID;
            return nullptr;
        }
        return new PathAsset(name, parent, row.getID());
    });
}

BaseAssetPtr PathAllocator::findAsset(const DbID &id)
{
    std::set<DbID> visiting;
    return findById(id, visiting);
}

BaseAssetPtr PathAllocator::findById(const DbID &id, std::set<DbID> &visiting)
{
    {
        FindLocker<Location, LocationLess> locker(m_findLock);
        const auto held = m_assetIds.find(id);
        if (held != m_assetIds.end())
            return BaseAssetPtr(held->second);
    }
    if (CatalogTables::instance().idTable()->getIDType(id) != IDTable::PathType) {
        qDebug() << "PathAllocator::findAsset() - id is not a path id " << id;
        return BaseAssetPtr();
    }
    PathTableItem row;
    row.setID(id);
    if (!CatalogTables::instance().pathTable()->getItem(row))
        return BaseAssetPtr();
    const DbID parentID(id.database(), row.parentID().id());
    AssetPtr<PathAsset> parent;
    if (parentID.isValid()) {
        // A damaged catalog's parent links may run in a circle.
        if (!visiting.insert(id).second) {
            qWarning() << "PathAllocator::findAsset() - parent links run in a circle at" << id;
            return BaseAssetPtr();
        }
        parent = findById(parentID, visiting);
        if (parent.isNull())
            return BaseAssetPtr();
    }
    const MString name = row.nodeName();
    return findOrMake(parentID, name, [&]() -> IoAsset * { return new PathAsset(name, parent, id); });
}

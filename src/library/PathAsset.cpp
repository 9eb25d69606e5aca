#include "PathAsset.h"

#include "CatalogTables.h"
#include "MAssert.h"
#include "PathAllocator.h"
#include "TMMangler.h"

#include <QDebug>
#include <QMutexLocker>

Allocator *PathAsset::s_allocator = nullptr;

PathAsset::PathAsset(const MString &name, const BaseAssetPtr &parent, const DbID &id)
    : IoAsset(parent, s_allocator)
{
    setID(id);
    setFileName(name);
    m_item.setID(id);
    m_item.setNodeName(name);
    CatalogTables::instance().pathTable()->getItem(m_item);
    setPath(m_item.parentID());
    m_parent = parent;
}

PathAsset::PathAsset(const DbID &id, const BaseAssetPtr &) : IoAsset(BaseAssetPtr(), s_allocator)
{
    setID(id);
    m_item.setID(id);
}

PathAsset::~PathAsset() = default;

bool PathAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
}

TMReturnStatus PathAsset::complete(int error)
{
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

// Resolves the node: reads its row when it was made from an id, finds its parent node, and waits
// for the parent to be valid. A root node is valid at once.
TMReturnStatus PathAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "PathAsset::run() on the GUI thread");
    if (m_parent.isNull() && m_item.parentID().id() == 0 && m_item.nodeName().isEmpty()) {
        if (!m_item.getID().isValid()) {
            M_ASSERT(database() != 0, "need database in pathasset::run");
            qDebug("PathAsset::run() - no database");
            return complete(1);
        }
        if (!CatalogTables::instance().pathTable()->getItem(m_item)) {
            qDebug("PathAsset::run() - unable to get item");
            return complete(1);
        }
        setFileName(m_item.nodeName());
        setPath(m_item.parentID());
    }
    if (m_parent.isNull() && m_item.parentID().isValid()) {
        if (PathAllocator *paths = PathAllocator::instance())
            m_parent = paths->findAsset(m_item.parentID());
        if (m_parent.isNull()) {
            qDebug("PathAsset::run() - no parent");
            return complete(1);
        }
    }
    if (!m_parent.isNull()) {
        TMWaitList *parentList = m_parent->waitRedispatch();
        if (!parentList->isComplete())
            return TMReturnStatus(TmTask::Wait, parentList);
        const int parentError = parentList->error();
        parentList->lock()->unlock();
        if (parentError != 0 || !m_parent->valid()) {
            qDebug("PathAsset::run() - no parent");
            return complete(1);
        }
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_valid = true;
    }
    touch();
    return complete(0);
}

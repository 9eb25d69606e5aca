#include "PathAsset.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "MAssert.h"
#include "PathAllocator.h"
#include "TMMangler.h"

#include <QDebug>
#include <QMutexLocker>

Allocator *PathAsset::s_allocator = nullptr;

PathLock *PathAsset::rwLock()
{
    // Never destroyed: worker threads may still read paths while the process ends.
    static PathLock *const lock = new PathLock;
    return lock;
}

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
    if (auto *paths = dynamic_cast<PathAllocator *>(s_allocator))
        paths->listUnkeyed(this);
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

// Resolves the node: reads its row unless the path allocator gave it its parent, finds the parent
// node through the asset manager, and waits for the parent to be valid. A root is valid at once.
TMReturnStatus PathAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "PathAsset::run() on the GUI thread");
    // A valid node's row is in use by readers under the path lock, which run() does not take.
    if (valid())
        return complete(0);
    if (m_parent.isNull()) {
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
        if (m_item.parentID().isValid()) {
            m_parent = AssetManager::instance().getAsset(m_item.parentID(), "");
            if (m_parent.isNull()) {
                qDebug("PathAsset::run() - no parent");
                return complete(1);
            }
        }
    }
    if (!m_parent.isNull()) {
        m_parent->touch();
        TMWaitList *parentList = m_parent->waitRedispatch();
        if (!parentList->isComplete())
            return TMReturnStatus(TmTask::Wait, parentList);
        const int parentError = parentList->error();
        parentList->lock()->unlock();
        if (parentError != 0 || !m_parent->valid()) {
            qDebug("PathAsset::run() - parent not resolved");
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

void PathAsset::checkReadHold() const
{
    M_ASSERT(rwLock()->isHeld(), "You called getpath without holding the s_rwlock....just grab it for read unless you "
                                 "are changing the path table");
}

MString PathAsset::getPath()
{
    M_ASSERT(valid(), "Pathasset isn't valid while getting its path");
    checkReadHold();
    // The walk up runs under the caller's one hold of the lock.
    QString path;
    if (!m_parent.isNull()) {
        path = m_parent->getPath().qstring();
        if (!path.isEmpty() && path != QLatin1String("/"))
            path += QLatin1Char('/');
    }
    path += m_item.nodeName().qstring();
    return MString(path);
}

MString PathAsset::getLastNameInPath() const
{
    checkReadHold();
    return m_item.nodeName();
}

MString PathAsset::nodeName() const
{
    checkReadHold();
    return m_item.nodeName();
}

AssetPtr<PathAsset> PathAsset::parentNode() const
{
    checkReadHold();
    return m_parent;
}

bool PathAsset::setNodeName(const MString &name)
{
    M_ASSERT(rwLock()->isHeldForWrite(), "You called setNodeName without holding the s_rwlock for write");
    m_item.setNodeName(name);
    setFileName(name);
    return true;
}

void PathAsset::setParent(const AssetPtr<PathAsset> &parent)
{
    M_ASSERT(rwLock()->isHeldForWrite(), "You called setParent without holding the s_rwlock for write");
    m_parent = parent;
    // Without a parent node the node is a root, whose parent id has row part 0.
    m_item.setParentID(parent.isNull() ? DbID(database(), 0) : parent->ID());
}

bool PathAsset::updatePTI(const DbID &parentID)
{
    M_ASSERT(rwLock()->isHeldForWrite(), "You called updatePTI without holding the s_rwlock....just grab it for read "
                                         "unless you are changing the path table");
    const DbID oldParentID = m_item.parentID();
    if (parentID.isValid())
        m_item.setParentID(parentID);
    const bool written = CatalogTables::instance().pathTable()->updateItem(m_item);
    if (!written)
        m_item.setParentID(oldParentID);
    return written;
}

void PathAsset::remove(const MString &name, const DbID &parentID)
{
    if (auto *paths = dynamic_cast<PathNamedAllocator *>(s_allocator))
        paths->remove(name, parentID);
}

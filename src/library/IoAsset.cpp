#include "IoAsset.h"

#include "AssetManager.h"
#include "MAssert.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "ResourceManager.h"
#include "TMMangler.h"

#include <QDebug>
#include <QMutexLocker>

IoAsset::IoAsset(const BaseAssetPtr &parent, Allocator *allocator) : Asset(parent, allocator) {}

IoAsset::~IoAsset() = default;

TMResource *IoAsset::resource() const
{
    return ResourceManager::io(QString());
}

void IoAsset::assertWorker()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
}

TMReturnStatus IoAsset::run()
{
    qDebug("IoAsset::run() has no body and shouldn't be called");
    assertWorker();
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(1);
    throw TMReturnStatus(TmTask::Complete, list);
}

bool IoAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return false;
}

BaseAssetManager *IoAsset::manager()
{
    return AssetManager::instance().ioAssetManager();
}

TMReturnStatus IoAsset::complete(int error)
{
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

bool IoAsset::mustWaitFor(const BaseAssetPtr &prerequisite, TMReturnStatus &status, int &error)
{
    TMWaitList *list = prerequisite->waitRedispatch();
    if (prerequisite->valid()) {
        error = 0;
    } else if (!list->isComplete()) {
        status = TMReturnStatus(TmTask::Wait, list);
        return true;
    } else {
        error = list->error() != 0 ? list->error() : 1;
    }
    list->lock()->unlock();
    return false;
}

bool IoAsset::mustEndFor(const BaseAssetPtr &prerequisite, AutoUser &user, TMReturnStatus &status)
{
    assertWorker();
    user.use(prerequisite);
    int error = 0;
    if (mustWaitFor(prerequisite, status, error))
        return true;
    if (error != 0) {
        status = complete(error);
        return true;
    }
    return false;
}

void IoAsset::setPath(const DbID &pathID)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_pathID = pathID;
    m_pathAsset.clear();
}

AssetPtr<PathAsset> IoAsset::pathAsset()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (m_pathAsset.isNull()) {
        M_ASSERT(m_pathID.isValid(), "Need a pathid in ioAsset::pathAsset");
        if (PathAllocator *paths = PathAllocator::instance())
            m_pathAsset = paths->findAsset(m_pathID);
    }
    return m_pathAsset;
}

IoDataAsset::IoDataAsset(const BaseAssetPtr &parent, Allocator *allocator) : IoAsset(parent, allocator) {}

IoDataAsset::~IoDataAsset() = default;

bool IoDataAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_loaded;
}

void IoDataAsset::setLoaded(bool loaded)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_loaded = loaded;
}

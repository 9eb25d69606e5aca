#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "MAssert.h"
#include "MemoryManager.h"
#include "TMMangler.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <utility>
#include <type_traits>

// The generic "Asset" allocator, made by the memory manager on first use.
inline Allocator *genericAssetAllocator()
{
    MemoryManager::instance();
    M_ASSERT(Asset::s_allocator != nullptr, "The memory manager makes the \"Asset\" allocator");
    return Asset::s_allocator;
}

// Deletes an object once the given assets are idle: it waits on the wait list of each one that is
// queued or running, then on what the object names (busy, a locked list to wait on, or null), and
// then deletes. A Qt object goes through deleteLater, so it is deleted on its own thread; anything
// else is deleted directly.
template <class T>
class DelayedDeletionAsset : public Asset
{
public:
    static constexpr int kWaitFloor = -268435456;

    using BusyList = std::function<TMWaitList *()>;

    DelayedDeletionAsset(T object, const QList<BaseAssetPtr> &assets, BusyList busy = {})
        : Asset(BaseAssetPtr(), genericAssetAllocator()), m_object(object), m_assets(assets), m_busy(std::move(busy))
    {
        waitList()->lock()->lock();
        waitList()->setPriorityFloor(kWaitFloor);
        waitList()->lock()->unlock();
    }

    TMReturnStatus run() override
    {
        for (const BaseAssetPtr &asset : m_assets) {
            TMWaitList *list = asset->waitList();
            list->lock()->lock();
            if (asset->isActive() && !list->isComplete())
                return TMReturnStatus(TmTask::Wait, list);
            list->lock()->unlock();
        }
        if (m_busy && !m_done.load())
            if (TMWaitList *list = m_busy())
                return TMReturnStatus(TmTask::Wait, list);
        if (!m_done.load()) {
            if constexpr (std::is_base_of_v<QObject, std::remove_pointer_t<T>>)
                m_object->deleteLater();
            else
                delete m_object;
            m_done.store(true);
        }
        M_ASSERT(!TMMangler::instance().isGui(), "A deletion runs on a worker");
        touch();
        waitList()->lock()->lock();
        waitList()->setError(0);
        return TMReturnStatus(TmTask::Complete, waitList());
    }

    bool valid() override { return m_done.load(); }

private:
    T m_object;
    QList<BaseAssetPtr> m_assets;
    BusyList m_busy;
    std::atomic<bool> m_done{false};
};

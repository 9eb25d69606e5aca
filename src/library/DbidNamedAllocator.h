#pragma once

#include "AnonAllocator.h"
#include "AssetPtr.h"
#include "CachingAllocator.h"
#include "FindLock.h"

#include <map>
#include <utility>

// An allocator whose assets are identified by a catalog id: one id is served by one registered
// asset at a time. Base is the caching allocator (DbidNamedAllocator, versions) or the plain one
// (UncachedDbidNamedAllocator, query-defined containers).
//
// The find lock guards the id index; registration takes the list lock m_lock after it. An asset
// leaves the index in its pre-delete step, under the find lock. create() runs without the find
// lock, its id marked as being made (see FindLock), so concurrent look-ups of one id get one
// asset and none is made to be thrown away.
template <typename Base>
class DbidIndexedAllocator : public Base
{
public:
    template <typename... Args>
    explicit DbidIndexedAllocator(Args &&...args) : Base(std::forward<Args>(args)...)
    {
    }

    void registerAsset(Asset *) override {}
    bool easyDelete() override { return false; }
    bool preDelete(Asset *asset) override
    {
        FindLocker<DbID> locker(m_findLock);
        if (!unlinkUnlessHeld(asset))
            return false;
        const auto at = m_assets.find(asset->id());
        if (at != m_assets.end() && at->second == asset)
            m_assets.erase(at);
        return true;
    }
    void doDelete(Asset *asset) override { delete asset; }

    // The registered asset of the id, or a new one from create(); null when none can be made.
    BaseAssetPtr findAsset(const DbID &id)
    {
        BaseAssetPtr found;
        {
            FindLocker<DbID> locker(m_findLock);
            for (;;) {
                const auto held = m_assets.find(id);
                if (held != m_assets.end())
                    return BaseAssetPtr(held->second);
                if (!m_findLock.isBeingMade(id))
                    break;
                m_findLock.waitWhileMade(id);
            }
            m_findLock.beginMaking(id);
            Asset *made = nullptr;
            try {
                made = m_findLock.released([&] { return create(id); });
            } catch (...) {
                m_findLock.endMaking(id);
                throw;
            }
            if (made) {
                made->setID(id);
                found = BaseAssetPtr(registerAssetNamed(made));
            }
            m_findLock.endMaking(id);
        }
        if (!m_findLock.heldByCaller())
            this->settle();
        return found;
    }

    FindLock<DbID> &findLock() { return m_findLock; }
    // The index; the caller holds findLock(). Its pointers are not counted.
    const std::map<DbID, Asset *> &assets() const { return m_assets; }

protected:
    // Makes the asset of an id, not yet registered, or null. Runs without the find lock.
    virtual Asset *create(const DbID &id) = 0;

    // Indexes a new asset and lists it, or destroys it and answers the asset already registered
    // under its id. The caller holds the find lock.
    Asset *registerAssetNamed(Asset *asset)
    {
        const auto held = m_assets.find(asset->id());
        if (held != m_assets.end()) {
            // Never linked: its destructor leaves the list, its count and its cursors as they are.
            delete asset;
            return held->second;
        }
        m_assets.emplace(asset->id(), asset);
        std::lock_guard<TMMutex> lock(this->m_lock);
        this->listNewcomer(asset);
        return asset;
    }

private:
    bool unlinkUnlessHeld(Asset *asset)
    {
        if constexpr (std::is_base_of_v<CachingAllocator, Base>) {
            return Base::preDelete(asset);
        } else {
            std::lock_guard<TMMutex> lock(this->m_lock);
            if (asset->refs() != 0)
                return false;
            if (asset->links().isLinked()) {
                this->removeLink(asset);
                this->testPurgeDown(asset);
            }
            return true;
        }
    }

    FindLock<DbID> m_findLock;
    std::map<DbID, Asset *> m_assets;
};

// The caching base with the list steps of a newcomer: tail, purge step, cache step.
class CachingIdBase : public CachingAllocator
{
public:
    using CachingAllocator::CachingAllocator;

protected:
    void listNewcomer(Asset *asset)
    {
        pushLinkTail(asset);
        newItemPurgeTail();
        newItemCacheTail();
    }
    void settle()
    {
        doDelayedPurge();
        doDelayedDeref();
    }
};

// The plain base: a newcomer only joins the tail.
class AnonIdBase : public AnonAllocator
{
public:
    using AnonAllocator::AnonAllocator;

protected:
    void listNewcomer(Asset *asset) { pushLinkTail(asset); }
    void settle() { doDelayedPurge(); }
};

class DbidNamedAllocator : public DbidIndexedAllocator<CachingIdBase>
{
public:
    DbidNamedAllocator(Allocator **slot, unsigned int purgeCount, unsigned int cacheCount, unsigned int cacheMinimum,
                       bool lightweight, QString name)
        : DbidIndexedAllocator<CachingIdBase>(slot, purgeCount, cacheCount, cacheMinimum, lightweight, std::move(name))
    {
    }
};

class UncachedDbidNamedAllocator : public DbidIndexedAllocator<AnonIdBase>
{
public:
    UncachedDbidNamedAllocator(Allocator **slot, int purgeCount, bool lightweight, QString name)
        : DbidIndexedAllocator<AnonIdBase>(slot, static_cast<unsigned int>(purgeCount), lightweight, std::move(name))
    {
    }
};

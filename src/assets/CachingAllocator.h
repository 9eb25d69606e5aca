#pragma once

#include "AnonAllocator.h"

#include <map>

// A least-recently-used allocator that keeps its most recently used assets alive after their
// last user let them go. The first cache-size assets from the head of the list (the cache zone)
// each hold one cache reference owned by the allocator; an asset that falls out of the zone
// loses it, and goes when nobody else holds it. The cache cursor marks the last asset of the
// zone; the purge limit is never below the cache size, so a cached asset is never in the purge
// zone. Purging of data works as in the plain allocator.
//
// Cache references are dropped only after the list lock is released, since dropping one may
// delete the asset, whose destructor takes the list lock.
//
// An asset's last reference and a new cache reference can meet: when a cached asset leaves the
// list, the first asset behind the zone receives a cache reference, and that asset's own last
// reference may be going at the same moment in another thread. So the allocator decides the
// deletion under its list lock (easyDelete() is false): preDelete() answers false when the asset
// was given a cache reference meanwhile (it lives on, held by the cache), and otherwise takes the
// asset out of the list at once, so that no list step can reach it any more; doDelete() deletes
// it.
class CachingAllocator : public AnonAllocator
{
public:
    // The cache size is cacheCount × the memory manager's cache factor (at most 2147483647),
    // raised to cacheMinimum and to at least 1; the purge limit is raised to the cache size.
    CachingAllocator(Allocator **slot, unsigned int purgeCount, unsigned int cacheCount, unsigned int cacheMinimum,
                     bool lightweight, QString name);

    QString caption() override;
    QString status() override;
    void sizeFactorChanged() override;
    void registerAsset(Asset *asset) override;
    void unregisterAsset(Asset *asset) override;
    void touchAsset(Asset *asset) override;
    bool easyDelete() override;
    bool preDelete(Asset *asset) override;
    void doDelete(Asset *asset) override;

    // --- inspection, for diagnostics and tests ---
    int cacheSize();
    Asset *cacheCursor();
    // Cache references taken on the asset and not yet dropped.
    int cacheReferences(Asset *asset);
    int queuedDerefs();

    // Drops the queued cache references in the calling thread; m_lock must not be held.
    void doDelayedDeref();

protected:
    // The cache steps; each requires m_lock held.
    void newItemCacheTail();
    void testCacheDown(Asset *asset);
    void cacheUp();
    void referenceAsset(Asset *asset);
    void dereferenceAsset(Asset *asset);
    void dumpList();
    // Takes an asset out of the list and its zones.
    void unlinkAsset(Asset *asset);
    bool checkListLocked() override;

    std::atomic<bool> m_noDelayedDerefs{true};
    std::map<Asset *, int> m_refmap;
    int m_cacheSize;
    Asset *m_cache = nullptr;
    std::deque<Asset *> m_delayedDerefs;
    std::mutex m_derefLock;
};

/*
 * Keeps one list ordered from most to least recently touched, with a cursor that splits it into a
 * cached front part and the rest. New assets join at the tail and are cached just while the zone
 * has room; touchAsset() moves an asset to the head and, if it was uncached, pushes the cursor's
 * asset out. m_lock guards the list, the cursor and m_refmap, while m_derefLock guards the queue
 * of references still to drop. That queue is filled under m_lock and emptied by doDelayedDeref()
 * after m_lock is free.
 */
#include "CachingAllocator.h"

#include "Asset.h"
#include "MemoryManager.h"
#include "MAssert.h"

#include <QDebug>

#include <algorithm>

CachingAllocator::CachingAllocator(Allocator **slot, unsigned int purgeCount, unsigned int cacheCount,
                                   unsigned int cacheMinimum, bool lightweight, QString name)
    : AnonAllocator(slot, purgeCount, lightweight, std::move(name))
{
    m_cacheSize = scaledCount(cacheCount, MemoryManager::cacheFactor());
    // The unsigned minimum is capped before the cast because m_cacheSize is an int: 3000000000
    // becomes 2147483647, not a negative size.
    if (static_cast<unsigned int>(m_cacheSize) < cacheMinimum)
        m_cacheSize = static_cast<int>(std::min(cacheMinimum, 2147483647u));
    // A cache of no asset would leave the cursor nowhere; the smallest cache holds one.
    m_cacheSize = std::max(m_cacheSize, 1);
    qDebug("%s: %d cache (%d min)", m_name.toLocal8Bit().constData(), m_cacheSize, int(cacheMinimum));
    if (m_purgeLimit < m_cacheSize)
        m_purgeLimit = m_cacheSize;
}

QString CachingAllocator::caption()
{
    return m_name;
}

QString CachingAllocator::status()
{
    std::lock_guard<TMMutex> lock(m_lock);
    const int cached = std::min(m_count, m_cacheSize);
    const int purged = std::max(m_count - m_purgeLimit, 0);
    const double cachedPercent = m_count < m_cacheSize ? 100.0 * m_count / m_cacheSize : 100.0;
    // This tells how full the purge limit is, not which share is purged, so it can pass 100: 150
    // assets with a cache of 60 and a limit of 100 read as 60 cached (100%), 50 purged (150%). The
    // constructor makes both divisors at least 1.
    const double purgedPercent = 100.0 * m_count / m_purgeLimit;
    // arg() fills the lowest number left, not the leftmost marker, so the values follow the
    // numbers %1 to %5.
    return QStringLiteral("%1 assets, %2 cached (%4%), %3 purged (%5%)")
        .arg(m_count)
        .arg(cached)
        .arg(purged)
        .arg(cachedPercent, 0, 'g', 6)
        .arg(purgedPercent, 0, 'g', 6);
}

void CachingAllocator::sizeFactorChanged()
{
    // The cache size and the purge limit are fixed when the allocator is made.
}

void CachingAllocator::registerAsset(Asset *asset)
{
    std::lock_guard<TMMutex> lock(m_lock);
    // Linking comes first, because newItemCacheTail() takes m_tail for the new asset and expects
    // m_count to include it.
    pushLinkTail(asset);
    newItemPurgeTail();
    newItemCacheTail();
    dumpList();
}

void CachingAllocator::unregisterAsset(Asset *asset)
{
    std::lock_guard<TMMutex> lock(m_lock);
    if (asset->links().isLinked())
        unlinkAsset(asset);
}

void CachingAllocator::unlinkAsset(Asset *asset)
{
    // The asset's own link is still read after this: testCacheDown() needs its cached flag and, if
    // it was the cursor, its successor.
    removeLink(asset);
    testPurgeDown(asset);
    testCacheDown(asset);
}

// With a cache of 3 and the list A B C D, the cursor is on C. Touching D moves the cursor to B,
// queues C's cache reference for dropping and gives D one; the list becomes D A B C. Touching B
// instead gives B A C D, and the cursor stays on C.
void CachingAllocator::touchAsset(Asset *asset)
{
    {
        std::lock_guard<TMMutex> lock(m_lock);
        AssetLink &link = asset->links();
        const bool wasPurged = link.isPurged();
        const bool wasCached = link.isCached();
        if (wasPurged)
            purgeUp();
        if (!wasCached) {
            // The last cached asset gives up its place, and this one takes a cache reference.
            cacheUp();
            referenceAsset(asset);
        }
        // When the cursor's asset moves to the front, its predecessor becomes the last of the
        // zone: A B C with the cursor on C becomes C A B with the cursor on B.
        if (asset == m_cache && asset != m_head)
            m_cache = link.m_prev; // leaves the cursor position for the head
        removeLink(asset);
        pushLinkHead(asset);
    }
    if (!m_noDelayedPurges.load(std::memory_order_acquire))
        doDelayedPurge();
    // The flag spares a touch the queue's mutex when nothing waits. The block above has ended by
    // now, as doDelayedDeref() asserts that this thread does not hold m_lock.
    if (!m_noDelayedDerefs.load(std::memory_order_acquire))
        doDelayedDeref();
}

bool CachingAllocator::easyDelete()
{
    return false;
}

bool CachingAllocator::preDelete(Asset *asset)
{
    std::lock_guard<TMMutex> lock(m_lock);
    if (asset->refs() != 0)
        return false; // the cache took it back meanwhile
    // unregisterAsset() may have taken the asset out already; unlinking it twice would move the
    // cursor twice.
    if (asset->links().isLinked())
        unlinkAsset(asset);
    return true;
}

void CachingAllocator::doDelete(Asset *asset)
{
    delete asset;
}

// --- cache steps ----------------------------------------------------------------------------

void CachingAllocator::referenceAsset(Asset *asset)
{
    assertLocked();
    asset->addCacheReference();
    ++m_refmap[asset];
}

// Only queues the drop. The reference still counts, in the asset and in m_refmap, until
// doDelayedDeref() gets to it. m_derefLock is taken inside m_lock here, so m_lock must never be
// requested while m_derefLock is held.
void CachingAllocator::dereferenceAsset(Asset *asset)
{
    assertLocked();
    M_ASSERT(asset->refs() > 0, "asset->refs() > 0 && \"This is so bad I don't want to think about it\"");
    std::lock_guard<std::mutex> lock(m_derefLock);
    m_delayedDerefs.push_back(asset);
    m_noDelayedDerefs.store(false, std::memory_order_release);
}

void CachingAllocator::newItemCacheTail()
{
    assertLocked();
    // The asset that fills the zone becomes the cursor. With a cache of 3, the first two assets
    // are cached with a null cursor, the third is cached and sets it, and the fourth stays
    // uncached.
    if (m_count == m_cacheSize)
        m_cache = m_tail;
    if (!m_cache || m_cache == m_tail) {
        referenceAsset(m_tail);
        m_tail->links().setCached(true);
    } else {
        m_tail->links().setCached(false);
    }
}

void CachingAllocator::testCacheDown(Asset *asset)
{
    assertLocked();
    // A cached asset left: the first asset behind the zone enters it. When the asset that left
    // was the cursor itself, its retained successor is that asset.
    if (asset->links().isCached() && m_cache) {
        // With a cache of 3 and A B C D, removing B moves the cursor from C to D, which is now
        // third. With just A B C there is no successor, so the cursor becomes null: the zone has
        // room again.
        m_cache = m_cache->links().m_next;
        if (m_cache) {
            m_cache->links().setCached(true);
            referenceAsset(m_cache);
        }
    }
}

void CachingAllocator::cacheUp()
{
    assertLocked();
    if (m_cache) {
        // The flag goes at once but the reference only later, so an asset outside the zone may
        // hold a cache reference for a while.
        m_cache->links().setCached(false);
        dereferenceAsset(m_cache);
        m_cache = m_cache->links().m_prev;
    }
    if (m_count == m_cacheSize)
        m_cache = m_tail;
}

void CachingAllocator::dumpList()
{
    // A hook for debugging the list; it prints nothing.
}

void CachingAllocator::doDelayedDeref()
{
    M_ASSERT(!m_lock.isHeldByCurrentThread(), "Dropping cache references under the list lock");
    for (;;) {
        Asset *asset;
        {
            std::lock_guard<std::mutex> lock(m_derefLock);
            if (m_delayedDerefs.empty()) {
                // The flag is set under the same mutex that guards pushes, so it cannot hide an
                // entry queued at the same moment.
                m_noDelayedDerefs.store(true, std::memory_order_release);
                return;
            }
            asset = m_delayedDerefs.front();
            m_delayedDerefs.pop_front();
        }
        // This may delete the asset; afterwards the pointer is only a key of the book.
        asset->removeReference();
        std::lock_guard<TMMutex> lock(m_lock);
        const auto entry = m_refmap.find(asset);
        M_ASSERT(entry != m_refmap.end(), "m_refmap.contains(asset) && \"Oh pls.\"");
        // The count can be above 1: an asset that left the zone and was touched again before its
        // drop has 2, and goes back to 1 here.
        if (--entry->second == 0)
            m_refmap.erase(entry);
    }
}

// --- inspection -----------------------------------------------------------------------------

int CachingAllocator::cacheSize()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return m_cacheSize;
}

Asset *CachingAllocator::cacheCursor()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return m_cache;
}

int CachingAllocator::cacheReferences(Asset *asset)
{
    std::lock_guard<TMMutex> lock(m_lock);
    const auto entry = m_refmap.find(asset);
    return entry == m_refmap.end() ? 0 : entry->second;
}

int CachingAllocator::queuedDerefs()
{
    std::lock_guard<std::mutex> lock(m_derefLock);
    return static_cast<int>(m_delayedDerefs.size());
}

bool CachingAllocator::checkListLocked()
{
    if (!AnonAllocator::checkListLocked())
        return false;
    int position = 0;
    bool pastCursor = false;
    for (Asset *a = m_head; a; a = a->links().m_next, ++position) {
        const bool shouldBeCached = m_cache ? !pastCursor : true;
        if (a->links().isCached() != shouldBeCached)
            return false;
        if (a == m_cache) {
            // The cursor must sit at index m_cacheSize - 1, for example index 2 for a cache of 3.
            if (position != m_cacheSize - 1)
                return false;
            pastCursor = true;
        }
    }
    // A set cursor must have been met in the list, and a null one is right only while the list is
    // shorter than the cache.
    if (m_cache ? !pastCursor : m_count >= m_cacheSize)
        return false;
    return m_purgeLimit >= m_cacheSize;
}

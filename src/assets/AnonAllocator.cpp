#include "AnonAllocator.h"

#include "Asset.h"
#include "MemoryManager.h"
#include "MAssert.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <set>

AnonAllocator::AnonAllocator(Allocator **slot, unsigned int count, bool lightweight, QString name)
    : QObject(nullptr), m_purgeLimit(0), m_lightweight(lightweight), m_name(std::move(name))
{
    if (slot)
        *slot = this;
    // At least the most recently used asset keeps its data: with no room at all, the head
    // itself would lie in the purge zone, which the list steps cannot represent.
    m_purgeLimit = std::max(1, scaledCount(count, MemoryManager::sizeFactor()));
    qDebug("%s: %d purge", m_name.toLocal8Bit().constData(), m_purgeLimit);
}

AnonAllocator::~AnonAllocator() = default;

int AnonAllocator::scaledCount(unsigned int count, double factor)
{
    const double x = double(count) * factor;
    if (x > 2147483647.0)
        return INT_MAX;
    if (!(x > 0.0))
        return 0;
    return static_cast<int>(x);
}

void AnonAllocator::assertLocked() const
{
    M_ASSERT(m_lock.isHeldByCurrentThread(), "m_lock.tryLock() == false && \"Modifying list without lock.\"");
}

QString AnonAllocator::caption()
{
    return m_name;
}

QString AnonAllocator::status()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return QStringLiteral("%1 ass, %2 res, %3 max (%4%)").arg(m_count).arg(1).arg(1).arg(100);
}

void AnonAllocator::sizeFactorChanged()
{
    // The limit is fixed when the allocator is made.
}

void AnonAllocator::registerAsset(Asset *asset)
{
    std::lock_guard<TMMutex> lock(m_lock);
    pushLinkTail(asset);
    newItemPurgeTail();
}

void AnonAllocator::unregisterAsset(Asset *asset)
{
    std::lock_guard<TMMutex> lock(m_lock);
    if (!asset->links().isLinked())
        return;
    removeLink(asset);
    testPurgeDown(asset);
}

bool AnonAllocator::easyDelete()
{
    return true;
}

bool AnonAllocator::preDelete(Asset *)
{
    return true;
}

void AnonAllocator::doDelete(Asset *)
{
}

void AnonAllocator::touchAsset(Asset *asset)
{
    {
        std::lock_guard<TMMutex> lock(m_lock);
        // The asset just in front of the zone enters it, so the kept zone stays at the limit
        // once this asset leaves the zone for the head.
        if (asset->links().isPurged())
            purgeUp();
        removeLink(asset);
        pushLinkHead(asset);
    }
    if (!m_noDelayedPurges.load(std::memory_order_acquire))
        doDelayedPurge();
}

void AnonAllocator::untouchAsset(Asset *)
{
    // Releasing a pointer says nothing about how recently the data was used: the asset keeps
    // its place.
}

void AnonAllocator::purgedChanged(Asset *asset, bool purged)
{
    // Data that went by other means needs no move: the asset keeps its place and is computed
    // again when it is next used.
    if (purged)
        return;
    std::lock_guard<TMMutex> lock(m_lock);
    if (asset->links().isBeingPurged() || !asset->links().isLinked())
        return; // the change comes from our own purge
    if (asset->links().isPurged())
        purgeUp();
    removeLink(asset);
    pushLinkHead(asset);
}

bool AnonAllocator::lightweightAssets()
{
    return m_lightweight;
}

// --- list steps -----------------------------------------------------------------------------

void AnonAllocator::pushLinkHead(Asset *asset)
{
    assertLocked();
    AssetLink &link = asset->links();
    ++m_count;
    link.m_prev = nullptr;
    link.m_next = m_head;
    if (m_head)
        m_head->links().m_prev = asset;
    link.setPurged(false);
    link.setCached(true);
    link.setLinked(true);
    m_head = asset;
    if (!m_tail)
        m_tail = asset;
}

void AnonAllocator::pushLinkTail(Asset *asset)
{
    assertLocked();
    AssetLink &link = asset->links();
    ++m_count;
    link.m_prev = m_tail;
    link.m_next = nullptr;
    if (m_tail)
        m_tail->links().m_next = asset;
    link.setLinked(true);
    m_tail = asset;
    if (!m_head)
        m_head = asset;
}

void AnonAllocator::removeLink(Asset *asset)
{
    assertLocked();
    AssetLink &link = asset->links();
    M_ASSERT(link.isLinked(), "Removing an asset that is not in the list");
    --m_count;
    if (link.m_prev)
        link.m_prev->links().m_next = link.m_next;
    if (link.m_next)
        link.m_next->links().m_prev = link.m_prev;
    if (asset == m_tail)
        m_tail = link.m_prev;
    if (asset == m_head)
        m_head = link.m_next;
    // The asset's own neighbours stay as they were: the steps after a removal read them.
    link.setLinked(false);
}

void AnonAllocator::newItemPurgeTail()
{
    assertLocked();
    // Compared this way round, since the limit may be INT_MAX.
    if (m_count - 1 == m_purgeLimit)
        m_purge = m_tail;
    // A new asset in the zone is only marked: it has no data yet, so nothing is queued.
    m_tail->links().setPurged(m_purge != nullptr);
    m_tail->links().setCached(false);
}

void AnonAllocator::purgeUp()
{
    assertLocked();
    if (!m_purge)
        return;
    m_purge = m_purge->links().m_prev;
    if (m_purge) {
        purgeAsset(m_purge);
        m_purge->links().setPurged(true);
    }
}

void AnonAllocator::testPurgeDown(Asset *asset)
{
    assertLocked();
    // A kept asset left: the first asset of the zone moves into the kept part.
    if (!asset->links().isPurged() && m_purge) {
        m_purge->links().setPurged(false);
        m_purge = m_purge->links().m_next;
    }
    if (m_purge == asset)
        m_purge = asset->links().m_next;
}

void AnonAllocator::purgeAsset(Asset *asset)
{
    assertLocked();
    std::lock_guard<std::mutex> lock(m_delayedLock);
    // A flag rather than a search of the queue: pinning n assets queues up to n of them.
    if (asset->links().isPurgeQueued())
        return; // queued already; the entry holds its reference
    // The queue holds a reference until the purge is done. An asset whose last reference went
    // is on its way out and is not queued; nor is one that nobody holds yet, which may still be
    // under construction (it keeps its purged flag; it has no data to lose before its first use).
    if (asset->isNew() || !asset->tryAddReference())
        return;
    asset->links().setPurgeQueued(true);
    m_delayedPurges.push_back(asset);
    m_noDelayedPurges.store(false, std::memory_order_release);
}

void AnonAllocator::doDelayedPurge()
{
    M_ASSERT(!m_lock.isHeldByCurrentThread(), "Purging under the list lock");
    for (;;) {
        Asset *asset;
        {
            std::lock_guard<std::mutex> lock(m_delayedLock);
            if (m_delayedPurges.empty()) {
                m_noDelayedPurges.store(true, std::memory_order_release);
                return;
            }
            asset = m_delayedPurges.front();
            m_delayedPurges.pop_front();
            asset->links().setPurgeQueued(false);
        }
        // A touch may have brought the asset back out of the zone meanwhile.
        if (asset->links().isPurged()) {
            asset->links().setBeingPurged(true);
            asset->doPurge();
            asset->links().setBeingPurged(false);
        }
        asset->removeReference();
    }
}

// --- inspection -----------------------------------------------------------------------------

int AnonAllocator::purgeLimit()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return m_purgeLimit;
}

int AnonAllocator::assetCount()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return m_count;
}

Asset *AnonAllocator::purgeCursor()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return m_purge;
}

std::vector<Asset *> AnonAllocator::listOrder()
{
    std::lock_guard<TMMutex> lock(m_lock);
    std::vector<Asset *> order;
    for (Asset *a = m_head; a; a = a->links().m_next)
        order.push_back(a);
    return order;
}

int AnonAllocator::queuedPurges()
{
    std::lock_guard<std::mutex> lock(m_delayedLock);
    return static_cast<int>(m_delayedPurges.size());
}

bool AnonAllocator::checkList()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return checkListLocked();
}

bool AnonAllocator::checkListLocked()
{
    assertLocked();
    std::set<Asset *> seen;
    int position = 0;
    Asset *previous = nullptr;
    bool inZone = false;
    for (Asset *a = m_head; a; a = a->links().m_next, ++position) {
        if (!seen.insert(a).second || a->links().m_prev != previous || !a->links().isLinked())
            return false;
        if (a == m_purge) {
            if (position != m_purgeLimit)
                return false;
            inZone = true;
        }
        if (a->links().isPurged() != inZone)
            return false;
        previous = a;
    }
    if (position != m_count || previous != m_tail)
        return false;
    if (m_purge ? !inZone : m_count > m_purgeLimit)
        return false;
    return true;
}

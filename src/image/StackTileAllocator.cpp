#include "StackTileAllocator.h"

#include "Asset.h"
#include "MAssert.h"
#include "MImagePool.h"

#include <QDebug>

#include <algorithm>

StackTileAllocator::StackTileAllocator(Allocator **slot, unsigned int count, bool lightweight, QString name)
    : StackTileAllocator(slot, count, lightweight, std::move(name), MImagePool::count())
{
}

StackTileAllocator::StackTileAllocator(Allocator **slot, unsigned int count, bool lightweight, QString name,
                                       unsigned int poolBlocks)
    : AnonAllocator(slot, count, lightweight, std::move(name))
{
    // Fewer tiles than the floor cannot hold what a pass over a wide image has in flight (a few
    // tile rows of every step): its source tiles are purged before their consumers run, and a
    // file's pass reads the file from the top again for every tile row. When the pool's blocks
    // run out, the pool takes blocks from the system, so the floor costs memory, never a failure.
    const unsigned long long cap = std::max(2ull * poolBlocks, static_cast<unsigned long long>(kMinimumTiles));
    if (static_cast<unsigned long long>(m_purgeLimit) > cap) {
        m_purgeLimit = static_cast<int>(cap);
        qDebug("FALLBACK to %d tiles", m_purgeLimit);
    }
    if (m_purgeLimit < kMinimumTiles) {
        m_purgeLimit = kMinimumTiles;
        qDebug("StackTile: raised to %d tiles", m_purgeLimit);
    }
}

StackTileAllocator::~StackTileAllocator() = default;

void StackTileAllocator::pin(int count)
{
    if (count <= 0)
        return;
    {
        std::lock_guard<TMMutex> lock(m_lock);
        m_pinRequests += count;
        int n = count;
        if (m_purgeLimit - n < kMinimumTiles)
            n = m_purgeLimit - kMinimumTiles;
        if (n <= 0)
            return; // only recorded: the limit is at its floor
        m_pinned += n;
        m_purgeLimit -= n;
        // The cursor moves n assets toward the head, queueing each asset it passes. Without a
        // cursor (the list held no more than the old limit), one is made on the tail in the pass
        // where the list exceeds the new limit by the passes still to go; that tile is only
        // marked, and is purged when its last use ends.
        while (n > 0) {
            purgeUp();
            if (m_count == m_purgeLimit + n) {
                m_purge = m_tail;
                newItemPurgeTail();
            }
            --n;
        }
    }
    if (!m_noDelayedPurges.load(std::memory_order_acquire))
        doDelayedPurge();
}

void StackTileAllocator::unpin(int count)
{
    if (count <= 0)
        return;
    std::lock_guard<TMMutex> lock(m_lock);
    M_ASSERT(count <= m_pinRequests, "count <= m_pinRequests && \"Unpinned too many tiles\"");
    m_pinRequests -= count;
    if (m_pinRequests >= m_pinned)
        return; // these requests had never lowered the limit
    int n = m_pinned - m_pinRequests;
    m_pinned -= n;
    m_purgeLimit += n;
    // Nothing is purged or queued: tiles that get back into the kept zone keep their flag
    // cleared and are computed again when next needed if their data already went.
    for (; n > 0; --n) {
        if (!m_purge)
            break;
        m_purge->links().setPurged(false);
        m_purge = m_purge->links().m_next;
    }
}

int StackTileAllocator::pinned()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return m_pinned;
}

int StackTileAllocator::pinRequests()
{
    std::lock_guard<TMMutex> lock(m_lock);
    return m_pinRequests;
}

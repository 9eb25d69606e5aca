#include "TMWaitList.h"

#include "MAssert.h"
#include "TMTask.h"

#include <algorithm>

TMWaitList::TMWaitList(TmTask *owner) : m_owner(owner) {}

void TMWaitList::assertLocked() const
{
    M_ASSERT(m_lock.isHeldByCurrentThread(), "WaitList not locked");
}

void TMWaitList::addWaiter(TmTask *task)
{
    assertLocked();
    m_waiters.push_back(task);
    updateWaiter(task, true);
}

void TMWaitList::updateWaiter(TmTask *task, bool rose)
{
    assertLocked();
    if (task == m_owner)
        return;
    const int current = m_priority.load(std::memory_order_relaxed);
    if (rose) {
        const int p = task->priority();
        if (p > current) {
            m_priority.store(p, std::memory_order_relaxed);
            if (m_owner)
                m_owner->waitListPriorityChanged(p, true);
        }
        return;
    }
    int p = m_floor;
    for (TmTask *waiter : m_waiters)
        p = std::max(p, waiter->priority());
    if (p != current) {
        m_priority.store(p, std::memory_order_relaxed);
        if (m_owner)
            m_owner->waitListPriorityChanged(p, false);
    }
}

void TMWaitList::setPriorityFloor(int floor)
{
    assertLocked();
    m_floor = floor;
    int p = floor;
    for (TmTask *waiter : m_waiters)
        p = std::max(p, waiter->priority());
    if (p != m_priority.load(std::memory_order_relaxed)) {
        m_priority.store(p, std::memory_order_relaxed);
        // Told as a fall even when it rose: the owner then recomputes from all its sources.
        if (m_owner)
            m_owner->waitListPriorityChanged(p, false);
    }
}

void TMWaitList::clear()
{
    assertLocked();
    if (!isComplete())
        return;
    m_waiters.clear();
    m_priority.store(m_floor, std::memory_order_relaxed);
}

#include "TMWaitList.h"

#include "MAssert.h"
#include "TMSleeper.h"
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

void TMWaitList::addSleeper(TMSleeper *sleeper)
{
    assertLocked();
    sleeper->list = this;
    sleeper->previous = nullptr;
    sleeper->next = m_sleepers;
    if (m_sleepers)
        m_sleepers->previous = sleeper;
    m_sleepers = sleeper;
}

void TMWaitList::removeSleeper(TMSleeper *sleeper)
{
    assertLocked();
    if (sleeper->list != this)
        return;
    if (sleeper->previous)
        sleeper->previous->next = sleeper->next;
    else
        m_sleepers = sleeper->next;
    if (sleeper->next)
        sleeper->next->previous = sleeper->previous;
    sleeper->list = nullptr;
    sleeper->previous = sleeper->next = nullptr;
}

void TMWaitList::wakeSleepers()
{
    assertLocked();
    while (TMSleeper *sleeper = m_sleepers) {
        m_sleepers = sleeper->next;
        sleeper->list = nullptr;
        sleeper->previous = sleeper->next = nullptr;
        // Still under the list's lock, under which the sleeper takes itself off before it goes.
        sleeper->signal();
    }
}

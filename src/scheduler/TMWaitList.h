#pragma once

#include "TMMutex.h"

#include <atomic>
#include <vector>

class TmTask;
class TMSleeper;

// The list on which consumers wait for a task's result. It carries the result's error code to
// every waiter when it is woken, and a priority: the highest of its floor and its waiters'
// priorities, lent to its owner.
//
// Threads that wait in place for the list hang a sleeper on it; waking the list signals them.
//
// Every operation other than the accessors requires the caller to hold lock(); none of them
// locks it.
class TMWaitList
{
public:
    explicit TMWaitList(TmTask *owner = nullptr);
    TMWaitList(const TMWaitList &) = delete;
    TMWaitList &operator=(const TMWaitList &) = delete;

    TmTask *task() const { return m_owner; }
    const std::vector<TmTask *> &waiters() const { return m_waiters; }
    TMMutex *lock() { return &m_lock; }
    int priority() const { return m_priority.load(std::memory_order_relaxed); }
    int priorityFloor() const { return m_floor; }
    bool isComplete() const { return m_complete.load(std::memory_order_acquire); }
    void setComplete(bool complete) { m_complete.store(complete, std::memory_order_release); }
    int error() const { return m_error.load(std::memory_order_acquire); }
    void setError(int error) { m_error.store(error, std::memory_order_release); }

    // Appends the task to the waiters and lets its priority raise the list.
    void addWaiter(TmTask *task);
    // A waiter's priority changed; a rise is taken over directly, a fall recomputes the list
    // from its floor and its waiters. Changes are passed on to the owner.
    void updateWaiter(TmTask *task, bool rose);
    void setPriorityFloor(int floor);
    // When complete: forgets the waiters and drops the priority back to the floor. The owner is
    // not told.
    void clear();

    // The threads waiting in place for the list.
    void addSleeper(TMSleeper *sleeper);
    // Takes the sleeper off when it still hangs on this list.
    void removeSleeper(TMSleeper *sleeper);
    // Signals every sleeper and takes them all off.
    void wakeSleepers();
    bool hasSleepers() const { return m_sleepers != nullptr; }

private:
    void assertLocked() const;

    TmTask *m_owner;
    std::atomic<int> m_priority{0};
    int m_floor = 0;
    std::vector<TmTask *> m_waiters;
    std::atomic<bool> m_complete{true};
    std::atomic<int> m_error{0};
    TMSleeper *m_sleepers = nullptr;
    TMMutex m_lock;
};

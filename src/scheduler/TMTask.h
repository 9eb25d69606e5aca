#pragma once

#include "TMMutex.h"

#include <QList>

#include <atomic>
#include <climits>
#include <map>
#include <vector>

class TMRequestor;
class TMResource;
class TMReturnStatus;
class TMWaitList;

// Adds two priorities or a priority and an offset. The sum saturates at the ends of the 32-bit
// range: a top requestor (2147483647) with a positive offset must stay the highest priority, not
// wrap round to the lowest.
inline int tmAddPriority(int a, int b)
{
    const long long sum = static_cast<long long>(a) + b;
    if (sum > INT_MAX)
        return INT_MAX;
    if (sum < INT_MIN)
        return INT_MIN;
    return static_cast<int>(sum);
}

// A schedulable unit of work. Every asset is one. A task runs on the resource it names, reports
// each run as a TMReturnStatus, and has an effective priority: the highest of its own wait
// list's priority, what its requestors lend it and what its dependants lend it. Every change of
// priority is pushed on to the tasks it depends on and to the wait list it is blocked on; a rise
// travels as a single value, a fall recomputes from all sources.
class TmTask
{
public:
    enum TMReturnAction : int {
        Wait = 0,     // park on the status's wait list until that list is woken
        Complete = 1, // the run is finished; wake the status's wait list, if any
        Requeue = 2,  // back into the ready queue; wake the waiters of the status's wait list, if any,
                      // which stays incomplete until a run completes
    };

    TmTask();
    virtual ~TmTask();
    TmTask(const TmTask &) = delete;
    TmTask &operator=(const TmTask &) = delete;

    virtual TMResource *resource() const = 0;
    virtual int waitListPriority() = 0;
    // One run. It returns a TMReturnStatus or throws one by value from any depth.
    virtual TMReturnStatus run() = 0;
    // Called by a fresh run before the task enters its resource's queue.
    virtual void queued() {}
    // Called after a run completed.
    virtual void dequeued() {}
    virtual void addRequestor(TMRequestor *requestor, int priority);
    virtual void removeRequestor(TMRequestor *requestor);
    virtual bool hasRequestors();
    // Drops the requestor from the list without recomputing the priority: for a task, or the
    // requestor it owns, that is being torn down.
    void forgetRequestor(TMRequestor *requestor);
    virtual QList<TMWaitList *> waitLists() = 0;

    int priority() const { return m_priority.load(std::memory_order_relaxed); }

    bool isActive() const { return m_active.load(std::memory_order_acquire); }
    void setActive(bool active) { m_active.store(active, std::memory_order_release); }
    bool isBlocked() const { return m_blocked.load(std::memory_order_acquire); }
    void setBlocked(bool blocked) { m_blocked.store(blocked, std::memory_order_release); }
    bool isInlineBlocked() const { return m_inlineBlocked.load(std::memory_order_acquire); }
    void setInlineBlocked(bool blocked) { m_inlineBlocked.store(blocked, std::memory_order_release); }
    void setWokeOn(TMWaitList *list) { m_wokeOn.store(list, std::memory_order_release); }
    void setWokeError(int error) { m_wokeError.store(error, std::memory_order_release); }
    TMWaitList *wokeOn() const { return m_wokeOn.load(std::memory_order_acquire); }
    int wokeError() const { return m_wokeError.load(std::memory_order_acquire); }

    // The owner of the list this task waits on (or was last woken from), or null.
    TmTask *blockedOn() const;

    // Called on the task that is depended on, by the consumer task d, which lends its own
    // priority plus the offset.
    void addDependent(TmTask *d, int offset);
    void removeDependent(TmTask *d);
    // The other side of the same link, on the consumer.
    void addDependency(TmTask *task);
    void removeDependency(TmTask *task);

    // Entry points through which a changed source of priority reaches the task; each holds the
    // task's list lock throughout. The flag says whether the source rose.
    void waitListPriorityChanged(int priority, bool rose);
    void requestorPriorityChanged(int priority);
    void dependentPriorityChanged(TmTask *dependant, int priority, bool rose);
    void updatePriority();

    // The priority engine: the caller holds the list lock.
    int calculatePriority();
    int bumpPriority(int priority);
    void updateDependencies(bool rose);
    void updateBlockedOn(bool rose);

    TMMutex *listLock() { return &m_listLock; }

    // Snapshots for inspection (taken under the list lock).
    int dependantCount();
    int dependencyCount();
    int requestorCount();

protected:
    std::atomic<TMWaitList *> m_wokeOn{nullptr};
    std::atomic<int> m_wokeError{0};

private:
    friend class TMResource;
    friend class TMMangler;

    void setPriorityLocked(int priority, bool rose);

    std::map<TmTask *, int> m_dependants;
    std::vector<TMRequestor *> m_requestors;
    std::map<TmTask *, bool> m_dependencies;
    std::atomic<int> m_priority{0};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_inlineBlocked{false};
    std::atomic<bool> m_blocked{false};
    TMMutex m_listLock;

    // Ready-queue bookkeeping of the resource: the task's place in the FIFO of its priority
    // level (guarded by the resource's queue lock) and whether a thread runs it.
    TmTask *m_queuePrev = nullptr;
    TmTask *m_queueNext = nullptr;
    int m_queueKey = 0;
    TMResource *m_queuedIn = nullptr;
    // The task queued before this one in the resource's inbox, while both wait there to be
    // linked into the queue (see TMResource::addTask).
    TmTask *m_inboxNext = nullptr;
    std::atomic<bool> m_inInbox{false};
    std::atomic<bool> m_running{false};
    // The task that the thread running this one runs above it, inside this task's wait (see
    // TMMangler::waitFor): until that run returns, this task cannot go on whatever it waited for.
    std::atomic<TmTask *> m_runningAbove{nullptr};
};

// The outcome of one run of a task: an action and, for Wait always and otherwise optionally, a
// wait list whose lock the task holds.
class TMReturnStatus
{
public:
    TMReturnStatus(TmTask::TMReturnAction action, TMWaitList &list) : m_action(action), m_list(&list) {}
    TMReturnStatus(TmTask::TMReturnAction action, TMWaitList *list) : m_action(action), m_list(list) {}

    TmTask::TMReturnAction action() const { return m_action; }
    TMWaitList *waitList() const { return m_list; }

private:
    TmTask::TMReturnAction m_action;
    TMWaitList *m_list;
};

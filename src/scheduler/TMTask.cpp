#include "TMTask.h"

#include "MAssert.h"
#include "TMMangler.h"
#include "TMRequestor.h"
#include "TMResource.h"
#include "TMWaitList.h"

#include <QtGlobal>

#include <algorithm>
#include <thread>

#define TM_ASSERT_LIST_LOCKED() M_ASSERT(m_listLock.isHeldByCurrentThread(), "Accessing list without lock")

TmTask::TmTask() = default;

TmTask::~TmTask()
{
    M_ASSERT(m_dependants.empty(), "Deleting an asset with m_dependants listening, bad juju");
    M_ASSERT(m_dependencies.empty(), "Deleting an asset with m_dependencies listening, bad juju");
    // No requestor may keep a pointer to a task that is gone. A requestor may stand in the list
    // more than once; forgetting twice is harmless.
    const std::vector<TMRequestor *> requestors = m_requestors;
    for (TMRequestor *requestor : requestors)
        requestor->removeTask(this, false);
}

TmTask *TmTask::blockedOn() const
{
    TMWaitList *list = wokeOn();
    return list ? list->task() : nullptr;
}

bool TmTask::hasRequestors()
{
    std::lock_guard<TMMutex> lock(m_listLock);
    return !m_requestors.empty();
}

int TmTask::dependantCount()
{
    std::lock_guard<TMMutex> lock(m_listLock);
    return static_cast<int>(m_dependants.size());
}

int TmTask::dependencyCount()
{
    std::lock_guard<TMMutex> lock(m_listLock);
    return static_cast<int>(m_dependencies.size());
}

int TmTask::requestorCount()
{
    std::lock_guard<TMMutex> lock(m_listLock);
    return static_cast<int>(m_requestors.size());
}

// Stores a changed priority and pushes it on: the ready queue re-keys the task, the tasks it
// depends on and the list it is blocked on hear of it.
void TmTask::setPriorityLocked(int priority, bool rose)
{
    m_priority.store(priority, std::memory_order_relaxed);
    if (TMResource *r = resource())
        r->updateTask(this);
    if (!m_dependencies.empty())
        updateDependencies(rose);
    if (isBlocked())
        updateBlockedOn(rose);
}

int TmTask::calculatePriority()
{
    TM_ASSERT_LIST_LOCKED();
    int p = waitListPriority();
    for (TMRequestor *requestor : m_requestors)
        p = std::max(p, requestor->priority(this));
    for (const auto &[dependant, offset] : m_dependants)
        p = std::max(p, tmAddPriority(dependant->priority(), offset));

    const int current = priority();
    if (p == current)
        return p;
    setPriorityLocked(p, p > current);
    return p;
}

int TmTask::bumpPriority(int p)
{
    TM_ASSERT_LIST_LOCKED();
    const int current = priority();
    if (current >= p)
        return current;
    setPriorityLocked(p, true);
    return p;
}

void TmTask::updateDependencies(bool rose)
{
    TM_ASSERT_LIST_LOCKED();
    const int p = priority();
    for (const auto &entry : m_dependencies)
        entry.first->dependentPriorityChanged(this, p, rose);
}

void TmTask::updateBlockedOn(bool rose)
{
    TM_ASSERT_LIST_LOCKED();
    for (;;) {
        // The list's owner may finish, and go, as soon as it has woken us; it waits for a
        // counted walk to end first, so the list is only looked at while we are counted, and
        // once its lock is ours it cannot be woken (or go) before we let it go.
        TMChainWalk walk;
        TMWaitList *list = wokeOn();
        if (!list || !isBlocked())
            return;
        if (list->lock()->tryLock()) {
            walk.end();
            // The list may have woken us before we had its lock; a task that no longer waits
            // on it must not raise it.
            if (isBlocked() && wokeOn() == list)
                list->updateWaiter(this, rose);
            list->lock()->unlock();
            return;
        }
        // The lock of one of our own lists may be held on our behalf further up this thread.
        if (waitLists().contains(list))
            return;
        // Whoever holds it may be the wake that waits for walks to end: stop counting, and try
        // again.
        walk.end();
        std::this_thread::yield();
    }
}

void TmTask::waitListPriorityChanged(int p, bool rose)
{
    std::lock_guard<TMMutex> lock(m_listLock);
    if (rose)
        bumpPriority(p);
    else
        calculatePriority();
}

void TmTask::requestorPriorityChanged(int)
{
    std::lock_guard<TMMutex> lock(m_listLock);
    calculatePriority();
}

void TmTask::dependentPriorityChanged(TmTask *dependant, int p, bool rose)
{
    std::lock_guard<TMMutex> lock(m_listLock);
    if (!rose) {
        calculatePriority();
        return;
    }
    const auto it = m_dependants.find(dependant);
    M_ASSERT(it != m_dependants.end(), "m_dependants.contains(task)");
    bumpPriority(tmAddPriority(p, it->second));
}

void TmTask::updatePriority()
{
    std::lock_guard<TMMutex> lock(m_listLock);
    calculatePriority();
}

void TmTask::addRequestor(TMRequestor *requestor, int p)
{
    std::lock_guard<TMMutex> lock(m_listLock);
    if (std::find(m_requestors.begin(), m_requestors.end(), requestor) != m_requestors.end())
        qWarning("Task %p  already has requestor %p", static_cast<void *>(this), static_cast<void *>(requestor));
    m_requestors.push_back(requestor);
    bumpPriority(p);
}

void TmTask::removeRequestor(TMRequestor *requestor)
{
    std::lock_guard<TMMutex> lock(m_listLock);
    m_requestors.erase(std::remove(m_requestors.begin(), m_requestors.end(), requestor), m_requestors.end());
    calculatePriority();
}

void TmTask::forgetRequestor(TMRequestor *requestor)
{
    std::lock_guard<TMMutex> lock(m_listLock);
    m_requestors.erase(std::remove(m_requestors.begin(), m_requestors.end(), requestor), m_requestors.end());
}

void TmTask::addDependent(TmTask *d, int offset)
{
    const int p = tmAddPriority(d->priority(), offset);
    {
        std::lock_guard<TMMutex> lock(m_listLock);
        if (!m_dependants.emplace(d, offset).second)
            return; // already a dependant: the first offset stays
        bumpPriority(p);
    }
    d->addDependency(this);
}

void TmTask::removeDependent(TmTask *d)
{
    d->removeDependency(this);
    std::lock_guard<TMMutex> lock(m_listLock);
    m_dependants.erase(d);
    calculatePriority();
}

void TmTask::addDependency(TmTask *task)
{
    std::lock_guard<TMMutex> lock(m_listLock);
    m_dependencies.emplace(task, false);
}

void TmTask::removeDependency(TmTask *task)
{
    std::lock_guard<TMMutex> lock(m_listLock);
    m_dependencies.erase(task);
}

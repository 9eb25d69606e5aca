#include "TMRequestor.h"

#include "MAssert.h"
#include "TMTask.h"

#include <algorithm>
#include <vector>

namespace {
// The requestors whose gate the calling thread holds for reading, once per permit.
thread_local std::vector<const TMRequestor *> t_reading;
} // namespace

TMRequestor::TMRequestor() = default;

TMRequestor::~TMRequestor()
{
    // Every held task recomputes its priority without us. No lock: the owner is tearing the
    // requestor down and nobody may add to it any more.
    const std::map<TmTask *, int> tasks = m_tasks;
    for (const auto &entry : tasks)
        entry.first->removeRequestor(this);
}

bool TMRequestor::readByThisThread() const
{
    return std::find(t_reading.begin(), t_reading.end(), this) != t_reading.end();
}

void TMRequestor::lockRead()
{
    std::unique_lock<std::mutex> lock(m_gateMutex);
    if (!readByThisThread())
        m_gateChanged.wait(lock, [this] { return m_writersWaiting == 0; });
    ++m_readers;
    t_reading.push_back(this);
}

void TMRequestor::unlockRead()
{
    std::unique_lock<std::mutex> lock(m_gateMutex);
    const auto it = std::find(t_reading.rbegin(), t_reading.rend(), this);
    M_ASSERT(it != t_reading.rend(), "Releasing a read permit this thread does not hold");
    t_reading.erase(std::next(it).base());
    if (--m_readers == 0) {
        lock.unlock();
        m_gateChanged.notify_all();
    }
}

std::unique_lock<std::mutex> TMRequestor::lockWrite()
{
    // A writer waits for every reader, so a reader asking to write would wait for itself.
    M_ASSERT(!readByThisThread(), "A requestor cannot be changed while this thread reads it");
    std::unique_lock<std::mutex> lock(m_gateMutex);
    ++m_writersWaiting;
    m_gateChanged.notify_all();
    m_gateChanged.wait(lock, [this] { return m_readers == 0; });
    --m_writersWaiting;
    return lock;
}

void TMRequestor::unlockWrite(std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    m_gateChanged.notify_all();
}

void TMRequestor::writeToRead(std::unique_lock<std::mutex> &lock)
{
    ++m_readers;
    t_reading.push_back(this);
    lock.unlock();
    m_gateChanged.notify_all();
}

void TMRequestor::setBasePriority(int priority)
{
    lockRead();
    m_basePriority.store(priority, std::memory_order_relaxed);
    for (const auto &[task, offset] : m_tasks)
        task->requestorPriorityChanged(tmAddPriority(priority, offset));
    unlockRead();
}

void TMRequestor::addTask(TmTask *task, int offset)
{
    M_ASSERT(task != nullptr, "task != NULL");
    std::unique_lock<std::mutex> lock = lockWrite();
    const bool added = m_tasks.emplace(task, offset).second;
    M_ASSERT(added, "Trying to add the same task to a requestor twice");
    writeToRead(lock);
    task->addRequestor(this, tmAddPriority(basePriority(), offset));
    unlockRead();
}

void TMRequestor::removeTask(TmTask *task, bool tell)
{
    M_ASSERT(task != nullptr, "task != NULL");
    if (tell)
        task->removeRequestor(this);
    else
        task->forgetRequestor(this);
    std::unique_lock<std::mutex> lock = lockWrite();
    m_tasks.erase(task);
    unlockWrite(lock);
}

void TMRequestor::setPriority(TmTask *task, int offset)
{
    M_ASSERT(task != nullptr, "task != NULL");
    {
        std::unique_lock<std::mutex> lock = lockWrite();
        const auto it = m_tasks.find(task);
        if (it != m_tasks.end())
            it->second = offset;
        unlockWrite(lock);
    }
    task->requestorPriorityChanged(tmAddPriority(basePriority(), offset));
}

int TMRequestor::priority(TmTask *task)
{
    // Asked from inside a task's list lock: it waits only for a writer at work, which calls
    // nobody, never for one that merely waits.
    std::lock_guard<std::mutex> lock(m_gateMutex);
    const auto it = m_tasks.find(task);
    return it == m_tasks.end() ? 0 : tmAddPriority(basePriority(), it->second);
}

bool TMRequestor::holds(TmTask *task)
{
    std::lock_guard<std::mutex> lock(m_gateMutex);
    return m_tasks.count(task) != 0;
}

int TMRequestor::taskCount()
{
    std::lock_guard<std::mutex> lock(m_gateMutex);
    return static_cast<int>(m_tasks.size());
}

void TMRequestor::waitForWaitingWriters(int count)
{
    std::unique_lock<std::mutex> lock(m_gateMutex);
    m_gateChanged.wait(lock, [this, count] { return m_writersWaiting >= count; });
}

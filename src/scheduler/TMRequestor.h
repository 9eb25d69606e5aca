#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

class TmTask;

// A consumer that wants a set of tasks done and lends them its priority: base priority plus a
// per-task offset. Changing the base re-prioritises every task it holds.
//
// The task map sits behind a reader/writer gate. Writers (adding, forgetting, re-offsetting a
// task) only touch the map and never call out while they hold the gate. Readers that call out
// to tasks (setBasePriority, the second half of addTask) keep the held tasks from being
// forgotten — and so from being destroyed — while they are called. A waiting writer holds back
// new readers so that it is not starved, with two exceptions that keep the gate free of
// deadlock: a thread that already reads may read again (a task recalculating inside
// setBasePriority asks this requestor for its priority once more), and priority() never waits
// for a writer that merely waits, because it is asked from inside a task's list lock.
class TMRequestor
{
public:
    TMRequestor();
    virtual ~TMRequestor();
    TMRequestor(const TMRequestor &) = delete;
    TMRequestor &operator=(const TMRequestor &) = delete;

    int basePriority() const { return m_basePriority.load(std::memory_order_relaxed); }
    void setBasePriority(int priority);

    void addTask(TmTask *task, int offset);
    // Both sides forget the link: the requestor drops the task and the task drops the requestor,
    // so neither is left pointing at the other when one of them goes. With tell true the task
    // also recomputes its priority without this requestor; a task that is being destroyed (or a
    // task owning this requestor as a member, in its destructor) passes false.
    void removeTask(TmTask *task, bool tell);
    void setPriority(TmTask *task, int offset);
    // Base plus the task's offset when the task is held, else 0.
    int priority(TmTask *task);

    bool holds(TmTask *task);
    int taskCount();
    // For diagnostics and tests: waits until at least count writers wait at the gate.
    void waitForWaitingWriters(int count);

private:
    void lockRead();
    void unlockRead();
    // Waits until no thread reads; the map may then be changed while the lock is held.
    std::unique_lock<std::mutex> lockWrite();
    void unlockWrite(std::unique_lock<std::mutex> &lock);
    // Turns a held write lock into one read permit.
    void writeToRead(std::unique_lock<std::mutex> &lock);
    bool readByThisThread() const;

    std::atomic<int> m_basePriority{1};
    std::map<TmTask *, int> m_tasks;

    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    int m_readers = 0;
    int m_writersWaiting = 0;
};

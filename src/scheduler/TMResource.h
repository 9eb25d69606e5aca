#pragma once

#include "TMMutex.h"

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

class TmTask;
class TMResource;
class TMThread;

// How a resource that is not served by worker threads learns that it has work.
class TMResourceDispatcher
{
public:
    virtual ~TMResourceDispatcher();
    virtual void aboutToDispatch(TMResource *resource) = 0;
};

// A pool of execution capacity with its own ready queue.
//
// Capacity is counted in two kinds of slot. Every worker that runs tasks of the resource holds a
// thread slot, so the thread slots are the concurrency limit. A worker that stops in place
// inside a task to wait for another task swaps its thread slot for a blocked-thread slot, so
// that a replacement can keep the resource busy; woken, it needs a thread slot again, and
// waits on the reintegration stack for one when none is free. A worker that waits for an asset
// gives its thread slot up even when no blocked-thread slot is free (the scheduler's waiting
// rule): the blocked-thread count is what the resource expects to wait at once, never a reason
// to sleep holding a thread slot that the awaited work may need.
//
// The ready queue is ordered by priority, highest first, and first in, first out within one
// priority. Queueing takes no lock: a new task goes into an inbox, and whoever takes the queue's
// lock next links the inbox's tasks in, oldest first, before it looks at the queue. So a thread
// that queues work never waits in line with the workers taking it.
class TMResource
{
public:
    TMResource(int threadSlots, int blockedSlots, TMResourceDispatcher *dispatcher);
    TMResource(int threadSlots, QSemaphore *blockedSlots);
    TMResource(QSemaphore *threadSlots, QSemaphore *blockedSlots);
    virtual ~TMResource();
    TMResource(const TMResource &) = delete;
    TMResource &operator=(const TMResource &) = delete;

    // Queue. addTask requires an active task that is neither queued nor running.
    void addTask(TmTask *task);
    TmTask *getRunnable();
    // Takes this very task out of the queue, as getRunnable would, when it is queued here.
    bool takeIfQueued(TmTask *task);
    void updateTask(TmTask *task);
    void removeTask(TmTask *task);
    void doneRunning(TmTask *task);
    // How many more workers the resource could use now: free thread slots, at most one per
    // queued task that no spinning worker and no worker woken for it is about to take.
    int threadsNeeded();
    // A dispatch that took a thread slot for an idle worker counts the worker as the one that
    // takes a queued task (the caller holds the sleep lock), so that the next dispatch, made
    // before the worker has woken, wakes no second worker for the same task. The worker retires
    // its claim once it has looked at the queue, and then looks again or dispatches (a task
    // queued meanwhile was left to it): retireClaim() is followed by a look at the count.
    void claimWorker();
    void retireClaim();
    // How many idle workers dispatches woke or started for the resource; for tests and
    // benchmarks.
    int workersWoken() const { return m_workersWoken.load(std::memory_order_relaxed); }
    // For a worker that found the queue empty: unless enough workers spin already, spins a
    // short while for a task, so that closely spaced tasks do not each cost a sleep and a
    // wake-up. The task taken, as getRunnable takes it, or null when none came (or a worker
    // waiting to resume wants the slot: needsReintegration()). No worker spins while the machine
    // has more runnable threads than processors: the spin would take a processor from a thread
    // with work, of this process or another (workers spinning were 6.9 % of a browse's samples
    // while its previews were made at a load of 17).
    TmTask *spinForWork();
    // How many spins spinForWork began; for tests.
    int spinsBegun() const { return m_spinsBegun.load(std::memory_order_relaxed); }
    // Whether the machine counts as loaded: the runnable threads /proc/loadavg names (read at
    // most every 50 ms) above the processors. For tests: 0 or 1 decides it, -1 reads the machine.
    static bool machineLoaded();
    static void setMachineLoadedForTests(int loaded);
    // The runnable threads a /proc/loadavg line names ("0.50 0.40 0.30 17/1234 5678": 17); -1
    // for a line that does not read.
    static int runnableThreads(const char *line);

    // Slots.
    bool tryAddThread();
    void removeThread();
    bool tryBlock();
    void unBlock();
    // For a worker about to sleep in place: tryBlock(), or else gives its thread slot back
    // outright (counted). True when a blocked-thread slot was taken, which unBlock() returns.
    bool releaseForWait();

    // Reintegration stack; the caller holds the sleep lock.
    void scheduleReintegrate(TMThread *thread);
    TMThread *tryReintegrate();
    bool needsReintegration() const { return m_needsReintegration.load(std::memory_order_acquire); }
    TMMutex *sleepLock() { return &m_sleepLock; }

    // False when the resource has a dispatcher, which has then been told of the work.
    bool needsDispatch();
    // Takes every thread slot at once, or none; succeeds only when no worker holds one.
    bool tryStop();
    void releaseStop();

    // A lane closed for a while (the IO lane an import's pass keeps to itself): holdSlot() takes
    // one thread slot out of use, a free one at once, else the next one a worker gives up, which
    // is after its task at the latest (a worker keeps its slot from task to task, so waiting for
    // an idle one could wait as long as the queue stays full). releaseHeldSlot() gives it back;
    // the caller then dispatches. Holds are counted; at least one slot stays open.
    void holdSlot();
    void releaseHeldSlot();
    // For a worker between tasks: true when it owes its slot to a hold, which now keeps it (the
    // worker then goes idle without giving the slot back).
    bool keepSlotForHold();
    int heldSlots() const { return m_heldSlots.load(std::memory_order_relaxed); }
    // The holds whose slot is not yet taken out of use.
    int owedSlots() const { return m_owedSlots.load(std::memory_order_relaxed); }

    int maxConcurrent() const { return m_maxConcurrent; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

    // Inspection.
    int freeThreadSlots() const { return m_threadSlots->available(); }
    int freeBlockedSlots() const { return m_blockedSlots->available(); }
    int queuedCount();
    int runningCount();
    // Whether a task of a higher priority than the given one is queued: a long task that runs in
    // steps asks it between steps, and gives way only then.
    bool hasQueuedAbove(int priority);
    bool isQueued(TmTask *task);
    // How many in-place waits found no blocked-thread slot free and gave their thread slot up.
    int waitsBeyondBlockedSlots() const { return m_waitsBeyondBlockedSlots.load(std::memory_order_relaxed); }

private:
    // The tasks queued under one priority, oldest first, linked through the tasks themselves.
    struct Level
    {
        TmTask *head = nullptr;
        TmTask *tail = nullptr;
    };
    using LevelMap = std::map<int, Level>;

    // With m_queueLock held.
    void link(TmTask *task, int key);
    void unlink(TmTask *task);
    // Links the tasks of the inbox into the queue.
    void drainInboxLocked();
    void takeLocked(TmTask *task);
    // The task getRunnable takes, or null.
    TmTask *takeFirstLocked();

    QString m_description;
    bool m_ownsThreadSlots;
    bool m_ownsBlockedSlots;
    QSemaphore *m_threadSlots;
    QSemaphore *m_blockedSlots;
    int m_maxConcurrent;
    TMResourceDispatcher *m_dispatcher = nullptr;
    std::vector<TMThread *> m_reintegrate;
    TMMutex m_sleepLock;

    // Apart from the rest and from each other, since every task passes through them on several
    // threads: the queue and its lock (workers), the inbox and the count (producers, and what
    // spinning workers and dispatches read), and what every finished run writes.
    alignas(64) TMMutex m_queueLock;
    LevelMap m_queue;
    // Emptied level nodes kept for reuse, so that queueing allocates nothing in the steady state.
    std::vector<LevelMap::node_type> m_spareLevels;
    // The tasks queued since the inbox was last drained, newest first, linked through
    // m_inboxNext. The count includes them.
    alignas(64) std::atomic<TmTask *> m_inbox{nullptr};
    std::atomic<int> m_queuedCount{0};
    std::atomic<int> m_spinning{0};
    std::atomic<int> m_claimed{0};
    std::atomic<int> m_spinsBegun{0};
    std::atomic<int> m_workersWoken{0};
    std::atomic<bool> m_needsReintegration{false};
    alignas(64) std::atomic<int> m_runningCount{0};
    std::atomic<int> m_waitsBeyondBlockedSlots{0};
    // Holds, and those of them still waiting for a slot (a slot given back pays one first). The
    // holds and the stop change under the sleep lock; a stopped resource keeps the slots a
    // release returns meanwhile until releaseStop.
    std::atomic<int> m_heldSlots{0};
    std::atomic<int> m_owedSlots{0};
    bool m_stopped = false;
    int m_stoppedSlots = 0;
};

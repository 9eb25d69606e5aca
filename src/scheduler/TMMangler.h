#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TmTask;
class TMResource;
class TMSleeper;
class TMWaitList;

// Told of queued, completed and out-of-memory tasks. The asset hub implements it.
class TMMonitor
{
public:
    virtual ~TMMonitor();
    // On the thread of a fresh run, after the task became active and before it is queued.
    virtual void taskQueued(TmTask *task);
    // On the thread that ran the task, before it becomes inactive and before its list is
    // woken (with that list's lock held).
    virtual void taskComplete(TmTask *task, int error);
    // On the thread that ran the task, after its lists received 0xDEAD and were woken; always
    // followed by taskComplete with 0.
    virtual void taskHeapExhausted(TmTask *task);
};

// Told of the moves of worker threads that nothing else shows: for diagnostics and tests. The
// calls come with the observer's lock held (one call at a time) and must not call into the
// scheduler; once setWorkerObserver has replaced an observer, it is called no more.
class TMWorkerObserver
{
public:
    virtual ~TMWorkerObserver();
    // A worker stopped in place inside the task; its thread slot went to a replacement.
    virtual void workerBlocked(TMResource *resource, TmTask *task);
    // A worker woken from an in-place wait found every slot taken and waits for one.
    virtual void workerAwaitingSlot(TMResource *resource, TmTask *task);
    // A worker ran out of work (or handed its slot to a waiting worker) and goes idle.
    virtual void workerIdle(TMResource *resource);
};

// The one scheduler. It queues tasks on their resources, keeps one pool of worker threads that
// serve whichever resource has work, applies each run's result, wakes wait lists and their
// waiters, and lets a worker stop in place inside a task while keeping the resource's
// concurrency limit.
class TMMangler
{
public:
    // The error a task's lists carry when its run ran out of memory.
    static constexpr int kHeapExhausted = 0xDEAD;
    // The error of a run that threw an MError (a catalog that could not be written).
    static constexpr int kRunFailed = 0xDEAE;

    struct ThreadData
    {
        TMResource *resource = nullptr;
        TmTask *task = nullptr;
        // The task whose wait this run helps, suspended below it on the same thread; or null.
        TmTask *below = nullptr;
    };
    class Private;

    // Created on first use from any thread; never destroyed.
    static TMMangler &instance();

    void setMonitor(TMMonitor *monitor);
    TMMonitor *monitor() const;
    void setWorkerObserver(TMWorkerObserver *observer);

    // Queues the task on its resource and dispatches workers. fresh is true for a new request
    // for the task's result, false for putting a woken task back.
    void run(TmTask *task, bool fresh);
    // Starts or wakes as many workers as the resource can use now.
    void dispatchWorkers(TMResource *resource);
    // Completes the list and wakes its waiters. The caller holds the list's lock; wake releases
    // it. A null list is ignored.
    void wake(TMWaitList *list);
    // Releases the threads blocked in place on the list (the caller holds its lock).
    void unblock(TMWaitList *list);
    // Lends the priority of the task this thread runs, if any, to the list (the caller holds its
    // lock) without joining its waiters: a task about to start the list's owner and then wait for
    // it calls this first, so the owner never starts with only its own, possibly "unwanted",
    // priority. The task joins the waiters when it answers the wait.
    void lendPriority(TMWaitList *list);
    // Waits in place until the list is woken. The caller holds the list's lock and holds it
    // again on return. False, at once and with nothing changed, when the calling worker's
    // resource has no free blocked-thread slot. It does nothing else while it waits; waits for
    // an asset's result use waitFor().
    bool block(TMWaitList *list);
    // Waits until the list is complete, by the rule that always ends (docs/decisions/):
    //   - the task this thread runs, if any, waits with it in place: it lends the list its
    //     priority and becomes part of the chain of whoever waits for that task;
    //   - the thread follows the chain of the list's owner (the task it waits for, the task that
    //     one waits for, and so on) to its end, the first task that does not wait; when that
    //     task is queued on a resource this thread runs, it takes it out of the queue and runs it
    //     here, and looks again;
    //   - otherwise it sleeps holding no thread slot: a worker gives its slot up (for a
    //     blocked-thread slot while one is free, outright otherwise) and takes one again before
    //     it returns; a thread that runs a resource outside the workers (the GUI thread) wakes
    //     whenever a task is queued there or any task starts waiting, and looks again.
    // The caller holds the list's lock and holds it again on return.
    void waitFor(TMWaitList *list);
    // Whether the calling thread runs the resource's tasks outside the worker threads (the GUI
    // thread runs the GUI resource's). While such a thread waits it runs the queued tasks of
    // those resources that its awaited chain needs.
    void serveOnThisThread(TMResource *resource);
    void stopServingOnThisThread(TMResource *resource);
    // Runs tasks of the resource on the calling thread until the queue is empty or, after a
    // task, the budget of milliseconds is spent. At least one queued task runs.
    bool processTasks(TMResource *resource, unsigned int budgetMs);
    // The same with a clock of the caller's (milliseconds; only differences are used, as
    // unsigned 32-bit numbers).
    bool processTasks(TMResource *resource, unsigned int budgetMs, const std::function<qint64()> &clock);
    // True on a thread that is not executing scheduler tasks.
    bool isGui() const;
    // The resource whose task the calling thread runs, or null on a thread that runs none.
    TMResource *currentResource() const;
    // The task the calling thread runs, or null on a thread that runs none (a reader asks it
    // whether anybody still wants the work it waits on).
    TmTask *currentTask() const;

    // Number of worker threads created so far (they are never ended).
    int workerCount() const;
    // Whether every worker thread is idle: no task runs on a worker and none waits inside one.
    // Whoever takes down what tasks use (a test's globals) waits for this first, since a task
    // whose waiters were told may still be leaving its run.
    bool workersIdle() const;

    // A walk along waits is in progress on this thread from enter to leave: whoever ends a wait
    // that the walk may have seen lets the task it led to go only after the walk has left (see
    // TMChainWalk).
    void enterChainWalk();
    void leaveChainWalk();

private:
    TMMangler();
    void runAndApply(TMResource *resource, TmTask *task, bool onWorker);
    // wake, and for a task that requeued itself (runOver false) the same but for the list's
    // state: the waiters are woken, to take what the runs so far made or to wait again, and the
    // list stays incomplete, as the task's work is not over. A list reads complete only while no
    // run of its task is in progress, which every wait and its callers take to mean "made, or
    // failed"; a walk's requeue that left it complete made the import waiting for the walk take
    // the walk for a failed one whenever it looked while the walk was queued again.
    void release(TMWaitList *list, bool runOver);
    // Runs a task taken from its resource's queue on the calling thread, inside a wait.
    void runHere(TmTask *task);
    // The waiting rule's steps (see waitFor).
    void startWaiting(TmTask *task, TMWaitList *list);
    TmTask *takeChainTask(TmTask *awaited);
    // Waits until no chain walk is in progress: a walk that may have seen a link that is gone
    // now may still read the task it led to.
    void waitForChainWalks();
    void parkWorker(TMResource *resource, TmTask *task);
    void retakeSlotAfterWait(TMResource *resource, TMWaitList *list, bool blockedSlot);
    // Wakes the threads that run a resource outside the workers and sleep in a wait, so that
    // they follow their chains again: a task was queued on such a resource, or a task started
    // waiting.
    void chainChanged();
    void addServingSleeper(TMSleeper *sleeper);
    void removeServingSleeper(TMSleeper *sleeper);

    Private *d;
    friend class TMThread;
};

// Counts the calling thread as walking along waits for as long as it lives (or until end()):
// meanwhile no task reached through a wait that the walk saw is destroyed. The walk reads, and
// takes no lock that a waker may hold while it waits for walks to end.
class TMChainWalk
{
public:
    TMChainWalk() { TMMangler::instance().enterChainWalk(); }
    ~TMChainWalk() { end(); }
    TMChainWalk(const TMChainWalk &) = delete;
    TMChainWalk &operator=(const TMChainWalk &) = delete;
    void end()
    {
        if (m_walking) {
            m_walking = false;
            TMMangler::instance().leaveChainWalk();
        }
    }

private:
    bool m_walking = true;
};

// A worker thread. It serves one resource at a time and is otherwise idle, asleep on its own
// mutex and condition, so that waking one worker touches no lock that another worker or a
// dispatch of another resource needs; workers are created only when no idle one exists and
// live until the process ends.
class TMThread : public QThread
{
public:
    TMThread(TMMangler *mangler, TMMangler::Private *d);

    // The served resource; null while idle; blockedMarker() while blocked in place or waiting
    // for reintegration.
    TMResource *resource() const;
    // For the worker's own moves, and for a worker not yet started.
    void setResource(TMResource *resource);
    // Hands the sleeping worker (idle, or waiting to resume) the resource and wakes it; a
    // worker that has not gone to sleep yet finds it when it does.
    void resume(TMResource *resource);
    // On the worker's own thread: sleeps until its resource is another than current.
    void sleepWhile(TMResource *current);

    static TMResource *blockedMarker();

protected:
    void run() override;

private:
    TMMangler *m_mangler;
    TMMangler::Private *d;
    std::atomic<TMResource *> m_activeResource{nullptr};
    std::mutex m_sleepMutex;
    std::condition_variable m_wait;
};

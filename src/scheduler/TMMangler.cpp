#include "TMMangler.h"

#include "MError.h"

#include "MAssert.h"
#include "TMResource.h"
#include "TMSleeper.h"
#include "TMTask.h"
#include "TMWaitList.h"

#include <QDebug>
#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

thread_local TMMangler::ThreadData *t_threadData = nullptr;
thread_local TMThread *t_worker = nullptr;
// The resources whose tasks this thread runs outside the workers.
thread_local std::vector<TMResource *> t_servedHere;

char s_blockedMarker;

// A chain of waits longer than this is taken to be broken (a cycle) and followed no further.
constexpr int kLongestChain = 100000;

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool servedHere(TMResource *resource)
{
    if (t_threadData && t_threadData->resource == resource)
        return true;
    return std::find(t_servedHere.begin(), t_servedHere.end(), resource) != t_servedHere.end();
}

// Puts a thread's task data in place for one run and puts back what was there before, also
// when an exception passes through (a task that spins a nested event loop which processes tasks
// again finds its own data in place afterwards).
class ThreadDataScope
{
public:
    ThreadDataScope() : m_previous(t_threadData) { t_threadData = &m_data; }
    ~ThreadDataScope() { t_threadData = m_previous; }
    ThreadDataScope(const ThreadDataScope &) = delete;
    ThreadDataScope &operator=(const ThreadDataScope &) = delete;

    void set(TMResource *resource, TmTask *task, TmTask *below = nullptr)
    {
        m_data.resource = resource;
        m_data.task = task;
        m_data.below = below;
    }

private:
    TMMangler::ThreadData m_data;
    TMMangler::ThreadData *m_previous;
};

} // namespace

// Locks, in the order they may be taken: a wait list's, a resource's sleep lock, then the
// workers' lock (a leaf: nothing is taken under it). The observer's lock is taken under neither
// of the last two. A worker sleeps on a mutex and condition of its own (TMThread::sleepWhile),
// which whoever hands it a resource takes only to set it; no lock is shared by every hand-off.
class TMMangler::Private
{
public:
    // Guards the two lists of workers; held only to add or take one.
    mutable TMMutex workersLock;
    std::vector<TMThread *> workers;
    // The idle workers, the one that went idle last on top (its caches are the warmest).
    std::vector<TMThread *> idle;
    std::atomic<TMMonitor *> monitor{nullptr};
    // Every call of the observer is made under its lock, and so is its replacement.
    std::mutex observerLock;
    std::atomic<TMWorkerObserver *> observer{nullptr};

    TMThread *takeIdleWorker()
    {
        std::lock_guard<TMMutex> lock(workersLock);
        if (idle.empty())
            return nullptr;
        TMThread *worker = idle.back();
        idle.pop_back();
        return worker;
    }
    void addIdleWorker(TMThread *worker)
    {
        std::lock_guard<TMMutex> lock(workersLock);
        idle.push_back(worker);
    }
    void addWorker(TMThread *worker)
    {
        std::lock_guard<TMMutex> lock(workersLock);
        workers.push_back(worker);
    }

    // Calls the observer, if one is set, under its lock.
    template<typename Call>
    void tellObserver(Call call)
    {
        if (!observer.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(observerLock);
        if (TMWorkerObserver *current = observer.load(std::memory_order_acquire))
            call(current);
    }

    // Threads that follow a chain of waits right now. A chain is followed without locks, through
    // tasks that wait on lists whose owners may finish and go at any moment; the list that
    // stops a task's wait (wake) lets its owner go only after every walk that may have seen the
    // task waiting is over (see takeChainTask and wake).
    std::atomic<int> chainWalkers{0};

    // The sleepers of threads that run a resource outside the workers and wait; chainChanged()
    // signals them. The count lets everybody else skip the lock.
    std::mutex servingLock;
    std::vector<TMSleeper *> servingSleepers;
    std::atomic<int> servingSleeperCount{0};
};

// ---------------------------------------------------------------------------------------------

TMMonitor::~TMMonitor() = default;
void TMMonitor::taskQueued(TmTask *) {}
void TMMonitor::taskComplete(TmTask *, int) {}
void TMMonitor::taskHeapExhausted(TmTask *) {}

TMWorkerObserver::~TMWorkerObserver() = default;
void TMWorkerObserver::workerBlocked(TMResource *, TmTask *) {}
void TMWorkerObserver::workerAwaitingSlot(TMResource *, TmTask *) {}
void TMWorkerObserver::workerIdle(TMResource *) {}

// ---------------------------------------------------------------------------------------------

TMMangler::TMMangler() : d(new Private) {}

TMMangler &TMMangler::instance()
{
    // Never destroyed: worker threads use it until the process ends.
    static TMMangler *const s_instance = new TMMangler;
    return *s_instance;
}

void TMMangler::setMonitor(TMMonitor *monitor)
{
    d->monitor.store(monitor, std::memory_order_release);
}

TMMonitor *TMMangler::monitor() const
{
    return d->monitor.load(std::memory_order_acquire);
}

void TMMangler::setWorkerObserver(TMWorkerObserver *observer)
{
    // The calls are made under the observer's lock, so once this returns the previous observer
    // is called no more.
    std::lock_guard<std::mutex> observerLock(d->observerLock);
    d->observer.store(observer, std::memory_order_release);
}

int TMMangler::workerCount() const
{
    std::lock_guard<TMMutex> lock(d->workersLock);
    return static_cast<int>(d->workers.size());
}

bool TMMangler::workersIdle() const
{
    std::lock_guard<TMMutex> lock(d->workersLock);
    return d->idle.size() == d->workers.size();
}

bool TMMangler::isGui() const
{
    return t_threadData == nullptr;
}

void TMMangler::run(TmTask *task, bool fresh)
{
    if (fresh) {
        M_ASSERT(!task->isActive(), "You can't run a task that is already running");
        task->queued();
        task->setActive(true);
        task->setWokeOn(nullptr);
        task->setWokeError(0);
        if (TMMonitor *m = monitor())
            m->taskQueued(task);
    }
    // Once queued the task may run, finish and be gone before we dispatch.
    TMResource *resource = task->resource();
    resource->addTask(task);
    dispatchWorkers(resource);
}

void TMMangler::dispatchWorkers(TMResource *resource)
{
    if (!resource->needsDispatch()) {
        // A thread that runs this resource outside the workers may be waiting for this task.
        chainChanged();
        return;
    }
    // Without a free slot and without a worker waiting to resume there is nobody to start: a
    // worker of the resource takes the task once it is done with its own. Nor is there when
    // every queued task has a worker on its way to it (spinning, or woken and not yet at the
    // queue). This is the common case under load and takes no lock; a worker that gives its
    // slot back, stops spinning or retires its claim looks at the queue once more afterwards
    // (TMThread::run), so a task queued meanwhile is not left behind.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!resource->needsReintegration() && resource->threadsNeeded() <= 0)
        return;

    // Slots are counted and taken under the resource's sleep lock, which only the resource's
    // own dispatches and its workers running dry share; the workers are woken after it, each on
    // its own condition, so that a woken worker finds none of our locks taken. One idle worker
    // is woken per queued task that has none on its way (claimWorker).
    QVarLengthArray<TMThread *, 8> resuming;
    int claimed = 0;
    {
        std::lock_guard<TMMutex> sleepLock(*resource->sleepLock());
        // Free slots go to workers waiting to resume first (slots given back after a stop).
        while (resource->needsReintegration() && resource->tryAddThread()) {
            TMThread *waiting = resource->tryReintegrate();
            if (!waiting) {
                resource->removeThread();
                break;
            }
            resuming.push_back(waiting);
        }
        const int needed = resource->threadsNeeded();
        for (; claimed < needed; ++claimed) {
            const bool gotSlot = resource->tryAddThread();
            M_ASSERT(gotSlot, "Resource not available.  Someone can not count.");
            resource->claimWorker();
        }
    }
    for (TMThread *waiting : resuming)
        waiting->resume(resource);
    for (; claimed > 0; --claimed) {
        if (TMThread *worker = d->takeIdleWorker()) {
            worker->resume(resource);
            continue;
        }
        auto *worker = new TMThread(this, d);
        worker->setResource(resource);
        d->addWorker(worker);
        worker->start(QThread::LowPriority);
    }
}

void TMMangler::wake(TMWaitList *list)
{
    release(list, true);
}

void TMMangler::release(TMWaitList *list, bool runOver)
{
    if (!list)
        return;
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "WaitList not locked");
    const int error = list->error();
    list->setComplete(true);
    const bool hadWaiters = !list->waiters().empty();
    for (TmTask *waiter : list->waiters()) {
        waiter->setWokeError(error);
        waiter->setBlocked(false);
        if (!waiter->isInlineBlocked())
            run(waiter, false);
    }
    // A chain walk that saw one of the waiters still waiting here may be reading this list and
    // its owner; the owner may go once we return. Walks are short and take no wait-list lock, so
    // waiting for them under this list's lock is safe.
    if (hadWaiters)
        waitForChainWalks();
    unblock(list);
    const int priority = list->priority();
    list->clear();
    // Still under the lock that every look at the list takes: nobody sees it complete between.
    if (!runOver)
        list->setComplete(false);
    // The waiters' priority leaves with them: the owner falls back to what its other sources
    // ask, so that a finished task run again later is not queued ahead of more urgent work.
    if (TmTask *owner = list->task(); owner && list->priority() != priority)
        owner->waitListPriorityChanged(list->priority(), false);
    list->lock()->unlock();
}

void TMMangler::lendPriority(TMWaitList *list)
{
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "WaitList not locked");
    if (ThreadData *data = t_threadData; data && data->task)
        list->updateWaiter(data->task, true);
}

void TMMangler::unblock(TMWaitList *list)
{
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "You can't unblock on a waitlist if the list isnt locked");
    list->wakeSleepers();
}

void TMMangler::startWaiting(TmTask *task, TMWaitList *list)
{
    // Marked waiting before it joins the waiters, so that a priority change made meanwhile
    // reaches the list once we release it; inline, so that waking the list does not queue it.
    task->setWokeOn(list);
    task->setBlocked(true);
    task->setInlineBlocked(true);
    list->addWaiter(task);
    chainChanged();
}

void TMMangler::parkWorker(TMResource *resource, TmTask *task)
{
    TMThread *worker = t_worker;
    M_ASSERT(worker != nullptr, "Only a worker thread can block in place on a resource");
    // Only this thread reads the mark until it goes on the reintegration stack, after it.
    worker->setResource(TMThread::blockedMarker());
    // The thread slot given back goes to a replacement.
    dispatchWorkers(resource);
    d->tellObserver([&](TMWorkerObserver *observer) { observer->workerBlocked(resource, task); });
}

void TMMangler::retakeSlotAfterWait(TMResource *resource, TMWaitList *list, bool blockedSlot)
{
    TMThread *worker = t_worker;
    resource->sleepLock()->lock();
    if (resource->tryAddThread()) {
        worker->setResource(resource);
        resource->sleepLock()->unlock();
    } else {
        // Every slot is in use: wait until a worker of the resource hands its slot over.
        resource->scheduleReintegrate(worker);
        resource->sleepLock()->unlock();
        list->lock()->unlock();
        d->tellObserver([&](TMWorkerObserver *observer) {
            observer->workerAwaitingSlot(resource, t_threadData ? t_threadData->task : nullptr);
        });
        worker->sleepWhile(TMThread::blockedMarker());
        list->lock()->lock();
    }
    if (blockedSlot)
        resource->unBlock();
}

bool TMMangler::block(TMWaitList *list)
{
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "You can't block on a waitlist if the list isnt locked");
    ThreadData *data = t_threadData;
    TMResource *resource = data ? data->resource : nullptr;
    if (resource && !resource->tryBlock())
        return false;

    TmTask *task = nullptr;
    if (resource) {
        task = data->task;
        M_ASSERT(task != nullptr, "where is my task?");
        startWaiting(task, list);
        parkWorker(resource, task);
    }
    TMSleeper sleeper;
    list->addSleeper(&sleeper);
    list->lock()->unlock();
    sleeper.wait();
    list->lock()->lock();
    list->removeSleeper(&sleeper);
    if (resource) {
        task->setInlineBlocked(false);
        task->setBlocked(false);
        retakeSlotAfterWait(resource, list, true);
    }
    return true;
}

void TMMangler::waitFor(TMWaitList *list)
{
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "You can't wait on a waitlist if the list isnt locked");
    if (list->isComplete())
        return;
    ThreadData *data = t_threadData;
    TmTask *task = data ? data->task : nullptr;
    TMResource *resource = data ? data->resource : nullptr;
    const bool onWorker = t_worker != nullptr;

    TmTask *awaited = list->task();
    // A worker runs tasks of the chain only while it holds its thread slot.
    bool helping = awaited && (resource || !t_servedHere.empty());
    // A thread that runs a resource outside the workers never gives anything up: it listens for
    // changes of the chain instead, and follows it again.
    const bool listening = helping && !onWorker;
    bool parked = false;
    bool blockedSlot = false;
    while (!list->isComplete()) {
        // Also again when a wake let go of the task while the list, run again meanwhile, is
        // incomplete once more: a task that waits unseen would end every chain through it.
        if (task && !task->isBlocked())
            startWaiting(task, list);
        TMSleeper sleeper;
        list->addSleeper(&sleeper);
        if (listening)
            addServingSleeper(&sleeper);
        list->lock()->unlock();
        TmTask *next = helping ? takeChainTask(awaited) : nullptr;
        if (!next) {
            if (onWorker && !parked) {
                blockedSlot = resource->releaseForWait();
                parkWorker(resource, task);
                parked = true;
                helping = false;
            }
            sleeper.wait();
        }
        if (listening)
            removeServingSleeper(&sleeper);
        list->lock()->lock();
        list->removeSleeper(&sleeper);
        if (next) {
            list->lock()->unlock();
            runHere(next);
            list->lock()->lock();
        }
    }
    if (task) {
        task->setInlineBlocked(false);
        task->setBlocked(false);
    }
    if (parked)
        retakeSlotAfterWait(resource, list, blockedSlot);
}

void TMMangler::waitForChainWalks()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (d->chainWalkers.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void TMMangler::enterChainWalk()
{
    // Counted before anything is read, so that whoever ends a link after we may have seen it (a
    // wake that stops a wait, a nested run that returns) and may then let the task it led to go,
    // waits for this walk to end (waitForChainWalks).
    d->chainWalkers.fetch_add(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void TMMangler::leaveChainWalk()
{
    d->chainWalkers.fetch_sub(1, std::memory_order_release);
}

TmTask *TMMangler::takeChainTask(TmTask *awaited)
{
    TMChainWalk walk;
    // A waiting task leads to the owner of the list it waits on; a task whose thread runs
    // another one above it, inside its wait, leads to that one (it cannot go on before).
    TmTask *end = awaited;
    for (int steps = 0; end && steps < kLongestChain; ++steps) {
        TmTask *next;
        if (end->isBlocked()) {
            TMWaitList *on = end->wokeOn();
            next = on ? on->task() : nullptr;
        } else if (TmTask *above = end->m_runningAbove.load(std::memory_order_seq_cst)) {
            next = above;
        } else {
            break;
        }
        end = next != end ? next : nullptr;
    }
    TmTask *taken = nullptr;
    if (end && !end->isBlocked() && !end->m_runningAbove.load(std::memory_order_seq_cst)) {
        TMResource *resource = end->resource();
        if (resource && servedHere(resource) && resource->takeIfQueued(end))
            taken = end;
    }
    return taken;
}

void TMMangler::addServingSleeper(TMSleeper *sleeper)
{
    std::lock_guard<std::mutex> lock(d->servingLock);
    d->servingSleepers.push_back(sleeper);
    d->servingSleeperCount.fetch_add(1, std::memory_order_seq_cst);
}

void TMMangler::removeServingSleeper(TMSleeper *sleeper)
{
    std::lock_guard<std::mutex> lock(d->servingLock);
    d->servingSleepers.erase(std::find(d->servingSleepers.begin(), d->servingSleepers.end(), sleeper));
    d->servingSleeperCount.fetch_sub(1, std::memory_order_relaxed);
}

void TMMangler::chainChanged()
{
    // Pairs with the count taken before a walk: either the sleeper's walk sees what changed,
    // or we see the sleeper and signal it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (d->servingSleeperCount.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard<std::mutex> lock(d->servingLock);
    for (TMSleeper *sleeper : d->servingSleepers)
        sleeper->signal();
}

void TMMangler::serveOnThisThread(TMResource *resource)
{
    if (std::find(t_servedHere.begin(), t_servedHere.end(), resource) == t_servedHere.end())
        t_servedHere.push_back(resource);
}

void TMMangler::stopServingOnThisThread(TMResource *resource)
{
    t_servedHere.erase(std::remove(t_servedHere.begin(), t_servedHere.end(), resource), t_servedHere.end());
}

void TMMangler::runHere(TmTask *task)
{
    TMResource *resource = task->resource();
    TmTask *below = t_threadData ? t_threadData->task : nullptr;
    if (below)
        below->m_runningAbove.store(task, std::memory_order_seq_cst);
    ThreadDataScope scope;
    scope.set(resource, task, below);
    runAndApply(resource, task, t_worker != nullptr);
}

TMResource *TMMangler::currentResource() const
{
    return t_threadData ? t_threadData->resource : nullptr;
}

TmTask *TMMangler::currentTask() const
{
    return t_threadData ? t_threadData->task : nullptr;
}

bool TMMangler::processTasks(TMResource *resource, unsigned int budgetMs)
{
    return processTasks(resource, budgetMs, steadyMilliseconds);
}

bool TMMangler::processTasks(TMResource *resource, unsigned int budgetMs, const std::function<qint64()> &clock)
{
    ThreadDataScope scope;
    const qint64 start = clock();
    while (TmTask *task = resource->getRunnable()) {
        scope.set(resource, task);
        runAndApply(resource, task, false);
        if (static_cast<quint32>(clock() - start) >= budgetMs)
            break;
    }
    return true;
}

void TMMangler::runAndApply(TMResource *resource, TmTask *task, bool onWorker)
{
    TmTask::TMReturnAction action = TmTask::Complete;
    TMWaitList *list = nullptr;
    bool exhausted = false;
    bool failed = false;
    try {
        const TMReturnStatus status = task->run();
        action = status.action();
        list = status.waitList();
    } catch (const TMReturnStatus &status) {
        action = status.action();
        list = status.waitList();
    } catch (const std::bad_alloc &) {
        exhausted = true;
    } catch (const MError &error) {
        // A catalog write that failed (a full disk, reported to the user already) throws on the
        // thread that made it: the run ends with an error, not the thread.
        qDebug().noquote() << "A task ended in an error:" << error.errorMessage();
        failed = true;
    }
    // A run inside another task's wait is over: that task no longer waits for it, and this task
    // may go once its result is applied, so no walk may still be on its way here.
    if (ThreadData *data = t_threadData; data && data->below) {
        data->below->m_runningAbove.store(nullptr, std::memory_order_seq_cst);
        data->below = nullptr;
        waitForChainWalks();
    }

    TMMonitor *m = monitor();
    if (exhausted || failed) {
        if (exhausted)
            qDebug(onWorker ? "TMThread::run() taskHeapExhausted" : "TMMangler::processTasks() taskHeapExhausted");
        const QList<TMWaitList *> lists = task->waitLists();
        for (TMWaitList *own : lists) {
            // The run may have failed while it held its own list (completing on it).
            if (!own->lock()->isHeldByCurrentThread())
                own->lock()->lock();
            own->setError(exhausted ? kHeapExhausted : kRunFailed);
            wake(own);
        }
        action = TmTask::Complete;
        list = nullptr;
        if (m && exhausted)
            m->taskHeapExhausted(task);
    }

    switch (action) {
    case TmTask::Wait:
        M_ASSERT(list != nullptr, "Can't wait without a WaitList");
        M_ASSERT(list->lock()->isHeldByCurrentThread(), "WaitList not locked");
        task->setWokeOn(list);
        task->setBlocked(true);
        list->addWaiter(task);
        resource->doneRunning(task);
        // From here on the list may wake the task and another thread may run it.
        list->lock()->unlock();
        chainChanged();
        break;
    case TmTask::Complete:
        if (m)
            m->taskComplete(task, list ? list->error() : 0);
        resource->doneRunning(task);
        task->setActive(false);
        wake(list);
        task->dequeued();
        break;
    case TmTask::Requeue:
        resource->doneRunning(task);
        resource->addTask(task);
        // The task's own list waits for its work to end; another list is completed as a wake does.
        release(list, !list || list->task() != task);
        break;
    default:
        M_ASSERT(false, "Who made up a new TMReturnAction?");
    }
}

// ---------------------------------------------------------------------------------------------

TMThread::TMThread(TMMangler *mangler, TMMangler::Private *d) : m_mangler(mangler), d(d) {}

TMResource *TMThread::blockedMarker()
{
    return reinterpret_cast<TMResource *>(&s_blockedMarker);
}

TMResource *TMThread::resource() const
{
    return m_activeResource.load(std::memory_order_acquire);
}

void TMThread::setResource(TMResource *resource)
{
    m_activeResource.store(resource, std::memory_order_release);
}

void TMThread::resume(TMResource *resource)
{
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        setResource(resource);
    }
    // Told after the lock, so that the worker wakes to a free mutex. Workers are never
    // destroyed, and a worker that has gone on meanwhile (and sleeps again) just looks again.
    m_wait.notify_one();
}

void TMThread::sleepWhile(TMResource *current)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    m_wait.wait(lock, [this, current] { return resource() != current; });
}

void TMThread::run()
{
    TMMangler::ThreadData data;
    t_threadData = &data;
    t_worker = this;
    // A worker starts, and wakes from idle, for a queued task that a dispatch claimed it for.
    bool claimed = true;
    for (;;) {
        TMResource *r = resource();
        M_ASSERT(r != nullptr && r != blockedMarker(), "Thread has no Resource");

        // Between tasks a slot owed to a hold stays with the hold, and the worker goes idle: a
        // busy resource's workers never give their slots back otherwise. (A worker just woken
        // for a task takes it first: its dispatch counted on it.)
        if (!claimed && r->owedSlots() > 0 && r->keepSlotForHold()) {
            r->sleepLock()->lock();
            setResource(nullptr);
            d->addIdleWorker(this);
            r->sleepLock()->unlock();
            // A queued task is the other workers'; one that was left to us gets a worker.
            m_mangler->dispatchWorkers(r);
            d->tellObserver([r](TMWorkerObserver *observer) { observer->workerIdle(r); });
            sleepWhile(nullptr);
            claimed = true;
            continue;
        }

        // A worker waiting to resume takes precedence over new work: it gets our slot.
        TMThread *waiting = nullptr;
        if (r->needsReintegration()) {
            r->sleepLock()->lock();
            waiting = r->tryReintegrate();
            if (!waiting)
                r->sleepLock()->unlock();
        }

        if (!waiting) {
            TmTask *task = r->queuedCount() > 0 ? r->getRunnable() : nullptr;
            if (claimed) {
                claimed = false;
                r->retireClaim();
                // A dispatch made while we were on our way may have left its task to us too: now
                // that we have one, that task needs a worker of its own. Without one, we look at
                // the queue again below.
                if (task)
                    m_mangler->dispatchWorkers(r);
            }
            if (!task) {
                task = r->spinForWork();
                // The same for a dispatch that left its task to our spin.
                if (task)
                    m_mangler->dispatchWorkers(r);
            }
            if (!task && (r->needsReintegration() || r->queuedCount() > 0))
                continue;
            if (!task) {
                // The last look happens under the sleep lock, which a dispatch also takes to
                // count the work, so a task queued now is either ours or gets a worker after we
                // gave our slot back.
                r->sleepLock()->lock();
                task = r->getRunnable();
                if (task)
                    r->sleepLock()->unlock();
            }
            if (task) {
                data.resource = r;
                data.task = task;
                m_mangler->runAndApply(r, task, true);
                continue;
            }
            waiting = r->tryReintegrate();
        }

        // The sleep lock is held here.
        if (!waiting) {
            r->removeThread();
            // A dispatch that saw every slot taken did not wait for the sleep lock: now that our
            // slot is free, look at the queue once more (pairs with the fence in
            // dispatchWorkers).
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (r->queuedCount() > 0 && r->tryAddThread()) {
                r->sleepLock()->unlock();
                continue;
            }
        }
        setResource(nullptr);
        d->addIdleWorker(this);
        r->sleepLock()->unlock();
        if (waiting) {
            waiting->resume(r); // our thread slot passes to it
            if (claimed) {
                // We were woken for a task that we leave to others now.
                claimed = false;
                r->retireClaim();
                m_mangler->dispatchWorkers(r);
            }
        }
        d->tellObserver([r](TMWorkerObserver *observer) { observer->workerIdle(r); });
        sleepWhile(nullptr);
        claimed = true;
    }
}

#include "TMMangler.h"

#include "MAssert.h"
#include "TMResource.h"
#include "TMTask.h"
#include "TMWaitList.h"

#include <QtGlobal>

#include <chrono>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The condition shared by every thread blocked in place on one wait list. The generation tells
// a woken thread from a spurious wake-up even after the condition went back to the pool and
// was handed to another list.
struct BlockCondition
{
    std::condition_variable_any condition;
    std::atomic<std::uint64_t> generation{0};
};

thread_local TMMangler::ThreadData *t_threadData = nullptr;
thread_local TMThread *t_worker = nullptr;

char s_blockedMarker;

// Finds or makes the condition of the list's in-place waiters; generation receives its value
// before the caller waits.
BlockCondition *registerBlock(std::mutex &waitLock, std::unordered_map<TMWaitList *, BlockCondition *> &conditions,
                              std::vector<BlockCondition *> &pool, TMWaitList *list, std::uint64_t &generation)
{
    std::lock_guard<std::mutex> lock(waitLock);
    BlockCondition *&registered = conditions[list];
    if (!registered) {
        if (pool.empty()) {
            registered = new BlockCondition;
        } else {
            registered = pool.back();
            pool.pop_back();
        }
    }
    generation = registered->generation.load(std::memory_order_acquire);
    return registered;
}

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

class TMMangler::Private
{
public:
    std::mutex threadLock;
    std::vector<TMThread *> workers;
    std::atomic<TMMonitor *> monitor{nullptr};
    std::atomic<TMWorkerObserver *> observer{nullptr};
    std::mutex waitLock;
    std::unordered_map<TMWaitList *, BlockCondition *> conditions;
    std::vector<BlockCondition *> conditionPool;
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
    // The calls are made under the thread lock, so once this returns the previous observer is
    // called no more.
    std::lock_guard<std::mutex> threadLock(d->threadLock);
    d->observer.store(observer, std::memory_order_release);
}

TMWorkerObserver *TMMangler::workerObserver() const
{
    return d->observer.load(std::memory_order_acquire);
}

int TMMangler::workerCount() const
{
    std::lock_guard<std::mutex> lock(d->threadLock);
    return static_cast<int>(d->workers.size());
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
    if (!resource->needsDispatch())
        return;
    std::lock_guard<TMMutex> sleepLock(*resource->sleepLock());
    const bool reintegrate = resource->needsReintegration();
    int needed = resource->threadsNeeded();
    if (needed <= 0 && !reintegrate)
        return;

    std::lock_guard<std::mutex> threadLock(d->threadLock);
    if (reintegrate) {
        // Free slots go to workers waiting to resume first (slots given back after a stop).
        while (resource->needsReintegration() && resource->tryAddThread()) {
            TMThread *waiting = resource->tryReintegrate();
            if (!waiting) {
                resource->removeThread();
                break;
            }
            waiting->setResource(resource);
            waiting->waitCondition().notify_one();
        }
        needed = resource->threadsNeeded();
    }

    size_t index = 0;
    while (needed > 0) {
        while (index < d->workers.size() && d->workers[index]->resource() != nullptr)
            ++index;
        const bool created = index == d->workers.size();
        TMThread *worker = created ? new TMThread(this, d) : d->workers[index];
        worker->setResource(resource);
        const bool gotSlot = resource->tryAddThread();
        M_ASSERT(gotSlot, "Resource not available.  Someone can not count.");
        if (created) {
            d->workers.push_back(worker);
            worker->start(QThread::LowPriority);
        } else {
            worker->waitCondition().notify_one();
        }
        --needed;
    }
}

void TMMangler::wake(TMWaitList *list)
{
    if (!list)
        return;
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "WaitList not locked");
    const int error = list->error();
    list->setComplete(true);
    for (TmTask *waiter : list->waiters()) {
        waiter->setWokeError(error);
        waiter->setBlocked(false);
        if (!waiter->isInlineBlocked())
            run(waiter, false);
    }
    unblock(list);
    list->clear();
    list->lock()->unlock();
}

void TMMangler::unblock(TMWaitList *list)
{
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "You can't unblock on a waitlist if the list isnt locked");
    std::lock_guard<std::mutex> waitLock(d->waitLock);
    const auto it = d->conditions.find(list);
    if (it == d->conditions.end())
        return;
    BlockCondition *condition = it->second;
    d->conditions.erase(it);
    condition->generation.fetch_add(1, std::memory_order_acq_rel);
    condition->condition.notify_all();
    d->conditionPool.push_back(condition);
}

bool TMMangler::block(TMWaitList *list)
{
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "You can't block on a waitlist if the list isnt locked");
    ThreadData *data = t_threadData;
    TMResource *resource = data ? data->resource : nullptr;
    if (resource && !resource->tryBlock())
        return false;

    std::uint64_t generation;
    BlockCondition *condition = registerBlock(d->waitLock, d->conditions, d->conditionPool, list, generation);

    TMThread *worker = nullptr;
    TmTask *task = nullptr;
    if (resource) {
        worker = t_worker;
        M_ASSERT(worker != nullptr, "Only a worker thread can block in place on a resource");
        task = data->task;
        M_ASSERT(task != nullptr, "where is my task?");
        // Marked blocked before it joins the waiters, so that a priority change made meanwhile
        // reaches the list once we release it.
        task->setWokeOn(list);
        task->setBlocked(true);
        task->setInlineBlocked(true);
        list->addWaiter(task);
        {
            std::lock_guard<TMMutex> sleepLock(*resource->sleepLock());
            std::lock_guard<std::mutex> threadLock(d->threadLock);
            worker->setResource(TMThread::blockedMarker());
        }
        // The thread slot given back by tryBlock goes to a replacement.
        dispatchWorkers(resource);
        if (workerObserver()) {
            std::lock_guard<std::mutex> threadLock(d->threadLock);
            if (TMWorkerObserver *observer = workerObserver())
                observer->workerBlocked(resource, task);
        }
    }

    condition->condition.wait(*list->lock(), [&] {
        return condition->generation.load(std::memory_order_acquire) != generation;
    });

    if (resource) {
        task->setInlineBlocked(false);
        task->setBlocked(false);
        resource->sleepLock()->lock();
        std::unique_lock<std::mutex> threadLock(d->threadLock);
        if (resource->tryAddThread()) {
            worker->setResource(resource);
            threadLock.unlock();
            resource->sleepLock()->unlock();
        } else {
            // Every slot is in use: wait until a worker of the resource hands its slot over.
            resource->scheduleReintegrate(worker);
            resource->sleepLock()->unlock();
            list->lock()->unlock();
            if (TMWorkerObserver *observer = workerObserver())
                observer->workerAwaitingSlot(resource, task);
            worker->waitCondition().wait(threadLock, [worker] { return worker->resource() != TMThread::blockedMarker(); });
            threadLock.unlock();
            list->lock()->lock();
        }
        resource->unBlock();
    }
    return true;
}

void TMMangler::blockHoldingSlot(TMWaitList *list)
{
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "You can't block on a waitlist if the list isnt locked");
    std::uint64_t generation;
    BlockCondition *condition = registerBlock(d->waitLock, d->conditions, d->conditionPool, list, generation);
    TmTask *task = t_threadData ? t_threadData->task : nullptr;
    if (task) {
        // As in block(): marked blocked before it joins the waiters; inline, so that waking the
        // list does not queue it again.
        task->setWokeOn(list);
        task->setBlocked(true);
        task->setInlineBlocked(true);
        list->addWaiter(task);
    }
    condition->condition.wait(*list->lock(), [&] {
        return condition->generation.load(std::memory_order_acquire) != generation;
    });
    if (task) {
        task->setInlineBlocked(false);
        task->setBlocked(false);
    }
}

TMResource *TMMangler::currentResource() const
{
    return t_threadData ? t_threadData->resource : nullptr;
}

bool TMMangler::processTasks(TMResource *resource, unsigned int budgetMs)
{
    return processTasks(resource, budgetMs, steadyMilliseconds);
}

bool TMMangler::processTasks(TMResource *resource, unsigned int budgetMs, const std::function<qint64()> &clock)
{
    // Saved and restored rather than cleared, so that a task that spins a nested event loop
    // which processes tasks again finds its own data in place afterwards.
    struct Install
    {
        ThreadData data;
        ThreadData *previous = t_threadData;
        Install() { t_threadData = &data; }
        ~Install() { t_threadData = previous; } // also when a task's exception passes through
    } install;
    const qint64 start = clock();
    while (TmTask *task = resource->getRunnable()) {
        install.data.resource = resource;
        install.data.task = task;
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
    try {
        const TMReturnStatus status = task->run();
        action = status.action();
        list = status.waitList();
    } catch (const TMReturnStatus &status) {
        action = status.action();
        list = status.waitList();
    } catch (const std::bad_alloc &) {
        exhausted = true;
    }

    TMMonitor *m = monitor();
    if (exhausted) {
        qDebug(onWorker ? "TMThread::run() taskHeapExhausted" : "TMMangler::processTasks() taskHeapExhausted");
        const QList<TMWaitList *> lists = task->waitLists();
        for (TMWaitList *own : lists) {
            own->lock()->lock();
            own->setError(kHeapExhausted);
            wake(own);
        }
        action = TmTask::Complete;
        list = nullptr;
        if (m)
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
        wake(list);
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

void TMThread::run()
{
    TMMangler::ThreadData data;
    t_threadData = &data;
    t_worker = this;
    for (;;) {
        TMResource *r = resource();
        M_ASSERT(r != nullptr && r != blockedMarker(), "Thread has no Resource");

        // A worker waiting to resume takes precedence over new work: it gets our slot.
        TMThread *waiting = nullptr;
        if (r->needsReintegration()) {
            r->sleepLock()->lock();
            waiting = r->tryReintegrate();
            if (!waiting)
                r->sleepLock()->unlock();
        }

        if (!waiting) {
            TmTask *task = r->getRunnable();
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
        }

        // The sleep lock is held here.
        std::unique_lock<std::mutex> threadLock(d->threadLock);
        if (!waiting)
            waiting = r->tryReintegrate();
        if (waiting) {
            waiting->setResource(r); // our thread slot passes to it
            waiting->waitCondition().notify_one();
        } else {
            r->removeThread();
        }
        setResource(nullptr);
        r->sleepLock()->unlock();
        if (TMWorkerObserver *observer = m_mangler->workerObserver())
            observer->workerIdle(r);
        m_wait.wait(threadLock, [this] { return resource() != nullptr; });
    }
}

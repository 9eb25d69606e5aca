#include "TMResource.h"

#include "MAssert.h"
#include "TMTask.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Tells the core that this thread is in a spin loop (it lends the core to its hyper-thread twin).
inline void relaxCpu()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

std::atomic<int> g_loadedForTests{-1};
std::atomic<qint64> g_loadReadAt{0};
std::atomic<bool> g_loaded{false};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The runnable threads of the machine now, from /proc/loadavg; -1 when it cannot be read.
int readRunnableThreads()
{
    const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char line[128];
    const ssize_t got = ::read(file, line, sizeof(line) - 1);
    ::close(file);
    if (got <= 0)
        return -1;
    line[got] = '\0';
    return TMResource::runnableThreads(line);
}

} // namespace

int TMResource::runnableThreads(const char *line)
{
    // The fourth field, "running/total".
    const char *at = line;
    for (int field = 0; field < 3; ++field) {
        at = std::strchr(at, ' ');
        if (!at)
            return -1;
        while (*at == ' ')
            ++at;
    }
    char *end = nullptr;
    const long running = std::strtol(at, &end, 10);
    if (end == at || *end != '/' || running < 0)
        return -1;
    return int(std::min<long>(running, std::numeric_limits<int>::max()));
}

bool TMResource::machineLoaded()
{
    const int forced = g_loadedForTests.load(std::memory_order_relaxed);
    if (forced >= 0)
        return forced != 0;
    const qint64 now = nowMs();
    qint64 last = g_loadReadAt.load(std::memory_order_relaxed);
    // One reader at a time, every 50 ms at most; the others take the last answer.
    if ((last == 0 || now - last >= 50) && g_loadReadAt.compare_exchange_strong(last, now, std::memory_order_relaxed)) {
        static const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
        const int runnable = readRunnableThreads();
        g_loaded.store(runnable > processors, std::memory_order_relaxed);
    }
    return g_loaded.load(std::memory_order_relaxed);
}

void TMResource::setMachineLoadedForTests(int loaded)
{
    g_loadedForTests.store(loaded, std::memory_order_relaxed);
}

TMResourceDispatcher::~TMResourceDispatcher() = default;

TMResource::TMResource(int threadSlots, int blockedSlots, TMResourceDispatcher *dispatcher)
    : m_description(QStringLiteral("Generic Resource")),
      m_ownsThreadSlots(true),
      m_ownsBlockedSlots(true),
      m_threadSlots(new QSemaphore(threadSlots)),
      m_blockedSlots(new QSemaphore(blockedSlots)),
      m_maxConcurrent(threadSlots),
      m_dispatcher(dispatcher)
{
}

TMResource::TMResource(int threadSlots, QSemaphore *blockedSlots)
    : m_ownsThreadSlots(true),
      m_ownsBlockedSlots(false),
      m_threadSlots(new QSemaphore(threadSlots)),
      m_blockedSlots(blockedSlots),
      m_maxConcurrent(threadSlots)
{
}

TMResource::TMResource(QSemaphore *threadSlots, QSemaphore *blockedSlots)
    : m_ownsThreadSlots(false),
      m_ownsBlockedSlots(false),
      m_threadSlots(threadSlots),
      m_blockedSlots(blockedSlots),
      m_maxConcurrent(threadSlots->available())
{
}

TMResource::~TMResource()
{
    if (m_ownsThreadSlots)
        delete m_threadSlots;
    if (m_ownsBlockedSlots)
        delete m_blockedSlots;
}

void TMResource::link(TmTask *task, int key)
{
    auto level = m_queue.find(key);
    if (level == m_queue.end()) {
        if (m_spareLevels.empty()) {
            level = m_queue.emplace(key, Level()).first;
        } else {
            LevelMap::node_type node = std::move(m_spareLevels.back());
            m_spareLevels.pop_back();
            node.key() = key;
            node.mapped() = Level();
            level = m_queue.insert(std::move(node)).position;
        }
    }
    Level &fifo = level->second;
    task->m_queuePrev = fifo.tail;
    task->m_queueNext = nullptr;
    if (fifo.tail)
        fifo.tail->m_queueNext = task;
    else
        fifo.head = task;
    fifo.tail = task;
    task->m_queueKey = key;
    task->m_queuedIn = this;
}

void TMResource::unlink(TmTask *task)
{
    const auto level = m_queue.find(task->m_queueKey);
    M_ASSERT(level != m_queue.end(), "Queued task without its priority level");
    Level &fifo = level->second;
    if (task->m_queuePrev)
        task->m_queuePrev->m_queueNext = task->m_queueNext;
    else
        fifo.head = task->m_queueNext;
    if (task->m_queueNext)
        task->m_queueNext->m_queuePrev = task->m_queuePrev;
    else
        fifo.tail = task->m_queuePrev;
    task->m_queuePrev = nullptr;
    task->m_queueNext = nullptr;
    task->m_queuedIn = nullptr;
    if (!fifo.head) {
        if (m_spareLevels.size() < 16)
            m_spareLevels.push_back(m_queue.extract(level));
        else
            m_queue.erase(level);
    }
}

void TMResource::addTask(TmTask *task)
{
    M_ASSERT(task->m_queuedIn == nullptr && !task->m_inInbox.load(std::memory_order_relaxed), "Task is already queued");
    M_ASSERT(task->isActive(), "Why are we queueing a non-active task?");
    M_ASSERT(!task->m_running.load(std::memory_order_acquire), "Task is already running");
    // Counted first, so that the count never falls below the tasks a worker can find.
    m_queuedCount.fetch_add(1, std::memory_order_relaxed);
    task->m_inInbox.store(true, std::memory_order_relaxed);
    TmTask *newest = m_inbox.load(std::memory_order_relaxed);
    do {
        task->m_inboxNext = newest;
    } while (!m_inbox.compare_exchange_weak(newest, task, std::memory_order_release, std::memory_order_relaxed));
}

void TMResource::drainInboxLocked()
{
    if (!m_inbox.load(std::memory_order_relaxed))
        return;
    TmTask *newest = m_inbox.exchange(nullptr, std::memory_order_acquire);
    TmTask *oldest = nullptr;
    while (newest) {
        TmTask *older = newest->m_inboxNext;
        newest->m_inboxNext = oldest;
        oldest = newest;
        newest = older;
    }
    // Behind the tasks already queued under its priority: each level is first in, first out.
    while (oldest) {
        TmTask *task = oldest;
        oldest = task->m_inboxNext;
        task->m_inboxNext = nullptr;
        task->m_inInbox.store(false, std::memory_order_relaxed);
        link(task, task->priority());
    }
}

void TMResource::takeLocked(TmTask *task)
{
    // Marked running before it leaves the queue (both under the queue lock), so the task is
    // never seen in neither place.
    task->m_running.store(true, std::memory_order_release);
    m_runningCount.fetch_add(1, std::memory_order_relaxed);
    unlink(task);
    m_queuedCount.fetch_sub(1, std::memory_order_relaxed);
}

TmTask *TMResource::takeFirstLocked()
{
    drainInboxLocked();
    if (m_queue.empty())
        return nullptr;
    TmTask *task = std::prev(m_queue.end())->second.head;
    takeLocked(task);
    return task;
}

TmTask *TMResource::getRunnable()
{
    std::lock_guard<TMMutex> queueLock(m_queueLock);
    return takeFirstLocked();
}

bool TMResource::takeIfQueued(TmTask *task)
{
    std::lock_guard<TMMutex> queueLock(m_queueLock);
    drainInboxLocked();
    if (task->m_queuedIn != this)
        return false;
    takeLocked(task);
    return true;
}

void TMResource::updateTask(TmTask *task)
{
    std::lock_guard<TMMutex> queueLock(m_queueLock);
    drainInboxLocked();
    if (task->m_queuedIn != this)
        return;
    const int key = task->priority();
    if (task->m_queueKey == key)
        return;
    unlink(task);
    link(task, key);
}

void TMResource::removeTask(TmTask *task)
{
    std::lock_guard<TMMutex> queueLock(m_queueLock);
    drainInboxLocked();
    if (task->m_queuedIn != this)
        return;
    unlink(task);
    m_queuedCount.fetch_sub(1, std::memory_order_relaxed);
}

void TMResource::doneRunning(TmTask *task)
{
    if (task->m_running.exchange(false, std::memory_order_acq_rel))
        m_runningCount.fetch_sub(1, std::memory_order_relaxed);
}

int TMResource::threadsNeeded()
{
    // A task is counted before it goes into the inbox; a dispatcher reads the count after a
    // fence that follows its own task's. A spinner that stops spinning, and a woken worker that
    // retires its claim, looks at the queue once more after it has stopped counting (after a
    // fence too), so no task is left to a worker that is no longer on its way to the queue.
    const int unclaimed = m_queuedCount.load(std::memory_order_relaxed) - m_spinning.load(std::memory_order_relaxed)
            - m_claimed.load(std::memory_order_relaxed);
    return std::max(0, std::min(m_threadSlots->available(), unclaimed));
}

void TMResource::claimWorker()
{
    M_ASSERT(m_sleepLock.isHeldByCurrentThread(), "A worker is claimed under the sleep lock");
    m_claimed.fetch_add(1, std::memory_order_relaxed);
    m_workersWoken.fetch_add(1, std::memory_order_relaxed);
}

void TMResource::retireClaim()
{
    // Pairs with the fence of a dispatch that left its task to this worker: either the dispatch
    // sees the claim gone and wakes a worker, or the worker's next look sees the task.
    m_claimed.fetch_sub(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

TmTask *TMResource::spinForWork()
{
    // Up to half the slots spin: enough that a task queued while the others run finds one, few
    // enough that they do not crowd the queue's lock.
    const int mostSpinners = std::max(1, m_maxConcurrent / 2);
    constexpr auto kSpinTime = std::chrono::microseconds(50);
    int spinning = m_spinning.load(std::memory_order_relaxed);
    if (spinning >= mostSpinners || machineLoaded() || !m_spinning.compare_exchange_strong(spinning, spinning + 1))
        return nullptr;
    m_spinsBegun.fetch_add(1, std::memory_order_relaxed);
    const auto end = std::chrono::steady_clock::now() + kSpinTime;
    TmTask *task = nullptr;
    for (int round = 1; !needsReintegration(); ++round) {
        // Only a look at the count until something is queued, and then no waiting in line for
        // the lock: another spinner that holds it is taking the task.
        if (m_queuedCount.load(std::memory_order_relaxed) > 0 && m_queueLock.tryLock()) {
            task = takeFirstLocked();
            m_queueLock.unlock();
            if (task)
                break;
        }
        relaxCpu();
        if (round % 64 == 0 && std::chrono::steady_clock::now() >= end)
            break;
    }
    // Pairs with the fence of a dispatch that counted us as the one to take its task: a task
    // queued just before we stopped counting is seen here and taken by the worker's next look.
    m_spinning.fetch_sub(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return task;
}

int TMResource::queuedCount()
{
    return m_queuedCount.load(std::memory_order_relaxed);
}

bool TMResource::hasQueuedAbove(int priority)
{
    if (m_queuedCount.load(std::memory_order_relaxed) <= 0)
        return false;
    std::lock_guard<TMMutex> queueLock(m_queueLock);
    drainInboxLocked();
    return !m_queue.empty() && std::prev(m_queue.end())->first > priority;
}

int TMResource::runningCount()
{
    return m_runningCount.load(std::memory_order_relaxed);
}

bool TMResource::isQueued(TmTask *task)
{
    std::lock_guard<TMMutex> queueLock(m_queueLock);
    drainInboxLocked();
    return task->m_queuedIn == this;
}

bool TMResource::tryAddThread()
{
    return m_threadSlots->tryAcquire(1);
}

void TMResource::removeThread()
{
    if (!keepSlotForHold())
        m_threadSlots->release(1);
}

bool TMResource::tryBlock()
{
    // The blocked slot is taken before the thread slot goes back, so running plus blocked
    // workers never exceed the two counts together.
    if (!m_blockedSlots->tryAcquire(1))
        return false;
    removeThread();
    return true;
}

bool TMResource::keepSlotForHold()
{
    int owed = m_owedSlots.load(std::memory_order_acquire);
    while (owed > 0) {
        if (m_owedSlots.compare_exchange_weak(owed, owed - 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void TMResource::holdSlot()
{
    std::lock_guard<TMMutex> sleepLock(m_sleepLock);
    M_ASSERT(m_heldSlots.load(std::memory_order_relaxed) + 1 < m_maxConcurrent, "A hold would close every slot");
    m_heldSlots.fetch_add(1, std::memory_order_relaxed);
    // Owed first, so that a slot given back from now on pays the hold; then a free slot pays it
    // at once, unless a worker's slot has already.
    m_owedSlots.fetch_add(1, std::memory_order_acq_rel);
    if (!m_stopped && m_threadSlots->tryAcquire(1) && !keepSlotForHold())
        m_threadSlots->release(1);
}

void TMResource::releaseHeldSlot()
{
    std::lock_guard<TMMutex> sleepLock(m_sleepLock);
    M_ASSERT(m_heldSlots.load(std::memory_order_relaxed) > 0, "No slot is held");
    m_heldSlots.fetch_sub(1, std::memory_order_relaxed);
    // A hold not yet paid is just forgotten; a paid one's slot is open again, or, while the
    // resource is stopped, is the stop's until it ends.
    if (keepSlotForHold())
        return;
    if (m_stopped)
        ++m_stoppedSlots;
    else
        m_threadSlots->release(1);
}

void TMResource::unBlock()
{
    m_blockedSlots->release(1);
}

bool TMResource::releaseForWait()
{
    if (tryBlock())
        return true;
    m_waitsBeyondBlockedSlots.fetch_add(1, std::memory_order_relaxed);
    removeThread();
    return false;
}

void TMResource::scheduleReintegrate(TMThread *thread)
{
    M_ASSERT(m_sleepLock.isHeldByCurrentThread(), "You must have the sleep lock to reintegrate");
    m_reintegrate.push_back(thread);
    m_needsReintegration.store(true, std::memory_order_release);
}

TMThread *TMResource::tryReintegrate()
{
    M_ASSERT(m_sleepLock.isHeldByCurrentThread(), "You must have the sleep lock to reintegrate");
    if (m_reintegrate.empty())
        return nullptr;
    if (m_reintegrate.size() == 1)
        m_needsReintegration.store(false, std::memory_order_release);
    TMThread *thread = m_reintegrate.back();
    m_reintegrate.pop_back();
    return thread;
}

bool TMResource::needsDispatch()
{
    if (m_dispatcher) {
        m_dispatcher->aboutToDispatch(this);
        return false;
    }
    return true;
}

bool TMResource::tryStop()
{
    // Under the sleep lock, like every other taking of thread slots, so that a dispatch never
    // finds the slots it counted gone.
    std::lock_guard<TMMutex> sleepLock(m_sleepLock);
    // Slots that paid a hold are out of the count; one a worker pays meanwhile was that worker's,
    // so the take fails as it would have.
    const int open = m_maxConcurrent - (m_heldSlots.load(std::memory_order_acquire) - m_owedSlots.load(std::memory_order_acquire));
    if (!m_threadSlots->tryAcquire(open))
        return false;
    m_stopped = true;
    m_stoppedSlots = open;
    return true;
}

void TMResource::releaseStop()
{
    std::lock_guard<TMMutex> sleepLock(m_sleepLock);
    m_stopped = false;
    // Holds made while stopped are paid from the slots the stop gives back.
    for (; m_stoppedSlots > 0; --m_stoppedSlots)
        removeThread();
}

/*
 * Keeps the map from job id to job and turns state changes into notices for the progress panel.
 * Pause and cancel requests look the job up by id and call it under the registry mutex, so a job
 * cannot leave the map halfway through such a call. State travels the other way: jobChanged copies
 * it on the calling thread, and the notice's run() hands that copy to whichever panel is installed
 * by then.
 */
#include "WorkieHub.h"

#include "MAssert.h"

#include <atomic>

namespace {

// Relaxed order is enough, since the counter only has to hand out distinct numbers and publishes
// no other data.
std::atomic<int> s_nextWorkieId{0};
// Read and written on the GUI thread only.
WorkProgressView *s_progressView = nullptr;

} // namespace

Workie::Workie() : m_id(s_nextWorkieId.fetch_add(1, std::memory_order_relaxed))
{
    WorkieHub::registerJob(this);
}

Workie::~Workie()
{
    unregister();
}

void Workie::unregister()
{
    // The base destructor comes here even when a derived destructor already has; without the flag
    // that second call would trip the assertion in doUnregister.
    if (!m_registered)
        return;
    m_registered = false;
    WorkieHub::unregisterJob(this);
}

WorkProgressView::~WorkProgressView() = default;

WorkieHub *WorkieHub::instance()
{
    static WorkieHub *const s_hub = new WorkieHub;
    return s_hub;
}

void WorkieHub::doRegister(Workie *job)
{
    QMutexLocker lock(&m_mutex);
    M_ASSERT(!m_jobs.contains(job->id()), "Workie job is already registered");
    m_jobs.insert(job->id(), job);
}

void WorkieHub::doUnregister(Workie *job)
{
    QMutexLocker lock(&m_mutex);
    M_ASSERT(m_jobs.contains(job->id()), "Workie job is not registered");
    m_jobs.remove(job->id());
    NotifyWorkieRemoved{job->id()};
}

void WorkieHub::doPauseJob(int id, bool paused)
{
    QMutexLocker lock(&m_mutex);
    if (Workie *job = m_jobs.value(id, nullptr))
        job->setPaused(paused);
    if (m_queueWake)
        m_queueWake();
}

void WorkieHub::doCancelJob(int id)
{
    QMutexLocker lock(&m_mutex);
    if (Workie *job = m_jobs.value(id, nullptr)) {
        job->cancel();
        // jobChanged takes no registry lock, so calling it with the mutex held does not deadlock.
        jobChanged(job);
    }
}

void WorkieHub::jobChanged(Workie *job)
{
    WorkStatus status;
    status.id = job->id();
    status.name = job->name();
    status.description = job->description();
    status.currentJob = job->currentJob();
    status.currentItem = job->currentItem();
    status.remaining = job->remaining();
    status.completed = job->completed();
    status.totalJobs = job->totalJobs();
    status.paused = job->isPaused();
    status.idle = job->isIdle();
    status.pausable = job->isPausable();
    status.cancelable = job->isCancelable();
    status.complete = job->isComplete();
    status.cancelled = job->isCancelled();
    NotifyWorkStatusChanged{status};
}

void WorkieHub::setProgressView(WorkProgressView *view)
{
    s_progressView = view;
}

WorkProgressView *WorkieHub::progressView()
{
    return s_progressView;
}

void WorkieHub::setQueueWake(std::function<void()> wake)
{
    WorkieHub *hub = instance();
    QMutexLocker lock(&hub->m_mutex);
    hub->m_queueWake = std::move(wake);
}

void WorkieHub::wakeQueues()
{
    WorkieHub *hub = instance();
    std::function<void()> wake;
    {
        QMutexLocker lock(&hub->m_mutex);
        wake = hub->m_queueWake;
    }
    // Runs on a copy after the lock is released, so the wake-up may use the registry itself and
    // setQueueWake may replace the original meanwhile.
    if (wake)
        wake();
}

NotifyWorkStatusChanged::NotifyWorkStatusChanged(const WorkStatus &status)
{
    // The bool overload builds the object that carries the status without sending again; using
    // this constructor here would recurse. The caller's own temporary is simply dropped.
    AssetHub::instance()->send(new NotifyWorkStatusChanged(true, status));
}

NotifyWorkStatusChanged::NotifyWorkStatusChanged(bool, const WorkStatus &status) : m_status(status) {}

void NotifyWorkStatusChanged::run()
{
    if (WorkProgressView *view = WorkieHub::progressView())
        view->updateJob(m_status);
}

NotifyWorkieRemoved::NotifyWorkieRemoved(int id)
{
    AssetHub::instance()->send(new NotifyWorkieRemoved(true, id));
}

NotifyWorkieRemoved::NotifyWorkieRemoved(bool, int id) : m_id(id) {}

void NotifyWorkieRemoved::run()
{
    if (WorkProgressView *view = WorkieHub::progressView())
        view->removeJob(m_id);
}

#pragma once

#include "AssetHub.h"
#include "Workie.h"

#include <QMap>
#include <QMutex>

#include <functional>

// The progress panel as the hub sees it; the panel installs itself while it exists. Called on the
// GUI thread only.
class WorkProgressView
{
public:
    virtual ~WorkProgressView();
    virtual void updateJob(const WorkStatus &status) = 0;
    virtual void removeJob(int id) = 0;
};

// The process-wide registry of progress jobs. It does not own them. Its mutex guards the job map
// and the installed wake-up; statuses and removals travel to the GUI thread as asset notices, in
// the order they were sent, so a removal sent after a job's last status arrives after it.
class WorkieHub
{
public:
    static WorkieHub *instance();

    static void registerJob(Workie *job) { instance()->doRegister(job); }
    static void unregisterJob(Workie *job) { instance()->doUnregister(job); }
    // Pauses or resumes the job when it is registered, then wakes the batch controller either way.
    static void pauseJob(int id, bool paused) { instance()->doPauseJob(id, paused); }
    // Cancels the job and publishes its state, when it is registered.
    static void cancelJob(int id) { instance()->doCancelJob(id); }
    // Publishes the job's state; the jobs call it whenever it changes, from any thread.
    static void jobChanged(Workie *job);

    // The progress panel, or null; set and read on the GUI thread.
    static void setProgressView(WorkProgressView *view);
    static WorkProgressView *progressView();
    // The batch controller's wake-up after a pause or resume (its queueChanged), installed by
    // batch output; none until then.
    static void setQueueWake(std::function<void()> wake);
    // Calls that wake-up (a queue that was given work); without a lock of the registry held.
    static void wakeQueues();

private:
    WorkieHub() = default;
    void doRegister(Workie *job);
    void doUnregister(Workie *job);
    void doPauseJob(int id, bool paused);
    void doCancelJob(int id);

    QMutex m_mutex;
    QMap<int, Workie *> m_jobs;
    std::function<void()> m_queueWake;
};

// A job's state for the progress panel; constructing one sends it.
class NotifyWorkStatusChanged : public AssetNotification
{
public:
    explicit NotifyWorkStatusChanged(const WorkStatus &status);
    void run() override;

private:
    NotifyWorkStatusChanged(bool, const WorkStatus &status);

    WorkStatus m_status;
};

// A job is gone; constructing one sends it.
class NotifyWorkieRemoved : public AssetNotification
{
public:
    explicit NotifyWorkieRemoved(int id);
    void run() override;

private:
    NotifyWorkieRemoved(bool, int id);

    int m_id = 0;
};

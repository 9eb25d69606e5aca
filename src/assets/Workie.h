#pragma once

#include <QString>

// A long-running piece of work that the user watches in the progress panel and, where it allows,
// pauses or cancels: the folder import, every batch output queue and the XMP sidecar writers.
// A job is registered with WorkieHub from the start of its construction until it unregisters
// (at the latest in this base's destructor), under an id unique in the run (the first job is 0).
// Pauses and cancels come from the GUI thread, so a kind destroyed on another thread calls
// unregister() first in its most-derived destructor, before any of its own parts go: until then
// the hub may call it. Whenever its state changes the job calls WorkieHub::jobChanged, from any
// thread; the hub reads the operations below without a lock of its own, so each job guards its
// own state.
//
// setPaused and cancel are called with the hub's registry lock held: they must not register,
// unregister, pause or cancel jobs.
class Workie
{
public:
    Workie();
    virtual ~Workie();
    Workie(const Workie &) = delete;
    Workie &operator=(const Workie &) = delete;

    int id() const { return m_id; }

    // The line's title and tool tip.
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    // The job and item in progress.
    virtual QString currentJob() const = 0;
    virtual QString currentItem() const = 0;
    virtual int remaining() const = 0;
    virtual int completed() const = 0;
    virtual int totalJobs() const = 0;
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
    // Nothing is running or waiting.
    virtual bool isIdle() const = 0;
    virtual void cancel() {}
    virtual bool isPausable() const { return false; }
    virtual bool isCancelable() const { return false; }
    virtual bool isComplete() const = 0;
    virtual bool isCancelled() const = 0;

protected:
    // Takes the job out of the hub, so that no pause, cancel or state read reaches it from then
    // on; one under way on another thread ends first (the hub's registry lock orders them). Called
    // by the thread that destroys the job; a second call does nothing.
    void unregister();

private:
    const int m_id;
    bool m_registered = true; // the destroying thread's
};

// A job's state as published to the progress panel: a copy taken when the job changed.
struct WorkStatus
{
    int id = 0;
    QString name;
    QString description;
    QString currentJob;
    QString currentItem;
    int remaining = 0;
    int completed = 0;
    int totalJobs = 0;
    bool paused = false;
    bool idle = false;
    bool pausable = false;
    bool cancelable = false;
    bool complete = false;
    bool cancelled = false;
};

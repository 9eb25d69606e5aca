#pragma once

#include "TMMangler.h"
#include "TMResource.h"
#include "TMTask.h"
#include "TMWaitList.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tmtest {

// One process-wide mutex and condition through which worker threads report to the test thread.
// It outlives every task and resource, so a worker that reports its last event may still be
// leaving the mutex while the test already tears its objects down.
class Events
{
public:
    static Events &instance()
    {
        static Events *const s_events = new Events;
        return *s_events;
    }

    template<typename Change>
    void notify(Change change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change();
        m_changed.notify_all();
    }

    template<typename Predicate>
    void waitFor(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, predicate);
    }

    std::mutex &mutex() { return m_mutex; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// A one-shot gate: threads wait until it is opened.
class Gate
{
public:
    void open()
    {
        Events::instance().notify([this] { m_open = true; });
    }
    void wait()
    {
        Events::instance().waitFor([this] { return m_open; });
    }

private:
    bool m_open = false;
};

// A resource that no worker serves: its dispatcher only counts, and the test thread runs the
// tasks with processTasks, so orders are exact.
class CountingDispatcher : public TMResourceDispatcher
{
public:
    void aboutToDispatch(TMResource *) override { ++calls; }
    std::atomic<int> calls{0};
};

// Resources live as long as the process, as the application's do: a worker may still be
// leaving one after its last task reported.
inline TMResource *manualResource()
{
    auto *dispatcher = new CountingDispatcher;
    return new TMResource(1, 0, dispatcher);
}

inline TMResource *workerResource(int threadSlots, int blockedSlots)
{
    return new TMResource(threadSlots, blockedSlots, nullptr);
}

// A task with a wait list of its own, as an asset has. Its body decides each run's result; by
// default the run completes on the task's own list.
class TestTask : public TmTask
{
public:
    using Body = std::function<TMReturnStatus(TestTask &)>;

    explicit TestTask(TMResource *resource, Body body = {}, QString name = {})
        : m_resource(resource), m_body(std::move(body)), m_name(std::move(name))
    {
    }

    TMResource *resource() const override { return m_resource; }
    int waitListPriority() override { return m_list.priority(); }
    QList<TMWaitList *> waitLists() override { return {&m_list}; }

    TMReturnStatus run() override
    {
        ++runs;
        if (m_body)
            return m_body(*this);
        return complete();
    }

    void queued() override
    {
        ++queuedCalls;
        m_list.setComplete(false);
        m_list.setError(0);
    }

    void dequeued() override
    {
        Events::instance().notify([this] { ++dequeuedCalls; });
    }

    // Locks the own list and completes on it with the error.
    TMReturnStatus complete(int error = 0)
    {
        m_list.lock()->lock();
        m_list.setError(error);
        m_finished = true;
        return TMReturnStatus(TmTask::Complete, m_list);
    }

    // Whether a run completed through complete(); the caller holds the list's lock.
    bool finished() const { return m_finished; }

    // A fresh run, started as an asset starts one: under its own list's lock.
    void start()
    {
        m_list.lock()->lock();
        if (!isActive())
            TMMangler::instance().run(this, true);
        m_list.lock()->unlock();
    }

    void waitDequeued(int count = 1)
    {
        Events::instance().waitFor([this, count] { return dequeuedCalls >= count; });
    }

    void setFloor(int floor)
    {
        m_list.lock()->lock();
        m_list.setPriorityFloor(floor);
        m_list.lock()->unlock();
    }

    const QString &name() const { return m_name; }
    TMWaitList &list() { return m_list; }

    std::atomic<int> runs{0};
    std::atomic<int> queuedCalls{0};
    int dequeuedCalls = 0; // under Events' mutex

private:
    TMResource *m_resource;
    Body m_body;
    QString m_name;
    bool m_finished = false; // under m_list's lock
    TMWaitList m_list{this};
};

// Waits for the task's result as an asset's blocking wait does: starts the task unless it runs
// or has finished, waits by the scheduler's waiting rule, and answers the list's error.
inline int waitForResult(TestTask &task)
{
    TMWaitList &list = task.list();
    list.lock()->lock();
    if (!task.isActive() && !task.finished())
        TMMangler::instance().run(&task, true);
    TMMangler::instance().waitFor(&list);
    const int error = list.error();
    list.lock()->unlock();
    return error;
}

// Counts the tasks of the resource that run at once.
class ConcurrencyMeter
{
public:
    void enter()
    {
        const int now = ++m_current;
        int seen = m_max.load();
        while (now > seen && !m_max.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --m_current; }
    int max() const { return m_max.load(); }

private:
    std::atomic<int> m_current{0};
    std::atomic<int> m_max{0};
};

// Tells the test that the task started (counting on the test's thread, through Events), then
// holds its worker until the gate opens, and completes.
inline TestTask::Body countStartedThenHold(int &started, Gate &release)
{
    return [&started, &release](TestTask &self) {
        Events::instance().notify([&started] { ++started; });
        release.wait();
        return self.complete();
    };
}

// Parks the task on the prerequisite's list, starting the prerequisite when it is idle, until the
// prerequisite has finished; then completes.
inline TestTask::Body parkOn(TestTask &prerequisite)
{
    return [&prerequisite](TestTask &self) {
        TMWaitList &list = prerequisite.list();
        list.lock()->lock();
        if (prerequisite.finished()) {
            list.lock()->unlock();
            return self.complete();
        }
        if (!prerequisite.isActive())
            TMMangler::instance().run(&prerequisite, true);
        return TMReturnStatus(TmTask::Wait, list);
    };
}

// Records the moves of workers as text, in order: "blocked <task>", "awaiting slot <task>", and
// "idle" for the watched resource.
class RecordingObserver : public TMWorkerObserver
{
public:
    explicit RecordingObserver(TMResource *watched) : m_watched(watched) { TMMangler::instance().setWorkerObserver(this); }
    ~RecordingObserver() override { TMMangler::instance().setWorkerObserver(nullptr); }

    void workerBlocked(TMResource *, TmTask *task) override { add("blocked " + static_cast<TestTask *>(task)->name()); }
    void workerAwaitingSlot(TMResource *, TmTask *task) override
    {
        add("awaiting slot " + static_cast<TestTask *>(task)->name());
    }
    void workerIdle(TMResource *resource) override
    {
        if (resource == m_watched)
            add("idle");
    }

    bool has(const QString &entry) const { return log.contains(entry); }

    QStringList log; // under Events' mutex

private:
    TMResource *const m_watched;
    void add(const QString &entry)
    {
        Events::instance().notify([&] { log << entry; });
    }
};

// Parks the task on another task's list: the run waits on it the first time and completes once
// it was woken.
inline TestTask::Body waitOn(TestTask &prerequisite)
{
    return [&prerequisite](TestTask &self) {
        if (self.wokeOn() == &prerequisite.list())
            return self.complete();
        prerequisite.list().lock()->lock();
        return TMReturnStatus(TmTask::Wait, prerequisite.list());
    };
}

} // namespace tmtest

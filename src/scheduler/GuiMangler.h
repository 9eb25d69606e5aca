#pragma once

#include "TMResource.h"

#include <QObject>

#include <atomic>
#include <functional>

// Runs the GUI resource's tasks on the GUI thread, in time slices taken when the Qt event loop
// is about to sleep, so that user-interface events are handled between slices. In each period
// of 200 ms the tasks get up to 100 ms; once that is spent they go on in slices of about 10 ms,
// one per pass of the event loop. It is also the resource's dispatcher: a task queued from any
// thread wakes the event loop.
class GuiMangler : public QObject, public TMResourceDispatcher
{
    Q_OBJECT

public:
    // Milliseconds since midnight (UTC, so that daylight-saving changes do not move it).
    using TimeOfDay = std::function<int()>;

    static constexpr quint32 s_runTime = 100;   // processing budget of one period
    static constexpr quint32 s_waitTime = 100;  // added to it to give the period length
    static constexpr quint32 s_bonusTime = 10;  // the slice granted once the budget is spent
    static constexpr int kMillisecondsPerDay = 24 * 60 * 60 * 1000;

    // On the GUI thread, after the application object exists. The clock is for tests.
    explicit GuiMangler(TimeOfDay clock = {}, QObject *parent = nullptr);
    ~GuiMangler() override;

    TMResource *resource() const { return m_resource; }

    // Called instead of dispatching workers, on whichever thread queued the task: posts an
    // empty event to wake the event loop.
    void aboutToDispatch(TMResource *resource) override;

    // One time slice; blocking is true when the event loop is about to sleep.
    void poll(bool blocking);

    // Inspection.
    quint32 usedInPeriod() const { return m_used; }
    int nextReset() const { return m_nextReset; }
    int wakeUpsPosted() const { return m_wakeUps.load(std::memory_order_relaxed); }

public slots:
    void handleBlock();
    void handleAwake();

private:
    static int utcTimeOfDay();
    int elapsedSince(int start) const;

    TMResource *m_resource;
    TimeOfDay m_clock;
    int m_nextReset = -1; // null: earlier than any time
    quint32 m_used = 0;
    std::atomic<int> m_wakeUps{0};
};

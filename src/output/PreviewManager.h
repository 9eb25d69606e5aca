#pragma once

#include "BatchQueue.h"
#include "DbID.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>

// Feeds the versions waiting in the root database's ImportPreview table, a few at a time, into a
// batch queue of its own whose one output builds each version's preview, and deletes finished
// versions from the table in batches, at most one deletion per remove delay. A row stays in the
// table, in flight, from the moment it is taken until its deletion, so a quit loses nothing.
//
// An item that batch output removes as failed keeps its row in flight: it is not taken again in
// this run, it counts as completed, and the next start builds it again. Remaining counts the
// waiting rows of open catalogs and the items in the queue.
//
// doPreviewAdded and removeItem may run on any thread; doPreviewAdded only tries the lock and,
// when it is busy, tries again after 100 ms on the manager's thread. The remove timer lives on
// the manager's thread too. The progress answers read atomics: the progress hub asks for them
// while the batch queue's lock is held.
class PreviewManager : public QObject, public BatchQueue
{
    Q_OBJECT
public:
    static constexpr int kRefillBelow = 6;
    static constexpr int kRefillCount = 20;
    static constexpr int kRemoveDelayMs = 5000;
    static constexpr int kRetryMs = 100;

    static PreviewManager *instance();
    PreviewManager();
    ~PreviewManager() override;

    void init();

    void queueItem(BatchItem *item) override;
    void removeItem(BatchItem *item) override;

    // The time finished rows wait to be deleted together; tests shorten it.
    int removeDelay() const { return m_removeTimer.interval(); }
    void setRemoveDelay(int ms) { m_removeTimer.setInterval(ms); }
    bool isFinished() const { return m_finished.load(); }

    // --- progress job ---
    QString name() const override;
    QString description() const override;
    int remaining() const override { return m_remaining.load(); }
    int completed() const override { return m_completed.load(); }
    int totalJobs() const override { return m_completed.load() + m_remaining.load(); }
    bool isIdle() const override { return m_remaining.load() == 0; }
    bool isComplete() const override { return m_remaining.load() == 0; }
    bool isCancelable() const override { return false; }
    bool isCancelled() const override { return false; }
    void cancel() override {}
    bool isOnHeap() const override { return false; }
    bool isInternal() const override { return true; }

signals:
    void startRemoveTimer();
    void retryPreviewAdded();

public slots:
    void doPreviewAdded();
    void doStartRemoveTimer();
    void doRemoveCompleted();

private slots:
    void doRetryLater();

private:
    QMutex m_lock;
    QList<DbID> m_finishedVersions;
    QTimer m_removeTimer;
    // A start of the remove timer was asked for and its deletion has not run yet; the timer
    // itself is touched on the manager's thread only.
    bool m_removeArmed = false;
    std::atomic<int> m_remaining{0};
    std::atomic<int> m_completed{0};
    int m_reportedCompleted = 0;
    std::atomic<bool> m_finished{false};
};

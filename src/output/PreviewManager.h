#pragma once

#include "BatchQueue.h"
#include "DbID.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

class PreviewManagerWork;

// Feeds the versions waiting in the root database's ImportPreview table, a few at a time, into a
// batch queue of its own whose one output builds each version's preview, and deletes finished
// versions from the table in batches, at most one deletion per remove delay. A row stays in the
// table, in flight, from the moment it is taken until its deletion, so a quit loses nothing.
//
// A finished item wakes the manager's thread only when a refill is due, when it is the first
// finished since the last deletion (whose timer the thread sets), or at the end; the progress
// notice goes out with those passes.
//
// An item that batch output removes as failed keeps its row in flight: it is not taken again in
// this run, it counts as completed, and the next start builds it again. Remaining counts the
// waiting rows of open catalogs and the items in the queue.
//
// A version queued again while its build runs (a redo of a paste soon after its undo) waits again
// in the table (ImportPreviewTable); taken again, it is built once more, never beside its
// running build (the earlier build, which may have read the settings of before, could end last):
// it waits for that build's end. The deletion takes only rows still in flight, and a row taken
// again is no longer among the finished ones.
//
// Every statement on the table runs on the manager's own thread: the counting, the refills and
// the deletions. The calls that may come from any thread (doPreviewAdded, removeItem) only note
// what is to be done and wake that thread, so that the GUI thread, where a finished item's batch
// asset often ends, never waits for the root database: at 100,000 queued rows a refill took tens
// of milliseconds, and a backlog of finished items grew faster than the GUI thread could let
// them go. m_lock guards the notes and is never held across a statement or a queue call; the
// queue's own lock is taken without it. The progress answers read atomics: the progress hub
// asks for them while the batch queue's lock is held.
class PreviewManager : public QObject, public BatchQueue
{
    Q_OBJECT
public:
    // The queue is refilled while it still holds more than a preview flight can stage (four
    // times the largest batch flight, and two): at six waiting items a browse's previews ran the
    // queue dry during every refill, a statement that waits its turn on the root database.
    static constexpr int kRefillBelow = 32;
    static constexpr int kRefillCount = 64;
    static constexpr int kRemoveDelayMs = 5000;

    static PreviewManager *instance();
    PreviewManager();
    ~PreviewManager() override;

    // Counts the waiting rows and fills the queue (on the manager's thread).
    void init();
    // Rows were added to the table: they are counted and taken as the queue needs them. Any
    // thread; returns at once.
    void doPreviewAdded();
    // The end of the run: no more rows are taken, the finished ones are deleted now, and the
    // manager's thread ends (after at most a few seconds). Called before the catalogs are let go;
    // the destructor does it otherwise.
    void shutDown();
    // Waits until nothing asked of the manager's thread is left to do (a deletion waiting for its
    // delay does not count); false when the time ran out. For tests and the shut-down.
    bool waitForWork(int timeoutMs);

    // Held by a folder import from before it adds a batch's versions to the table (a commit of
    // the root database) until the catalog has committed those versions (a later commit of
    // another database): rows the manager takes meanwhile are kept in hand, unqueued, until no
    // hold is left, so that no item looks for a version a reader of the catalog cannot see yet
    // (readers read beside the import's open transaction). Never waits; any thread. The release
    // of the last hold asks the manager to queue what it kept.
    class QueueingHold
    {
    public:
        explicit QueueingHold(PreviewManager *manager);
        ~QueueingHold();
        QueueingHold(const QueueingHold &) = delete;
        QueueingHold &operator=(const QueueingHold &) = delete;

    private:
        PreviewManager *m_manager;
    };
    // How many rows the manager keeps unqueued for a hold; for tests.
    int keptForHolds();

    void queueItem(BatchItem *item) override;
    void removeItem(BatchItem *item) override;

    // The time finished rows wait to be deleted together; tests shorten it.
    int removeDelay() const { return m_removeDelay.load(); }
    void setRemoveDelay(int ms) { m_removeDelay = ms; }
    bool isFinished() const { return m_finished.load(); }
    // How many times the manager's thread has been woken to work; for tests.
    int passes() const { return m_passes.load(std::memory_order_relaxed); }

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

private:
    friend class PreviewManagerWork;

    // Notes the work and wakes the manager's thread unless it is awake already.
    void ask(bool recount);
    // On the manager's thread: does what was asked until nothing is left.
    void work();
    // On the manager's thread: deletes the finished rows once the delay since the last deletion
    // has passed (at once while shutting down), else sets the timer for the rest.
    void deleteFinished(bool now);
    // Recomputes remaining from the last count of waiting rows and the queue, and publishes it
    // when it or completed changed.
    void publish();
    // Queues an item building the version's preview.
    void queueVersion(const DbID &version);

    QThread m_thread;
    PreviewManagerWork *m_work = nullptr;

    std::mutex m_lock;
    std::condition_variable m_idle;
    QList<DbID> m_finishedVersions;
    // The versions whose items are in the queue or running; those taken again meanwhile, queued
    // once the item in hand is removed; those to queue again now.
    std::set<DbID> m_inHand;
    std::set<DbID> m_deferred;
    QList<DbID> m_again;
    // Taken while a queueing hold was held; queued once none is.
    QList<DbID> m_kept;
    int m_queueingHolds = 0;
    bool m_asked = false;
    bool m_recount = false;
    bool m_working = false;
    bool m_stopping = false;
    bool m_stopped = false;

    // The waiting rows of open catalogs as last counted, less the rows taken since.
    std::atomic<int> m_waiting{0};
    // The versions taken again that wait for their build in hand, or to be queued.
    std::atomic<int> m_deferredCount{0};
    std::atomic<int> m_remaining{0};
    std::atomic<int> m_completed{0};
    std::atomic<int> m_reportedRemaining{-1};
    std::atomic<int> m_reportedCompleted{0};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_removeDelay{kRemoveDelayMs};
    std::atomic<int> m_passes{0};
};

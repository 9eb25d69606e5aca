#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "BatchAsset.h"
#include "TMRequestor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class BatchItem;
class BatchQueue;

// The one scheduler of batch output. Every batch queue only wakes it (queueChanged); it takes
// runnable items one at a time, round robin over the queues, makes a batch asset for each,
// requests it and its preflight at priorities that follow the order of staging, starts a limited
// number of them and retires them when they report back. When a timed run has drained it shows
// the count and the time taken.
//
// It is a task on the CPU resource that runs whenever something wakes it, does every piece of
// bookkeeping that is due, and completes again; its own requestor lends it the top priority, so
// bookkeeping never waits behind image work.
//
// Limits, read once when it is made: at most batchFlight + 2 assets staged, at most batchFlight
// started and not yet almost done. The preview queue's items (untimed) have limits of their own,
// kPreviewFlightFactor times those: an item of it is a small render whose time is mostly waits
// (its settings, the writer's file and row), so that a flight of four let the processors idle.
//
// Locks, always in this order: the own wait-list lock (held by a run throughout, except while it
// makes a batch asset and while a retired asset's last reference goes), then the list lock, which
// guards every list, map and counter. A batch asset reports holding its own wait-list lock, which
// comes before both.
class BatchControllerAsset : public Asset, public AssetRequestor, public BatchReports
{
public:
    static constexpr int kBasePriority = 110000;
    // Priority steps between staged assets, and the lead of a preflight over its asset.
    static constexpr int kStagingStep = 300;
    static constexpr int kPreflightLead = 10000;
    static constexpr int kPreviewFlightFactor = 4;

    // The controller of the program, made on first use with the batchFlight preference.
    static AssetPtr<BatchControllerAsset> instance();

    // A controller of its own (tests, benchmarks) with that many active assets.
    explicit BatchControllerAsset(int flight);
    ~BatchControllerAsset() override;

    TMReturnStatus run() override;
    // Never a finished result.
    bool valid() override;

    // Wakes the controller; any thread.
    void queueChanged();
    // --- BatchReports; any thread ---
    void assetAlmostDone(const AssetPtr<BatchAsset> &asset) override;
    void assetDone(const AssetPtr<BatchAsset> &asset) override;

    // How a staged item becomes a batch asset; a plain BatchAsset unless replaced (tests,
    // benchmarks). Set before the controller first runs.
    using BatchMaker = std::function<AssetPtr<BatchAsset>(BatchItem *item)>;
    void setBatchMaker(BatchMaker maker);

    // The completion message of a timed run: the queue's name, the items retired, the failed
    // ones, the milliseconds it took. When items failed, the message also comes as a warning
    // whose details list each failed item's file and reason (Prompter::showDetailedWarning).
    static QString completionMessage(const QString &queueName, unsigned int completed, int errors, qint64 elapsed);

    // --- inspection (tests) ---
    struct Counts {
        int staged = 0;
        int active = 0;
        int mostlyDone = 0;
        int replaced = 0;
        int done = 0;
        int untimed = 0;
        int preflights = 0;
    };
    Counts counts();
    // The assets staged, in order.
    QList<AssetPtr<BatchAsset>> staged();
    // How many staged assets share the preflight; 0 when it is not requested.
    int preflightUsers(const BaseAssetPtr &preflight);
    int stagingLimit() const { return m_inflight; }
    int activeLimit() const { return m_activeCount; }
    int previewStagingLimit() const { return m_previewInflight; }
    int previewActiveLimit() const { return m_previewActiveCount; }

private:
    // Queues the controller's task unless it is queued, running or waiting already; the caller
    // holds the own wait-list lock.
    void restart();
    // One step of the run loop, each answering whether it did something.
    bool replaceOne();
    bool retireOne(QString &lastName);
    bool tryStageOne(TMWaitList *failedWait);
    bool tryActivateOne();
    // The queue to stage from, round robin after the last one, among those the filter lets
    // stage (previews or the other queues, by their room); null when none has runnable items.
    // The list lock is held.
    BatchQueue *nextQueue(bool previewsMayStage, bool othersMayStage);
    // Offsets by staging position after a retirement; the list lock is held.
    void resetPriorities();
    // The message when a timed run has drained, with the failed items' lines; false otherwise.
    // Resets the timing. The list lock is held.
    bool takeCompletion(const QString &lastName, QString &message, QStringList &failures);

    TMRequestor m_ownRequestor;
    const int m_inflight;
    const int m_activeCount;
    const int m_previewInflight;
    const int m_previewActiveCount;
    BatchQueue *m_lastQueue = nullptr;
    BatchMaker m_maker;

    std::mutex m_listMutex;
    QList<AssetPtr<BatchAsset>> m_staged;
    QList<AssetPtr<BatchAsset>> m_active;
    QList<AssetPtr<BatchAsset>> m_mostlyDone;
    QList<AssetPtr<BatchAsset>> m_replaced;
    QList<AssetPtr<BatchAsset>> m_done;
    QList<AssetPtr<BatchAsset>> m_untimed;
    QHash<BatchAsset *, BaseAssetPtr> m_preflights;
    QHash<Asset *, int> m_preflightUsers;
    QElapsedTimer m_timer;
    unsigned int m_completed = 0;
    int m_errors = 0;
    // Each failed item of the timed run: its file and why, for the completion's details.
    QStringList m_failures;
    bool m_timing = false;
};

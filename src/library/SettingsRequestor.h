#pragma once

#include "AssetHub.h"
#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "DbID.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <map>
#include <mutex>

// Writes the settings of changed versions back to the catalog in the background. A change is
// recorded at once; the writers start when no change has come for the debounce interval (two
// seconds), one settings writer per changed version (VersionWriteBack::settingsWriter), so a burst
// of changes costs one write per version. A change that comes while the version's writer runs
// asks that writer to do its work over instead. A finished write that leaves the version dirty
// hands the version to the preview requestor, so that its records and preview follow.
//
// A write that fails is logged and tried again after the debounce interval; after three failures
// in a row the version waits for its next change (its settings stay dirty in memory).
//
// The timer belongs to the GUI thread, so a change on another thread posts its restart through the
// asset hub. m_mutex guards the three maps, the failure counts and the priority offset; a key is
// in at most one of m_versions and m_writers, and m_versions and m_dueTimes hold the same keys.
// Completions and the timer arrive on the GUI thread; changes come from any thread.
class SettingsRequestor : public QObject, public AssetRequestor
{
    Q_OBJECT

public:
    static constexpr int kBasePriority = 120000;
    static constexpr int kDebounceMs = 2000;
    // Failed writes in a row after which a version waits for its next change.
    static constexpr int kMostFailures = 3;

    // Made on first use and moved to the application's thread; never destroyed.
    static SettingsRequestor *instance();

    // Records a settings change of the version, once it is valid; any thread.
    void addVersion(const BaseAssetPtr &version);
    // Writes the pending settings of those versions to the catalog now, without waiting for the
    // debounce: whatever reads the catalog next (a batch or print render through a proxy) then
    // sees the latest edit. Versions not in memory, or with nothing pending, cost nothing. GUI
    // thread; takes the settings rows' write lock.
    static void writePendingNow(const QList<DbID> &versions);
    // Restarts the debounce timer; GUI thread.
    void resetTimer();
    // The quiet time after the last change before the writers start; GUI thread. Tests shorten it.
    void setDebounceInterval(int milliseconds);

    void assetComplete(const BaseAssetPtr &asset, int error) override;

    // --- inspection, for tests ---
    bool isWaiting(const DbID &id);
    bool isWriting(const DbID &id);

public slots:
    // Starts the writers of the versions whose latest change is older than now.
    void timeUp();

private:
    SettingsRequestor();

    std::map<DbID, BaseAssetPtr> m_versions;
    std::map<DbID, QDateTime> m_dueTimes;
    std::map<DbID, BaseAssetPtr> m_writers;
    // Failed writes in a row, by version; a change or a good write ends the count.
    std::map<DbID, int> m_failures;
    std::mutex m_mutex;
    // Each writer of a timeout starts a little below the one before, so that they run in the
    // order they were started.
    int m_priorityOffset = -1;
    QTimer m_timer;
};

// Restarts the settings requestor's timer on the GUI thread. Constructing one posts a second one
// to the asset hub, whose run does the restart.
class SendSettingsRequesterTimer : public AssetNotification
{
public:
    SendSettingsRequesterTimer();
    ~SendSettingsRequesterTimer() override;

    void run() override;

private:
    explicit SendSettingsRequesterTimer(bool);
};

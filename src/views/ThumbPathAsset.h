#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "DbID.h"
#include "FileWatcher.h"

#include <QMap>
#include <set>

#include <atomic>
#include <mutex>

class VersionAsset;

// What a thumbnail view shows, as the thumb path asset reads it: each item's HID with its
// version, read under the view's lock. The browser's view implements it and leaves out items
// still waiting for their versions; a null version handed over is logged and skipped.
class ThumbPathView
{
public:
    virtual ~ThumbPathView();
    virtual QMap<HID, AssetPtr<VersionAsset>> shownVersions() = 0;
};

// Tells the file watcher which files a thumbnail view shows. At every restart it collects, for
// each shown version that the watcher does not know yet, its master's image file (and, for the
// temporary database, the sidecar beside it), hands them to the watcher, and sends the files
// whose catalog record is out of date to be imported again. Versions of one master take one pass
// each; a version, master or folder that ends with an error is left out (one log line) until the
// next restart, so the run never asks a failing asset again and again. No parent, "Asset"
// allocator, CPU resource; made by the view, which keeps it.
//
// restart() comes from the GUI thread; the run's own sets (pending, handed over, left out) are
// touched only by the run.
class ThumbPathAsset : public Asset
{
public:
    // Where the records go: the file watcher, or a test's recorder.
    class Watcher
    {
    public:
        virtual ~Watcher();
        virtual QMap<HID, QString> knownHids() = 0;
        virtual void importItems(const QMap<quint64, FileWatcher::FolderFiles> &imports) = 0;
        virtual void addItems(const QMap<QString, FileWatcher::PathData> &items) = 0;
        virtual void removeItem(const HID &hid) = 0;
    };
    // Replaces the file watcher (null puts it back); the caller keeps the recorder.
    static void setWatcherForTesting(Watcher *watcher);

    enum State { Scan = 0, Register = 1, Done = 2 };

    explicit ThumbPathAsset(ThumbPathView *view);
    ~ThumbPathAsset() override;

    TMReturnStatus run() override;
    bool valid() override;
    // Scans the view again: the asset becomes not valid and is requested (unless it is running,
    // in which case the run finds the scan state at its next state change).
    void restart();
    // The view is going: a run from now on sees no items, hands nothing more to the watcher and
    // takes back what it was handing over. Returns once no run is reading the view, so the view
    // may be destroyed after it (its items letting go of their watches) even while the asset is
    // still scheduled.
    void forgetView();

private:
    // Takes a restart that came since the last look: back to scanning, with nothing handed over
    // or left out. True when there was one.
    bool takeRestart();
    void scan();
    // True when the run must end with status (a wait).
    bool mustEndRegistering(TMReturnStatus &status);
    // Whether forgetView came.
    bool viewEnded();
    enum Readiness { Ready, MustWait, LeftOut };
    // Waits for one asset of the pending HID: MustWait when the run must end with status; LeftOut
    // (the HID left out, named by what) when the asset is missing or ended with an error.
    Readiness await(const HID &hid, const BaseAssetPtr &asset, const char *what, AutoUser &user,
                    TMReturnStatus &status);
    void leaveOut(const HID &hid, const char *what);

    // Guards m_view against forgetView while a run reads the view; taken before the view's lock.
    // A run takes the watcher's lock holding neither.
    std::mutex m_viewLock;
    ThumbPathView *m_view;
    std::atomic<bool> m_valid{false};
    std::atomic<int> m_state{Scan};
    std::atomic<int> m_restarts{0};
    int m_restartsSeen = 0;
    QMap<HID, AssetPtr<VersionAsset>> m_pending;
    // Since the last restart: HIDs handed to the watcher, and HIDs left out for an error.
    std::set<HID> m_handed;
    std::set<HID> m_leftOut;
    // The HID whose asset the run waits for, and the asset.
    HID m_waitingHid;
    BaseAssetPtr m_waitingFor;
};

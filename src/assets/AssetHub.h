#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "ContainerChildItem.h"
#include "TMMangler.h"

#include <QEvent>
#include <QList>
#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

class AssetRequestor;
class ContainerAsset;

// A notice that the asset hub runs on the GUI thread. Other subsystems derive their own kinds
// (settings changes, work status, queue events, ...) and send them through the same hub.
//
// Each kind here follows one pattern: its public constructor takes the payload and sends a
// second notice, built by a private constructor that stores the payload, to the hub; the object
// the caller built stores nothing and is discarded. Constructing a notice is thus the whole act
// of sending it: NotifyAssetChanged{asset};
class AssetNotification
{
public:
    AssetNotification() = default;
    virtual ~AssetNotification();
    AssetNotification(const AssetNotification &) = delete;
    AssetNotification &operator=(const AssetNotification &) = delete;

    virtual void run() = 0;
};

// The Qt event that carries a notice to the hub. It owns the notice: destroying the event,
// delivered or not, deletes the notice and so releases what it holds.
class EnvelopeEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(4242);

    explicit EnvelopeEvent(AssetNotification *notification) : QEvent(kType), m_notification(notification) {}
    ~EnvelopeEvent() override;

    AssetNotification *notification() const { return m_notification; }

private:
    AssetNotification *m_notification;
};

// Calls the asset's requestors: each requestor registered when the list was made, in the order
// of registration, at most once, and only while that registration lasts. A requestor removed
// before its turn (by an earlier callback, or by itself) is skipped; one registered meanwhile
// is not called, even a removed one registered again or a new one at a removed one's address.
// The list holds the asset's requestor lock from construction to destruction, so other threads
// cannot add or remove requestors of the asset meanwhile; the lock is recursive, so the
// callbacks themselves can.
class AssetCallbackList
{
public:
    explicit AssetCallbackList(const BaseAssetPtr &asset);
    ~AssetCallbackList() = default;
    AssetCallbackList(const AssetCallbackList &) = delete;
    AssetCallbackList &operator=(const AssetCallbackList &) = delete;

    // Moves to the next requestor that is still registered; false past the end.
    bool next();
    // The current requestor, or null outside the list.
    AssetRequestor *requestor() const;
    // Whether the requestor was registered when the list was made.
    bool contains(const AssetRequestor *requestor) const;
    bool isEmpty() const { return m_snapshot.empty(); }

private:
    struct Entry
    {
        AssetRequestor *requestor;
        TMRequestor *key; // the same object, as the asset keys it
        quint64 registration;
    };

    // Destroyed in reverse order: the lock is released before the asset is let go.
    BaseAssetPtr m_asset;
    std::unique_lock<std::recursive_mutex> m_locker;
    std::vector<Entry> m_snapshot;
    int m_index = -1;
};

// The asset completed a run with the error code: assetComplete of each requestor.
class NotifyAssetComplete : public AssetNotification
{
public:
    NotifyAssetComplete(const BaseAssetPtr &asset, int error);
    void run() override;

private:
    NotifyAssetComplete(bool, const BaseAssetPtr &asset, int error);

    BaseAssetPtr m_asset;
    int m_error = 0;
};

// The asset changed: assetChanged of each requestor.
class NotifyAssetChanged : public AssetNotification
{
public:
    explicit NotifyAssetChanged(const BaseAssetPtr &asset);
    void run() override;

private:
    NotifyAssetChanged(bool, const BaseAssetPtr &asset);

    BaseAssetPtr m_asset;
};

// Children were added to a folder or stack container: containerChildrenAdded of each requestor,
// then the change hub's container snoopers. The notice keeps its own copy of the entries.
class NotifyChidrenAdded : public AssetNotification
{
public:
    NotifyChidrenAdded(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);
    void run() override;

private:
    NotifyChidrenAdded(bool, const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);

    AssetPtr<ContainerAsset> m_container;
    QList<ContainerChildItem> m_children;
};

// Children were removed from a container: containerChildrenRemoved, then the snoopers.
class NotifyChidrenRemoved : public AssetNotification
{
public:
    NotifyChidrenRemoved(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);
    void run() override;

private:
    NotifyChidrenRemoved(bool, const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);

    AssetPtr<ContainerAsset> m_container;
    QList<ContainerChildItem> m_children;
};

// Memory ran out: the first one in the process tells the user and ends the program.
class NotifyHeapExhausted : public AssetNotification
{
public:
    NotifyHeapExhausted();
    void run() override;

private:
    explicit NotifyHeapExhausted(bool);
};

// Writing to the disk failed: the first one in the process tells the user and ends the program.
class NotifyDiskError : public AssetNotification
{
public:
    NotifyDiskError();
    void run() override;

private:
    explicit NotifyDiskError(bool);
};

// Brings every asset event to the GUI thread. Any thread sends a notice; the hub posts it to
// itself as a Qt event, and the GUI thread's event loop runs it there, in posting order. The
// hub is also the scheduler's monitor, which turns the completion of an asset that has
// requestors into a completion notice, and the assets' notice sink.
class AssetHub : public QObject, public TMMonitor, public AssetNoticeSink
{
    Q_OBJECT

public:
    // How the program ends after a fatal notice, given the exit code.
    using Shutdown = std::function<void(int exitCode)>;

    // The one hub, made on first use; it lives on the application's thread and installs itself
    // as the scheduler's monitor and as the assets' notice sink. Never destroyed.
    static AssetHub *instance();

    // Takes the notice and posts it to the hub; any thread, returns at once. While a gathering is
    // open on the thread, the notice is kept in it instead.
    virtual void send(AssetNotification *notification);

    // While one is open on a thread, the notices that thread sends to the hub are kept, in the
    // order sent, and posted as one event when the outermost gathering closes; the GUI thread
    // then runs them one after the other, each as it would have run alone (a failing notice is
    // logged and the next still runs). A job that announces a batch of changes at once (a folder
    // import's metadata nodes and their ancestors, a notice each) so wakes the GUI thread and
    // takes its lock of the posted events once. Notices of other threads are not held: what they
    // post meanwhile may run first. The thread must not wait for the GUI thread while one is
    // open, and the GUI thread opens none.
    class Gathering
    {
    public:
        Gathering();
        ~Gathering();
        Gathering(const Gathering &) = delete;
        Gathering &operator=(const Gathering &) = delete;
    };

    // Runs the work on the GUI thread when its event loop next comes round, after the notice (or
    // the handler of a change) that posts it has returned: a box goes this way, since its own loop
    // would deliver the notices queued behind inside this one, while the asset's requestor lock
    // or the change hub's lock is still held. An exception from the work is logged, never let
    // through the event loop. Any thread. Work that never runs (the program closing down) is
    // destroyed unrun, so whoever waits for it learns that from what it holds.
    static void afterNotice(std::function<void()> work);
    // Whether the GUI thread is inside a notice now (false on every other thread).
    static bool deliveringNotice();

    // Tells the user, once, that the disk cannot be written at where (what failed, naming the
    // folder or file) and ends the program (decision 3600). From the first call on writesStopped()
    // answers true, and the catalogs refuse every write, so that they stay as last committed. Any
    // thread; it only posts the notice and returns, so that the caller unwinds and lets go of the
    // catalog connections it holds: a worker that waited here held them while the GUI thread waited
    // for them, and neither the box nor a signal could end the program.
    static void diskError(const QString &where = QString());
    // Whether a disk error was reported in this run (until setShutdown arms the notices again).
    static bool writesStopped();
    // Whether a fatal box was shown and the program's end asked for: a start still under way
    // (no event loop to end yet) goes to its shut-down instead of the loop.
    static bool endRequested();

    // Replaces the way the program ends after a fatal notice (by default: close every window
    // and end the event loop with the code) and arms both fatal notices again, as at start-up
    // (writes are allowed again).
    // For tests; an empty function puts the default back. Returns the one installed before.
    static Shutdown setShutdown(Shutdown shutdown);

    // --- TMMonitor ---
    void taskQueued(TmTask *task) override;
    void taskComplete(TmTask *task, int error) override;
    void taskHeapExhausted(TmTask *task) override;

    // --- AssetNoticeSink ---
    void assetChanged(Asset *asset) override;
    // Only folder and stack containers send children notices; others are ignored.
    void childrenAdded(Asset *asset, const QList<ContainerChildItem> &children) override;
    void childrenRemoved(Asset *asset, const QList<ContainerChildItem> &children) override;

protected:
    void customEvent(QEvent *event) override;

private:
    AssetHub();

    friend class NotifyHeapExhausted;
    friend class NotifyDiskError;
    // The first of a kind posts the box, so that it runs from the event loop rather than inside
    // the notice: its own loop delivers further events, whose handlers may fail as well.
    static void postFatal(bool memory);
    // Shows the fatal message, then ends the program.
    static void fatal(bool memory);
};

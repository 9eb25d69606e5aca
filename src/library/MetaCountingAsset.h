#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "DbSpec.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class MetaCountingRelay;
class NContainerAsset;

// The numbers the metadata browser shows beside its nodes: for every value under an expanded
// node, how many distinct versions carry it, summed over the mounted catalogs.
//
// Keys are metadata browse keys (MetaDataPathCache.h): "" is the root, ";Rating" a top-level node,
// ";Rating;3" its value 3. The asset keeps the top-level keys (with kTopLevelMarker instead of a
// number) and, for every active key (a node the user expanded: addPath), the counts of its
// children, read from the Browse rows of the key's node (its id in each catalog comes from the
// path cache). A key has children when some mounted catalog has a node with its path; that node's
// type text is published with it.
//
// The scope is the container given with setContainer: every version of every mounted catalog
// when it contains the world, else the container's member versions. The container's signals, its
// children notices and the catalog manager's mounts keep the counts current; outside the browser,
// the commands that change versions' metadata call uncount before and recount after the change,
// and those reach every live counting asset.
//
// Passes run as tasks on the CPU resource. The first counts everything active; later passes count
// only what changed: the versions queued since, subtracted or added per active key and catalog,
// and the keys newly expanded. A full recount (a new container, a mount, a refinement change, a
// change of the container's containing the world) starts again from nothing. Restart requests are
// collected for 20 ms, and retried every 200 ms while a pass is due or running, so that a burst
// costs one pass. The asset is valid (Counted) when its published results are current; every
// completed pass tells its requestors (assetComplete), which then read results().
//
// Threads and locks: the operations for the browser run on the GUI thread, restartAsset on any
// (it is handed to the GUI thread). m_mutex guards the queued work, the published results, the
// container pointer and the scope flag; a pass holds it only to take its work and to publish, and
// never runs a statement under it. The state changes under the wait list's lock, which a pass
// takes only to end a cycle; the wait list's lock comes before m_mutex. The registry lock guards
// the list of live assets alone: uncount and recount copy it and let it go before they wait.
//
// The asset's Qt side (its timer, the catalog manager's and the container's signals) is a relay
// object that lives and dies on the GUI thread, since the asset's last reference may go on a
// worker at the end of a pass.
class MetaCountingAsset : public Asset, public AssetRequestor
{
public:
    // The count of a top-level key: negative, so the browser shows no number, and never pruned.
    static constexpr int kTopLevelMarker = int(0xF0000000);
    // How many version ids (and paths) go into one statement.
    static constexpr int kIdsPerStatement = 500;

    enum State { Reset = 0, Counted = 1, Updating = 2 };

    // The published results, one consistent copy.
    struct Results
    {
        QMap<QString, int> counts;
        QMap<QString, bool> hasChildren;
        QMap<QString, QString> types;
    };

    // A clock in milliseconds (only differences are used), for the restart delays.
    using Clock = std::function<qint64()>;

    // On the GUI thread. Starts in Reset, counting nothing until a container is set.
    MetaCountingAsset();
    ~MetaCountingAsset() override;

    // --- for the browse model; GUI thread ---
    // Waits until the current pass has ended, then counts within the container's scope from
    // nothing. An empty container counts nothing and leaves the results as they are.
    void setContainer(const AssetPtr<NContainerAsset> &container);
    // The node of the key was expanded: its children are counted and kept current.
    void addPath(const QString &key);
    // The node of the key was collapsed: its children and those of its expanded descendants are
    // no longer kept current; expanding it again counts them afresh.
    void removePath(const QString &key);
    Results results();
    // The published count of the key, 0 when it has none.
    int count(const QString &key);
    bool hasChildren(const QString &key);
    QString type(const QString &key);
    int state() const { return m_state.load(std::memory_order_acquire); }

    // --- the asset ---
    bool valid() override;
    TMReturnStatus run() override;

    // --- restarts ---
    // Asks for a pass after the collecting delay (a full recount with fullReset). Any thread.
    void restartAsset(bool fullReset = false);
    // The container's containing the world changed (the pass itself notices how).
    void countEverything(bool all);
    // A full recount.
    void recount();
    // A catalog was mounted or unmounted: a full recount when the scope is every catalog.
    void handleMount(DbIndex db);
    void handleUnmount(DbIndex db);

    // --- the container's notices (GUI thread) ---
    // Its members changed: the next pass counts those that joined and subtracts those that left.
    void containerChildrenAdded(const AssetPtr<NContainerAsset> &container,
                                const QList<QPair<HID, DbID>> &children) override;
    void containerChildrenRemoved(const AssetPtr<NContainerAsset> &container,
                                  const QList<QPair<HID, DbID>> &children) override;
    using AssetRequestor::containerChildrenAdded;
    using AssetRequestor::containerChildrenRemoved;

    // --- every live counting asset; GUI thread, holding no catalog query ---
    // The commands that change versions' metadata call uncount before the change (or before the
    // versions go) and recount after it (or after new versions got their rows), around the whole
    // change: every counting asset takes the versions out of its counts as their Browse rows are
    // now, and adds them back as they are then. Each returns when every asset has counted again.
    // A version that an asset's scope does not hold changes nothing there. Within a container
    // the members are the container's: a version uncounted is left out until the next pass (the
    // one recount runs), which counts whatever members are not counted.
    static void uncount(const QList<DbID> &versions);
    static void recount(const QList<DbID> &versions);
    // New versions whose Browse rows were just committed (an import's batch): every counting
    // asset adds them at its next pass, as recount does, without waiting. Any thread; the caller
    // holds no catalog query.
    static void countNew(const QList<DbID> &versions);

    // --- timing; for tests and benchmarks ---
    // Replaces the clock of the restart delays (an empty one puts the system's back). The relay's
    // timer wakes the asset when a delay is due by this clock; checkTimers does it at once.
    void setClock(Clock clock);
    void checkTimers();
    // Whether a restart waits for its delay.
    bool restartPending() const { return m_restartPending; }
    // How many passes have begun counting, and how many counting statements they ran.
    int passes() const { return m_passes.load(std::memory_order_relaxed); }
    int statements() const { return m_statements.load(std::memory_order_relaxed); }

private:
    friend class MetaCountingRelay;

    static void tell(const QList<DbID> &versions, bool removed);
    // Queues the versions for subtracting or adding; the pass keeps what its scope holds.
    void takeVersions(const QList<DbID> &versions, bool removed);
    // Turns a pending restart into a queued pass, now (GUI thread).
    void restartNow();
    void doRestartAsset();
    void armTimer();
    qint64 now() const;
    static QList<AssetPtr<MetaCountingAsset>> registered();

    // One cycle of a pass (MetaCountingPass.cpp); fromNothing in the state Reset.
    void countCycle(bool fromNothing);

    // The counting scope and the results; under m_mutex.
    std::mutex m_mutex;
    AssetPtr<NContainerAsset> m_container;
    bool m_all = false;
    QMap<quint64, QList<DbID>> m_addedVersions;
    QMap<quint64, QList<DbID>> m_removedVersions;
    QList<QString> m_addPaths;
    QList<QString> m_removePaths;
    // Expanded keys a running pass has taken and not yet published as active.
    QList<QString> m_addingPaths;
    QMap<QString, int> m_counts;
    QMap<QString, bool> m_hasChildren;
    QMap<QString, bool> m_activePaths;
    QMap<QString, QString> m_types;
    // Keys made inactive by collapsing an ancestor, with the number of collapsed ancestors (their
    // own collapse included), and, within a container, the versions whose rows are counted, per
    // catalog in ascending order; the pass alone reads and writes them.
    QMap<QString, int> m_inactivePaths;
    QMap<quint64, QList<quint64>> m_counted;

    std::atomic<int> m_state{Reset};
    std::atomic<bool> m_fullReset{true};
    std::atomic<int> m_passes{0};
    std::atomic<int> m_statements{0};

    // The restart delays; GUI thread only. -1: not running.
    bool m_restartPending = false;
    qint64 m_restartDue = -1;
    qint64 m_retryDue = -1;
    Clock m_clock;
    MetaCountingRelay *m_relay;
};

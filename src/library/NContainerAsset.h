#pragma once

#include "ContainerCondition.h"
#include "IoAsset.h"
#include "RefinementStrings.h"
#include "SnooperHub.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QPair>

#include <atomic>
#include <functional>

class QTimer;

// The live collection behind a browsable view: one folder, several folders with or without their
// sub-folders, a search or the metadata browser's refinements, in one catalog or in all mounted
// ones. It finds the Container entries (HIDs) that belong to it with one statement per catalog,
// keeps them current while settings and container children change, and tells its requestors on
// the GUI thread which entries joined and which left. A container over whole catalogs without
// conditions computes nothing and "contains the world": its consumers take every version.
//
// Set-up (the initialize forms) happens on the GUI thread, where the object and its timer live;
// a live container set up again is then passed to reinitialized(). run() works on an IO worker.
// The snoops come on the GUI thread; they queue the entries concerned (or a restart from nothing
// when the set of source containers changed) and start a zero-interval timer, so a burst of
// changes costs one revalidation.
//
// The container lock is the wait list's mutex (lock()/unlock()). It guards the state, the queued
// entries, the reset and clean flags, the member maps, the version strings, the collected sources
// and the definition (mode, catalogs, container ids, conditions), which run() copies at the start
// of each pass. run() lets it go while its statements run and while it waits for the file-system
// cleaner. The snoops take it inside the change hub's lock.
//
// Stored conditions are never run as written: each is compiled (ContainerCondition) when the
// container is set up, and a condition that is refused leaves the whole container empty, with
// conditionError() saying why.
class NContainerAsset : public QObject, public IoAsset, public SettingsSnooper, public ContainerSnooper
{
    Q_OBJECT

public:
    // Makes the file-system cleaner for a single source container of the cache catalog; its
    // subsystem installs it at start-up. Without one the cleaning is skipped.
    using FsCleanerMaker = std::function<BaseAssetPtr(const DbID &container)>;
    static void setFsCleanerMaker(FsCleanerMaker maker);
    static bool hasFsCleanerMaker() { return bool(fsCleanerMaker()); }

    // The "NContainer" allocator's maker passes that allocator, which indexes the container by
    // its id; a view's own container (no allocator given) joins the general asset list.
    explicit NContainerAsset(Allocator *allocator = nullptr);
    ~NContainerAsset() override;

    // --- set-up; GUI thread ---
    // From a catalog container: a query container (no folder, no stack, a description) covers
    // its catalog with the description as the condition; any other covers its own entries.
    void initialize(const DbID &id);
    // From a Container entry: the container that holds the entry, as above.
    void initialize(const HID &hid);
    // Whole catalogs (mode 1); an empty list means every mounted catalog.
    void initialize(const RefinementStrings &refinements, const QList<quint64> &databases);
    // Explicit containers (mode 2), with all their sub-containers when asked (mode 3); in mode 2
    // a child container that is no folder (a stack) is taken too.
    void initialize(const RefinementStrings &refinements, const QList<DbID> &containers, bool withSubContainers);

    // --- the asset ---
    CatalogKind catalogKind() const override { return CatalogKind::QueryContainer; }
    bool valid() override;
    TMReturnStatus run() override;
    QString caption() override;

    // --- snoops; GUI thread ---
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                Settings *change) override;
    void snoopedSettingsChanged(const QList<DbID> &versions, Settings *change) override;
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                       const QList<ContainerChildItem> &children) override;
    void snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset> &container,
                                         const QList<ContainerChildItem> &children) override;
    void snoopedContainerUserOrderChanged(DbID) override {}
    void snoopedVersionsMastersDirty(const QList<DbID> &) override {}

    // --- queries ---
    DbID id() const { return m_id; }
    bool isSingleSource() const { return m_singleSource; }
    DbID singleSourceContainerId() const { return m_singleSource ? m_singleSourceId : DbID(); }
    bool containsTheWorld() const;
    RefinementStrings refinements() const { return m_refinements; }
    // Why a condition was refused, naming the catalog and the character; empty when all compiled.
    QString conditionError() const { return m_conditionError; }
    // Copies of the members (entry to object) and of the inverse; they take the container lock
    // unless the caller holds it.
    QMap<HID, DbID> entries();
    QMultiMap<DbID, HID> locations();
    void lock();
    void unlock();
    // The comma-separated row numbers of the member versions of a catalog ("12,15,17"), empty
    // when it has none. The caller holds the container lock; the reference lasts while it does.
    const QString &versionString(quint64 database);
    bool hasVersionStrings();
    void buildVersionStrings();
    void reset() {}
    void reload() {}
    // The folder-container notices of the base stay reachable beside this class's own.
    using IoAsset::sendChildrenAdded;
    using IoAsset::sendChildrenRemoved;

    // For inspection: the statement of a full pass over one catalog as run() builds it ("?" for
    // bound values), and the entries queued for a check.
    QString statementFor(quint64 database);
    QList<HID> queuedEntries();

signals:
    void containsTheWorldChanged(bool containsTheWorld);
    void refinementsChanged();

public slots:
    // The definition changed after set-up: waits until the container is valid, queues every
    // member for a check and rebuilds. GUI thread only.
    void reinitialized();
    // The timer's slot: rebuilds unless a run is queued or running (that run checks the queued
    // entries).
    void revalidate();

private:
    // What run() works from; copied under the lock at the start of each pass.
    struct Definition {
        int mode = 0;
        bool wholeCatalogue = false;
        QList<quint64> databases;
        QList<DbID> containerIds;
        QMap<quint64, ContainerCondition> conditions;
        bool refused = false;
    };
    struct FoundRow {
        HID entry;
        DbID object;
        int type = 0;
    };
    using CollectedSources = QMap<quint64, QList<DbID>>;

    // Forms 3 and 4; the caller has set the mode-specific lists.
    void setUp(const RefinementStrings &refinements, int mode, const QList<quint64> &databases,
               const QList<DbID> &containers);
    void sendChildrenAdded(QList<QPair<HID, DbID>> *children);
    void sendChildrenRemoved(QList<QPair<HID, DbID>> *children);
    // Starts the revalidation timer on the object's thread; the container keeps itself alive
    // until the timer's slot has run. The caller holds the wait-list lock.
    void scheduleRevalidation();
    // A start sent from another thread, on the timer's thread, with the reference it carries.
    void startHeldTimer();
    void queueEntriesOf(const DbID &version);

    // run()'s parts. Each statement runs without the lock.
    static FsCleanerMaker fsCleanerMaker();
    // The SQL of one statement on a catalog (entries: a check of those), values to bind.
    static QString statementText(const Definition &definition, quint64 database, const QList<DbID> &sources,
                                 const QList<HID> &entries, QVariantList &values);
    // True when the run must wait for the cleaner of the source (status holds the wait).
    bool waitForCleaner(const DbID &source, TMReturnStatus &status);
    void addContainersRecursive(const DbID &id, int mode, CollectedSources &sources, QMap<DbID, bool> &collected);
    void rebuild(const Definition &definition);
    void check(const Definition &definition, const QList<HID> &pending);
    static bool isOpenCatalog(quint64 database);
    // Runs one statement on a catalog; false (logged) when it failed.
    bool select(const Definition &definition, quint64 database, const QList<DbID> &sources, const QList<HID> &entries,
                QList<FoundRow> &rows);
    // The caller holds the lock.
    void addLocation(const DbID &object, const HID &entry, int type);
    void clearMembers();
    void dropMembersOf(quint64 database);

    DbID m_id;
    DbID m_singleSourceId;
    bool m_needsFsClean = false;
    bool m_singleSource = false;
    bool m_wholeCatalogue = false;
    RefinementStrings m_refinements;
    QList<quint64> m_databases;
    QList<DbID> m_containerIds;
    CollectedSources m_sourcesByDb;
    QMap<DbID, bool> m_collectedSources;
    int m_mode = 0;
    std::atomic<int> m_state{0};
    QList<HID> m_pending;
    bool m_resetPending = false;
    QTimer *m_timer;
    QMap<HID, DbID> m_members;
    QMultiMap<DbID, HID> m_locations;
    QMap<DbID, bool> m_nonVersions;
    QMap<quint64, QString> m_versionStrings;
    BaseAssetPtr m_fsCleaner;
    QMap<quint64, ContainerCondition> m_conditions;
    QString m_conditionError;
    // The reference the started timer holds, under the wait-list lock.
    bool m_timerHolds = false;
    SnooperRegistration m_snooping{this};
};

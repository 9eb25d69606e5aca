#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "ContainerInfo.h"
#include "FilterEntry.h"
#include "FilterSpec.h"
#include "SnooperHub.h"
#include "ThumbFilterDbConnection.h"
#include "ThumbFilterOrder.h"
#include "ThumbFilterWorkerFill.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MSqlQuery;
class NContainerAsset;
class SelectionList;
class SelectionRecord;

// The sort and filter object of one container shown by a thumbnail view. It keeps the
// container's entries as rows of a table in its own in-memory database (the filter table, in the
// connection's main database): two sort keys per row (each twice: as used and as computed for the entry itself), user
// order, rating, label, flag, the selected flag and the parent container. Catalogs are attached
// while their rows are read, so keys are computed by insert-selects over the catalog tables, and
// SQLite filters. The rows that pass are sorted here, in the order SQLite's ORDER BY gives
// (FilterSortValue): read straight off SQLite's statement and sorted in code, the output of a
// large folder costs a part of what SQLite's sorter and Qt's driver values cost. A table in which
// a version has two rows is listed by SQLite, grouped. The result is an ordered list of
// FilterEntry records with visible and total counts, and per-stack records.
//
// Stack members carry the keys of their stack's representative (its passing member of lowest
// user order; under the user-order sort the stack's own place in its parent), so a stack stays
// together wherever the sort puts it.
//
// Changes are batched: container notices and change-hub listeners only queue HIDs and restart a
// zero-interval timer, and one postUpdate applies a burst. A statement that fails is logged and
// drops the pass: the table goes back to what it held before and the last output stays.
//
// A burst under the sort fields the table was filled for costs what the burst holds, not what the
// folder holds (a browse import tells its folder in batches): the output keeps every entry's sort
// keys, only the rows the burst added or changed are read and sorted (the stacks they joined or
// left with theirs), and those merge into the kept order in the same order SQLite's ORDER BY
// gives. A table in which a version has two rows, a sort change, a filter or order change and a
// user-order reload build the output whole.
//
// The first output of an empty table is shown without the table: the told rows are read from the
// catalog once, filtered, given their stack keys and sorted here, and the view hears of them
// before SQLite inserts a row (the insert of a large folder costs more than reading and sorting
// it). From the update timer (as the program runs every pass) the rows are read in slices of about
// kFillSliceMs each, the stacks' keys take a slice of their own, and the sort and the output
// another: a folder of 100,000 held the window for 90 ms and more in one. The table takes the same
// rows afterwards, in slices too (it held the window for up to 0.8 s in one), and only when it is
// needed: the first change that reads it starts the slices and waits for them (a pass of the
// update timer, a filter, a sort field, a user order, a selection that a filter showing the
// selected reads), or the fill starts by itself once the folder has been shown for
// kIdleFillMs. A folder is shown, painted and scrolled first; its table costs twice what showing
// it costs. What the table is not needed for goes on without it: a direction sorts the kept keys,
// a selection marks the table as it fills, a stack's records are read for the stacks the output
// holds, a settings change is looked up once the table is there. A change that waits leaves the
// shown output as it was until the fill ends, then builds it whole. A first output made by a
// straight call of postUpdate (the tests, the benches) is filled from a zero timer, and every
// reader that comes before the last slice fills the rest at once (fillTable), as every caller
// outside the timers expects.
//
// Once a first output came from the update timer (the program's filter), an output built whole
// (a sort field, a filter, a direction, a pass that rebuilds) is read off the table in slices of
// about kFillSliceMs, and sorted on the filter's own worker thread from those rows, moved to it;
// the GUI thread swaps the sorted output in and emits containerChanged in a short turn of its
// own. Until then the last output stays shown, whole and unchanged, so a view sees the output
// change only with the signal. A later change that builds the output supersedes a rebuild in
// progress (the worker's answer to an older one is dropped); a pass of the update timer waits for
// the rebuild and runs after the swap, so a catalog change told meanwhile is applied to the new
// output; a write to the table between the slices (SQLite's count of changed rows moved) reads
// it again from its first row. A sort field or user order changed once the table is filled puts
// its rows back under the new keys in the fill's slices, the output waiting for them as above.
// Direct callers of the other filters (the tests, the benches) get their output at once, as
// before.
//
// Over catalogs in WAL mode, the table of the program's first output is not filled in slices: a
// worker makes it from the catalogs on an in-memory connection of its own while the GUI thread
// reads and shows the output, with its selected marks and stack keys, and the filter's connection
// takes that database's image whole (WorkerFill). Changes wait for it as they wait for the slices;
// a sort field or user order changed meanwhile lets it go for one under the new keys, and a
// selection or filter changed meanwhile marks and keys the stacks again once it is here. A catalog
// with a rollback journal (its reader would hold the writer's commit back) and a worker that
// fails keep the slices.
//
// The view owns the filter and makes a new one for every container it shows. Everything but the
// rebuild's sort and the worker's fill runs on the GUI thread; those workers see only what was
// moved to them, never the filter's connection or members. Nothing here writes a catalog.
class ThumbFilter : public QObject,
                    public AssetRequestor,
                    public SettingsSnooper,
                    public ContainerSnooper,
                    public StackSnooper
{
    Q_OBJECT

public:
    // 0 ascending; anything else descending.
    using SortOrder = int;

    ThumbFilter();
    ~ThumbFilter() override;

    void setSelectionList(SelectionList *list) { m_selectionList = list; }
    void setContainer(const AssetPtr<NContainerAsset> &container);
    bool isSingleSource() const;
    DbID singleSourceContainerId() const;

    // --- asset notices ---
    void assetComplete(const BaseAssetPtr &asset, int error) override;
    void settingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *, bool) override {}
    void containerChildrenAdded(const AssetPtr<NContainerAsset> &container,
                                const QList<QPair<HID, DbID>> &children) override;
    void containerChildrenRemoved(const AssetPtr<NContainerAsset> &container,
                                  const QList<QPair<HID, DbID>> &children) override;
    virtual void containerChildrenChanged(const AssetPtr<NContainerAsset> &container,
                                          const QList<QPair<HID, DbID>> &children);
    using AssetRequestor::containerChildrenAdded;
    using AssetRequestor::containerChildrenRemoved;

    // --- change hub ---
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                Settings *change) override;
    void snoopedSettingsChanged(const QList<DbID> &versions, Settings *change) override;
    void snoopedVersionsMastersDirty(const QList<DbID> &) override {}
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                       const QList<ContainerChildItem> &children) override;
    void snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset> &container,
                                         const QList<ContainerChildItem> &children) override;
    void snoopedContainerUserOrderChanged(DbID container) override;
    void snoopedStackStateChanged(const DbID &stack, bool open) override;

    // Whether a settings change can reach the table's columns or keys: one that holds a
    // browsable option (rating, label, flag) in its main layer, or one that cannot be examined.
    static bool changeReachesTable(Settings *change);

    // --- the output ---
    static QString createFilterString(const FilterSpec &spec);
    FilterSpec filterSpec() const { return m_filterSpec; }
    int sort1() const { return m_sort1; }
    // Entries that pass the filter, and distinct versions in the table (0 before the first
    // rebuild).
    int visibleCount() const { return int(m_visible.size()); }
    int totalCount() const { return m_outputList ? int(m_outputList->size()) : 0; }
    // The entry at the index, 0 to totalCount() - 1; the first visibleCount() are the output.
    const FilterEntry &operator[](int index) const;
    void rebuildOutputList();
    void reloadUserOrder();

    // --- stacks ---
    bool isAStack(const DbID &stack) const { return m_containerInfo.contains(stack); }
    bool stackIsOpen(const DbID &stack) const { return m_containerInfo.value(stack).isOpen(); }
    unsigned int stackCount(const DbID &stack) const { return m_containerInfo.value(stack).childCount(); }

    // Puts the rows of a first output into the table when they are not there yet (every pass does
    // it first, and the fill's timer in slices after the first output). False, logged, when a
    // statement failed: the table is left empty and the rows stay due.
    bool fillTable();
    bool tableFillDue() const { return m_pendingFill != nullptr || m_firstRead != nullptr; }
    // Whether a first output's fill, part way or not begun, is what a change waits for (the output
    // came from the update timer's slices); such changes start the slices rather than fill at once.
    bool fillWaits() const { return !m_firstRead && m_pendingFill && m_pendingFill->waits; }
    // Whether the first output is still being read in slices (the output is empty until then).
    bool firstOutputDue() const { return m_firstRead != nullptr; }
    // Whether an output built whole is being read in slices or sorted on the worker: the output
    // shown is the one before it until containerChanged.
    bool rebuildDue() const { return m_rebuild != nullptr; }
    // For tests: every slice of the read's and the fill's timer takes this many entries (0: sized
    // by time).
    static void setFillSliceForTests(qsizetype ids);
    // For tests: the spacing of merges that only add entries (without an argument, the program's).
    static void setMergeSpacingForTests(int ms = kMergeSpacingMs) { s_mergeSpacingMs = ms; }
    // How long a first output of the update timer waits for a reader before its table is filled
    // anyway. A second: the first screen of a large folder is painted and its thumbnails asked
    // for before the fill's slices take turns of the GUI thread.
    static constexpr int kIdleFillMs = 1000;
    // For tests and benches: another wait than kIdleFillMs.
    static void setIdleFillDelay(int ms);
    // For tests: called on the worker before each rebuild's sort (a test holds a sort there to
    // tell a change while it runs). Set while no rebuild runs; empty for none.
    static void setSortGateForTests(std::function<void()> gate);
    // For tests: asked on the GUI thread before each slice of a rebuild's read; false holds the
    // read (asked again a millisecond later), so that a change is told while the read is part
    // done whatever the machine's pace. Empty for none.
    static void setRebuildSliceGateForTests(std::function<bool()> gate);

    // For tests: whether a first output of the update timer over catalogs in WAL mode fills its
    // table on a worker (the program's way; otherwise in slices, as a catalog with a rollback
    // journal fills it), and a gate called on the worker before it reads a catalog (a test holds
    // it there to tell changes meanwhile). Empty for none.
    static void setWorkerFillsForTests(bool on) { s_workerFills = on; }
    static void setWorkerFillGateForTests(std::function<void()> gate);
    // For tests: until no worker's fill runs or waits to run (one let go included).
    static void waitForWorkerFillsForTests();
    // Whether a worker makes the table now.
    bool workerFillDue() const { return workerFillRunning(); }

    // For tests: the table's name and the private connection, the table filled.
    const QString &tableName() const { return m_tableName; }
    ThumbFilterDbConnection &connection()
    {
        fillTable();
        return m_connection;
    }
    // The same as the table stands, a fill in slices perhaps part way.
    ThumbFilterDbConnection &connectionAsItIs() { return m_connection; }

signals:
    void containerChanged();

public slots:
    void postUpdate();
    void postContainerInfoUpdate();
    void setSort1(int field);
    void setOrder1(ThumbFilter::SortOrder order);
    void setSort2(int field);
    void setOrder2(ThumbFilter::SortOrder order);
    void setOrders(ThumbFilter::SortOrder order);
    void setFilterSpec(FilterSpec spec);
    void updateSelection(QList<SelectionRecord> &added, QList<SelectionRecord> &removed,
                         QList<SelectionRecord> &changed);

private:
    // Thrown by a failed statement; the slot that started the pass catches it.
    struct PassFailed {
        QString reason;
    };

    // Runs the statement on the private connection, with values bound in order; a failure is
    // logged with the reason and thrown as PassFailed.
    void run(MSqlQuery &query, const QString &statement, const char *reason, const QVariantList &values = {});
    // Returns the rows the statement changed.
    int runOnTable(const QString &statement, const char *reason, const QVariantList &values = {});
    // Attaches the catalog, and lets go of another one attached, or throws PassFailed. One
    // catalog at a time (SQLite attaches ten databases at most, and each catalog takes two); the
    // last one stays attached between passes, so a browse's batches do not attach it every time.
    void useCatalog(DbIndex catalog);
    // Logs the failed pass and puts the connection back to no attachment.
    void dropPass(const PassFailed &failure, const char *pass);

    // The filter table and the id table, with the filter table's indexes unless not indexed.
    void initializeTable(bool indexed = true);
    // The temporary table of the ids a pass adds (runs of them, ThumbFilterDbConnection::storeRanges),
    // for its insert to join.
    QString idsTable() const { return m_tableName + QStringLiteral("_ids"); }
    void createIndexes();
    // Makes the filter table's indexes when it has none yet: before any row goes in (every pass
    // fills the table first). A failure is logged and leaves the table without them.
    void indexTable();
    void dropIndexes();
    void repopulateTable();
    void repopulateTableInner();
    // A rebuild of every key before the first output's fill: the fill starts again under the
    // table's new fields and the output waits for it (false when the part filled could not go).
    bool refillUnderNewKeys();
    // The same for a filled table of the program's filter: its rows are taken out and put back
    // under the new keys in the fill's slices, the output waiting for them (false, nothing
    // changed, when the rows could not be read).
    bool refillInSlices();
    // The fill waited for, under the sort keys set now, from a first slice sized afresh.
    bool awaitFillUnderTheKeys();
    // Inserts the rows of the entries the condition on the Container row C names, with the tables
    // joined before C (`from`, "... cross join "), their sort keys computed for the filled sort
    // fields; the catalog is attached.
    int insertKeyedRows(DbIndex catalog, const QString &from, const QString &condition)
    {
        return insertKeyedRows(catalog, from, condition, m_sort1, m_sort2);
    }
    int insertKeyedRows(DbIndex catalog, const QString &from, const QString &condition, int sort1, int sort2);
    // The statement of insertKeyedRows.
    // The parents' rows from the catalog's Container table, or from the table named.
    QString keyedInsert(DbIndex catalog, const QString &from, const QString &condition, int sort1, int sort2,
                        const QString &parents = QString());
    // The same rows with the parent's isStack given by the function the worker's connection
    // defines (WorkerFill::kParentIsStack) rather than joined, and no stack member's own keys
    // (stackKeysStatement with ownKeys writes them after).
    QString keyedInsertByParentFunction(DbIndex catalog, const QString &from, const QString &condition, int sort1,
                                        int sort2);
    // The stack keys of doStackLovin, of one catalog's rows, as one statement (the worker's fill).
    // With ownKeys, the members' keys are their own still (os1, os2 unset), and the statement
    // keeps them as their own keys too.
    QString stackKeysStatement(DbIndex catalog, bool ownKeys = false) const;
    // The filter table and its indexes, as statements.
    QStringList tableStatements() const;
    QStringList indexStatements() const;
    // The stack keys and the output, after the table changed.
    void finishPass();
    // Brings back the table a failed repopulation renamed, when it is still there.
    void restoreOldTable();
    // The key expression and join of a sort field on catalog N; alias "A" or "B".
    void sortKey(int field, DbIndex catalog, const QString &alias, QString *key, QString *join);
    // Both fields' keys and joins, aliases "A" and "B", "NULL" for a field that has none.
    void sortKeys(DbIndex catalog, int sort1, int sort2, QString *key1, QString *join1, QString *key2, QString *join2);
    void markSelected(const QString &table);
    void markSelected(const QString &table, const QList<HID> &selected);

    struct PendingFill;
    // The table's rows, keys and indexes made on a worker's connection of its own (see
    // ThumbFilterWorkerFill.h), for a first output of catalogs that read beside their writer.
    // False when they do not, or the statements could not be made: the slices fill it then.
    bool startWorkerFill(PendingFill &fill);
    enum class WorkerStep { Running, Taken, Failed };
    // The worker's table put in place of the empty one, with the selected marks and the stack keys;
    // Running while the worker works (wait: it waits for it), Failed when it failed (logged; the
    // fill is then the slices' again).
    WorkerStep takeWorkerFill(bool wait);
    // A fill whose statements failed: logged, the table emptied and the fill kept from its start.
    void keepFillAfterFailure(const PassFailed &failure, std::unique_ptr<PendingFill> fill);
    bool workerFillRunning() const;
    static inline bool s_workerFills = true;

    // The first output of an empty table from one read of the catalogs (see above), read whole.
    // False when the rows need SQLite's grouping (a version under two rows): nothing is shown
    // then, and the caller fills the table as before.
    bool showFirstOutput(const QMap<DbIndex, QList<HID>> &adds);
    // What the table still has to take in after a first output: the told entries and the
    // selection the output was made with.
    struct PendingFill {
        QMap<DbIndex, QList<quint64>> ids;
        // The selection the output was made with, or the one a change before the fill left.
        QList<HID> selected;
        // The output's stacks, whose records a stack opened before the fill reads again.
        QMap<DbIndex, QList<quint64>> stacks;
        // Whether changes wait for the fill's slices (fillWaits).
        bool waits = false;
        // How far the slices came: the catalogs before catalogsDone are in, and of the next one's
        // ids (sorted once its first slice begins) those before `next`.
        qsizetype catalogsDone = 0;
        qsizetype next = 0;
        // Set for a refill of a filled table (refillInSlices): its rows under the old keys are
        // taken out first, in a slice of their own.
        bool clearFirst = false;
        // The whole table being made on a worker from the catalogs, beside the first output; none
        // when the slices fill it on this thread.
        WorkerFillHandle worker;
        // Set when a worker's fill under other keys was let go: the next keys get one too.
        bool restartWorker = false;
        // The selected marks and the filter the worker's stack keys were made under: a change of
        // either meanwhile makes them again once its table is here.
        QSet<HID> workerSelected;
        QString workerCondition;
    };
    // A first output being read in slices: the told entries, and what the slices read so far.
    struct FirstRead {
        QMap<DbIndex, QList<HID>> told;
        // Each catalog's told ids, in order, once each.
        QMap<DbIndex, QList<quint64>> ids;
        QSet<HID> selected;
        // The catalogs before catalogsDone are read, and of the next one's ids those before `next`
        // (its rows from catalogFirst on).
        qsizetype catalogsDone = 0;
        qsizetype next = 0;
        size_t catalogFirst = 0;
        // The current catalog's key expressions.
        QString key1, join1, key2, join2;
        std::vector<FilterEntry> entries;
        std::vector<FilterOutputKey> keys;
        std::vector<char> passing;
        // Whether each row's parent is a stack, and the parent (none: it joins no row).
        std::vector<char> stacked;
        std::vector<std::optional<quint64>> parents;
        // Whether the stack members carry their stacks' keys yet.
        bool stacksKeyed = false;
        // Whether the update timer began it: the table then waits for a reader.
        bool sliced = false;
        std::unique_ptr<PendingFill> fill = std::make_unique<PendingFill>();
    };
    enum class ReadStep { More, Done, Grouped };
    void beginFirstOutput(const QMap<DbIndex, QList<HID>> &adds);
    // Reads up to `most` of the told entries' rows; Grouped when a catalog's rows need SQLite's
    // grouping. Throws PassFailed.
    ReadStep readFirstOutput(qsizetype most);
    // The rows read: their stacks' keys and records (keyReadStacks, when not yet), their order and
    // the output; the fill starts after it.
    void keyReadStacks();
    void showReadOutput();
    // A read that the table must list goes back to the pending entries, for a pass that fills the
    // table as before.
    void refuseFirstOutput();
    // The rest of a read in progress, at once (fillTable does it first). False when it failed.
    bool finishFirstOutput();
    // One slice of the read or of the fill from the timer (the GUI thread runs events between
    // slices), sized to take about kFillSliceMs.
    void fillTableSlice();
    // Puts up to `most` entries' rows in, then, once all are in, the selected marks and the stack
    // keys (straight after when whole, else in a slice of their own). A failure empties the table
    // and leaves the whole fill due (false).
    bool fillRows(qsizetype most, bool whole);
    // The update timer's pass: one that comes while a first output is read or its table filled
    // in slices waits for them, which start the timer again when they are done.
    void updateFromTimer();
    // Whether a pass has anything to apply.
    bool changesPending() const
    {
        return !m_pendingAdds.isEmpty() || !m_pendingRemoves.isEmpty() || !m_pendingRefresh.isEmpty()
               || !m_pendingRefreshVersions.isEmpty();
    }
    // Only entries to add wait (what an import's batches tell), nothing to take out or read again.
    bool onlyAdditionsPending() const
    {
        return !m_pendingAdds.isEmpty() && m_pendingRemoves.isEmpty() && m_pendingRefresh.isEmpty()
               && m_pendingRefreshVersions.isEmpty();
    }
    // A change that needs the table waits for the fill: the output stays as it is until the
    // slices end and is built whole then; the slices start now.
    void awaitFill();
    // The shown entries sorted again by their kept keys (a direction changed before the fill).
    void sortKeptOutput();
    // A direction changed: the output sorted again, from the table or from the kept keys.
    void sortAgain();
    // The settings changes' versions queued before the table was filled, as rows to read again.
    void queueRefreshedVersions();

    // An output built whole in slices (see above): the table's rows read so far, in rowid order.
    struct Rebuild {
        quint64 generation = 0;
        QString condition;
        bool descending1 = false;
        bool descending2 = false;
        // The rows up to this rowid are read; the connection's change count when the read began.
        qint64 lastRow = 0;
        qint64 changes = 0;
        // The passing rows and their keys; every row's catalog and version (the output's total
        // counts the versions, and a version under two rows is listed by SQLite, grouped).
        std::vector<FilterEntry> entries;
        std::vector<FilterOutputKey> keys;
        std::vector<std::pair<quint64, quint64>> versions;
        // Set once the read is whole and moved to the worker.
        bool sorting = false;
    };
    // What the worker gives back: the output in order, padded to the total, and its keys and set.
    struct RebuiltOutput {
        std::vector<FilterEntry> output;
        std::vector<FilterOutputKey> keys;
        QSet<HID> visible;
        bool grouped = false;
    };
    void beginRebuild();
    void rebuildSlice();
    // The read's rows sorted on the worker, answered to takeRebuiltOutput on the GUI thread.
    void sortRebuild();
    static std::shared_ptr<RebuiltOutput> sortRebuiltRows(Rebuild &read);
    void takeRebuiltOutput(quint64 generation, const std::shared_ptr<RebuiltOutput> &rebuilt);
    // A rebuild no longer wanted (one built at once supersedes it); its worker's answer is dropped.
    void cancelRebuild();
    static constexpr int kFillSliceMs = 12;
    // Additions alone merge into the output at most once in this span after a merge: an import
    // telling a batch every 10 ms otherwise laid the whole view out again for each.
    static constexpr int kMergeSpacingMs = 100;
    static inline int s_mergeSpacingMs = kMergeSpacingMs;
    static inline int s_idleFillMs = kIdleFillMs;
    static constexpr qsizetype kLeastFillSlice = 256;
    static constexpr qsizetype kMostFillSlice = 1 << 20;
    static inline qsizetype s_fillSliceIds = 0;
    static inline std::function<void()> s_sortGate;
    static inline std::function<bool()> s_rebuildSliceGate;

    // What a pass changed, for merging it into the kept output: the rows past rowFloor are new; the
    // removed entries and the members of the stacks in `stacks` leave the output and come back
    // from the table.
    struct PassChanges {
        qint64 rowFloor = 0;
        QSet<HID> removed;
        QMap<DbIndex, QList<quint64>> stacks;
        qint64 rowsRemoved = 0;
        qint64 rowsAdded = 0;
    };
    // Whether the filter table holds no row (a first fill has nothing to read again).
    bool tableIsEmpty();
    // The removed entries that have rows, and their stacks, read before the rows go.
    void noteRemovedRows(DbIndex catalog, const QString &hids, PassChanges *changes);
    // Merges the pass into the kept output, or builds it whole when a version got a second row.
    void mergePass(PassChanges changes);
    void mergePassInner(PassChanges &changes, bool *whole);
    // The rows that pass the filter and the condition, in output order, with their sort keys.
    // Grouped: one row per version, as the whole output of a table in which a version has two rows
    // takes them, listed by SQLite; otherwise the rows are sorted here.
    void readOutputRows(const QString &condition, bool grouped, std::vector<FilterEntry> *entries,
                        std::vector<FilterOutputKey> *keys, QSet<HID> *visible);
    // "(hiddb = 1 and parentid in (20,21) or ...)": the rows of the stacks.
    static QString stackCondition(const QMap<DbIndex, QList<quint64>> &stacks);

    void rebuildOutputListInner();
    void repopulateContainerInfo();
    void readStackRecords(const QMap<DbIndex, QList<quint64>> &stacks);
    // The stack keys of every stack, or of those the condition names.
    void doStackLovin(const QString &within = QString());
    // A stack and the keys of its representative, its passing member of lowest user order.
    struct StackKeys {
        DbID stack;
        QVariant key1;
        QVariant key2;
    };
    void updateStack(StackKeys keys);
    // Under a filled sort field that is the user order, a stack's members sort at the stack's own
    // place in its parent: which of the two fields are (1 the first, 2 the second, 0 neither), and
    // that place, false when the stack has no row of its own.
    int userOrderFields() const;
    bool stackUserOrder(const DbID &stack, QVariant *order);
    void updateSelectionListVisible();
    // The selected entries are visible when the output holds them (the selected rows are marked).
    void announceSelectionVisibility(const QSet<HID> &visible);
    // Queues the children that the output shows and starts the timer when there was one.
    void queueShownChildren(const QList<ContainerChildItem> &children, const std::function<void(const HID &)> &queue);
    // "1,2,3": numbers from the program, never from outside, pasted into statements.
    static QString numberList(const QList<quint64> &ids);
    // Adds the HIDs of the version's rows to the refresh set; true when there was one.
    bool queueRefresh(DbIndex catalog, const QString &versionIds);
    // The same in the filled table.
    bool lookUpRefresh(DbIndex catalog, const QString &versionIds);

    QTimer m_updateTimer;
    // Runs the update once the merges' spacing has passed since the last merge (m_lastMerge).
    QTimer m_mergePaceTimer;
    QElapsedTimer m_lastMerge;
    QTimer m_fillTimer;
    std::unique_ptr<PendingFill> m_pendingFill;
    std::unique_ptr<FirstRead> m_firstRead;
    // Set once a first output came from the update timer: outputs built whole are then rebuilt in
    // slices and sorted on the worker.
    bool m_rebuildsInSlices = false;
    std::unique_ptr<Rebuild> m_rebuild;
    // The rebuild whose answer is wanted; read by the worker to drop a superseded sort early.
    std::atomic<quint64> m_rebuildGeneration{0};
    qsizetype m_rebuildSliceRows = 8192;
    QTimer m_rebuildTimer;
    // Set for the pass the update timer runs: its first output is read in slices.
    bool m_slicing = false;
    // Set when a read in slices found rows only the table can list: the next pass fills it.
    bool m_firstOutputRefused = false;
    // The first slice's entries; the next ones follow from the time each took.
    static constexpr qsizetype kFirstFillSlice = 4096;
    qsizetype m_fillSliceIds = kFirstFillSlice;
    qsizetype m_readSliceIds = kFirstFillSlice;
    QTimer m_containerInfoTimer;
    bool m_containerInfoDirty = false;
    QMap<DbIndex, QList<HID>> m_pendingAdds;
    QList<HID> m_pendingRemoves;
    QSet<HID> m_pendingRefresh;
    // Versions whose settings changed before the table was filled: their rows are looked up in it
    // once it is (the pass that follows fills it first).
    QMap<DbIndex, QList<quint64>> m_pendingRefreshVersions;
    // Set while a change waits for the fill (awaitFill): the output is the one before it, and is
    // built whole from the table when the fill ends.
    bool m_outputStale = false;
    AssetPtr<NContainerAsset> m_container;
    QMap<DbID, ContainerInfo> m_containerInfo;
    SelectionList *m_selectionList = nullptr;
    std::unique_ptr<std::vector<FilterEntry>> m_outputList;
    // The sort keys of the output's visible entries, one for one; and whether the output can take
    // the next pass in by a merge: built whole over a table in which no version has two rows, and
    // kept so by every pass since.
    std::vector<FilterOutputKey> m_outputKeys;
    bool m_outputMergeable = false;
    QSet<HID> m_visible;
    QString m_tableName;
    ThumbFilterDbConnection m_connection;
    int m_sort1 = 0;
    int m_sort2 = 1;
    int m_filledSort1 = 0;
    int m_filledSort2 = 1;
    SortOrder m_order1 = 0;
    SortOrder m_order2 = 0;
    bool m_reloadUserOrder = false;
    bool m_indexed = false;
    FilterSpec m_filterSpec;

    // The rebuilds' sorts, one at a time; the destructor waits for the one running.
    QThreadPool m_sorter;

    // Last: the listeners are registered once everything they use exists.
    SnooperRegistration m_snooping{this};
};

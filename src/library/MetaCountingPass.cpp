// The counting pass of MetaCountingAsset: what a run does on its worker.

#include "MetaCountingAsset.h"
#include "BrowseTable.h"

#include "DbManager.h"
#include "MAssert.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MetaDataPathCache.h"
#include "NContainerAsset.h"
#include "TMMangler.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <iterator>

namespace {

using VersionsByCatalog = QMap<quint64, QList<DbID>>;
// Each catalog's version rows, each once, in ascending order.
using RowsByCatalog = QMap<quint64, QList<quint64>>;
using Counts = QMap<QString, int>;

RowsByCatalog rowsOf(const VersionsByCatalog &versions)
{
    RowsByCatalog rows;
    for (const auto &[db, list] : versions.asKeyValueRange()) {
        QList<quint64> ids;
        ids.reserve(list.size());
        for (const DbID &version : list)
            ids << version.id();
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (!ids.isEmpty())
            rows.insert(db, ids);
    }
    return rows;
}

// Operations on ascending lists of rows.
QList<quint64> differenceOf(const QList<quint64> &a, const QList<quint64> &b)
{
    QList<quint64> out;
    std::set_difference(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

QList<quint64> intersectionOf(const QList<quint64> &a, const QList<quint64> &b)
{
    QList<quint64> out;
    std::set_intersection(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

QList<quint64> unionOf(const QList<quint64> &a, const QList<quint64> &b)
{
    QList<quint64> out;
    std::set_union(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

// The container's member versions; a version with several entries counts once.
RowsByCatalog scopeOf(NContainerAsset &container)
{
    RowsByCatalog rows;
    const QMultiMap<DbID, HID> where = container.locations();
    for (const DbID &version : where.uniqueKeys())
        rows[version.database()] << version.id();
    return rows;
}

// How many values a statement of a list binds: a short list is padded with its last value to
// one of a few sizes (a value twice in an IN list changes nothing), so that few statement texts
// exist and each stays compiled in the connection's statement cache.
int boundSize(qsizetype values)
{
    for (const int size : {1, 8, 64}) {
        if (values <= size)
            return size;
    }
    return MetaCountingAsset::kIdsPerStatement;
}

// The statements of one pass, each counted.
class PassQueries
{
public:
    explicit PassQueries(std::atomic<int> &statements) : m_statements(statements) {}

    // Adds sign times the number of distinct versions per value of the node's live Browse rows
    // (of the listed versions only, when a list is given) to counts[key;value].
    void countValues(DbIndex db, quint64 node, const QString &key, const QList<quint64> *versions, int sign,
                     Counts &counts)
    {
        MSqlQuery query(db, false);
        // The rating's, the colour label's and the flag's 0 is stored as no row: the filed versions
        // (those with a live mark) without a live row under the node.
        const bool zeroUnstored = BrowseTable::zeroUnstoredPaths().contains(MetaDataPathCache::pathOf(key));
        const QString unstoredZeros = QStringLiteral("r.remove = 0 AND NOT EXISTS (SELECT 1 FROM Browse s "
                                                     "NOT INDEXED WHERE %1 AND +s.id = ? AND s.remove = 0)")
                                          .arg(BrowseTable::versionRowsSql(QStringLiteral("s"), QStringLiteral("r.childID")));
        // The node's implied rows are not stored: each version with a live row under a node below
        // it counts under the name of the level right below the node (BrowseTable::impliedRowsSql).
        const QString impliedValue = BrowseTable::impliedValueSql(QStringLiteral("d.path"), QStringLiteral("a.path"));
        const QString below = BrowseTable::pathBelowSql(QStringLiteral("d.path"), QStringLiteral("a.path"));
        const QString impliedNode = BrowseTable::impliedNodeSql(QStringLiteral("a"));
        if (!versions) {
            // The node's stored values by its index, less those named by a node right below it:
            // each of these counts the versions with a row under that node or a node below it (by
            // their paths) or a row of its name stored under the node (by an older writer, implied),
            // one child at a time. One grouping of all those rows took twice as long.
            const QString childValue = BrowseTable::impliedValueSql(QStringLiteral("c.path"), QStringLiteral("a.path"));
            if (run(query, QStringLiteral("SELECT value, n FROM (SELECT value, count(DISTINCT childID) AS n FROM Browse "
                                          "WHERE id = ? AND remove = 0 AND value NOT IN (SELECT %1 FROM MetaData a CROSS "
                                          "JOIN MetaData c WHERE a.id = ? AND %3 AND c.parent = a.id) GROUP BY value UNION ALL "
                                          "SELECT %1, (SELECT count(DISTINCT r.childID) FROM (SELECT b.childID AS childID "
                                          "FROM Browse b WHERE b.id IN (SELECT c.id UNION ALL SELECT d.id FROM MetaData d "
                                          "WHERE %2) AND b.remove = 0 UNION ALL SELECT s.childID FROM Browse s WHERE s.id "
                                          "= a.id AND s.remove = 0 AND s.value = %1) r) FROM MetaData a CROSS JOIN "
                                          "MetaData c WHERE a.id = ? AND %3 AND c.parent = a.id) WHERE n > 0")
                               .arg(childValue,
                                    BrowseTable::pathBelowSql(QStringLiteral("d.path"), QStringLiteral("c.path")),
                                    impliedNode),
                    {qint64(node), qint64(node), qint64(node)}))
                addRows(query, key, sign, counts);
            // The marks in order and a read of the node's index, where a look-up of each filed
            // version's rows took four times the rest of a full count.
            if (zeroUnstored
                && run(query, QStringLiteral("SELECT '0', count(*) FROM (SELECT id FROM BrowseFiled WHERE remove = 0 "
                                             "EXCEPT SELECT childID FROM Browse WHERE id = ? AND remove = 0)"),
                       {qint64(node)}))
                addRows(query, key, sign, counts);
            return;
        }
        for (qsizetype start = 0; start < versions->size(); start += MetaCountingAsset::kIdsPerStatement) {
            const qsizetype count = std::min<qsizetype>(MetaCountingAsset::kIdsPerStatement, versions->size() - start);
            const int bound = boundSize(count);
            QVariantList values;
            values.reserve(bound + 1);
            for (int i = 0; i < bound; ++i)
                values << qint64(versions->at(start + std::min<qsizetype>(i, count - 1)));
            values << qint64(node);
            // By the rows of each of those versions: left to itself, SQLite reads every row of the
            // node through the index that serves the grouping (1,000 versions of 100,000 cost as
            // much as a full count). The implied ones from the same rows, each row's node by its id.
            const QVariantList stored = values;
            values += stored;
            const QString versionRows = BrowseTable::versionRowsSql(QStringLiteral("B"), QStringLiteral("V.column1"));
            const QString marks = MSqlQuery::boundMarks(bound, true);
            if (run(query, QStringLiteral("SELECT value, count(DISTINCT childID) FROM (SELECT B.value AS value, B.childID AS "
                                          "childID FROM (VALUES %2) V CROSS JOIN Browse B NOT INDEXED ON %1 WHERE +B.id = ? "
                                          "AND B.remove = 0 UNION ALL SELECT %3, B.childID FROM (VALUES %2) V CROSS JOIN "
                                          "Browse B NOT INDEXED ON %1 CROSS JOIN MetaData d ON d.id = B.id CROSS JOIN "
                                          "MetaData a WHERE a.id = ? AND %4 AND B.remove = 0 AND %5) GROUP BY value")
                               .arg(versionRows, marks, impliedValue, impliedNode, below),
                    values))
                addRows(query, key, sign, counts);
            if (!zeroUnstored)
                continue;
            QVariantList zeroValues = stored;
            zeroValues.removeLast();
            zeroValues << qint64(node);
            if (run(query, QStringLiteral("SELECT '0', count(DISTINCT r.childID) FROM (VALUES %1) V CROSS JOIN (SELECT id "
                                          "AS childID, remove FROM BrowseFiled) r ON r.childID = V.column1 WHERE ")
                                   .arg(MSqlQuery::boundMarks(bound, true))
                               + unstoredZeros,
                    zeroValues))
                addRows(query, key, sign, counts);
        }
    }

    // The top-level nodes of the catalog, with the marker count and their types.
    void topLevel(DbIndex db, Counts &counts, QMap<QString, QString> &types)
    {
        const quint64 root = MetaDataPathCache::metaId(db, QString());
        if (root == 0)
            return;
        MSqlQuery query(db, false);
        if (!run(query, QStringLiteral("SELECT value, type FROM MetaData WHERE parent = ? AND remove = 0"),
                 {qint64(root)}))
            return;
        while (query.next()) {
            const QString key = QLatin1Char(';') + query.value(0).toString();
            counts[key] = MetaCountingAsset::kTopLevelMarker;
            types[key] = query.value(1).toString();
        }
    }

    // Which of the keys have a live node in the catalog, with its type.
    void nodesOf(DbIndex db, const QStringList &keys, QMap<QString, bool> &hasChildren, QMap<QString, QString> &types)
    {
        MSqlQuery query(db, false);
        for (qsizetype start = 0; start < keys.size(); start += MetaCountingAsset::kIdsPerStatement) {
            const qsizetype count = std::min<qsizetype>(MetaCountingAsset::kIdsPerStatement, keys.size() - start);
            const int bound = boundSize(count);
            QVariantList values;
            values.reserve(bound);
            for (int i = 0; i < bound; ++i)
                values << MetaDataPathCache::pathOf(keys.at(start + std::min<qsizetype>(i, count - 1)));
            if (!run(query,
                     QStringLiteral("SELECT path, type FROM MetaData WHERE remove = 0 AND path IN (%1)")
                         .arg(MSqlQuery::boundMarks(bound)),
                     values))
                continue;
            while (query.next()) {
                const QString key = MetaDataPathCache::keyOf(query.value(0).toString());
                hasChildren[key] = true;
                types[key] = query.value(1).toString();
            }
        }
    }

private:
    bool run(MSqlQuery &query, const QString &statement, const QVariantList &values)
    {
        m_statements.fetch_add(1, std::memory_order_relaxed);
        if (query.run(statement, values))
            return true;
        // The statement's text and the database's reason are logged by the query.
        qDebug("MetaCountingAsset: counting failed; the counts of this statement are left out");
        return false;
    }
    static void addRows(MSqlQuery &query, const QString &key, int sign, Counts &counts)
    {
        while (query.next())
            counts[key + QLatin1Char(';') + query.value(0).toString()] += sign * query.value(1).toInt();
    }

    std::atomic<int> &m_statements;
};

// The keys of the node and its descendants: the key itself and those that continue it with ";".
template <typename Map>
auto descendantsBegin(Map &map, const QString &key)
{
    return map.lowerBound(key + QLatin1Char(';'));
}

bool isBelow(const QString &candidate, const QString &key)
{
    return candidate.size() > key.size() && candidate.startsWith(key) && candidate.at(key.size()) == QLatin1Char(';');
}

// Counts left under a key by an earlier activation: gone before the key is counted afresh, except
// those of active descendants, which are kept current, and the top-level markers.
void dropStaleCounts(const QString &key, const QMap<QString, bool> &active, Counts &counts)
{
    QStringList kept;
    for (auto it = descendantsBegin(active, key); it != active.cend() && isBelow(it.key(), key); ++it)
        kept << it.key();
    for (auto it = descendantsBegin(counts, key); it != counts.end() && isBelow(it.key(), key);) {
        const QString &candidate = it.key();
        const bool underActive =
            std::any_of(kept.cbegin(), kept.cend(), [&](const QString &below) { return isBelow(candidate, below); });
        if (underActive || it.value() == MetaCountingAsset::kTopLevelMarker)
            ++it;
        else
            it = counts.erase(it);
    }
}

} // namespace

TMReturnStatus MetaCountingAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    TMWaitList *own = waitList();
    AssetPtr<NContainerAsset> container;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        container = m_container;
    }
    if (container.isNull()) {
        own->lock()->lock();
        m_state.store(Counted, std::memory_order_release);
        own->setError(0);
        return TMReturnStatus(TmTask::Complete, own);
    }
    // The container first: this run waits for it (holding nothing) and runs again once it is done.
    // Woken by a run of it that left it not valid, the run counts what it holds rather than
    // asking it again and again.
    const bool containerRan = wokeOn() == container->waitList();
    setWokeOn(nullptr);
    if (containerRan && !container->valid()) {
        qDebug("MetaCountingAsset: the container did not compute; its members as they are are counted");
    } else {
        TMWaitList *list = container->waitRedispatch();
        if (!container->valid())
            return TMReturnStatus(TmTask::Wait, list);
        list->lock()->unlock();
    }
    container->lock();
    const bool all = container->containsTheWorld();
    container->unlock();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (all != m_all) {
            m_all = all;
            m_fullReset.store(true);
        }
    }
    if (m_fullReset.exchange(false)) {
        own->lock()->lock();
        m_state.store(Reset, std::memory_order_release);
        own->lock()->unlock();
    }
    m_passes.fetch_add(1, std::memory_order_relaxed);

    for (;;) {
        bool fromNothing = m_state.load(std::memory_order_acquire) == Reset;
        try {
            countCycle(fromNothing);
        } catch (const MError &error) {
            // A catalog that cannot be reached: the results stay as they were.
            qDebug().noquote() << "MetaCountingAsset: counting failed:" << error.message();
            own->lock()->lock();
            m_state.store(Counted, std::memory_order_release);
            own->setError(1);
            return TMReturnStatus(TmTask::Complete, own);
        }
        own->lock()->lock();
        if (m_fullReset.exchange(false)) {
            // From the start, without waking the waiters: they wait for current results.
            m_state.store(Reset, std::memory_order_release);
            own->lock()->unlock();
            return TMReturnStatus(TmTask::Requeue, nullptr);
        }
        bool more = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            more = !m_addedVersions.isEmpty() || !m_removedVersions.isEmpty();
        }
        if (!more) {
            m_state.store(Counted, std::memory_order_release);
            own->setError(0);
            return TMReturnStatus(TmTask::Complete, own);
        }
        // Versions came while this cycle counted: another cycle, now an incremental one.
        m_state.store(Updating, std::memory_order_release);
        own->lock()->unlock();
    }
}

void MetaCountingAsset::countCycle(bool fromNothing)
{
    VersionsByCatalog added;
    VersionsByCatalog removed;
    QList<QString> expanded;
    QList<QString> collapsed;
    Counts counts;
    QMap<QString, bool> active;
    bool all = false;
    AssetPtr<NContainerAsset> container;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        added.swap(m_addedVersions);
        removed.swap(m_removedVersions);
        expanded.swap(m_addPaths);
        collapsed.swap(m_removePaths);
        m_addingPaths = expanded;
        counts = m_counts;
        active = m_activePaths;
        all = m_all;
        container = m_container;
    }
    const QList<DbIndex> catalogs = DbManager::instance()->mountedDbs();
    PassQueries queries(m_statements);
    QMap<QString, QString> types;

    if (fromNothing) {
        counts.clear();
        m_counted.clear();
        if (!catalogs.isEmpty())
            queries.topLevel(catalogs.first(), counts, types);
        if (all) {
            // Every active key is counted afresh as if newly expanded.
            for (const QString &key : active.keys()) {
                if (!expanded.contains(key))
                    expanded << key;
            }
            active.clear();
            added.clear();
        }
    }
    // What the active keys add and subtract. Versions uncounted now are subtracted in every
    // state: their rows are about to change, and a count from nothing reads them as they are.
    RowsByCatalog plus;
    RowsByCatalog minus = rowsOf(removed);
    if (all) {
        plus = rowsOf(added);
    } else {
        // The container's members are what is counted: those that joined it are added, those
        // that left it subtracted, and versions being uncounted stay out until they are
        // recounted (the next pass finds them in the scope and not counted).
        const RowsByCatalog scope = container.isNull() ? RowsByCatalog() : scopeOf(*container.get());
        RowsByCatalog leaving;
        for (const auto &[db, counted] : m_counted.asKeyValueRange()) {
            QList<quint64> gone = differenceOf(counted, scope.value(db));
            QList<quint64> uncounted = intersectionOf(counted, minus.value(db));
            gone = unionOf(gone, uncounted);
            if (!gone.isEmpty())
                leaving.insert(db, gone);
        }
        for (const auto &[db, members] : scope.asKeyValueRange()) {
            const QList<quint64> joining = differenceOf(differenceOf(members, m_counted.value(db)), minus.value(db));
            if (!joining.isEmpty())
                plus.insert(db, joining);
        }
        RowsByCatalog counted;
        for (const auto &[db, members] : scope.asKeyValueRange()) {
            const QList<quint64> kept = differenceOf(members, minus.value(db));
            if (!kept.isEmpty())
                counted.insert(db, kept);
        }
        m_counted = counted;
        minus = leaving;
    }

    // Collapsed keys: they and their active descendants stop being kept current, the descendants
    // remembering how many collapsed ancestors they wait for.
    for (const QString &key : std::as_const(collapsed)) {
        active.remove(key);
        m_inactivePaths.insert(key, m_inactivePaths.value(key));
        for (auto it = descendantsBegin(active, key); it != active.end() && isBelow(it.key(), key);) {
            m_inactivePaths.insert(it.key(), m_inactivePaths.value(it.key()));
            it = active.erase(it);
        }
        ++m_inactivePaths[key];
        for (auto it = descendantsBegin(m_inactivePaths, key); it != m_inactivePaths.end() && isBelow(it.key(), key);
             ++it)
            ++it.value();
    }
    // Expanded keys: descendants no collapsed ancestor holds any more become active again.
    const qsizetype asked = expanded.size();
    for (qsizetype i = 0; i < asked; ++i) {
        const QString key = expanded.at(i);
        const auto held = m_inactivePaths.constFind(key);
        if (held != m_inactivePaths.cend() && held.value() != 1)
            qDebug().noquote() << "MetaCountingAsset: ref foulup: expanding" << key << "held by" << held.value();
        m_inactivePaths.remove(key);
        for (auto it = descendantsBegin(m_inactivePaths, key); it != m_inactivePaths.end() && isBelow(it.key(), key);) {
            if (--it.value() > 0) {
                ++it;
                continue;
            }
            if (!expanded.contains(it.key()))
                expanded << it.key();
            it = m_inactivePaths.erase(it);
        }
    }

    // Versions that came may have brought top-level nodes the catalog did not have (the first
    // import into a new catalog makes them all): they are listed, with their expanders, now.
    if (!fromNothing && !plus.isEmpty() && !catalogs.isEmpty())
        queries.topLevel(catalogs.first(), counts, types);

    // Active keys follow the versions that changed.
    if (!plus.isEmpty() || !minus.isEmpty()) {
        for (const QString &key : active.keys()) {
            for (const DbIndex db : catalogs) {
                const auto joined = plus.constFind(db);
                const auto gone = minus.constFind(db);
                if (joined == plus.cend() && gone == minus.cend())
                    continue;
                const quint64 node = MetaDataPathCache::metaId(db, key);
                if (node == 0)
                    continue;
                if (joined != plus.cend())
                    queries.countValues(db, node, key, &joined.value(), 1, counts);
                if (gone != minus.cend())
                    queries.countValues(db, node, key, &gone.value(), -1, counts);
            }
        }
    }

    // Newly active keys are counted from nothing, summed over the catalogs: every version (less
    // those being uncounted), or the versions counted within the container.
    const RowsByCatalog uncounted = all ? minus : RowsByCatalog();
    for (const QString &key : std::as_const(expanded)) {
        if (active.contains(key))
            continue;
        active.insert(key, true);
        dropStaleCounts(key, active, counts);
        for (const DbIndex db : catalogs) {
            const auto inScope = m_counted.constFind(db);
            if (!all && inScope == m_counted.cend())
                continue;
            const quint64 node = MetaDataPathCache::metaId(db, key);
            if (node == 0)
                continue;
            queries.countValues(db, node, key, all ? nullptr : &inScope.value(), 1, counts);
            if (const auto gone = uncounted.constFind(db); gone != uncounted.cend())
                queries.countValues(db, node, key, &gone.value(), -1, counts);
        }
    }

    // Keys whose count fell to nothing go; every key counted this cycle learns whether it has
    // children, so one that just went keeps its flag until the next pass.
    QMap<QString, bool> hasChildren;
    const QStringList noted = counts.keys();
    for (const QString &key : noted)
        hasChildren.insert(key, false);
    for (auto it = counts.begin(); it != counts.end();) {
        if (it.value() <= 0 && it.value() != kTopLevelMarker)
            it = counts.erase(it);
        else
            ++it;
    }
    if (!noted.isEmpty()) {
        for (const DbIndex db : catalogs)
            queries.nodesOf(db, noted, hasChildren, types);
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts = counts;
    m_hasChildren = hasChildren;
    m_activePaths = active;
    for (const auto &[key, text] : types.asKeyValueRange())
        m_types.insert(key, text);
    m_addingPaths.clear();
}

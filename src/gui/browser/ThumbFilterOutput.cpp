// The filter condition, the sort and filter slots and the ordered output list.
#include "ThumbFilter.h"

#include "HandOver.h"
#include "MAssert.h"
#include "MSqlQuery.h"

#include <QDebug>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace {

// "(column = 'a' or column = 'b')" of the group's set bits; empty when the group places no
// condition (none or all of its bits set).
QString groupCondition(const FilterSpec &spec, FilterSpec::Group group, const char *column)
{
    if (!spec.restricts(group))
        return QString();
    QStringList alternatives;
    for (int value = 0; value < group.count; ++value) {
        if (spec.isSet(FilterSpec::Filters(group.firstBit + value)))
            alternatives.append(QStringLiteral("%1 = '%2'").arg(QLatin1String(column)).arg(value));
    }
    return u'(' + alternatives.join(QStringLiteral(" or ")) + u')';
}

} // namespace

QString ThumbFilter::createFilterString(const FilterSpec &spec)
{
    QStringList groups;
    for (const QString &group : {groupCondition(spec, FilterSpec::kRatingGroup, "rating"),
                                 groupCondition(spec, FilterSpec::kLabelGroup, "label"),
                                 groupCondition(spec, FilterSpec::kFlagGroup, "tag")}) {
        if (!group.isEmpty())
            groups.append(group);
    }
    if (groups.isEmpty())
        return QStringLiteral("1");
    // The OR joiner keeps its second blank: both joiners are five characters, as the summaries
    // that quote the condition expect.
    const QString joiner = spec.isOr() ? QStringLiteral(" or  ") : QStringLiteral(" and ");
    const QString selected = spec.isShowingSelected() ? QStringLiteral(" or selected = '1'") : QString();
    return u'(' + groups.join(joiner) + selected + u')';
}

const FilterEntry &ThumbFilter::operator[](int index) const
{
    M_ASSERT(m_outputList && index >= 0 && index < int(m_outputList->size()), "Index out of range");
    return (*m_outputList)[size_t(index)];
}

void ThumbFilter::setSort1(int field)
{
    if (field == m_sort1)
        return;
    m_sort1 = field;
    repopulateTable();
}

void ThumbFilter::setSort2(int field)
{
    if (field == m_sort2)
        return;
    m_sort2 = field;
    repopulateTable();
}

void ThumbFilter::setOrder1(ThumbFilter::SortOrder order)
{
    if (order == m_order1)
        return;
    m_order1 = order;
    sortAgain();
}

void ThumbFilter::setOrder2(ThumbFilter::SortOrder order)
{
    if (order == m_order2)
        return;
    m_order2 = order;
    sortAgain();
}

void ThumbFilter::setOrders(ThumbFilter::SortOrder order)
{
    if (order == m_order1 && order == m_order2)
        return;
    m_order1 = order;
    m_order2 = order;
    sortAgain();
}

void ThumbFilter::sortAgain()
{
    // Before the table is filled the kept keys are sorted again; with a change waiting for the
    // fill the output is built whole after it anyway, in this order (the slices start again when
    // they failed).
    if (fillWaits()) {
        if (m_outputStale)
            awaitFill();
        else
            sortKeptOutput();
        return;
    }
    rebuildOutputList();
}

void ThumbFilter::reloadUserOrder()
{
    m_reloadUserOrder = true;
    repopulateTable();
}

void ThumbFilter::setFilterSpec(FilterSpec spec)
{
    // Before the fill the table takes its rows and stack keys under this filter, and the output
    // is built whole from it then.
    if (fillWaits()) {
        m_filterSpec = spec;
        awaitFill();
        return;
    }
    // The table takes a first output's rows under the stack keys of the filter they were shown by.
    const bool filled = fillTable();
    m_filterSpec = spec;
    if (!filled)
        return;
    try {
        doStackLovin();
    } catch (const PassFailed &failure) {
        dropPass(failure, "the stack keys");
    }
    rebuildOutputList();
}

void ThumbFilter::rebuildOutputList()
{
    if (!fillTable())
        return;
    if (m_rebuildsInSlices) {
        beginRebuild();
        return;
    }
    cancelRebuild();
    try {
        rebuildOutputListInner();
    } catch (const PassFailed &failure) {
        dropPass(failure, "the output list");
    }
}

namespace {

FilterSortValue columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return FilterSortValue::integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return FilterSortValue::real(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        // All of it (past a NUL too), as the driver gives it; taken as stored (UTF-8), which spares
        // SQLite a conversion into a buffer of its own for every value.
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return FilterSortValue::text(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const void *bytes = sqlite3_column_blob(statement, column);
        return FilterSortValue::blob(
            QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(statement, column)));
    }
    default:
        return FilterSortValue();
    }
}

} // namespace

void ThumbFilter::readOutputRows(const QString &condition, bool grouped, std::vector<FilterEntry> *entries,
                                 std::vector<FilterOutputKey> *keys, QSet<HID> *visible)
{
    const QString where = createFilterString(m_filterSpec)
                          + (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition);
    if (grouped) {
        // A version under two rows is one entry, of the row SQLite's grouping picks: only SQLite can
        // list such a table as it always has.
        MSqlQuery query(m_connection, false);
        // hiddb and idid last: the order is total, so that rows merged in later find one place.
        run(query,
            QStringLiteral("select hiddb, hidid, idid, parentid, type, s1, s2, userOrder from main.%1 where %4 "
                           "group by hiddb, idid order by s1 %2, s2 %3, parentid asc, userOrder asc, hiddb asc, "
                           "idid asc")
                .arg(m_tableName)
                .arg(m_order1 == 0 ? QLatin1String("asc") : QLatin1String("desc"))
                .arg(m_order2 == 0 ? QLatin1String("asc") : QLatin1String("desc"))
                .arg(where),
            "the output list");
        while (query.next()) {
            const DbIndex catalog = query.value(0).toULongLong();
            const HID hid(catalog, query.value(1).toULongLong());
            const quint64 version = query.value(2).toULongLong();
            const QVariant parent = query.value(3);
            entries->emplace_back(query.value(4).toInt() == 2 ? FilterEntry::Version : FilterEntry::Other, hid,
                                  DbID(catalog, version), DbID(catalog, parent.toULongLong()));
            keys->push_back({FilterSortValue::fromVariant(query.value(5)), FilterSortValue::fromVariant(query.value(6)),
                             FilterSortValue::fromVariant(parent), FilterSortValue::fromVariant(query.value(7)),
                             catalog, version});
            visible->insert(hid);
        }
        return;
    }
    // One row per version: the order "s1, s2, parentid, userOrder, hiddb, idid" is total, and
    // sorted here it is the order SQLite's ORDER BY gives (the merge relies on the same
    // comparison), at a fraction of SQLite's sorter and of the driver's values.
    std::vector<FilterEntry> read;
    std::vector<FilterOutputKey> readKeys;
    // As many as the caller made room for (the whole output, the versions in the table).
    read.reserve(entries->capacity() - entries->size());
    readKeys.reserve(read.capacity());
    const bool ok = m_connection.readRows(
        QStringLiteral("select hiddb, hidid, idid, parentid, type, s1, s2, userOrder from main.%1 where %2")
            .arg(m_tableName, where),
        [&](sqlite3_stmt *row) {
            const DbIndex catalog = DbIndex(sqlite3_column_int64(row, 0));
            const HID hid(catalog, quint64(sqlite3_column_int64(row, 1)));
            const quint64 version = quint64(sqlite3_column_int64(row, 2));
            read.emplace_back(sqlite3_column_int64(row, 4) == 2 ? FilterEntry::Version : FilterEntry::Other, hid,
                              DbID(catalog, version), DbID(catalog, quint64(sqlite3_column_int64(row, 3))));
            readKeys.push_back({columnValue(row, 5), columnValue(row, 6), columnValue(row, 3), columnValue(row, 7),
                                catalog, version});
        });
    if (!ok)
        throw PassFailed{QStringLiteral("the output list")};
    const std::vector<quint32> order = sortedOrder(readKeys, m_order1 != 0, m_order2 != 0);
    entries->reserve(entries->size() + order.size());
    keys->reserve(keys->size() + order.size());
    visible->reserve(visible->size() + qsizetype(order.size()));
    for (quint32 i : order) {
        visible->insert(read[i].hid());
        entries->push_back(std::move(read[i]));
        keys->push_back(std::move(readKeys[i]));
    }
}

void ThumbFilter::rebuildOutputListInner()
{
    // The versions counted here, as the slices' rebuild counts them (sortRebuiltRows): the table
    // keeps no index of versions, and SQLite's distinct sorted all 100,000 rows in a b-tree of
    // its own.
    std::vector<std::pair<quint64, quint64>> versions;
    if (!m_connection.readRows(QStringLiteral("select hiddb, idid from main.%1").arg(m_tableName),
                               [&](sqlite3_stmt *row) {
                                   versions.emplace_back(quint64(sqlite3_column_int64(row, 0)),
                                                         quint64(sqlite3_column_int64(row, 1)));
                               }))
        throw PassFailed{QStringLiteral("the output list")};
    const qint64 rows = qint64(versions.size());
    std::sort(versions.begin(), versions.end());
    const size_t count = size_t(std::unique(versions.begin(), versions.end()) - versions.begin());
    versions = {};
    auto output = std::make_unique<std::vector<FilterEntry>>();
    output->reserve(count);
    std::vector<FilterOutputKey> keys;
    keys.reserve(count);
    QSet<HID> visible;
    // The query ends before the selection list hears of the change: its listeners may wait for
    // assets, which a thread holding a catalog query must not.
    m_outputMergeable = false;
    readOutputRows(QString(), qint64(count) != rows, output.get(), &keys, &visible);
    if (output->size() > count)
        output->resize(count);
    keys.resize(output->size());
    output->resize(count);
    m_outputList = std::move(output);
    m_outputKeys = std::move(keys);
    m_visible = std::move(visible);
    // A version under two rows is grouped into one entry whose row SQLite picks: a merge could not
    // tell which, so such a table is always listed whole.
    m_outputMergeable = qint64(count) == rows;
    m_outputStale = false;
    updateSelectionListVisible();
    emit containerChanged();
}

void ThumbFilter::mergePass(PassChanges changes)
{
    bool whole = false;
    try {
        mergePassInner(changes, &whole);
    } catch (const PassFailed &failure) {
        m_outputMergeable = false;
        dropPass(failure, "merging the output");
        return;
    }
    if (whole) {
        finishPass();
        return;
    }
    m_lastMerge.start();
    announceSelectionVisibility(m_visible);
    emit containerChanged();
}

void ThumbFilter::mergePassInner(PassChanges &changes, bool *whole)
{
    // The new rows: a version that now has two rows, or had one before, sends the output to a
    // whole rebuild; a new stack member has its stack's keys computed again. The table keeps no
    // index of versions (a fifth of the worker's fill, and a read of the whole table for each
    // look-up without it): a version's other rows are found through its catalog's entries of the
    // version (by the catalog's index of children) and their rows by hid. The entries the table
    // holds are the catalog's, less those whose removal is still to be told; such a row goes,
    // and the output is built whole, in the pass that removes it.
    if (changes.rowsAdded > 0) {
        QList<DbIndex> catalogs;
        {
            MSqlQuery query(m_connection, false);
            // By rowid: SQLite walked the whole index by hid for the distinct catalogs.
            run(query, QStringLiteral("select distinct hiddb from main.%1 not indexed where rowid > ?").arg(m_tableName),
                "the new rows", {changes.rowFloor});
            while (query.next())
                catalogs.append(query.value(0).toULongLong());
        }
        for (DbIndex catalog : std::as_const(catalogs)) {
            useCatalog(catalog);
            MSqlQuery query(m_connection, false);
            run(query,
                QStringLiteral("select exists (select 1 from main.%1 N cross join db%2.Container C cross join main.%1 O "
                               "where N.rowid > ? and +N.hiddb = %2 and C.childID = N.idid and O.hiddb = %2 and "
                               "O.hidid = C.hid and O.idid = N.idid and O.rowid != N.rowid)")
                    .arg(m_tableName)
                    .arg(catalog),
                "the new rows", {changes.rowFloor});
            if (query.next() && query.value(0).toInt() != 0) {
                *whole = true;
                return;
            }
        }
        MSqlQuery query(m_connection, false);
        run(query,
            QStringLiteral("select hiddb, parentid from main.%1 where rowid > ? and parentIsStack = 1").arg(m_tableName),
            "the new rows", {changes.rowFloor});
        while (query.next())
            changes.stacks[query.value(0).toULongLong()].append(query.value(1).toULongLong());
    }
    for (auto it = changes.stacks.begin(); it != changes.stacks.end(); ++it) {
        std::sort(it.value().begin(), it.value().end());
        it.value().erase(std::unique(it.value().begin(), it.value().end()), it.value().end());
    }
    QString changed = QStringLiteral("rowid > %1").arg(changes.rowFloor);
    QSet<DbID> stacks;
    if (!changes.stacks.isEmpty()) {
        readStackRecords(changes.stacks);
        const QString condition = stackCondition(changes.stacks);
        doStackLovin(condition);
        changed = QStringLiteral("(%1 or parentIsStack = 1 and %2)").arg(changed, condition);
        for (auto it = changes.stacks.cbegin(); it != changes.stacks.cend(); ++it) {
            for (quint64 id : it.value())
                stacks.insert(DbID(it.key(), id));
        }
    }
    std::vector<FilterEntry> added;
    std::vector<FilterOutputKey> addedKeys;
    QSet<HID> addedVisible;
    readOutputRows(changed, false, &added, &addedKeys, &addedVisible);

    // The kept entries less those that left or are read again, with the read ones merged in.
    const size_t shown = m_outputKeys.size();
    const qint64 total = qint64(m_outputList->size()) - changes.rowsRemoved + changes.rowsAdded;
    auto output = std::make_unique<std::vector<FilterEntry>>();
    output->reserve(size_t(std::max<qint64>(total, 0)));
    std::vector<FilterOutputKey> keys;
    keys.reserve(shown + added.size());
    const bool descending1 = m_order1 != 0, descending2 = m_order2 != 0;
    std::vector<size_t> staying;
    const bool leaving = !changes.removed.isEmpty() || !stacks.isEmpty();
    if (leaving) {
        for (size_t i = 0; i < shown; ++i) {
            const FilterEntry &entry = (*m_outputList)[i];
            if (changes.removed.contains(entry.hid()) || stacks.contains(entry.parentId()))
                m_visible.remove(entry.hid());
            else
                staying.push_back(i);
        }
    }
    const size_t stayingCount = leaving ? staying.size() : shown;
    const auto index = [&](size_t k) { return leaving ? staying[k] : k; };
    // Each read row goes before the first kept entry it sorts before, found by halving: a batch
    // compares its rows with a few kept entries each rather than with every one.
    size_t from = 0;
    const auto keepUpTo = [&](size_t end) {
        for (; from < end; ++from) {
            output->push_back((*m_outputList)[index(from)]);
            keys.push_back(std::move(m_outputKeys[index(from)]));
        }
    };
    for (size_t next = 0; next < added.size(); ++next) {
        size_t low = from, high = stayingCount;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (sortsBefore(addedKeys[next], m_outputKeys[index(middle)], descending1, descending2))
                high = middle;
            else
                low = middle + 1;
        }
        keepUpTo(low);
        output->push_back(added[next]);
        keys.push_back(std::move(addedKeys[next]));
    }
    keepUpTo(stayingCount);
    m_visible.unite(addedVisible);
    output->resize(size_t(std::max<qint64>(total, qint64(output->size()))));
    m_outputList = std::move(output);
    m_outputKeys = std::move(keys);
}

void ThumbFilter::cancelRebuild()
{
    if (!m_rebuild)
        return;
    m_rebuild.reset();
    ++m_rebuildGeneration;
    m_rebuildTimer.stop();
}

void ThumbFilter::beginRebuild()
{
    // Whatever the one before had read or is sorting is of an older table or older fields.
    cancelRebuild();
    m_rebuild = std::make_unique<Rebuild>();
    m_rebuild->generation = m_rebuildGeneration.load();
    m_rebuild->condition = createFilterString(m_filterSpec);
    m_rebuild->descending1 = m_order1 != 0;
    m_rebuild->descending2 = m_order2 != 0;
    m_rebuild->changes = m_connection.changeCount();
    // The output shown stays until the new one is swapped in; a pass meanwhile cannot merge into
    // it (its keys may be of other fields), and builds the output whole again.
    m_outputMergeable = false;
    m_outputStale = false;
    m_rebuildTimer.start(0);
}

void ThumbFilter::rebuildSlice()
{
    if (!m_rebuild || m_rebuild->sorting)
        return;
    if (s_rebuildSliceGate && !s_rebuildSliceGate()) {
        m_rebuildTimer.start(1);
        return;
    }
    Rebuild &read = *m_rebuild;
    const qint64 changes = m_connection.changeCount();
    if (changes != read.changes) {
        // Rows went in or out between the slices (their rowids too): read from the first again.
        read.lastRow = 0;
        read.changes = changes;
        read.entries.clear();
        read.keys.clear();
        read.versions.clear();
    }
    QElapsedTimer clock;
    clock.start();
    const qsizetype slice = s_fillSliceIds > 0 ? s_fillSliceIds : m_rebuildSliceRows;
    qsizetype rows = 0;
    qint64 lastRow = read.lastRow;
    const bool ok = m_connection.readRows(
        QStringLiteral("select hiddb, hidid, idid, parentid, type, s1, s2, userOrder, %1, rowid from main.%2 where "
                       "rowid > %3 order by rowid limit %4")
            .arg(read.condition, m_tableName)
            .arg(read.lastRow)
            .arg(slice),
        [&](sqlite3_stmt *row) {
            ++rows;
            lastRow = sqlite3_column_int64(row, 9);
            const DbIndex catalog = DbIndex(sqlite3_column_int64(row, 0));
            const quint64 version = quint64(sqlite3_column_int64(row, 2));
            read.versions.emplace_back(catalog, version);
            if (sqlite3_column_int64(row, 8) == 0)
                return;
            const HID hid(catalog, quint64(sqlite3_column_int64(row, 1)));
            read.entries.emplace_back(sqlite3_column_int64(row, 4) == 2 ? FilterEntry::Version : FilterEntry::Other,
                                      hid, DbID(catalog, version),
                                      DbID(catalog, quint64(sqlite3_column_int64(row, 3))));
            read.keys.push_back({columnValue(row, 5), columnValue(row, 6), columnValue(row, 3), columnValue(row, 7),
                                 catalog, version});
        });
    if (!ok) {
        // Logged; the output shown stays, and the next pass builds it whole again.
        cancelRebuild();
        dropPass(PassFailed{QStringLiteral("the output list")}, "the output list");
        if (changesPending())
            m_updateTimer.start();
        return;
    }
    read.lastRow = lastRow;
    // The next slice sized from this one's pace, as the fill's are.
    const qint64 took = std::max<qint64>(clock.nsecsElapsed(), 1);
    const double scaled = std::min(double(std::max<qsizetype>(rows, 1)) * kFillSliceMs * 1e6 / double(took),
                                   2.0 * double(slice));
    m_rebuildSliceRows = qsizetype(std::clamp(scaled, double(kLeastFillSlice), double(kMostFillSlice)));
    if (rows == slice) {
        m_rebuildTimer.start(0);
        return;
    }
    sortRebuild();
}

void ThumbFilter::sortRebuild()
{
    // The rows are the worker's from here: the GUI thread keeps only the generation they answer.
    auto read = std::make_shared<Rebuild>(std::move(*m_rebuild));
    m_rebuild->sorting = true;
    m_rebuild->generation = read->generation;
    m_rebuild->changes = read->changes;
    const quint64 generation = read->generation;
    handover::startHandedOver(m_sorter, [this, read, generation] {
        // Superseded already: nobody takes the answer.
        if (s_sortGate)
            s_sortGate();
        if (m_rebuildGeneration.load() != generation)
            return;
        std::shared_ptr<RebuiltOutput> rebuilt = sortRebuiltRows(*read);
        // The rows' own copies go here, not on the GUI thread.
        *read = Rebuild();
        handover::released(rebuilt.get());
        QMetaObject::invokeMethod(
            this,
            [this, generation, rebuilt] {
                handover::taken(rebuilt.get());
                takeRebuiltOutput(generation, rebuilt);
            },
            Qt::QueuedConnection);
    });
}

std::shared_ptr<ThumbFilter::RebuiltOutput> ThumbFilter::sortRebuiltRows(Rebuild &read)
{
    auto rebuilt = std::make_shared<RebuiltOutput>();
    // The total is the table's versions; a version under two rows is one entry, which only
    // SQLite's grouping picks (the GUI thread lists such a table as before).
    std::vector<std::pair<quint64, quint64>> &versions = read.versions;
    const size_t rows = versions.size();
    std::sort(versions.begin(), versions.end());
    const size_t count = size_t(std::unique(versions.begin(), versions.end()) - versions.begin());
    if (count != rows) {
        rebuilt->grouped = true;
        return rebuilt;
    }
    const std::vector<quint32> order = sortedOrder(read.keys, read.descending1, read.descending2);
    rebuilt->output.reserve(count);
    rebuilt->keys.reserve(order.size());
    rebuilt->visible.reserve(qsizetype(order.size()));
    for (quint32 i : order) {
        rebuilt->visible.insert(read.entries[i].hid());
        rebuilt->output.push_back(std::move(read.entries[i]));
        rebuilt->keys.push_back(std::move(read.keys[i]));
    }
    rebuilt->output.resize(count);
    return rebuilt;
}

void ThumbFilter::takeRebuiltOutput(quint64 generation, const std::shared_ptr<RebuiltOutput> &rebuilt)
{
    if (!m_rebuild || m_rebuild->generation != generation)
        return;
    if (m_connection.changeCount() != m_rebuild->changes) {
        // The table moved while the worker sorted (a pass that changes the output rebuilds it
        // and superseded this one before it came here): read it again.
        beginRebuild();
        return;
    }
    m_rebuild.reset();
    m_rebuildTimer.stop();
    if (rebuilt->grouped) {
        try {
            rebuildOutputListInner();
        } catch (const PassFailed &failure) {
            dropPass(failure, "the output list");
        }
    } else {
        // The last output goes to the worker to be freed.
        auto replaced = std::make_shared<std::pair<std::unique_ptr<std::vector<FilterEntry>>, std::vector<FilterOutputKey>>>(
            std::move(m_outputList), std::move(m_outputKeys));
        m_outputList = std::make_unique<std::vector<FilterEntry>>(std::move(rebuilt->output));
        m_outputKeys = std::move(rebuilt->keys);
        m_visible = std::move(rebuilt->visible);
        m_outputMergeable = true;
        m_outputStale = false;
        handover::startHandedOver(m_sorter, [replaced = std::move(replaced)]() mutable { replaced.reset(); });
        // Every version has one row: the selected entries that pass are those the output holds.
        announceSelectionVisibility(m_visible);
        emit containerChanged();
    }
    // The passes that waited for the rebuild.
    if (changesPending())
        m_updateTimer.start();
}

void ThumbFilter::setSortGateForTests(std::function<void()> gate)
{
    s_sortGate = std::move(gate);
}

void ThumbFilter::setRebuildSliceGateForTests(std::function<bool()> gate)
{
    s_rebuildSliceGate = std::move(gate);
}

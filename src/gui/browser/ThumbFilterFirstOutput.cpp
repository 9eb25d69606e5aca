// The first output of an empty filter table, shown from one read of the catalogs before the table
// takes the rows, and the fill of the table after it.
#include "ThumbFilter.h"

#include "Database.h"
#include "MSqlQuery.h"
#include "SelectionList.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

namespace {

// A value as a column of the filter table stores it. Every column there has integer affinity: a
// text that reads as a number is stored as that number, a real without a fraction as an integer.
// The output shown before the table is filled must order and filter the values the table will
// hold, or a later merge would put rows where SQLite does not.
struct StoredValue {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
};

// A real that SQLite stores in an integer column as an integer: no fraction, strictly inside the
// range of 64-bit integers (its ends are kept as reals).
bool wholeReal(double real, qint64 *integer)
{
    constexpr qint64 kSmallest = std::numeric_limits<qint64>::min();
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    qint64 whole = 0;
    if (real <= double(kSmallest))
        whole = kSmallest;
    else if (real >= double(kLargest))
        whole = kLargest;
    else
        whole = qint64(real);
    if (real != double(whole) || whole == kSmallest || whole == kLargest)
        return false;
    *integer = whole;
    return true;
}

bool isSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether SQLite could take the text for a number. It does only when the whole text is one, white
// space around it allowed: a sign, digits, a point, an exponent. Any other character, white space
// inside or a sign neither first nor after the exponent's letter rules it out; names and dates (the
// usual sort keys) are spared the conversion.
bool mayBeNumber(const unsigned char *text, int bytes)
{
    int first = 0, end = bytes;
    while (first < end && isSpace(text[first]))
        ++first;
    if (first == end || !((text[first] >= '0' && text[first] <= '9') || text[first] == '+' || text[first] == '-'
                          || text[first] == '.'))
        return false;
    while (end > first && isSpace(text[end - 1]))
        --end;
    bool digit = false;
    for (int i = first; i < end; ++i) {
        const unsigned char c = text[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == '+' || c == '-') && i > first && text[i - 1] != 'e' && text[i - 1] != 'E')
            return false;
        else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
            return false;
    }
    return digit;
}

// A text that may be a number as SQLite's conversion takes it, on a copy (the row's value stays
// the text it read): the type it gives, integer, real or text.
StoredValue numericText(sqlite3_value *text)
{
    StoredValue value;
    value.type = SQLITE_TEXT;
    sqlite3_value *copy = sqlite3_value_dup(text);
    if (!copy)
        return value;
    switch (sqlite3_value_numeric_type(copy)) {
    case SQLITE_INTEGER:
        value.type = SQLITE_INTEGER;
        value.integer = sqlite3_value_int64(copy);
        break;
    case SQLITE_FLOAT:
        value.real = sqlite3_value_double(copy);
        value.type = wholeReal(value.real, &value.integer) ? SQLITE_INTEGER : SQLITE_FLOAT;
        break;
    default:
        break;
    }
    sqlite3_value_free(copy);
    return value;
}

// A column of the row, read through its value: the statement's own column calls take and give
// back the connection's lock each, a dozen times a row. The filter's connection and its statements
// are this thread's alone.
sqlite3_value *columnValue(sqlite3_stmt *row, int column)
{
    return sqlite3_column_value(row, column);
}

StoredValue storedValue(sqlite3_value *column)
{
    StoredValue value;
    value.type = sqlite3_value_type(column);
    switch (value.type) {
    case SQLITE_INTEGER:
        value.integer = sqlite3_value_int64(column);
        break;
    case SQLITE_FLOAT:
        value.real = sqlite3_value_double(column);
        if (wholeReal(value.real, &value.integer))
            value.type = SQLITE_INTEGER;
        break;
    case SQLITE_TEXT: {
        const unsigned char *text = sqlite3_value_text(column);
        if (text && mayBeNumber(text, sqlite3_value_bytes(column)))
            value = numericText(column);
        break;
    }
    default:
        break;
    }
    return value;
}

// The value the table stores, for sorting.
FilterSortValue sortValue(sqlite3_value *column)
{
    switch (sqlite3_value_type(column)) {
    case SQLITE_INTEGER:
        return FilterSortValue::integer(sqlite3_value_int64(column));
    case SQLITE_FLOAT: {
        const double real = sqlite3_value_double(column);
        qint64 integer = 0;
        return wholeReal(real, &integer) ? FilterSortValue::integer(integer) : FilterSortValue::real(real);
    }
    case SQLITE_TEXT: {
        const unsigned char *text = sqlite3_value_text(column);
        const int bytes = sqlite3_value_bytes(column);
        if (text && mayBeNumber(text, bytes)) {
            const StoredValue number = numericText(column);
            if (number.type == SQLITE_INTEGER)
                return FilterSortValue::integer(number.integer);
            if (number.type == SQLITE_FLOAT)
                return FilterSortValue::real(number.real);
        }
        return FilterSortValue::text(QString::fromUtf8(reinterpret_cast<const char *>(text), bytes));
    }
    case SQLITE_BLOB: {
        const void *bytes = sqlite3_value_blob(column);
        return FilterSortValue::blob(QByteArray(static_cast<const char *>(bytes), sqlite3_value_bytes(column)));
    }
    default:
        return FilterSortValue();
    }
}

// Whether a row passes the condition createFilterString writes: a group's term ("rating = '3' or
// ...") holds when the column holds one of the group's set values as an integer (the text literal
// takes the column's affinity); NULL and every other value satisfy none. The condition has no
// negation, so taking an unknown term as false decides as SQLite's logic of three values does.
bool passes(const FilterSpec &spec, const StoredValue &rating, const StoredValue &label, const StoredValue &tag,
            bool selected)
{
    const std::pair<FilterSpec::Group, const StoredValue *> groups[] = {
        {FilterSpec::kRatingGroup, &rating}, {FilterSpec::kLabelGroup, &label}, {FilterSpec::kFlagGroup, &tag}};
    bool restricted = false;
    bool result = !spec.isOr();
    for (const auto &[group, value] : groups) {
        if (!spec.restricts(group))
            continue;
        restricted = true;
        const bool term = value->type == SQLITE_INTEGER && value->integer >= 0 && value->integer < group.count
                          && spec.isSet(FilterSpec::Filters(group.firstBit + int(value->integer)));
        result = spec.isOr() ? result || term : result && term;
    }
    if (!restricted)
        return true;
    return result || (spec.isShowingSelected() && selected);
}

// The columns of the first output's select.
enum Column { kHid, kVersion, kParent, kType, kKey1, kKey2, kUserOrder, kRating, kLabel, kTag };

} // namespace

void ThumbFilter::beginFirstOutput(const QMap<DbIndex, QList<HID>> &adds)
{
    auto read = std::make_unique<FirstRead>();
    read->told = adds;
    if (m_selectionList) {
        for (const SelectionRecord &record : m_selectionList->selected()) {
            read->fill->selected.append(record.hid());
            read->selected.insert(record.hid());
        }
    }
    size_t told = 0;
    for (auto it = adds.cbegin(); it != adds.cend(); ++it) {
        QList<quint64> ids;
        ids.reserve(it.value().size());
        for (const HID &hid : it.value())
            ids.append(hid.id());
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        told += size_t(ids.size());
        read->fill->ids.insert(it.key(), ids);
        read->ids.insert(it.key(), std::move(ids));
    }
    read->entries.reserve(told);
    read->keys.reserve(told);
    read->passing.reserve(told);
    read->stacked.reserve(told);
    read->parents.reserve(told);
    m_firstRead = std::move(read);
}

ThumbFilter::ReadStep ThumbFilter::readFirstOutput(qsizetype most)
{
    FirstRead &read = *m_firstRead;
    const bool unfiltered = m_filterSpec.isUnfiltered();
    qsizetype budget = most;
    while (budget > 0 && read.catalogsDone < read.ids.size()) {
        auto it = std::next(read.ids.cbegin(), read.catalogsDone);
        const DbIndex catalog = it.key();
        const QList<quint64> &ids = it.value();
        useCatalog(catalog);
        if (read.next == 0) {
            read.catalogFirst = read.entries.size();
            sortKeys(catalog, m_sort1, m_sort2, &read.key1, &read.join1, &read.key2, &read.join2);
        }
        const qsizetype take = std::min<qsizetype>(budget, ids.size() - read.next);
        if (!m_connection.storeRanges(idsTable(), ids.mid(read.next, take)))
            throw PassFailed{QStringLiteral("the added entries")};
        // The table's insert-select, less the parent's row: the rows and keys the table takes.
        const bool ok = m_connection.readRows(
            // The filter's columns only when a filter reads them.
            QStringLiteral("select C.hid, C.childid, C.id, C.type, %2, %3, C.userOrder%7 from temp.%6 R cross join "
                           "db%1.Container C join db%1.Version V on V.id = C.childID %4 %5 where C.hid between R.lo and "
                           "R.hi")
                .arg(catalog)
                .arg(read.key1, read.key2, read.join1, read.join2, idsTable(),
                     unfiltered ? QString() : QStringLiteral(", V.rating, V.label, V.tag")),
            [&](sqlite3_stmt *row) {
                const HID hid(catalog, quint64(sqlite3_value_int64(columnValue(row, kHid))));
                const quint64 version = quint64(sqlite3_value_int64(columnValue(row, kVersion)));
                // The parent is a container's id, an integer: read once for the entry, its key and
                // its own row.
                sqlite3_value *parentValue = columnValue(row, kParent);
                const int parentType = sqlite3_value_type(parentValue);
                const quint64 parent = quint64(sqlite3_value_int64(parentValue));
                read.entries.emplace_back(sqlite3_value_int64(columnValue(row, kType)) == 2 ? FilterEntry::Version
                                                                                             : FilterEntry::Other,
                                          hid, DbID(catalog, version), DbID(catalog, parent));
                read.keys.push_back({sortValue(columnValue(row, kKey1)), sortValue(columnValue(row, kKey2)),
                                     parentType == SQLITE_INTEGER ? FilterSortValue::integer(qint64(parent))
                                                                  : sortValue(parentValue),
                                     sortValue(columnValue(row, kUserOrder)), catalog, version});
                if (parentType == SQLITE_NULL)
                    read.parents.emplace_back();
                else
                    read.parents.push_back(parent);
                read.passing.push_back(unfiltered
                                       || passes(m_filterSpec, storedValue(columnValue(row, kRating)),
                                                 storedValue(columnValue(row, kLabel)),
                                                 storedValue(columnValue(row, kTag)), read.selected.contains(hid)));
            });
        if (!ok)
            throw PassFailed{QStringLiteral("the first output")};
        read.next += take;
        budget -= take;
        if (read.next < ids.size())
            break;
        read.next = 0;
        ++read.catalogsDone;
        const size_t first = read.catalogFirst;
        const size_t end = read.entries.size();
        {
            // A version under two rows is one entry of the row SQLite's grouping picks: only the
            // table can list that.
            std::vector<quint64> versions;
            versions.reserve(end - first);
            for (size_t i = first; i < end; ++i)
                versions.push_back(read.keys[i].version);
            std::sort(versions.begin(), versions.end());
            if (std::adjacent_find(versions.begin(), versions.end()) != versions.end())
                return ReadStep::Grouped;
        }
        // The parents' own rows: the folder and its stacks, whose ids seldom run on, named in the
        // statement (an id there costs SQLite less than a run stored in the id table, and there are
        // never more of them than entries). A parent with two rows would give its entries two rows
        // each in the table, which only the table can list.
        std::vector<quint64> distinct;
        for (size_t i = first; i < end; ++i) {
            const std::optional<quint64> &parent = read.parents[i];
            if (parent && (distinct.empty() || distinct.back() != *parent))
                distinct.push_back(*parent);
        }
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        const QString parentRowsSelect =
            QStringLiteral("select D.childID, D.isStack from db%1.Container D where D.childID in (%2)")
                .arg(catalog)
                .arg(numberList(QList<quint64>(distinct.cbegin(), distinct.cend())));
        std::vector<std::pair<quint64, char>> parentRows;
        const bool parentsRead = m_connection.readRows(parentRowsSelect, [&](sqlite3_stmt *row) {
            const StoredValue isStack = storedValue(columnValue(row, 1));
            parentRows.emplace_back(quint64(sqlite3_column_int64(row, 0)),
                                    isStack.type == SQLITE_INTEGER && isStack.integer == 1);
        });
        if (!parentsRead)
            throw PassFailed{QStringLiteral("the parents")};
        std::sort(parentRows.begin(), parentRows.end());
        for (size_t i = 1; i < parentRows.size(); ++i) {
            if (parentRows[i].first == parentRows[i - 1].first)
                return ReadStep::Grouped;
        }
        read.stacked.resize(end, 0);
        for (size_t i = first; i < end; ++i) {
            const std::optional<quint64> &parent = read.parents[i];
            if (!parent)
                continue;
            const auto found = std::lower_bound(parentRows.begin(), parentRows.end(),
                                                std::pair<quint64, char>(*parent, 0));
            read.stacked[i] = found != parentRows.end() && found->first == *parent && found->second;
        }
    }
    return read.catalogsDone < read.ids.size() ? ReadStep::More : ReadStep::Done;
}

void ThumbFilter::keyReadStacks()
{
    // A stack's user order read here may fail: the read stays, its told entries go back to the
    // pending ones then.
    FirstRead &reading = *m_firstRead;
    std::vector<FilterEntry> &entries = reading.entries;
    std::vector<FilterOutputKey> &keys = reading.keys;
    const std::vector<char> &passing = reading.passing;
    const std::vector<char> &stacked = reading.stacked;
    const size_t rows = entries.size();

    // Stack members carry the keys of their stack's passing member of lowest user order (then hid),
    // as the table's stack pass gives them.
    struct Stack {
        qint64 representative = -1;
        std::vector<quint32> members;
    };
    std::map<std::pair<DbIndex, quint64>, Stack> stacks;
    for (size_t i = 0; i < rows; ++i) {
        if (!stacked[i])
            continue;
        Stack &stack = stacks[{entries[i].hid().database(), entries[i].parentId().id()}];
        stack.members.push_back(quint32(i));
        if (!passing[i])
            continue;
        if (stack.representative < 0) {
            stack.representative = qint64(i);
            continue;
        }
        const size_t best = size_t(stack.representative);
        const int order = FilterSortValue::compare(keys[i].userOrder, keys[best].userOrder, false);
        if (order < 0 || (order == 0 && entries[i].hid().id() < entries[best].hid().id()))
            stack.representative = qint64(i);
    }
    QMap<DbIndex, QList<quint64>> stackIds;
    const int userOrder = userOrderFields();
    for (const auto &[id, stack] : stacks) {
        stackIds[id.first].append(id.second);
        if (stack.representative < 0)
            continue;
        FilterSortValue key1 = keys[size_t(stack.representative)].key1;
        FilterSortValue key2 = keys[size_t(stack.representative)].key2;
        QVariant order;
        if (userOrder != 0 && stackUserOrder(DbID(id.first, id.second), &order)) {
            if (userOrder & 1)
                key1 = FilterSortValue::fromVariant(order);
            if (userOrder & 2)
                key2 = FilterSortValue::fromVariant(order);
        }
        for (quint32 member : stack.members) {
            keys[member].key1 = key1;
            keys[member].key2 = key2;
        }
    }
    readStackRecords(stackIds);
    reading.fill->stacks = std::move(stackIds);
    reading.stacksKeyed = true;
}

void ThumbFilter::showReadOutput()
{
    if (!m_firstRead->stacksKeyed)
        keyReadStacks();
    std::unique_ptr<FirstRead> read = std::move(m_firstRead);
    std::vector<FilterEntry> &entries = read->entries;
    std::vector<FilterOutputKey> &keys = read->keys;
    const std::vector<char> &passing = read->passing;
    const size_t rows = entries.size();

    // The passing rows (all of them, unfiltered), in output order.
    std::vector<quint32> shown;
    std::vector<FilterOutputKey> shownKeys;
    QSet<HID> visible;
    if (std::find(passing.cbegin(), passing.cend(), 0) == passing.cend()) {
        shown.resize(rows);
        std::iota(shown.begin(), shown.end(), 0u);
        shownKeys = std::move(keys);
    } else {
        for (size_t i = 0; i < rows; ++i) {
            if (passing[i]) {
                shown.push_back(quint32(i));
                shownKeys.push_back(std::move(keys[i]));
            }
        }
    }
    visible.reserve(qsizetype(shown.size()));
    for (quint32 i : shown)
        visible.insert(entries[i].hid());
    const std::vector<quint32> order = sortedOrder(shownKeys, m_order1 != 0, m_order2 != 0);
    auto output = std::make_unique<std::vector<FilterEntry>>();
    output->reserve(rows);
    std::vector<FilterOutputKey> outputKeys;
    outputKeys.reserve(order.size());
    for (quint32 i : order) {
        output->push_back(std::move(entries[shown[i]]));
        outputKeys.push_back(std::move(shownKeys[i]));
    }
    output->resize(rows);
    m_outputList = std::move(output);
    m_outputKeys = std::move(outputKeys);
    m_visible = std::move(visible);
    m_outputMergeable = true;
    m_pendingFill = std::move(read->fill);
    m_pendingFill->waits = read->sliced;
    m_rebuildsInSlices = m_rebuildsInSlices || read->sliced;
    // The read's own rows go before the view hears of the output.
    read.reset();
    announceSelectionVisibility(m_visible);
    emit containerChanged();
    // Started after the view took the output in: what it queued in answer (its paint, a timer of no
    // delay) comes before the fill. The program's output waits for a reader, or a while.
    if (m_pendingFill)
        m_fillTimer.start(m_pendingFill->waits && !m_pendingFill->worker ? s_idleFillMs : 0);
}

bool ThumbFilter::startWorkerFill(PendingFill &fill)
{
    // A worker reads a catalog beside its writer only under WAL; a catalog with a rollback
    // journal would hold the writer's commit back for the whole read, so it fills in slices.
    std::vector<WorkerFill::Catalog> catalogs;
    if (!s_workerFills || fill.clearFirst)
        return false;
    try {
        for (auto it = fill.ids.cbegin(); it != fill.ids.cend(); ++it) {
            WorkerFill::Catalog catalog;
            catalog.catalog = it.key();
            QString folder;
            if (!ThumbFilterDbConnection::catalogUris(it.key(), &catalog.baseUri, &catalog.metaUri, &folder)
                || !Database::usesWal(folder))
                return false;
            // The sort keys' statements read the catalog's metadata nodes.
            useCatalog(it.key());
            const QString runs = QStringLiteral("temp.%1 R cross join ").arg(idsTable());
            const QString inRuns = QStringLiteral("C.hid between R.lo and R.hi");
            catalog.insert = keyedInsertByParentFunction(it.key(), runs, inRuns, m_filledSort1, m_filledSort2);
            catalog.clear = QStringLiteral("delete from main.%1 where hiddb = %2").arg(m_tableName).arg(it.key());
            catalog.joinedInsert =
                keyedInsert(it.key(), runs, inRuns, m_filledSort1, m_filledSort2, QStringLiteral("temp.P"));
            QList<quint64> selected;
            for (const HID &hid : std::as_const(fill.selected)) {
                if (hid.database() == it.key())
                    selected.append(hid.id());
            }
            if (!selected.isEmpty()) {
                catalog.after.append(QStringLiteral("update main.%1 set selected = 1 where hiddb = %2 and hidid in (%3)")
                                         .arg(m_tableName)
                                         .arg(it.key())
                                         .arg(numberList(selected)));
            }
            catalog.stackKeys = stackKeysStatement(it.key(), true);
            catalog.joinedStackKeys = stackKeysStatement(it.key());
            catalog.ids = it.value();
            catalogs.push_back(std::move(catalog));
        }
    } catch (const PassFailed &failure) {
        dropPass(failure, "the worker's fill");
        return false;
    }
    auto worker = std::make_shared<WorkerFill>(tableStatements() + indexStatements(), idsTable(), std::move(catalogs),
                                               m_connection.failingStatement());
    const WorkerFill *started = worker.get();
    WorkerFill::start(worker, this, [this, started] {
        // The table is taken in a turn of its own once the output is shown (showReadOutput starts
        // the timer then).
        if (!m_firstRead && m_pendingFill && m_pendingFill->worker.fill.get() == started)
            m_fillTimer.start(0);
    });
    fill.worker.fill = std::move(worker);
    fill.workerSelected = QSet<HID>(fill.selected.cbegin(), fill.selected.cend());
    fill.workerCondition = createFilterString(m_filterSpec);
    return true;
}

bool ThumbFilter::workerFillRunning() const
{
    const PendingFill *fill = m_firstRead ? m_firstRead->fill.get() : m_pendingFill.get();
    return fill && fill->worker && fill->worker.fill->state() == WorkerFill::State::Running;
}

ThumbFilter::WorkerStep ThumbFilter::takeWorkerFill(bool wait)
{
    WorkerFill &worker = *m_pendingFill->worker.fill;
    if (wait)
        worker.wait();
    else if (worker.state() == WorkerFill::State::Running)
        return WorkerStep::Running;
    const std::shared_ptr<WorkerFill> done = m_pendingFill->worker.take();
    qint64 size = 0;
    unsigned char *image = done->takeImage(&size);
    // Only an empty table is replaced: every change that would write it waited for the fill.
    if (!image || !m_connection.adoptMain(image, size)) {
        // Logged; the slices fill it instead, from where they are (nowhere yet). A refused
        // image may have taken the empty table with it.
        MSqlQuery query(m_connection, false);
        if (!query.exec(QStringLiteral("select count(*) from main.sqlite_master where name = '%1'").arg(m_tableName))
            || !query.next() || query.value(0).toInt() == 0) {
            try {
                initializeTable(false);
                m_indexed = false;
            } catch (const PassFailed &failure) {
                dropPass(failure, "creating the table");
            }
        }
        return WorkerStep::Failed;
    }
    m_indexed = true;
    std::unique_ptr<PendingFill> fill = std::move(m_pendingFill);
    try {
        // The worker marked the selection and keyed the stacks as they were when it began.
        if (QSet<HID>(fill->selected.cbegin(), fill->selected.cend()) != fill->workerSelected
            || createFilterString(m_filterSpec) != fill->workerCondition) {
            runOnTable(QStringLiteral("update main.%1 set selected = 0 where selected != 0").arg(m_tableName),
                       "the selected marks");
            markSelected(m_tableName, fill->selected);
            doStackLovin();
        }
    } catch (const PassFailed &failure) {
        keepFillAfterFailure(failure, std::move(fill));
        return WorkerStep::Failed;
    }
    return WorkerStep::Taken;
}

void ThumbFilter::setWorkerFillGateForTests(std::function<void()> gate)
{
    WorkerFill::setGateForTests(std::move(gate));
}

void ThumbFilter::waitForWorkerFillsForTests()
{
    WorkerFill::waitForAll();
}

void ThumbFilter::refuseFirstOutput()
{
    std::unique_ptr<FirstRead> read = std::move(m_firstRead);
    for (auto it = read->told.cbegin(); it != read->told.cend(); ++it)
        m_pendingAdds[it.key()] += it.value();
    m_firstOutputRefused = true;
}

void ThumbFilter::keepFillAfterFailure(const PassFailed &failure, std::unique_ptr<PendingFill> fill)
{
    dropPass(failure, "filling the table");
    // Empty again rather than half filled; the rows stay due for the next pass.
    MSqlQuery query(m_connection, true);
    if (!query.exec(QStringLiteral("delete from main.%1").arg(m_tableName)))
        query.logFailure();
    fill->catalogsDone = 0;
    fill->next = 0;
    m_pendingFill = std::move(fill);
}

bool ThumbFilter::showFirstOutput(const QMap<DbIndex, QList<HID>> &adds)
{
    beginFirstOutput(adds);
    try {
        if (readFirstOutput(std::numeric_limits<qsizetype>::max()) == ReadStep::Grouped) {
            m_firstRead.reset();
            return false;
        }
        showReadOutput();
    } catch (const PassFailed &) {
        m_firstRead.reset();
        throw;
    }
    return true;
}

bool ThumbFilter::finishFirstOutput()
{
    if (!m_firstRead)
        return true;
    m_fillTimer.stop();
    try {
        if (readFirstOutput(std::numeric_limits<qsizetype>::max()) == ReadStep::Grouped) {
            refuseFirstOutput();
            return true;
        }
        showReadOutput();
    } catch (const PassFailed &failure) {
        // The told entries stay due, for the next pass to read.
        refuseFirstOutput();
        m_firstOutputRefused = false;
        dropPass(failure, "the first output");
        return false;
    }
    return true;
}

bool ThumbFilter::fillTable()
{
    if (!finishFirstOutput())
        return false;
    indexTable();
    if (!m_pendingFill)
        return true;
    m_fillTimer.stop();
    // A worker's table is waited for: it has come further than a fill begun now would.
    if (m_pendingFill->worker && takeWorkerFill(true) == WorkerStep::Taken)
        return true;
    return fillRows(std::numeric_limits<qsizetype>::max(), true);
}

void ThumbFilter::updateFromTimer()
{
    // Only while the slices run or the fill waits to begin them (which this pass's need ends): a
    // fill that failed stopped them, and the pass (which fills the rest first) is what tries it
    // again.
    if ((m_firstRead || m_pendingFill) && (m_fillTimer.isActive() || workerFillRunning())) {
        if (changesPending())
            m_fillTimer.start(0);
        return;
    }
    // An output being rebuilt takes the pass in after it is swapped in (takeRebuiltOutput starts
    // this timer again), rather than being superseded by every batch.
    if (m_rebuild)
        return;
    // Additions soon after a merge wait for the spacing, gathered into one merge: removals and
    // changed rows (the user's own work) go at once.
    if (onlyAdditionsPending() && m_lastMerge.isValid() && m_lastMerge.elapsed() < s_mergeSpacingMs) {
        if (!m_mergePaceTimer.isActive())
            m_mergePaceTimer.start(int(s_mergeSpacingMs - m_lastMerge.elapsed()));
        return;
    }
    m_mergePaceTimer.stop();
    m_slicing = true;
    const auto done = qScopeGuard([this] { m_slicing = false; });
    postUpdate();
}

void ThumbFilter::fillTableSlice()
{
    if (!m_firstRead && !m_pendingFill) {
        // The changes that waited for the table, in a turn of their own after the fill's last
        // slice: the stack records and the output, whole.
        if (m_outputStale) {
            try {
                repopulateContainerInfo();
            } catch (const PassFailed &failure) {
                dropPass(failure, "the stack records");
            }
            rebuildOutputList();
        }
        // The passes that waited for the slices.
        if (changesPending())
            m_updateTimer.start();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const auto paced = [&](qsizetype slice, qsizetype *next) {
        // The next slice sized from this one's pace, for about kFillSliceMs of the GUI thread: a
        // loaded machine gives fewer rows a slice, never a longer slice.
        const qint64 took = std::max<qint64>(clock.nsecsElapsed(), 1);
        // At most twice the rows of this one: a quick slice (its rows cheap, or the machine idle
        // for a moment) would otherwise size the next one past kFillSliceMs several times over.
        const double scaled = std::min(double(slice) * kFillSliceMs * 1e6 / double(took), 2.0 * double(slice));
        *next = qsizetype(std::clamp(scaled, double(kLeastFillSlice), double(kMostFillSlice)));
    };
    if (m_firstRead) {
        const qsizetype slice = s_fillSliceIds > 0 ? s_fillSliceIds : m_readSliceIds;
        try {
            // The rows, then the stacks' keys in a slice of their own, then the output: its sort
            // and what the view does with it.
            if (m_firstRead->catalogsDone < m_firstRead->ids.size()) {
                const ReadStep step = readFirstOutput(slice);
                if (step == ReadStep::Grouped) {
                    refuseFirstOutput();
                    m_updateTimer.start();
                    return;
                }
                paced(slice, &m_readSliceIds);
                m_fillTimer.start(0);
                return;
            }
            if (!m_firstRead->stacksKeyed) {
                keyReadStacks();
                m_fillTimer.start(0);
                return;
            }
            showReadOutput();
        } catch (const PassFailed &failure) {
            // The told entries stay due, for the next pass that comes to read them.
            refuseFirstOutput();
            m_firstOutputRefused = false;
            dropPass(failure, "the first output");
        }
        return;
    }
    if (m_pendingFill->worker) {
        switch (takeWorkerFill(false)) {
        case WorkerStep::Running:
            // Its end starts this timer again.
            return;
        case WorkerStep::Taken:
            // As after the last slice: the output a change waited for in a turn of its own, then
            // the passes that waited.
            if (m_outputStale)
                m_fillTimer.start(0);
            else if (changesPending())
                m_updateTimer.start();
            return;
        case WorkerStep::Failed:
            // The slices fill it, as before.
            break;
        }
    }
    indexTable();
    const qsizetype slice = s_fillSliceIds > 0 ? s_fillSliceIds : m_fillSliceIds;
    if (!fillRows(slice, false))
        return;
    paced(slice, &m_fillSliceIds);
    if (m_pendingFill || m_outputStale) {
        m_fillTimer.start(0);
        return;
    }
    // The passes that waited for the slices.
    if (changesPending())
        m_updateTimer.start();
}

void ThumbFilter::awaitFill()
{
    // A rebuild in progress reads a table the fill is about to change: the fill's end builds the
    // output instead.
    cancelRebuild();
    m_outputStale = true;
    m_outputMergeable = false;
    m_fillTimer.start(0);
}

void ThumbFilter::sortKeptOutput()
{
    // The shown entries and their keys are one for one (a first output), and their keys are the
    // table's: the order is the one a rebuild from the table gives.
    const std::vector<quint32> order = sortedOrder(m_outputKeys, m_order1 != 0, m_order2 != 0);
    auto output = std::make_unique<std::vector<FilterEntry>>();
    output->reserve(m_outputList->size());
    std::vector<FilterOutputKey> keys;
    keys.reserve(order.size());
    for (quint32 i : order) {
        output->push_back(std::move((*m_outputList)[i]));
        keys.push_back(std::move(m_outputKeys[i]));
    }
    output->resize(m_outputList->size());
    m_outputList = std::move(output);
    m_outputKeys = std::move(keys);
    emit containerChanged();
}

bool ThumbFilter::fillRows(qsizetype most, bool whole)
{
    // Taken first: nothing the fill runs comes back here.
    std::unique_ptr<PendingFill> fill = std::move(m_pendingFill);
    try {
        // Under the sort fields the output was made with, which the table was filled for. The
        // entries go in by runs of ids in order, so a slice's rows are the next ids of the
        // catalog, and a later slice (or a pass that finishes the fill) takes up where it stopped.
        if (fill->clearFirst) {
            runOnTable(QStringLiteral("delete from main.%1").arg(m_tableName), "the rows under the old keys");
            fill->clearFirst = false;
            if (!whole) {
                m_pendingFill = std::move(fill);
                return true;
            }
        }
        qsizetype budget = most;
        while (budget > 0 && fill->catalogsDone < fill->ids.size()) {
            auto it = std::next(fill->ids.begin(), fill->catalogsDone);
            const QList<quint64> &ids = it.value();
            const qsizetype take = std::min<qsizetype>(budget, ids.size() - fill->next);
            useCatalog(it.key());
            if (!m_connection.storeRanges(idsTable(), ids.mid(fill->next, take)))
                throw PassFailed{QStringLiteral("the added entries")};
            insertKeyedRows(it.key(), QStringLiteral("temp.%1 R cross join ").arg(idsTable()),
                            QStringLiteral("C.hid between R.lo and R.hi"), m_filledSort1, m_filledSort2);
            fill->next += take;
            budget -= take;
            if (fill->next >= ids.size()) {
                ++fill->catalogsDone;
                fill->next = 0;
            }
        }
        // The marks and the stack keys read the whole table: a slice of their own once every row
        // is in (a fill that finishes at once runs them straight after).
        if (fill->catalogsDone < fill->ids.size() || (!whole && budget < most)) {
            m_pendingFill = std::move(fill);
            return true;
        }
        markSelected(m_tableName, fill->selected);
        doStackLovin();
    } catch (const PassFailed &failure) {
        keepFillAfterFailure(failure, std::move(fill));
        return false;
    }
    return true;
}

void ThumbFilter::setFillSliceForTests(qsizetype ids)
{
    s_fillSliceIds = ids;
}

void ThumbFilter::setIdleFillDelay(int ms)
{
    s_idleFillMs = ms;
}

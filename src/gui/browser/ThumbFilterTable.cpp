// The filter table: its schema, and filling the sort keys of its rows from the catalogs.
#include "ThumbFilter.h"

#include "BrowseTable.h"
#include "MSqlQuery.h"
#include "SelectionList.h"
#include "SortFields.h"

#include <QDebug>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace {

const char *const kColumns = "hiddb, hidid, idid, parentid, type, parentIsStack, s1, os1, s2, os2, userOrder, "
                             "rating, label, tag, selected";

} // namespace

QStringList ThumbFilter::tableStatements() const
{
    // In the connection's main database, not among its temporary ones: a table made on a worker's
    // connection comes in as that database's image (WorkerFill).
    return {QStringLiteral("create table main.%1 (hiddb integer, hidid integer, idid integer, parentid integer, type "
                           "integer, parentIsStack integer, s1 integer COLLATE NOCASE, os1 integer, s2 integer "
                           "COLLATE NOCASE, os2 integer, userOrder integer, rating integer, label integer, tag "
                           "integer, selected integer)")
                .arg(m_tableName)};
}

QStringList ThumbFilter::indexStatements() const
{
    // Every index costs each inserted row a search, a third of a large folder's first fill: only
    // what the passes look rows up by. Stack members by their stack (the stack keys), in an index
    // of the stack members alone; removals, refreshes and the selected marks name rows by their
    // hid. A version's rows have no index (a fifth of the worker's fill): the statements that look
    // them up (a refresh's versions, the merge's check for a second row) go through the catalog's
    // entries of the versions to the rows by hid, and the count of versions is made in code
    // (rebuildOutputListInner).
    return {QStringLiteral("create index main.hiddb_parentid_idx on %1 (hiddb, parentid) where parentIsStack = 1")
                .arg(m_tableName),
            QStringLiteral("create index main.hiddb_hidid_idx on %1 (hiddb, hidid)").arg(m_tableName)};
}

void ThumbFilter::initializeTable(bool indexed)
{
    for (const QString &statement : tableStatements())
        runOnTable(statement, "create table");
    runOnTable(QStringLiteral("create temporary table if not exists temp.%1 (lo integer, hi integer)").arg(idsTable()),
               "create table");
    if (indexed)
        createIndexes();
}

void ThumbFilter::createIndexes()
{
    for (const QString &statement : indexStatements())
        runOnTable(statement, "creating indexes failed");
    m_indexed = true;
}

void ThumbFilter::indexTable()
{
    if (m_indexed)
        return;
    try {
        createIndexes();
    } catch (const PassFailed &) {
        // Logged; the table still sorts, without its indexes.
        m_indexed = true;
    }
}

void ThumbFilter::dropIndexes()
{
    // Those of a table never indexed (see indexTable) are not there.
    runOnTable(QStringLiteral("drop index if exists hiddb_parentid_idx"), "creating indexes failed");
    runOnTable(QStringLiteral("drop index if exists hiddb_hidid_idx"), "creating indexes failed");
    m_indexed = false;
}

void ThumbFilter::restoreOldTable()
{
    // Statements of their own: the failure may have left the new table, the old one, both, and
    // indexes on either. Those that do not apply fail quietly.
    MSqlQuery query(m_connection, true);
    if (!query.exec(QStringLiteral("select count(*) from main.sqlite_master where type = 'table' and name = '%1_old'")
                        .arg(m_tableName))
        || !query.next() || query.value(0).toInt() == 0) {
        return;
    }
    query.exec(QStringLiteral("drop table main.%1").arg(m_tableName));
    query.exec(QStringLiteral("alter table main.%1_old rename to %1").arg(m_tableName));
    for (const char *index : {"hiddb_parentid_idx", "hiddb_hidid_idx"})
        query.exec(QStringLiteral("drop index if exists %1").arg(QLatin1String(index)));
    try {
        createIndexes();
    } catch (const PassFailed &) {
        // Logged; the table still sorts, without its indexes.
    }
}

void ThumbFilter::repopulateTable()
{
    // Every key computed again before the table was filled: the fill takes the rows under the new
    // sort fields (and user orders) instead, from the first one, and the output is built after.
    if (fillWaits() && refillUnderNewKeys())
        return;
    if (!fillTable())
        return;
    // The program's filter computes every key again in the fill's slices rather than in one
    // statement over the whole table (a folder of 100,000 held the GUI thread for 0.3 s).
    if (m_rebuildsInSlices && (m_sort1 != m_filledSort1 || m_sort2 != m_filledSort2 || m_reloadUserOrder)
        && refillInSlices())
        return;
    try {
        repopulateTableInner();
    } catch (const PassFailed &failure) {
        dropPass(failure, "repopulating");
        restoreOldTable();
        return;
    }
    finishPass();
}

bool ThumbFilter::refillInSlices()
{
    auto fill = std::make_unique<PendingFill>();
    // The rows' entries, each once (an entry never has two rows), sorted here for the fill to
    // take up by runs of ids (SQLite's order by the index cost a search a row, twice the read);
    // the stacks they sit in; the selection as it stands.
    const bool read = m_connection.readRows(
        QStringLiteral("select hiddb, hidid, parentIsStack, parentid from main.%1").arg(m_tableName),
        [&](sqlite3_stmt *row) {
            const DbIndex catalog = DbIndex(sqlite3_column_int64(row, 0));
            fill->ids[catalog].append(quint64(sqlite3_column_int64(row, 1)));
            if (sqlite3_column_int64(row, 2) == 1)
                fill->stacks[catalog].append(quint64(sqlite3_column_int64(row, 3)));
        });
    if (!read)
        return false;
    for (QList<quint64> &ids : fill->ids)
        std::sort(ids.begin(), ids.end());
    for (QList<quint64> &stacks : fill->stacks) {
        std::sort(stacks.begin(), stacks.end());
        stacks.erase(std::unique(stacks.begin(), stacks.end()), stacks.end());
    }
    if (m_selectionList) {
        for (const SelectionRecord &record : m_selectionList->selected())
            fill->selected.append(record.hid());
    }
    fill->waits = true;
    fill->clearFirst = true;
    m_pendingFill = std::move(fill);
    return awaitFillUnderTheKeys();
}

bool ThumbFilter::awaitFillUnderTheKeys()
{
    // Other keys cost another pace: the first slice is sized afresh.
    m_fillSliceIds = kFirstFillSlice;
    m_filledSort1 = m_sort1;
    m_filledSort2 = m_sort2;
    m_reloadUserOrder = false;
    if (std::exchange(m_pendingFill->restartWorker, false))
        startWorkerFill(*m_pendingFill);
    awaitFill();
    return true;
}

bool ThumbFilter::refillUnderNewKeys()
{
    if (m_pendingFill->worker) {
        // A worker's table under the old keys is not wanted: another worker makes it under the
        // new ones (awaitFillUnderTheKeys).
        m_pendingFill->worker.reset();
        m_pendingFill->restartWorker = true;
    }
    if (m_pendingFill->catalogsDone > 0 || m_pendingFill->next > 0) {
        // Rows of a part fill under the old keys.
        MSqlQuery query(m_connection, true);
        if (!query.exec(QStringLiteral("delete from main.%1").arg(m_tableName))) {
            query.logFailure();
            return false;
        }
        m_pendingFill->catalogsDone = 0;
        m_pendingFill->next = 0;
    }
    return awaitFillUnderTheKeys();
}

void ThumbFilter::finishPass()
{
    try {
        repopulateContainerInfo();
        doStackLovin();
    } catch (const PassFailed &failure) {
        dropPass(failure, "the stack keys");
    }
    rebuildOutputList();
}

void ThumbFilter::sortKey(int field, DbIndex catalog, const QString &alias, QString *key, QString *join)
{
    key->clear();
    join->clear();
    const QList<SortField> fields = SortFields::instance()->list();
    if (field < 0 || field >= fields.size())
        return;
    const SortField &sortField = fields[field];
    switch (sortField.type()) {
    case SortField::ContainerColumn:
    case SortField::VersionColumn:
        *key = sortField.data().toString();
        return;
    case SortField::ExifField: {
        MSqlQuery query(m_connection, false);
        run(query, QStringLiteral("select id from db%1_meta.Metadata where path = ?").arg(catalog), "dead",
            {QStringLiteral("Root of All Meta;EXIF;") + sortField.data().toString()});
        if (query.next()) {
            *key = alias + QStringLiteral(".value");
            *join = QStringLiteral("left join db%2_meta.Browse %1 not indexed on (%4 and +%1.id = %3)")
                        .arg(alias)
                        .arg(catalog)
                        .arg(query.value(0).toLongLong())
                        .arg(BrowseTable::versionRowsSql(alias, QStringLiteral("C.childid")));
        } else {
            // No such node in this catalog: one key for all its rows.
            *key = QStringLiteral("'1'");
        }
        return;
    }
    }
}

void ThumbFilter::markSelected(const QString &table)
{
    if (!m_selectionList)
        return;
    QList<HID> selected;
    for (const SelectionRecord &record : m_selectionList->selected())
        selected.append(record.hid());
    markSelected(table, selected);
}

void ThumbFilter::markSelected(const QString &table, const QList<HID> &selected)
{
    QMap<DbIndex, QList<quint64>> byCatalog;
    for (const HID &hid : selected)
        byCatalog[hid.database()].append(hid.id());
    for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
        MSqlQuery query(m_connection, true);
        if (!query.exec(QStringLiteral("update main.%1 set selected = 1 where hiddb = %2 and hidid in (%3)")
                            .arg(table)
                            .arg(it.key())
                            .arg(numberList(it.value()))))
            query.logFailure();
    }
}

void ThumbFilter::sortKeys(DbIndex catalog, int sort1, int sort2, QString *key1, QString *join1, QString *key2,
                           QString *join2)
{
    sortKey(sort1, catalog, QStringLiteral("A"), key1, join1);
    sortKey(sort2, catalog, QStringLiteral("B"), key2, join2);
    if (key1->isEmpty())
        *key1 = QStringLiteral("NULL");
    if (key2->isEmpty())
        *key2 = QStringLiteral("NULL");
}

QString ThumbFilter::keyedInsert(DbIndex catalog, const QString &from, const QString &condition, int sort1, int sort2,
                                 const QString &parents)
{
    QString key1, join1, key2, join2;
    sortKeys(catalog, sort1, sort2, &key1, &join1, &key2, &join2);
    // The parent's own row is joined on the left: the entries of a container that is nobody's
    // child (a catalog's top folder) have none and are kept all the same. Only a stack's members
    // keep their own keys beside the stack's (os1, os2: what the stack keys are chosen from); the
    // rest leave them NULL: a row of two keys rather than four, a smaller image for the worker's
    // fill to copy.
    return QStringLiteral("insert into main.%1 (%2) select %3, C.hid, C.childid, C.id, C.type, D.isStack, %4, case "
                          "when D.isStack = 1 then %4 end, %5, case when D.isStack = 1 then %5 end, C.userOrder, "
                          "V.rating, V.label, V.tag, 0 from %8db%3.Container C join db%3.Version V "
                          "on V.id = C.childID left join %10 D on D.childID = C.id %6 %7 where %9")
        .arg(m_tableName, QLatin1String(kColumns))
        .arg(catalog)
        .arg(key1, key2, join1, join2, from, condition,
             parents.isEmpty() ? QStringLiteral("db%1.Container").arg(catalog) : parents);
}

int ThumbFilter::insertKeyedRows(DbIndex catalog, const QString &from, const QString &condition, int sort1,
                                 int sort2)
{
    return runOnTable(keyedInsert(catalog, from, condition, sort1, sort2), "What were the odds?  dead");
}

QString ThumbFilter::keyedInsertByParentFunction(DbIndex catalog, const QString &from, const QString &condition,
                                                 int sort1, int sort2)
{
    QString key1, join1, key2, join2;
    sortKeys(catalog, sort1, sort2, &key1, &join1, &key2, &join2);
    // The left join of the parent's row cost a look-up of an index and of its table for every
    // entry, a third of the worker's insert at 100,000 versions, for the few parents a folder's
    // entries share: the worker looks them up once and gives each entry its parent's isStack
    // through a function. A stack's members get their own keys after, in the pass of the stack
    // keys (stackKeysStatement).
    return QStringLiteral("insert into main.%1 (%2) select %3, C.hid, C.childid, C.id, C.type, %8(C.id), %4, NULL, %5, "
                          "NULL, C.userOrder, V.rating, V.label, V.tag, 0 from %9db%3.Container C join db%3.Version V "
                          "on V.id = C.childID %6 %7 where %10")
        .arg(m_tableName, QLatin1String(kColumns))
        .arg(catalog)
        .arg(key1, key2, join1, join2, QLatin1String(WorkerFill::kParentIsStack), from, condition);
}

void ThumbFilter::repopulateTableInner()
{
    dropIndexes();
    runOnTable(QStringLiteral("alter table main.%1 rename to %1_old").arg(m_tableName), "dead");
    initializeTable();
    const bool full = m_sort1 != m_filledSort1 || m_sort2 != m_filledSort2 || m_reloadUserOrder;
    QList<DbIndex> catalogs;
    {
        MSqlQuery query(m_connection, false);
        run(query, QStringLiteral("select distinct hiddb from main.%1_old").arg(m_tableName), "dead");
        while (query.next())
            catalogs.append(query.value(0).toULongLong());
    }
    if (!full) {
        runOnTable(QStringLiteral("insert into main.%1 (%2) select %2 from main.%1_old where s1 != '-1'")
                       .arg(m_tableName, QLatin1String(kColumns)),
                   "dead");
    }
    for (DbIndex catalog : std::as_const(catalogs)) {
        useCatalog(catalog);
        const QString rows = full ? QStringLiteral("select hidid from main.%1_old where hiddb = %2")
                                  : QStringLiteral("select hidid from main.%1_old where s1 = '-1' and hiddb = %2");
        insertKeyedRows(catalog, QString(), QStringLiteral("C.hid in (%1)").arg(rows.arg(m_tableName).arg(catalog)));
    }
    markSelected(m_tableName);
    runOnTable(QStringLiteral("drop table main.%1_old").arg(m_tableName), "dead");
    if (full) {
        m_filledSort1 = m_sort1;
        m_filledSort2 = m_sort2;
    }
    m_reloadUserOrder = false;
}

#include "BrowseTable.h"

#include "BrowseTableItem.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "MetaDataTable.h"
#include "MetaNodeStore.h"
#include "MetaTableItem.h"
#include "MetaVersionList.h"
#include "IDTable.h"

#include <QDebug>
#include <QSqlRecord>
#include <QSqlResult>
#include <QHash>

#include <algorithm>
#include <map>

#include <sqlite3.h>

namespace {

// The row halves of ids, as the text of an IN list: numbers only, so nothing outside can change
// the statement. Signed, as rowValue binds them: a row of no version has a negative hid.
template <typename Ids>
QString joinedRows(const Ids &ids)
{
    QStringList rows;
    rows.reserve(ids.size());
    for (const auto &id : ids)
        rows << QString::number(qint64(id.id()));
    return rows.join(QLatin1Char(','));
}

// The hids of the version's rows, first and last.
std::pair<qint64, qint64> hidRange(qint64 version)
{
    return {version * BrowseTable::kRowsPerVersion, version * BrowseTable::kRowsPerVersion + BrowseTable::kRowsPerVersion - 1};
}

bool isPlaced(qint64 version)
{
    return version >= 0 && version < BrowseTable::kPlacedVersions;
}

// A version id no hid range holds (another writer's): its rows could be written but never found
// by its look-ups, so none is.
bool refuseUnplaced(qint64 version)
{
    qDebug().noquote() << "BrowseTable: version" << version << "lies outside the ids whose metadata rows can be read"
                       << "(0 to" << BrowseTable::kPlacedVersions - 1 << "); no row is stored for it";
    return false;
}

} // namespace

QString BrowseTable::versionRowsSql(const QString &row, const QString &version)
{
    return QStringLiteral("%1.hid BETWEEN (%2) * %3 AND (%2) * %3 + %4 AND %1.childID = (%2)")
        .arg(row, version)
        .arg(kRowsPerVersion)
        .arg(kRowsPerVersion - 1);
}

const QStringList &BrowseTable::zeroUnstoredPaths()
{
    static const QStringList paths{QLatin1String(kRatingPath), QStringLiteral("Root of All Meta;Color Label"),
                                   QStringLiteral("Root of All Meta;Tag")};
    return paths;
}

bool BrowseTable::isUnstoredZero(const QString &nodePath, const QString &value, bool implied)
{
    return !implied && value.trimmed() == QLatin1String("0") && zeroUnstoredPaths().contains(nodePath);
}

QString BrowseTable::filedSql(const QString &version)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM BrowseFiled f WHERE f.id = (%1) AND f.remove = 0)").arg(version);
}

bool BrowseTable::fileVersions(MSqlQuery &query, const QList<qint64> &versions)
{
    // A version filed twice in one list is one mark; bound values only, 500 a statement.
    constexpr qsizetype kVersionsPerStatement = 500;
    for (qsizetype at = 0; at < versions.size(); at += kVersionsPerStatement) {
        const qsizetype size = std::min(kVersionsPerStatement, versions.size() - at);
        QVariantList values;
        values.reserve(size);
        for (qsizetype i = at; i < at + size; ++i)
            values << versions.at(i);
        if (!query.run(fileSelectedSql(QStringLiteral("VALUES ") + MSqlQuery::boundMarks(int(size), true),
                                       QStringLiteral("column1")),
                       values))
            return false;
    }
    return true;
}

QString BrowseTable::fileSelectedSql(const QString &selection, const QString &column)
{
    // The WHERE keeps SQLite from reading ON CONFLICT as a join's constraint.
    return QStringLiteral("INSERT INTO BrowseFiled (id, remove) SELECT %2, 0 FROM (%1) WHERE %2 IS NOT NULL ON CONFLICT "
                          "(id) DO UPDATE SET remove = 0")
        .arg(selection, column);
}

namespace {

// Flags the version's mark removed or live again, on the query's connection.
bool setMarkRemoved(MSqlQuery &query, const QVariant &version, bool removed)
{
    return query.run(QStringLiteral("UPDATE BrowseFiled SET remove = ? WHERE id = ?"), {removed ? 1 : 0, version});
}

} // namespace

bool BrowseTable::fileVersions(DbIndex db, const QList<DbID> &versions)
{
    if (versions.isEmpty())
        return true;
    QList<qint64> ids;
    ids.reserve(versions.size());
    for (const DbID &version : versions)
        ids << rowValue(version).toLongLong();
    MSqlQuery query(db, true);
    return fileVersions(query, ids);
}

bool BrowseTable::setFiledRemoved(const QList<DbID> &versions, bool removed)
{
    for (const DbID &version : versions) {
        MSqlQuery query(version.database(), true);
        if (!setMarkRemoved(query, rowValue(version), removed))
            return false;
    }
    return true;
}

QString BrowseTable::unstoredZeroRowsSql()
{
    // One part a node, its node's row joined first: SQLite pushes a condition's node into it, so a
    // condition on another node reads nothing more. The versions are the filed ones less those
    // with a live row under the node: the marks' table in order and a read of the node's index.
    // Each column has the affinity of the table's, so that a condition compares the rows' values
    // as it compares the table's (SQLite applies it to each part of the compound: '0' < 2 is false
    // for a text without affinity).
    QStringList parts;
    for (const QString &path : zeroUnstoredPaths()) {
        parts << QStringLiteral("SELECT CAST(NULL AS INTEGER) AS hid, z.id AS id, e.childID AS childID, CAST('0' AS TEXT) "
                                "AS value, CAST(0 AS INTEGER) AS master, CAST(0 AS INTEGER) AS private, CAST(0 AS INTEGER) "
                                "AS implied, CAST(0 AS INTEGER) AS remove FROM MetaData z CROSS JOIN (SELECT id AS childID FROM "
                                "BrowseFiled WHERE remove = 0 EXCEPT SELECT childID FROM Browse WHERE id = (SELECT id FROM "
                                "MetaData WHERE path = '%1') AND remove = 0) e WHERE z.path = '%1'")
                     .arg(path);
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

QString BrowseTable::impliedValueSql(const QString &belowPath, const QString &abovePath)
{
    return QStringLiteral("substr(%1, length(%2) + 2, instr(substr(%1, length(%2) + 2) || ';', ';') - 1)")
        .arg(belowPath, abovePath);
}

QString BrowseTable::pathBelowSql(const QString &belowPath, const QString &abovePath)
{
    return QStringLiteral("%1 > %2 || ';' AND %1 < %2 || '<'").arg(belowPath, abovePath);
}

QString BrowseTable::impliedNodeSql(const QString &node)
{
    return QStringLiteral("%1.remove = 0 AND %2")
        .arg(node, pathBelowSql(node + QStringLiteral(".path"), QStringLiteral("'Root of All Meta'")));
}

QString BrowseTable::impliedRowsSql()
{
    // The node first, then the nodes below it by their paths, then their rows by the node index: a
    // condition on the node and the value is pushed into this part and reads the rows of that
    // branch only. A row stored implied derives what its own row derives, so it changes nothing.
    // Each column has the affinity of the table's (see unstoredZeroRowsSql).
    return QStringLiteral("SELECT DISTINCT CAST(NULL AS INTEGER) AS hid, a.id AS id, b.childID AS childID, CAST(%1 AS "
                          "TEXT) AS value, b.master AS master, b.private AS private, CAST(1 AS INTEGER) AS implied, "
                          "CAST(0 AS INTEGER) AS remove FROM MetaData a CROSS JOIN MetaData d CROSS JOIN Browse b WHERE "
                          "%2 AND %3 AND b.id = d.id AND b.remove = 0")
        .arg(impliedValueSql(QStringLiteral("d.path"), QStringLiteral("a.path")), impliedNodeSql(QStringLiteral("a")),
             pathBelowSql(QStringLiteral("d.path"), QStringLiteral("a.path")));
}

QString BrowseTable::withDerivedRowsSql()
{
    return QStringLiteral("(SELECT hid, id, childID, value, master, private, implied, remove FROM Browse UNION ALL %1 "
                          "UNION ALL %2)")
        .arg(impliedRowsSql(), unstoredZeroRowsSql());
}

QString BrowseTable::nextHidSql(const QString &version)
{
    // The range's hids start at a multiple of its size: its last one is the one a full range holds.
    return QStringLiteral("(SELECT CASE WHEN max(n.hid) % %2 = %3 THEN NULL ELSE coalesce(max(n.hid) + 1, (%1) * %2) "
                          "END FROM Browse n WHERE n.hid BETWEEN (%1) * %2 AND (%1) * %2 + %3)")
        .arg(version)
        .arg(kRowsPerVersion)
        .arg(kRowsPerVersion - 1);
}

QString BrowseTable::hidInRangeSql(const QString &hid, const QString &version)
{
    return QStringLiteral("CASE WHEN (%1) / %3 = (%2) THEN (%1) END").arg(hid, version).arg(kRowsPerVersion);
}

bool BrowseTable::insertRow(MSqlQuery &query, quint64 node, const BrowseTableItem &item)
{
    // The hid the placing trigger would give, so that the insert's own id is the row's.
    const qint64 version = rowValue(item.id()).toLongLong();
    if (!item.id().isNull() && !isPlaced(version))
        return refuseUnplaced(version);
    if (item.id().isNull())
        return query.run(QStringLiteral("INSERT INTO Browse (id, childID, value, private, implied, master, remove) "
                                        "VALUES (?, ?, ?, ?, ?, ?, 0)"),
                         {qint64(node), rowValue(item.id()), textValue(item.value().qstring()), item.isPrivate() ? 1 : 0,
                          item.isImplied() ? 1 : 0, item.isMaster() ? 1 : 0});
    return query.run(QStringLiteral("INSERT INTO Browse (hid, id, childID, value, private, implied, master, remove) "
                                    "VALUES (%1, ?, ?, ?, ?, ?, ?, 0)")
                         .arg(nextHidSql(QStringLiteral("?"))),
                     {version, version, version, qint64(node), version, textValue(item.value().qstring()), item.isPrivate() ? 1 : 0,
                      item.isImplied() ? 1 : 0, item.isMaster() ? 1 : 0});
}

namespace {

// Files the target (of the source's catalog) when the source is filed, on the query's connection.
bool copyMark(MSqlQuery &query, const QVariant &source, const QVariant &target)
{
    return query.run(BrowseTable::fileSelectedSql(
                         QStringLiteral("SELECT ? AS target FROM BrowseFiled WHERE id = ? AND remove = 0"), QStringLiteral("target")),
                     {target, source});
}

} // namespace

bool BrowseTable::copyRowsToVersion(DbID source, DbID target)
{
    if (source.isNull() || target.isNull() || source.database() != target.database())
        return false;
    const qint64 version = rowValue(target).toLongLong();
    if (!isPlaced(version))
        return refuseUnplaced(version);
    MSqlQuery query(source.database(), true);
    // The rows and the mark go together or not at all.
    if (!query.transaction())
        return false;
    // The copies after the target's rows, in the source's order (the selection is read out before
    // the rows go in).
    // Bound values only, so that the statement's text is one for every version. A copy past the
    // target's range takes no hid there (another version's may be taken): the trigger refuses it.
    const bool copied = query.run(QStringLiteral("INSERT INTO Browse (hid, id, childID, value, master, private, implied, remove) "
                                    "SELECT %3, p.id, ?, p.value, p.master, p.private, p.implied, 0 FROM (SELECT CASE "
                                    "WHEN ? THEN %1 + row_number() OVER (ORDER BY hid) - 1 END AS h, id, value, master, "
                                    "private, implied, hid FROM Browse WHERE %2 AND remove = 0 AND NOT ifnull(implied, 0)) p ORDER BY p.hid")
                         .arg(nextHidSql(QStringLiteral("?")), versionRowsSql(QStringLiteral("Browse"), QStringLiteral("?")),
                              hidInRangeSql(QStringLiteral("p.h"), QStringLiteral("?"))),
                     {version, rowValue(target), 1, version, version, version, rowValue(source),
                      rowValue(source), rowValue(source)});
    // The source's mark, which holds the ratings of 0.
    if (!copied || !copyMark(query, rowValue(source), rowValue(target))) {
        query.rollback();
        return false;
    }
    return query.commit();
}

bool BrowseTable::setVersionRowsRemoved(const QList<DbID> &versions, bool removed)
{
    for (const DbID &version : versions) {
        MSqlQuery query(version.database(), true);
        if (!query.run(QStringLiteral("UPDATE Browse SET remove = ? WHERE %1")
                           .arg(versionRowsSql(QStringLiteral("Browse"), QStringLiteral("?"))),
                       {removed ? 1 : 0, rowValue(version), rowValue(version), rowValue(version)})
            || !setMarkRemoved(query, rowValue(version), removed)) {
            qDebug().noquote() << "BrowseTable could not flag the rows of version" << version.id();
            return false;
        }
    }
    return true;
}

bool BrowseTable::isIDValid(const HID &hid)
{
    if (hid.isNull())
        return false;
    MSqlQuery query(hid.database(), false);
    return query.run(QStringLiteral("SELECT hid FROM Browse WHERE hid = ? AND remove = 0 LIMIT 1"), {rowValue(hid)})
           && query.next();
}

bool BrowseTable::getChildItem(BrowseTableItem &item)
{
    DbIndex db = 0;
    if (item.hid().isValid()) {
        db = item.hid().database();
    } else {
        if (item.id().isNull() || item.parentID().isNull() || item.id().database() != item.parentID().database())
            return false;
        db = item.id().database();
    }
    MSqlQuery query(db, false);
    const bool ran = item.hid().isValid()
        ? query.run(QStringLiteral("SELECT hid, private, implied, id, childid, value FROM Browse "
                                   "WHERE hid = ? AND remove = 0"),
                    {rowValue(item.hid())})
        : query.run(QStringLiteral("SELECT hid, private, implied, id, childid, value FROM Browse NOT INDEXED "
                                   "WHERE +id = ? AND %1 AND remove = 0 ORDER BY hid LIMIT 1")
                        .arg(versionRowsSql(QStringLiteral("Browse"), QStringLiteral("?"))),
                    {rowValue(item.parentID()), rowValue(item.id()), rowValue(item.id()), rowValue(item.id())});
    if (!ran || !query.next())
        return false;
    item.setHid(HID(db, query.value(0).toULongLong()));
    item.setPrivate(query.value(1).toLongLong() != 0);
    item.setImplied(query.value(2).toLongLong() != 0);
    item.setParentID(DbID(db, query.value(3).toULongLong()));
    item.setID(DbID(db, query.value(4).toULongLong()));
    item.setValue(query.value(5).toString());
    return true;
}

bool BrowseTable::addChildItem(const MetaTableItem &node, BrowseTableItem &item, DbIndex db, bool allowNullID)
{
    M_ASSERT(item.hid().isNull(), "Trying to add a container child with a non null HID");
    M_ASSERT(allowNullID || node.getID().isValid(), "Trying to add a child to a non-backed container");
    if (item.isImplied()) {
        item.setParentID(node.getID());
        return true;
    }
    MSqlQuery query(db, true);
    const bool rating = node.getPath().qstring() == QLatin1String(kRatingPath);
    if (rating && !item.id().isNull()) {
        if (!query.transaction())
            return false;
        if (!fileVersions(query, {rowValue(item.id()).toLongLong()})) {
            query.rollback();
            return false;
        }
        if (isUnstoredZero(node.getPath().qstring(), item.value().qstring(), false)) {
            item.setParentID(node.getID());
            return query.commit();
        }
    }
    if (!insertRow(query, node.getID().id(), item)) {
        if (rating && !item.id().isNull())
            query.rollback();
        return false;
    }
    item.setHid(HID(db, query.lastInsertId().toULongLong()));
    item.setParentID(node.getID());
    return !rating || item.id().isNull() || query.commit();
}

bool BrowseTable::addVersions(DbID metadataID, QList<BrowseTableItem> &items)
{
    M_ASSERT(metadataID.isValid(), "Browse rows are added under a stored node");
    return addVersions({NodeRows(metadataID, &items)});
}

bool BrowseTable::addVersions(const QList<NodeRows> &nodes)
{
    qsizetype given = 0;
    for (const auto &[node, items] : nodes) {
        given += items->size();
        // Derived where they are read, never stored.
        items->removeIf([](const BrowseTableItem &item) { return item.isImplied(); });
    }
    if (nodes.isEmpty())
        return false;
    const DbIndex db = nodes.first().first.database();
    // A row under the rating files its version; a rating of 0 is the mark alone. The node is read
    // on the writer, so that one made in the caller's transaction is seen.
    QList<qint64> filing;
    {
        MSqlQuery lookup(db, true);
        if (!lookup.run(QStringLiteral("SELECT id FROM MetaData WHERE path = ?"), {QLatin1String(kRatingPath)}))
            return false;
        const quint64 rating = lookup.next() ? lookup.value(0).toULongLong() : 0;
        lookup.finish();
        for (const auto &[node, items] : nodes) {
            if (rating == 0 || node.id() != rating)
                continue;
            for (const BrowseTableItem &item : std::as_const(*items)) {
                if (!item.id().isNull())
                    filing << rowValue(item.id()).toLongLong();
            }
            items->removeIf([](const BrowseTableItem &item) {
                return !item.id().isNull() && isUnstoredZero(QLatin1String(kRatingPath), item.value().qstring(), false);
            });
        }
    }
    qsizetype count = 0;
    for (const auto &[node, items] : nodes)
        count += items->size();
    if (count == 0) {
        if (filing.isEmpty())
            return given > 0;
        MSqlQuery query(db, true);
        return fileVersions(query, filing);
    }
    // Many rows a statement: an import's batch files a few hundred rows, and a statement a row was
    // a tenth of browsing a folder. The hids are given here as the placing trigger would give them
    // one row after another, so each item knows its row without asking. Sizes are powers of two so
    // few statement texts are kept compiled.
    constexpr qsizetype kLargestStatement = 64;
    static const auto kTexts = [] {
        std::map<qsizetype, QString> texts;
        for (qsizetype rows = kLargestStatement; rows > 0; rows /= 2) {
            QString statement = QStringLiteral("INSERT INTO Browse (hid, id, childID, value, private, implied, master, "
                                               "remove) VALUES ");
            for (qsizetype row = 0; row < rows; ++row)
                statement += row == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, 0)") : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, 0)");
            texts[rows] = statement;
        }
        return texts;
    }();
    struct Row
    {
        quint64 node;
        const BrowseTableItem *item;
    };
    QList<Row> rows;
    rows.reserve(count);
    for (const auto &[node, items] : nodes) {
        M_ASSERT(node.isValid() && node.database() == db, "Browse rows are added under stored nodes of one catalog");
        for (const BrowseTableItem &item : std::as_const(*items)) {
            M_ASSERT(item.hid().isNull(), "A Browse row is added once");
            rows.append({node.id(), &item});
        }
    }
    QList<HID> hids;
    hids.reserve(count);
    MSqlQuery query(db, true);
    query.transaction();
    const auto fail = [&query] {
        query.rollback();
        return false;
    };
    // Read inside the transaction, on the catalog's one writer: no row comes in between. Each
    // version's rows go on after its largest, as the placing trigger would put them one by one.
    bool placed = true;
    QHash<qint64, qint64> next;
    for (const Row &row : std::as_const(rows)) {
        const qint64 version = rowValue(row.item->id()).toLongLong();
        if (row.item->id().isNull() || !isPlaced(version)) {
            placed = false;
            break;
        }
        if (next.contains(version))
            continue;
        if (!query.run(QStringLiteral("SELECT %1").arg(nextHidSql(QStringLiteral("?"))), {version, version, version})
            || !query.next())
            return fail();
        // None for a full range: past its end, which the check below refuses.
        next.insert(version, query.value(0).isNull() ? hidRange(version).second + 1 : query.value(0).toLongLong());
    }
    if (!placed) {
        // A row of no version: SQLite gives the hids, a row at a time.
        for (const Row &row : std::as_const(rows)) {
            if (!insertRow(query, row.node, *row.item))
                return fail();
            hids << HID(db, query.lastInsertId().toULongLong());
        }
    } else {
        // Each row's hid in the order given, then the rows written in the order of their hids: a
        // batch of new versions goes on at the end of the table, which fills its pages.
        QList<qsizetype> order(count);
        for (qsizetype i = 0; i < count; ++i) {
            const qint64 version = rowValue(rows.at(i).item->id()).toLongLong();
            const qint64 hid = next[version]++;
            if (hid > hidRange(version).second) {
                qDebug().noquote() << "BrowseTable: version" << version << "holds" << kRowsPerVersion
                                   << "metadata rows already; no more are stored";
                return fail();
            }
            hids << HID(db, quint64(hid));
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&hids](qsizetype a, qsizetype b) { return hids.at(a).id() < hids.at(b).id(); });
        QVariantList values;
        for (qsizetype at = 0; at < count;) {
            qsizetype size = kLargestStatement;
            while (size > count - at)
                size /= 2;
            values.clear();
            values.reserve(size * 7);
            for (qsizetype i = at; i < at + size; ++i) {
                const Row &row = rows.at(order.at(i));
                const BrowseTableItem &item = *row.item;
                values << qint64(hids.at(order.at(i)).id()) << qint64(row.node) << rowValue(item.id())
                       << textValue(item.value().qstring()) << (item.isPrivate() ? 1 : 0) << (item.isImplied() ? 1 : 0)
                       << (item.isMaster() ? 1 : 0);
            }
            if (!query.run(kTexts.at(size), values))
                return fail();
            at += size;
        }
    }
    if (!fileVersions(query, filing))
        return fail();
    if (!query.commit())
        return false;
    qsizetype at = 0;
    for (const auto &[node, items] : nodes) {
        for (BrowseTableItem &item : *items)
            item.setHid(hids.at(at++));
    }
    return true;
}

bool BrowseTable::setVersionsRemoved(const MetaVersionList &list, bool removed)
{
    M_ASSERT(list.m_parent.getID().isValid(), "Rows are flagged under a stored node");
    if (list.m_items.isEmpty())
        return false;
    MSqlQuery query(list.m_parent.getID().database(), true);
    query.transaction();
    for (const BrowseTableItem &item : list.m_items) {
        if (item.hid().isNull())
            continue;
        if (!query.run(QStringLiteral("UPDATE Browse SET remove = ? WHERE hid = ?"),
                       {removed ? 1 : 0, rowValue(item.hid())})) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

bool BrowseTable::removeRowsUnder(DbID node, const QList<BrowseTableItem> &rows, QList<BrowseTableItem> &flagged)
{
    M_ASSERT(node.isValid(), "Rows are flagged under a stored node");
    flagged.clear();
    if (rows.isEmpty())
        return true;
    const DbIndex db = node.database();
    QList<BrowseTableItem> found;
    MSqlQuery query(db, true);
    query.transaction();
    for (BrowseTableItem row : rows) {
        quint64 hid = 0;
        if (row.hid().isValid()) {
            if (row.hid().database() != db)
                continue;
            hid = row.hid().id();
        } else {
            if (!query.run(QStringLiteral("SELECT hid FROM Browse WHERE id = ? AND childID = ? AND value = ? AND "
                                          "remove = 0 ORDER BY hid LIMIT 1"),
                           {rowValue(node), rowValue(row.id()), textValue(row.value().qstring())})) {
                query.rollback();
                return false;
            }
            if (!query.next())
                continue;
            hid = query.value(0).toULongLong();
        }
        if (!query.run(QStringLiteral("UPDATE Browse SET remove = 1 WHERE hid = ? AND id = ? AND remove = 0"),
                       {qint64(hid), rowValue(node)})) {
            query.rollback();
            return false;
        }
        if (query.numRowsAffected() != 1)
            continue;
        row.setHid(HID(db, hid));
        row.setParentID(node);
        found << row;
    }
    if (!query.commit())
        return false;
    flagged = found;
    return true;
}

bool BrowseTable::getVersionData(DbID version, QList<HID> &rows)
{
    M_ASSERT(version.isValid(), "A version's rows are read by its id");
    MSqlQuery query(version.database(), true);
    if (!query.run(QStringLiteral("SELECT hid FROM Browse WHERE %1 AND remove = 0")
                       .arg(versionRowsSql(QStringLiteral("Browse"), QStringLiteral("?"))),
                   {rowValue(version), rowValue(version), rowValue(version)}))
        return false;
    while (query.next())
        rows << HID(version.database(), query.value(0).toULongLong());
    return true;
}

bool BrowseTable::setDataRemoved(const QList<HID> &rows, bool removed)
{
    if (rows.isEmpty())
        return false;
    const DbIndex db = rows.first().database();
    for (const HID &hid : rows)
        M_ASSERT(hid.database() == db, "Browse rows flagged together are of one catalog");
    MSqlQuery query(db, true);
    return query.run(QStringLiteral("UPDATE Browse SET remove = ? WHERE hid IN (%1)").arg(joinedRows(rows)),
                     {removed ? 1 : 0});
}

bool BrowseTable::setRemoved(const HID &hid, bool removed)
{
    if (hid.isNull())
        return false;
    MSqlQuery query(hid.database(), true);
    return query.run(QStringLiteral("UPDATE Browse SET remove = ? WHERE hid = ?"), {removed ? 1 : 0, rowValue(hid)});
}

bool BrowseTable::moveItem(BrowseTableItem item, DbID target, const MString &value)
{
    const DbID node = item.parentID();
    const DbID version = item.id();
    if (!getChildItem(item)) {
        qDebug("BrowseTable::moveItem() - %lld doesn't have child %lld", qint64(node.id()), qint64(version.id()));
        return false;
    }
    MSqlQuery query(target.database(), true);
    return query.run(QStringLiteral("UPDATE Browse SET id = ?, value = ? WHERE hid = ?"),
                     {rowValue(target), textValue(value.qstring()), rowValue(item.hid())});
}

bool BrowseTable::copyToNewVersion(DbID source, DbID target, MetaNodeStore &nodes)
{
    const DbIndex db = target.database();
    // The rows by node, nodes in the order their first row came.
    QList<quint64> order;
    QHash<quint64, QList<BrowseTableItem>> rowsByNode;
    {
        MSqlQuery query(db, false);
        if (!query.run(QStringLiteral("SELECT id, value, master, private, implied FROM Browse WHERE %1 AND "
                                      "remove = 0 AND NOT ifnull(implied, 0) ORDER BY hid")
                           .arg(versionRowsSql(QStringLiteral("Browse"), QStringLiteral("?"))),
                       {rowValue(source), rowValue(source), rowValue(source)}))
            return false;
        while (query.next()) {
            const quint64 node = query.value(0).toULongLong();
            if (!rowsByNode.contains(node))
                order << node;
            rowsByNode[node] << BrowseTableItem(target, DbID(db, node), MString(query.value(1).toString()),
                                                query.value(2).toLongLong() != 0, query.value(3).toLongLong() != 0,
                                                query.value(4).toLongLong() != 0);
        }
    }
    QList<std::pair<MetaTableItem, QList<BrowseTableItem>>> work;
    MetaDataTable &tree = *CatalogTables::instance().metaDataTable();
    for (quint64 id : std::as_const(order)) {
        MetaTableItem stored;
        stored.setID(DbID(db, id));
        MetaTableItem node;
        if (!tree.getItem(stored, db) || stored.getPath().isEmpty() || !nodes.load(stored.getPath().qstring(), db, node)) {
            qDebug("BrowseTable::copyToNewVersion() - node %lld has no path; its rows are not copied", qint64(id));
            continue;
        }
        work.append({node, rowsByNode.value(id)});
    }
    MSqlQuery query(db, true);
    query.transaction();
    for (auto &[node, rows] : work) {
        if (!nodes.addVersions(node, rows)) {
            query.rollback();
            return false;
        }
    }
    if (!copyMark(query, rowValue(source), rowValue(target))) {
        query.rollback();
        return false;
    }
    return query.commit();
}

bool BrowseTable::getKeywordsForVersions(QMap<QString, int> &counts, const QList<DbID> &versions,
                                         const MString &name)
{
    std::map<DbIndex, QList<DbID>> byCatalog;
    for (const DbID &version : versions)
        byCatalog[version.database()] << version;
    for (const auto &[db, ids] : byCatalog) {
        // A reader: the keyword panel counts on the GUI thread, which must not wait for a writer.
        MSqlQuery query(db, false);
        if (!query.run(QStringLiteral("SELECT value, count(*) FROM NewSettingsMulti WHERE settingsID IN "
                                      "(SELECT settingID FROM Version WHERE id IN (%1)) AND name = ? AND value IS "
                                      "NOT NULL GROUP BY value ORDER BY value")
                           .arg(joinedRows(ids)),
                       {name.qstring()}))
            return false;
        while (query.next())
            counts[query.value(0).toString()] += query.value(1).toInt();
    }
    return true;
}

bool BrowseTable::getKeywordsForVersion(MString &out, DbID version, const MString &name) const
{
    MSqlQuery query(version.database(), false);
    if (!query.run(QStringLiteral("SELECT S.value FROM NewSettingsMulti AS S INNER JOIN Version ON "
                                  "Version.settingID = S.settingsID WHERE S.name = ? AND Version.id = ? AND "
                                  "S.value IS NOT NULL"),
                   {name.qstring(), rowValue(version)}))
        return false;
    QString text;
    while (query.next())
        text += query.value(0).toString().simplified() + QLatin1Char(',');
    out = MString(text);
    return true;
}

bool BrowseTable::runQuery(const MString &statement, QList<DbID> &versions, QList<DbID> &masters, DbIndex db)
{
    MSqlQuery query(db, false);
    if (!query.prepare(statement.qstring())) {
        query.logFailure();
        return false;
    }
    // The statements come from searches built elsewhere; whatever text arrives, this call only
    // reads, so one that SQLite says would write is not run.
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    auto *compiled = qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0
                         ? *static_cast<sqlite3_stmt *const *>(handle.constData())
                         : nullptr;
    if (!compiled || !sqlite3_stmt_readonly(compiled)) {
        qDebug().noquote() << "BrowseTable::runQuery() - refused a statement that writes:" << statement.qstring();
        return false;
    }
    if (!query.exec()) {
        query.logFailure();
        return false;
    }
    if (!query.isSelect())
        return true;
    versions.clear();
    masters.clear();
    const QSqlRecord columns = query.record();
    const int typeColumn = columns.indexOf(QStringLiteral("dbtype"));
    const int idColumn = columns.indexOf(QStringLiteral("dbid"));
    if (typeColumn < 0 || idColumn < 0) {
        qDebug("BrowseTable::runQuery() - the result has no dbtype and dbid columns");
        return true;
    }
    while (query.next()) {
        const qint64 id = query.value(idColumn).toLongLong();
        const int type = query.value(typeColumn).toInt();
        if (type == IDTable::VersionType)
            versions.append(DbID(db, quint64(id)));
        else if (type == IDTable::MasterType)
            masters.append(DbID(db, quint64(id)));
        else
            qDebug("ID %lld is not a master or version type (%d)", id, type);
    }
    return true;
}

bool BrowseTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    bool ok = true;
    switch (step) {
    case 1:
        ok = query.run(QStringLiteral("CREATE INDEX IF NOT EXISTS metaDb.Browse_Big2_Idx ON Browse (id, remove, childid)"));
        break;
    case 7:
        ok = query.run(QStringLiteral("CREATE INDEX IF NOT EXISTS metaDb.Browse_remove_Idx ON Browse (remove)"));
        break;
    case 15:
        // Removed rows go, leading blanks leave the values, identical rows merge and every row
        // gets a new hid; the indexes are made again with the table.
        ok = runStatements(
            query, QStringList{QStringLiteral("DROP INDEX IF EXISTS metaDb.Browse_Big_Idx"),
                               QStringLiteral("DROP INDEX IF EXISTS metaDb.Browse_Big2_Idx"),
                               QStringLiteral("DROP INDEX IF EXISTS metaDb.ChildId_Id_Idx"),
                               QStringLiteral("DROP INDEX IF EXISTS metaDb.Browse_remove_Idx"),
                               QStringLiteral("ALTER TABLE metaDb.Browse RENAME TO Browse_old")}
                       + CatalogSchema::statements("Browse")
                       + QStringList{QStringLiteral("INSERT INTO metaDb.Browse (id, childID, value, master, private, "
                                                    "implied, remove) SELECT DISTINCT id, childid, ltrim(value, ' '), "
                                                    "master, 0, implied, 0 FROM metaDb.Browse_old WHERE remove = 0"),
                                     QStringLiteral("DROP TABLE metaDb.Browse_old")});
        break;
    case 22:
        // Its look-ups go by version (ChildId_Id_Idx) or by node (Browse_Big_Idx).
        ok = query.run(QStringLiteral("DROP INDEX IF EXISTS metaDb.Browse_Big2_Idx"));
        break;
    case 24:
        ok = placeRows(query);
        break;
    case 26:
        ok = dropUnstoredZeros(query);
        break;
    case 27:
        ok = dropImpliedRows(query);
        break;
    case 28:
        ok = CatalogSchema::create(query, *CatalogSchema::table("BrowseFiled")) && fileRatedVersions(query);
        break;
    default:
        return true;
    }
    logUpgrade(step, db, ok);
    return ok;
}

namespace {

// The rows step 26 lets go of: the non-implied rows of 0 under the colour label's and the flag's
// nodes, live or flagged, read through the node's index.
QString unstoredZeroRowsCondition()
{
    // Step 26's nodes, not the rating's: its rows of 0 give their versions' marks in step 28.
    QStringList paths = BrowseTable::zeroUnstoredPaths();
    paths.removeAll(QLatin1String(BrowseTable::kRatingPath));
    return QStringLiteral("id IN (SELECT id FROM metaDb.MetaData WHERE path IN ('%1')) AND value = '0' AND implied = 0")
        .arg(paths.join(QStringLiteral("', '")));
}

} // namespace

bool BrowseTable::dropUnstoredZeros(MSqlQuery &query)
{
    // A version's 0 reads the same without its row (zeroUnstoredPaths); none is left, so that no
    // reader meets both forms. Run again (a catch-up), it finds nothing.
    return query.run(QStringLiteral("DELETE FROM metaDb.Browse WHERE ") + unstoredZeroRowsCondition());
}

bool BrowseTable::dropImpliedRows(MSqlQuery &query)
{
    // Every reader derives them now (withDerivedRowsSql); a flagged one has nothing to come back
    // as, since the row it derives from, made live again by an undo, brings it back. Run again,
    // it finds nothing.
    return query.run(QStringLiteral("DELETE FROM metaDb.Browse WHERE implied <> 0"));
}

namespace {

// The rating's rows, live and flagged, through the node's index.
QString ratingRowsCondition()
{
    return QStringLiteral("id IN (SELECT id FROM metaDb.MetaData WHERE path = '%1') AND implied = 0")
        .arg(QLatin1String(BrowseTable::kRatingPath));
}

} // namespace

bool BrowseTable::fileRatedVersions(MSqlQuery &query)
{
    // A version with a live rating row was filed, one whose rating rows are all flagged was
    // removed with them: its mark is flagged, for the restore or the purge. Run again (a
    // catch-up), the marks made stay and the rows of 0 are gone already.
    return runStatements(
        query, QStringList{QStringLiteral("INSERT INTO metaDb.BrowseFiled (id, remove) SELECT childID, min(remove <> 0) "
                                          "FROM metaDb.Browse WHERE %1 AND typeof(childID) = 'integer' GROUP BY childID "
                                          "ON CONFLICT (id) DO NOTHING")
                               .arg(ratingRowsCondition()),
                           QStringLiteral("DELETE FROM metaDb.Browse WHERE %1 AND value = '0'").arg(ratingRowsCondition())});
}

namespace {

// Whether the meta file has its rows placed by version already (the placing trigger comes with
// the rebuild, in its transaction).
bool rowsArePlaced(MSqlQuery &query, bool &placed)
{
    return query.countsAny(QStringLiteral("SELECT count(*) FROM metaDb.sqlite_master WHERE type = 'trigger' AND name = "
                                          "'Browse_Place_Insert'"),
                           placed);
}

// The rows the rebuild places: those of a version id a hid can hold.
const char *const kPlacedRow = "typeof(childID) = 'integer' AND childID BETWEEN 0 AND 140737488355327";
// The figures this condition and the meta file's placing triggers (CatalogSchema) spell out.
static_assert(BrowseTable::kRowsPerVersion == 65536 && BrowseTable::kPlacedVersions - 1 == 140737488355327,
              "the placing triggers and the rebuild's condition name the range of a version's rows");

} // namespace

bool BrowseTable::placeStrayRows(MSqlQuery &query)
{
    return query.run(QStringLiteral("UPDATE metaDb.Browse SET hid = hid WHERE %1 AND hid NOT BETWEEN childID * %2 AND "
                                    "childID * %2 + %3")
                         .arg(QLatin1String(kPlacedRow))
                         .arg(kRowsPerVersion)
                         .arg(kRowsPerVersion - 1));
}

bool BrowseTable::placeRows(MSqlQuery &query)
{
    bool placed = false;
    if (!rowsArePlaced(query, placed))
        return false;
    if (placed)
        return true;
    if (!query.run(QStringLiteral("SELECT childID FROM metaDb.Browse WHERE %1 GROUP BY childID HAVING count(*) > %2 "
                                  "LIMIT 1")
                       .arg(QLatin1String(kPlacedRow))
                       .arg(kRowsPerVersion)))
        return false;
    if (query.next()) {
        qDebug().noquote() << "Schema step 24: version" << query.value(0).toLongLong() << "holds more than"
                           << kRowsPerVersion << "metadata browser rows; the catalog is left as it is";
        query.finish();
        return false;
    }
    query.finish();
    // A version's rows in the order of their hids, from the version's first hid on; rows of no
    // version take negative hids, apart from every version's. The indexes and triggers are made
    // once the rows are in: built from sorted rows, the indexes fill their pages.
    QStringList schema = CatalogSchema::statements("Browse");
    const QString table = schema.takeFirst();
    return runStatements(
        query, QStringList{QStringLiteral("DROP INDEX IF EXISTS metaDb.Browse_Big_Idx"),
                           QStringLiteral("DROP INDEX IF EXISTS metaDb.Browse_Big2_Idx"),
                           QStringLiteral("DROP INDEX IF EXISTS metaDb.ChildId_Id_Idx"),
                           QStringLiteral("DROP INDEX IF EXISTS metaDb.Browse_remove_Idx"),
                           QStringLiteral("ALTER TABLE metaDb.Browse RENAME TO Browse_old"), table,
                           QStringLiteral("INSERT INTO metaDb.Browse (hid, id, childID, value, master, private, implied, "
                                          "remove) SELECT * FROM (SELECT CASE WHEN %1 THEN childID * %2 + row_number() "
                                          "OVER (PARTITION BY childID ORDER BY hid) - 1 ELSE -row_number() OVER (PARTITION BY "
                                          "%1 ORDER BY hid) END AS placed, id, childID, value, master, private, implied, remove FROM "
                                          "metaDb.Browse_old) ORDER BY placed")
                               .arg(QLatin1String(kPlacedRow))
                               .arg(kRowsPerVersion),
                           QStringLiteral("DROP TABLE metaDb.Browse_old")}
                   + schema);
}

qint64 BrowseTable::upgradeWork(unsigned step, DbIndex db, MSqlQuery &query)
{
    const qint64 work = AssetDB::upgradeWork(step, db, query);
    if (step == 26) {
        // SQLite's instructions for a row found by the node's index and deleted with its index
        // entries (about 12 measured by the upgrade's count).
        constexpr qint64 kInstructionsPerDeletedRow = 15;
        qint64 rows = 0;
        if (query.run(QStringLiteral("SELECT count(*) FROM metaDb.Browse WHERE ") + unstoredZeroRowsCondition())
            && query.next())
            rows = query.value(0).toLongLong();
        query.finish();
        return work + std::max<qint64>(rows, 0) * kInstructionsPerDeletedRow;
    }
    if (step == 28) {
        // The rating's rows read through the node's index, each version's mark written and its
        // row of 0 deleted with its index entries.
        constexpr qint64 kInstructionsPerRow = 25;
        qint64 rows = 0;
        if (query.run(QStringLiteral("SELECT count(*) FROM metaDb.Browse WHERE ") + ratingRowsCondition()) && query.next())
            rows = query.value(0).toLongLong();
        query.finish();
        return work + std::max<qint64>(rows, 0) * kInstructionsPerRow;
    }
    if (step == 27) {
        // A scan of every row, and the implied ones deleted with their index entries.
        constexpr qint64 kInstructionsPerRow = 4;
        constexpr qint64 kInstructionsPerDeletedRow = 15;
        qint64 rows = 0;
        qint64 implied = 0;
        if (query.run(QStringLiteral("SELECT count(*), total(implied <> 0) FROM metaDb.Browse")) && query.next()) {
            rows = query.value(0).toLongLong();
            implied = qint64(query.value(1).toDouble());
        }
        query.finish();
        return work + std::max<qint64>(rows, 0) * kInstructionsPerRow
               + std::max<qint64>(implied, 0) * kInstructionsPerDeletedRow;
    }
    bool placed = true;
    if (step != 24 || !rowsArePlaced(query, placed) || placed)
        return work;
    // Measured on catalogs of the older form: the copy, its sort and the two indexes' builds.
    constexpr qint64 kInstructionsPerRow = 180;
    qint64 rows = 0;
    if (query.run(QStringLiteral("SELECT count(*) FROM metaDb.Browse")) && query.next())
        rows = query.value(0).toLongLong();
    query.finish();
    return work + std::max<qint64>(rows, 0) * kInstructionsPerRow;
}

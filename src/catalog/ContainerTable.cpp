/*
 * Reads and writes the rows of the Container table, each of which places one child in one
 * container. The reads that return placements share one column list and readPlacement, which turns
 * a row into a ContainerChildItem. The calls that add or rewrite children all end in writeChild,
 * which inserts or updates depending on whether the child already has a hid. Callers that may fail
 * partway work on copies, so the objects passed in change only after the database has accepted the
 * write.
 */
#include "ContainerTable.h"

#include "CatalogSchema.h"
#include "ContainerChildItem.h"
#include "ContainerItem.h"
#include "MAssert.h"
#include "MSqlQuery.h"

namespace {

// The columns every read of a placement selects, in the order readPlacement takes them.
const QString kPlacementColumns = QStringLiteral("hid, childID, userOrder, name, type, master, isStack, id");

// A list of ids is read this many at a time, well below SQLite's limit of bound values.
constexpr qsizetype kIdsPerRead = 500;

// Takes the values by position, so a change in kPlacementColumns needs the same change here. The
// row's childID becomes the item's own id, and the row's id, selected last, becomes its parent.
// The rows hold bare numbers; db is what ties each of them to a catalog.
ContainerChildItem readPlacement(const MSqlQuery &query, DbIndex db)
{
    ContainerChildItem child;
    child.setHid(HID(db, query.value(0).toULongLong()));
    child.setID(DbID(db, query.value(1).toULongLong()));
    child.setUserOrder(query.value(2).toUInt());
    child.setName(query.value(3).toString());
    child.setType(query.value(4).toInt());
    child.setMaster(DbID(db, query.value(5).toULongLong()));
    child.setIsStack(query.value(6).toLongLong() != 0);
    child.setParentID(DbID(db, query.value(7).toULongLong()));
    return child;
}

} // namespace

// The order of the statements matters. Index names are unique across a SQLite database and a
// renamed table keeps its indexes, so the old ones go before the schema's statements use their
// names again. Copying rows sets the new sequence to the highest hid copied, so it is replaced by
// the old table's, which must be read before DROP TABLE deletes it. If hids 1 to 9 were given and
// 9 was deleted, the copy alone would leave 8 and give 9 again; the old sequence makes the next
// one 10.
bool ContainerTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    // Any other step has nothing to do here and must count as a success, since a false would roll
    // the whole upgrade back.
    if (step != 6)
        return true;
    // Named on both sides of the copy, so the rows land correctly whatever order the new table has
    // its columns in.
    const QString columns = QStringLiteral("hid, id, childID, userOrder, name, type, master, isStack, remove");
    // The table's next hid goes with it: a placement deleted before the rebuild keeps its hid
    // from ever being given again.
    const bool ok = runStatements(
        query, QStringList{QStringLiteral("DROP INDEX IF EXISTS Container_Id_Idx"),
                           QStringLiteral("DROP INDEX IF EXISTS Container_ChildId_Idx"),
                           QStringLiteral("ALTER TABLE Container RENAME TO Container_old")}
                   + CatalogSchema::statements("Container")
                   + QStringList{QStringLiteral("INSERT INTO Container (%1) SELECT %1 FROM Container_old").arg(columns),
                                 QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'Container'"),
                                 QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT 'Container', seq "
                                                "FROM sqlite_sequence WHERE name = 'Container_old'"),
                                 QStringLiteral("DROP TABLE Container_old")});
    logUpgrade(step, db, ok);
    return ok;
}

bool ContainerTable::setHidRemoved(HID hid, bool removed)
{
    if (hid.isNull())
        return false;
    // The second argument picks the connection: true for the catalog's writer, as in every write
    // here, false in the reads.
    MSqlQuery query(hid.database(), true);
    return query.run(QStringLiteral("UPDATE Container SET remove = ? WHERE hid = ?"), {removed ? 1 : 0, rowValue(hid)});
}

bool ContainerTable::removeHID(HID hid)
{
    return setHidRemoved(hid, true);
}

bool ContainerTable::unRemoveHID(HID hid)
{
    return setHidRemoved(hid, false);
}

bool ContainerTable::getItem(ContainerItem &item)
{
    const DbID id = item.getID();
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    if (!query.run(QStringLiteral("SELECT %1 FROM Container WHERE id = ? AND remove = 0").arg(kPlacementColumns),
                   {rowValue(id)}))
        return false;
    while (query.next()) {
        const ContainerChildItem child = readPlacement(query, id.database());
        if (child.id().isValid() && child.hid().isValid())
            item.addChild(child);
    }
    return true;
}

// Counts live rows, so two placements of the object in the same container count as two.
quint32 ContainerTable::countVersionRefs(DbID id)
{
    if (id.isNull())
        return 0;
    MSqlQuery query(id.database(), false);
    // COUNT gives one row even when nothing matches, so a missing row means that the read failed.
    if (!query.run(QStringLiteral("SELECT COUNT(hid) FROM Container WHERE childID = ? AND remove = 0"), {rowValue(id)})
        || !query.next())
        return 0;
    return query.value(0).toUInt();
}

QList<ContainerChildItem> ContainerTable::getCCIsByID(DbID id)
{
    if (id.isNull())
        return {};
    return getCCIsByID(QList<DbID>{id});
}

// Reads in batches: 1200 ids take three statements, of 500, 500 and 200. The rows come in no set
// order. An id repeated within a batch yields its placements once, but repeated in two batches it
// yields them twice. If a batch fails, the placements of the earlier ones are returned.
QList<ContainerChildItem> ContainerTable::getCCIsByID(const QList<DbID> &ids)
{
    QList<ContainerChildItem> placements;
    if (ids.isEmpty())
        return placements;
    const DbIndex db = ids.first().database();
    MSqlQuery query(db, false);
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerRead) {
        const QList<DbID> part = ids.mid(first, kIdsPerRead);
        QStringList markers;
        QVariantList values;
        for (const DbID &id : part) {
            markers << QStringLiteral("?");
            values << rowValue(id);
        }
        if (!query.run(QStringLiteral("SELECT %1 FROM Container WHERE childID IN (%2) AND remove = 0")
                           .arg(kPlacementColumns, markers.join(QLatin1Char(','))),
                       values))
            return placements;
        while (query.next())
            placements.append(readPlacement(query, db));
    }
    return placements;
}

bool ContainerTable::getItemById(ContainerChildItem &item)
{
    const DbID id = item.id();
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    if (!query.run(QStringLiteral("SELECT %1 FROM Container WHERE id = ? AND remove = 0 ORDER BY hid LIMIT 1")
                       .arg(kPlacementColumns),
                   {rowValue(id)}))
        return false;
    // Only the hid and master are taken: the row's name, type and child id describe the child
    // placed there, not the container asked about. Without a row both keep the values they came
    // with.
    if (query.next()) {
        const ContainerChildItem first = readPlacement(query, id.database());
        item.setHid(first.hid());
        item.setMaster(first.master());
    }
    item.setParentID(id);
    return true;
}

bool ContainerTable::getItemByHid(ContainerChildItem &item)
{
    const HID hid = item.hid();
    if (hid.isNull())
        return false;
    MSqlQuery query(hid.database(), false);
    if (!query.run(QStringLiteral("SELECT %1 FROM Container WHERE hid = ? AND remove = 0").arg(kPlacementColumns),
                   {rowValue(hid)}))
        return false;
    if (query.next())
        item = readPlacement(query, hid.database());
    return true;
}

// The child is touched only after its statement succeeded, so a failed write leaves it as it was.
// A later rollback does not take back a hid set here, which is why callers pass copies.
bool ContainerTable::writeChild(MSqlQuery &query, DbIndex db, DbID container, ContainerChildItem &child)
{
    // In the order of the placeholders of both statements below; the update adds the hid at the
    // end for its WHERE.
    const QVariantList values = {rowValue(container), rowValue(child.id()), child.userOrder(), textValue(child.name()),
                                 child.type(), rowValue(child.master()), child.isStack() ? 1 : 0};
    if (child.hid().isValid()) {
        if (!query.run(QStringLiteral("UPDATE Container SET id = ?, childID = ?, userOrder = ?, name = ?, type = ?, "
                                      "master = ?, isStack = ?, remove = 0 WHERE hid = ?"),
                       values + QVariantList{rowValue(child.hid())}))
            return false;
    } else {
        if (!query.run(QStringLiteral("INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, "
                                      "remove) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                       values))
            return false;
        // The hid is the table's row id, so the id SQLite reports for the insert is the new hid.
        child.setHid(HID(db, query.lastInsertId().toULongLong()));
    }
    child.setParentID(container);
    return true;
}

bool ContainerTable::addItem(ContainerItem &container, QList<ContainerChildItem> &children)
{
    M_ASSERT(container.getID().isValid(), "Working on an invalid container");
    // The children are written as copies: the caller's list changes only once all are stored.
    QList<ContainerChildItem> written = children;
    const DbIndex db = container.getID().database();
    MSqlQuery query(db, true);
    query.transaction();
    for (ContainerChildItem &child : written) {
        if (!writeChild(query, db, container.getID(), child)) {
            query.rollback();
            return false;
        }
    }
    if (!query.commit())
        return false;
    // Reached only after the commit, so neither the list nor the map can hold a hid that was
    // rolled back.
    children = written;
    for (const ContainerChildItem &child : std::as_const(children))
        container.addChild(child);
    return true;
}

bool ContainerTable::addChildItem(ContainerItem &container, ContainerChildItem &child, bool allowNullContainerHid)
{
    M_ASSERT(child.hid().isNull(), "Trying to add a container child with a non null HID");
    M_ASSERT(allowNullContainerHid || container.getID().isValid(), "Trying to add a child to a non-backed container");
    ContainerChildItem written = child;
    // Taken from the child, because the container's id may be null here when allowNullContainerHid
    // is set.
    const DbIndex db = child.id().database();
    MSqlQuery query(db, true);
    if (!writeChild(query, db, container.getID(), written))
        return false;
    child = written;
    container.addChild(child);
    return true;
}

bool ContainerTable::updateItem(ContainerItem &container)
{
    M_ASSERT(container.getID().isValid(), "Working on an invalid container");
    const DbIndex db = container.getID().database();
    MSqlQuery query(db, true);
    query.transaction();
    // Each child is a copy, so what writeChild sets in it does not reach the container's map.
    for (ContainerChildItem child : std::as_const(container).childItemMap()) {
        if (!writeChild(query, db, container.getID(), child)) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

bool ContainerTable::updateChildItem(const ContainerChildItem &child)
{
    // Without this check writeChild would take a child with no hid as new and insert a row.
    if (child.hid().isNull())
        return false;
    ContainerChildItem written = child;
    MSqlQuery query(child.hid().database(), true);
    return writeChild(query, child.hid().database(), child.parentID(), written);
}

bool ContainerTable::deleteID(DbID id)
{
    return deleteRows(id);
}

bool ContainerTable::isIDValid(DbID id)
{
    return hasRow(id, Rows::Any);
}

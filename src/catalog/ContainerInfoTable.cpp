/*
 * Moves container rows between the ContainerInfo table and ContainerItem objects. The two lookups
 * share one select and one row reader, and touch the item only once a row has been found. Writes
 * that start from a stored item take the database from the item's id, while a lookup by folder and
 * the insert of a new container take it from the caller. The lookups skip rows marked removed, and
 * a full update clears that mark.
 */
#include "ContainerInfoTable.h"

#include "CatalogTables.h"
#include "ContainerItem.h"
#include "IDTable.h"
#include "MAssert.h"
#include "MSqlQuery.h"

#include <QDateTime>

namespace {

// A container's row with its own placement (the oldest when several list it), from its id on;
// readContainer takes the columns in this order.
const QString kContainerSelect = QStringLiteral(
    "SELECT ContainerInfo.id, ContainerInfo.pathID, ContainerInfo.open, ContainerInfo.topItemID, "
    "ContainerInfo.parentID, ContainerInfo.description, Container.hid, ContainerInfo.reference "
    "FROM ContainerInfo LEFT JOIN Container ON Container.childID = ContainerInfo.id ");

// The last-viewed time: local time, as the views show it.
QString viewedNow()
{
    // Every part is zero-padded and the largest unit comes first, so comparing two stored texts
    // also compares their clock readings: "2024-03-09 ..." sorts before "2024-03-10 ...".
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Shared precondition of the full, open and viewed updates, which take both the database and the
// row from the id. getItem and updateRefereceID test for a null id and return false instead.
void assertStoredContainer(const ContainerItem &item)
{
    M_ASSERT(item.getID().isValid(), "inItem.getID().isValid()");
}

} // namespace

// The numbers are column positions in kContainerSelect, so the two must change together. Rows hold
// only the row part of an id, and db supplies the rest. Column 1, the pathID, is left to the
// caller, because getForLibPath has it already. A container without a placement has a null hid
// from the LEFT JOIN, which converts to 0.
void ContainerInfoTable::readContainer(const MSqlQuery &query, DbIndex db, ContainerItem &item)
{
    item.setID(DbID(db, query.value(0).toULongLong()));
    item.setOpen(query.value(2).toLongLong() != 0);
    item.setTopItemID(DbID(db, query.value(3).toULongLong()));
    item.setParentItemID(DbID(db, query.value(4).toULongLong()));
    item.setDescription(query.value(5).toString());
    item.setHid(HID(db, query.value(6).toULongLong()));
    item.setReferenceID(DbID(db, query.value(7).toULongLong()));
}

bool ContainerInfoTable::getItem(ContainerItem &item)
{
    const DbID id = item.getID();
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    // The join gives one row per placement, so the order decides which one is read: with
    // placements 12 and 7, the item gets 7.
    if (!query.run(kContainerSelect
                       + QStringLiteral("WHERE ContainerInfo.id = ? AND ContainerInfo.remove = 0 "
                                        "ORDER BY Container.hid LIMIT 1"),
                   {rowValue(id)})
        || !query.next())
        return false;
    readContainer(query, id.database(), item);
    item.setPathID(DbID(id.database(), query.value(1).toULongLong()));
    return true;
}

bool ContainerInfoTable::addItem(ContainerItem &item, DbIndex db)
{
    // Takes the id as a parameter because a new container has none in the item yet when its row is
    // written. Both ways of adding use it, so they store the same columns.
    const auto insertRow = [&item](MSqlQuery &query, DbID id) {
        return query.run(QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, "
                                        "description, reference, viewed) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)"),
                         {rowValue(id), rowValue(item.pathID()), item.getOpen() ? 1 : 0, rowValue(item.getTopItemID()),
                          rowValue(item.parentItemID()), textValue(item.getDescription()),
                          rowValue(item.referenceID()), viewedNow()});
    };
    // An item that brings its own id is stored in that id's database, and db is not looked at.
    if (item.getID().isValid()) {
        MSqlQuery query(item.getID().database(), true);
        return insertRow(query, item.getID());
    }
    M_ASSERT(db != 0, "A new container needs its catalog");
    const DbID id = CatalogTables::instance().idTable()->addWithRow(IDTable::ContainerType, db, insertRow);
    if (id.isNull())
        return false;
    item.setID(id);
    return true;
}

// Setting remove to 0 brings a removed row back. The viewed column is left out, so saving a
// container does not count as viewing it.
bool ContainerInfoTable::updateItem(const ContainerItem &item)
{
    assertStoredContainer(item);
    MSqlQuery query(item.getID().database(), true);
    return query.run(QStringLiteral("UPDATE ContainerInfo SET pathID = ?, open = ?, topItemID = ?, parentID = ?, "
                                    "description = ?, reference = ?, remove = 0 WHERE id = ?"),
                     {rowValue(item.pathID()), item.getOpen() ? 1 : 0, rowValue(item.getTopItemID()),
                      rowValue(item.parentItemID()), textValue(item.getDescription()), rowValue(item.referenceID()),
                      rowValue(item.getID())});
}

// Writes the one column and leaves the remove flag alone, so unlike updateItem it does not revive
// a removed row.
bool ContainerInfoTable::updateRefereceID(const ContainerItem &item)
{
    if (item.getID().isNull())
        return false;
    MSqlQuery query(item.getID().database(), true);
    return query.run(QStringLiteral("UPDATE ContainerInfo SET reference = ? WHERE id = ?"),
                     {rowValue(item.referenceID()), rowValue(item.getID())});
}

bool ContainerInfoTable::getForLibPath(ContainerItem &item, DbIndex db)
{
    MSqlQuery query(db, false);
    // Sorting by container id comes first, then by placement. For container 5 at placements 9 and
    // 7 and container 8 at placement 2, this reads container 5 at placement 7; sorting by
    // placement alone would pick container 8.
    if (!query.run(kContainerSelect
                       + QStringLiteral("WHERE ContainerInfo.pathID = ? AND ContainerInfo.remove = 0 "
                                        "ORDER BY ContainerInfo.id, Container.hid LIMIT 1"),
                   {rowValue(item.pathID())})
        || !query.next())
        return false;
    readContainer(query, db, item);
    return true;
}

// Other changes held in the item stay unsaved, since only the open column is written.
bool ContainerInfoTable::updateOpen(const ContainerItem &item)
{
    assertStoredContainer(item);
    MSqlQuery query(item.getID().database(), true);
    return query.run(QStringLiteral("UPDATE ContainerInfo SET open = ? WHERE id = ?"),
                     {item.getOpen() ? 1 : 0, rowValue(item.getID())});
}

// The time goes to the row alone; ContainerItem has no field for it.
bool ContainerInfoTable::updateViewed(const ContainerItem &item)
{
    assertStoredContainer(item);
    MSqlQuery query(item.getID().database(), true);
    return query.run(QStringLiteral("UPDATE ContainerInfo SET viewed = ? WHERE id = ?"),
                     {viewedNow(), rowValue(item.getID())});
}

bool ContainerInfoTable::deleteID(DbID id)
{
    return deleteRows(id);
}

// Because removed rows count, true here does not promise that getItem will find the container.
bool ContainerInfoTable::isIDValid(DbID id)
{
    return hasRow(id, Rows::Any);
}

bool ContainerInfoTable::upgrade(unsigned step, DbIndex, MSqlQuery &query)
{
    // Other steps change nothing in this table, which counts as success.
    if (step != 11)
        return true;
    // Rows that exist already get a null viewed time, which stays until updateViewed runs for
    // them. addItem names this column too, so it needs this step done.
    return query.run(QStringLiteral("ALTER TABLE ContainerInfo ADD COLUMN viewed INTEGER"));
}

#include "ContainerInfoTable.h"

#include "CatalogTables.h"
#include "ContainerItem.h"
#include "IDTable.h"
#include "MAssert.h"
#include "MSqlQuery.h"

#include <QDateTime>

bool ContainerInfoTable::getItem(ContainerItem &item)
{
    const DbID id = item.getID();
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    if (!query.run(QStringLiteral("SELECT ContainerInfo.pathID, ContainerInfo.open, ContainerInfo.topItemID, "
                                  "ContainerInfo.parentID, ContainerInfo.description, Container.hid, "
                                  "ContainerInfo.reference FROM ContainerInfo LEFT JOIN Container "
                                  "ON Container.childID = ContainerInfo.id "
                                  "WHERE ContainerInfo.id = ? AND ContainerInfo.remove = 0 "
                                  "ORDER BY Container.hid LIMIT 1"),
                   {rowValue(id)})
        || !query.next())
        return false;
    const quint64 db = id.database();
    item.setPathID(DbID(db, query.value(0).toULongLong()));
    item.setOpen(query.value(1).toLongLong() != 0);
    item.setTopItemID(DbID(db, query.value(2).toULongLong()));
    item.setParentItemID(DbID(db, query.value(3).toULongLong()));
    item.setDescription(query.value(4).toString());
    item.setHid(HID(db, query.value(5).toULongLong()));
    item.setReferenceID(DbID(db, query.value(6).toULongLong()));
    return true;
}

bool ContainerInfoTable::addItem(ContainerItem &item, DbIndex db)
{
    const auto insertRow = [&item](MSqlQuery &query, DbID id) {
        const QString viewed = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return query.run(QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, "
                                        "description, reference, viewed) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)"),
                         {rowValue(id), rowValue(item.pathID()), item.getOpen() ? 1 : 0, rowValue(item.getTopItemID()),
                          rowValue(item.parentItemID()), textValue(item.getDescription()),
                          rowValue(item.referenceID()), viewed});
    };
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

/*
 * Reads and replaces the catalog's single root row.
 */
#include "RootTable.h"

#include "MSqlQuery.h"

RootItem RootTable::getRootItem(DbIndex db)
{
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT id FROM Root")) || !query.next())
        return RootItem();
    return RootItem(DbID(db, query.value(0).toULongLong()));
}

bool RootTable::setRootItem(const RootItem &item)
{
    const DbID id = item.getID();
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    query.transaction(false);
    // The old row goes first so that one row remains. Both statements share a transaction: if the
    // insert fails, the rollback brings the old root back.
    if (!query.run(QStringLiteral("DELETE FROM Root")) || !query.run(QStringLiteral("INSERT INTO Root VALUES (?, 0)"),
                                                                      {rowValue(id)})) {
        query.rollback();
        return false;
    }
    return query.commit();
}

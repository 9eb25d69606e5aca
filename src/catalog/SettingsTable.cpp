/*
 * Reads and writes the rows of the Settings table, with one short-lived query per call on the
 * database that the id or the caller names. Both ways of adding a row end in insertRow, which
 * takes part in whatever transaction its query is in. Getting and updating work by the id inside
 * the item and refuse a null one before any query is made.
 */
#include "SettingsTable.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "SettingsTableItem.h"

#include <QDebug>

bool SettingsTable::insertRow(MSqlQuery &query, DbID id, qint64 history)
{
    return query.run(QStringLiteral("INSERT INTO Settings (id, currentHistory, modifiedDate, remove) "
                                    "VALUES (?, ?, '', 0)"),
                     {rowValue(id), history});
}

DbID SettingsTable::addSettings(const SettingsTableItem &item, DbIndex db)
{
    M_ASSERT(db != 0, "Settings are added to a catalog");
    if (item.getID().isValid())
        qDebug("!! trying to insert item into settings with non-null id");
    const qint64 history = item.currenthistory();
    // The ID table calls back with the id it allocated and its own query; a row inserted through
    // another query would fall outside that transaction.
    return CatalogTables::instance().idTable()->addWithRow(
        IDTable::SettingsType, db, [history](MSqlQuery &query, DbID id) { return insertRow(query, id, history); });
}

bool SettingsTable::addSettings(DbID id, DbIndex db)
{
    M_ASSERT(db != 0, "Settings are added to a catalog");
    MSqlQuery query(db, true);
    return insertRow(query, id, -1);
}

bool SettingsTable::getItem(SettingsTableItem &item)
{
    if (item.getID().isNull())
        return false;
    MSqlQuery query(item.getID().database(), false);
    // A failed read and a missing or removed row get the same answer.
    if (!query.run(QStringLiteral("SELECT currentHistory, modifiedDate FROM Settings WHERE id = ? and remove = 0 "
                                  "LIMIT 1"),
                   {rowValue(item.getID())})
        || !query.next())
        return false;
    item.setCurrenthistory(query.value(0).toLongLong());
    item.setModifiedDate(query.value(1).toString());
    return true;
}

bool SettingsTable::updateSettings(const SettingsTableItem &item)
{
    if (item.getID().isNull())
        return false;
    MSqlQuery query(item.getID().database(), true);
    query.transaction(true);
    // An UPDATE that matches no row is no error to SQLite, so true does not prove that the row
    // exists.
    if (!query.run(QStringLiteral("UPDATE Settings SET currentHistory = ?, modifiedDate = ? WHERE id = ?"),
                   {item.currenthistory(), textValue(item.modifedDate()), rowValue(item.getID())})) {
        query.rollback();
        return false;
    }
    return query.commit();
}

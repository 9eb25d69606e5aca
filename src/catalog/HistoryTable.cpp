#include "HistoryTable.h"

#include "MSqlQuery.h"
#include "NewSettingsItem.h"

#include <algorithm>

bool HistoryTable::addHistory(const QMultiMap<int, NewSettingsItem> &rows, DbID settingsID)
{
    MSqlQuery query(settingsID.database(), true);
    query.transaction();
    // The map hands a key's rows out most recent first; they are stored oldest first.
    QList<NewSettingsItem> oldestFirst = rows.values();
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    for (const NewSettingsItem &row : std::as_const(oldestFirst)) {
        if (!query.run(QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, "
                                      "remove) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                       {rowValue(settingsID), row.revision(), textValue(row.name()), textValue(row.value()),
                        textValue(row.oldValue()), row.layer()})) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

bool HistoryTable::getHistory(QMultiMap<qint64, NewSettingsItem> &history, DbID settingsID)
{
    // A reader: every settings load reads here, and as the writer it would wait out each pass of
    // an import (holding the settings' lock and a catalog reader all the while).
    MSqlQuery query(settingsID.database(), false);
    if (!query.run(QStringLiteral("SELECT revision, name, newValue, oldValue, layer FROM History "
                                  "WHERE settingsID = ? AND remove = 0 ORDER BY revision, rowid"),
                   {rowValue(settingsID)}))
        return false;
    while (query.next()) {
        NewSettingsItem item;
        item.setSettingsID(settingsID.id());
        item.setRevision(query.value(0).toLongLong());
        item.setName(query.value(1).toString());
        item.setValue(query.value(2).toString());
        item.setOldValue(query.value(3).toString());
        item.setLayer(query.value(4).toInt());
        history.insert(item.revision(), item);
    }
    return true;
}

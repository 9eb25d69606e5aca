#include "HistoryTable.h"

#include "MSqlQuery.h"
#include "NewSettingsItem.h"

bool HistoryTable::addHistory(const QMap<int, NewSettingsItem> &rows, DbID settingsID)
{
    MSqlQuery query(settingsID.database(), true);
    query.transaction();
    for (const NewSettingsItem &row : rows) {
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
    MSqlQuery query(settingsID.database(), true);
    if (!query.run(QStringLiteral("SELECT revision, name, newValue, oldValue, layer FROM History "
                                  "WHERE settingsID = ? AND remove = 0"),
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

#include "NewSettingsTable.h"

#include "MSqlQuery.h"

bool NewSettingsTable::removeID(DbID settingsID)
{
    return setSetRemoved(settingsID, true);
}

bool NewSettingsTable::unRemoveID(DbID settingsID)
{
    return setSetRemoved(settingsID, false);
}

bool NewSettingsTable::setSetRemoved(DbID settingsID, bool removed)
{
    if (settingsID.isNull())
        return false;
    static const char *const kStatements[] = {
        "UPDATE NewSettings SET remove = ? WHERE settingsID = ?",
        "UPDATE NewSettingsMulti SET remove = ? WHERE settingsID = ?",
        "UPDATE History SET remove = ? WHERE settingsID = ?",
        "UPDATE Settings SET remove = ? WHERE id = ?",
    };
    MSqlQuery query(settingsID.database(), true);
    query.transaction();
    for (const char *statement : kStatements) {
        if (!query.run(QString::fromLatin1(statement), {removed ? 1 : 0, rowValue(settingsID)})) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

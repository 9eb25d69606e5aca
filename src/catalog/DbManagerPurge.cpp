// Deleting the rows that removal only flagged, together with the scheduled cache cleaning.

#include "DbManager.h"

#include "CatalogHooks.h"
#include "MSqlQuery.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>

namespace {

// Every table with a remove column, in the order they are purged.
constexpr const char *kPurgedTables[] = {
    "ID",       "MasterFile",  "Master",           "Exif",    "Version",  "Paths",
    "Container", "ContainerInfo", "Root",          "Settings", "NewSettings", "NewSettingsMulti",
    "History",  "Revision",    "thumb",            "metadata", "browse",
};

} // namespace

bool DbManager::purgeRemoved(const DbSpec &spec)
{
    CatalogHooks::statusMessage(QCoreApplication::translate("DbManager", "Scheduled cache cleaning"), 4000);
    if (!CatalogHooks::reduceCache(spec))
        return true;

    // Each delete commits on its own: readers wait for one statement at a time, not for the purge.
    bool purged = true;
    MSqlQuery query(spec.connectionId(), true);
    for (const char *table : kPurgedTables) {
        const QString statement = QStringLiteral("delete from %1 where remove <> 0;").arg(QLatin1String(table));
        if (!query.exec(statement)) {
            purged = false;
            qDebug().noquote() << query.lastError().text();
            qDebug().noquote() << statement;
            continue;
        }
        if (query.exec(QStringLiteral("select changes()")) && query.next() && query.value(0).toLongLong() > 0)
            qDebug().noquote() << "  removed" << query.value(0).toLongLong() << "from" << table;
    }
    qDebug("DB Purge Complete");
    return purged;
}

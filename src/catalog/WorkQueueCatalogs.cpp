#include "WorkQueueCatalogs.h"

#include "DbManager.h"
#include "MSqlQuery.h"

#include <QUuid>
#include <QVariantList>

namespace workqueue {

bool dropRowsOfGoneCatalogs(const QString &table)
{
    MSqlQuery query(DbManager::rootDb(), true);
    if (!query.run(QStringLiteral("SELECT DISTINCT db FROM %1 WHERE db IS NULL OR db NOT IN "
                                  "(SELECT guid FROM DB WHERE guid IS NOT NULL)")
                       .arg(table)))
        return false;
    QVariantList gone;
    while (query.next()) {
        const QVariant db = query.value(0);
        if (db.isNull() || DbManager::indexOf(QUuid(db.toString())) == 0)
            gone << db;
    }
    query.finish();
    if (gone.isEmpty())
        return true;
    query.transaction();
    for (const QVariant &db : gone) {
        if (!query.run(QStringLiteral("DELETE FROM %1 WHERE db IS ?").arg(table), {db})) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

} // namespace workqueue

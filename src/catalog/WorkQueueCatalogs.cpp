#include "WorkQueueCatalogs.h"

#include "CatalogSchema.h"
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

namespace workqueue {

QString catalogText(DbIndex db)
{
    return DbManager::guidOf(db).toString(QUuid::WithBraces);
}

int countWaitingOfOpenCatalogs(const QString &table)
{
    MSqlQuery query(DbManager::rootDb(), false);
    if (!query.run(QStringLiteral("SELECT db, count(*) FROM %1 WHERE inflight = 0 GROUP BY db").arg(table)))
        return 0;
    int waiting = 0;
    while (query.next()) {
        if (DbManager::indexOf(QUuid(query.value(0).toString())) != 0)
            waiting += query.value(1).toInt();
    }
    return waiting;
}

QList<DbID> grabRows(const QString &table, const QString &order, int n)
{
    QList<DbID> taken;
    if (n <= 0)
        return taken;
    MSqlQuery query(DbManager::rootDb(), true);
    query.transaction();
    if (!dropRowsOfGoneCatalogs(table) || !query.run(QStringLiteral("SELECT DISTINCT db FROM %1 WHERE inflight = 0").arg(table))) {
        query.rollback();
        return taken;
    }
    QVariantList open;
    while (query.next()) {
        if (DbManager::indexOf(QUuid(query.value(0).toString())) != 0)
            open << query.value(0);
    }
    query.finish();
    if (open.isEmpty()) {
        query.commit();
        return taken;
    }
    const QStringList marks(open.size(), QStringLiteral("?"));
    if (!query.run(QStringLiteral("SELECT db, id FROM %1 WHERE inflight = 0 AND db IN (%2) ORDER BY %3 LIMIT %4")
                       .arg(table, marks.join(QLatin1Char(',')), order)
                       .arg(n),
                   open)) {
        query.rollback();
        return taken;
    }
    QList<std::pair<QString, qint64>> rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toLongLong()});
    query.finish();
    for (const auto &[db, id] : rows) {
        if (!query.run(QStringLiteral("UPDATE %1 SET inflight = 1 WHERE id = ? AND db = ?").arg(table), {id, db})) {
            query.rollback();
            return {};
        }
        taken << DbID(DbManager::indexOf(QUuid(db)), quint64(id));
    }
    if (!query.commit())
        return {};
    return taken;
}

QStringList rebuildStatements(const QString &table, const QString &columns)
{
    QStringList statements{QStringLiteral("ALTER TABLE %1 RENAME TO %1_old").arg(table)};
    for (const char *statement : CatalogSchema::rootTable(table.toLatin1().constData())->statements)
        statements << QString::fromLatin1(statement);
    statements << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %1_old").arg(table, columns)
               << QStringLiteral("DROP TABLE %1_old").arg(table);
    return statements;
}

} // namespace workqueue

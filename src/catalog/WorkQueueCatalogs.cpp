#include "WorkQueueCatalogs.h"

#include "CatalogSchema.h"
#include "DbManager.h"
#include "ListWriteBacklog.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <QVariantList>

#include <mutex>
#include <optional>

namespace workqueue {

namespace {

// The distinct catalogs of the table's rows (a null for rows without one), each found by one
// look-up in the table's (db, id) index: a pass over every row cost tens of milliseconds at
// 100,000 rows, on every refill.
bool distinctCatalogs(MSqlQuery &query, const QString &table, QVariantList &catalogs)
{
    if (!query.run(QStringLiteral("SELECT 1 FROM %1 WHERE db IS NULL LIMIT 1").arg(table)))
        return false;
    if (query.next())
        catalogs << QVariant();
    query.finish();
    if (!query.run(QStringLiteral("SELECT db FROM %1 WHERE db IS NOT NULL ORDER BY db LIMIT 1").arg(table)))
        return false;
    while (query.next()) {
        const QVariant db = query.value(0);
        query.finish();
        catalogs << db;
        if (!query.run(QStringLiteral("SELECT db FROM %1 WHERE db > ? ORDER BY db LIMIT 1").arg(table), {db}))
            return false;
    }
    query.finish();
    return true;
}

bool isOpen(const QVariant &db)
{
    return !db.isNull() && DbManager::indexOf(QUuid(db.toString())) != 0;
}

// Deletes the rows of the catalogs that are neither open nor listed; the others are answered.
bool dropGoneCatalogs(MSqlQuery &query, const QString &table, QVariantList &open)
{
    QVariantList catalogs;
    if (!distinctCatalogs(query, table, catalogs))
        return false;
    QSet<QString> listed;
    if (!query.run(QStringLiteral("SELECT guid FROM DB WHERE guid IS NOT NULL")))
        return false;
    while (query.next())
        listed.insert(query.value(0).toString());
    query.finish();
    QVariantList gone;
    for (const QVariant &db : std::as_const(catalogs)) {
        if (isOpen(db))
            open << db;
        else if (db.isNull() || !listed.contains(db.toString()))
            gone << db;
    }
    if (gone.isEmpty())
        return true;
    MSqlQuery removal(DbManager::rootDb(), true);
    removal.transaction();
    for (const QVariant &db : std::as_const(gone)) {
        if (!removal.run(QStringLiteral("DELETE FROM %1 WHERE db IS ?").arg(table), {db})) {
            removal.rollback();
            return false;
        }
    }
    return removal.commit();
}

} // namespace

bool dropRowsOfGoneCatalogs(const QString &table)
{
    MSqlQuery query(DbManager::rootDb(), true);
    QVariantList open;
    return dropGoneCatalogs(query, table, open);
}

} // namespace workqueue

namespace workqueue {

QString catalogText(DbIndex db)
{
    return DbManager::guidOf(db).toString(QUuid::WithBraces);
}

int lastKnown(const QString &what, std::optional<int> now)
{
    static std::mutex lock;
    static QHash<QString, int> known;
    const std::lock_guard<std::mutex> guard(lock);
    if (now)
        known.insert(what, *now);
    return known.value(what, 0);
}

int countWaitingOfOpenCatalogs(const QString &table)
{
    std::optional<int> counted;
    // On the GUI thread (the own sidecar writer's progress) a list held by another program or
    // thread gives the count read last rather than freeze the window.
    if (!ListWriteBacklog::tryOnList([&] {
            MSqlQuery query(DbManager::rootDb(), false);
            if (!query.run(QStringLiteral("SELECT db, count(*) FROM %1 WHERE inflight = 0 GROUP BY db").arg(table)))
                return;
            int waiting = 0;
            while (query.next()) {
                if (DbManager::indexOf(QUuid(query.value(0).toString())) != 0)
                    waiting += query.value(1).toInt();
            }
            counted = waiting;
        }))
        return lastKnown(QStringLiteral("waiting ") + table, std::nullopt);
    return counted ? lastKnown(QStringLiteral("waiting ") + table, counted) : 0;
}

namespace {

QList<DbID> grabRowsNow(const QString &table, const QString &order, int n)
{
    QList<DbID> taken;
    if (n <= 0)
        return taken;
    MSqlQuery query(DbManager::rootDb(), true);
    query.transaction();
    QVariantList open;
    if (!dropGoneCatalogs(query, table, open)) {
        query.rollback();
        return taken;
    }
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

} // namespace

QList<DbID> grabRows(const QString &table, const QString &order, int n)
{
    if (!ListWriteBacklog::serves())
        return grabRowsNow(table, order, n);
    // The GUI thread takes nothing while the list is busy: the rows wait in it, and the backlog's
    // listeners grab again once it is free.
    // Nor does it wait behind another thread of the program that holds the list's connection
    // while it waits out the file.
    ListWriteBacklog &backlog = ListWriteBacklog::instance();
    QList<DbID> taken;
    if (backlog.kept() == 0 && ListWriteBacklog::tryOnList([&] { taken = grabRowsNow(table, order, n); }))
        return taken;
    backlog.noteBusy();
    return {};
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

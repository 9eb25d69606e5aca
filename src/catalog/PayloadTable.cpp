/*
 * Builds the five statements of a payload table once, from its table and column names, and runs
 * them with bound ids and values. Reads and writes go to the catalog the id belongs to; addPayload
 * is given the catalog and makes the id from the new row's number.
 */
#include "PayloadTable.h"

#include "MSqlQuery.h"

// The insert names no columns, so the table must have exactly id, remove and payload in that
// order. The NULL lets SQLite number the row.
PayloadTable::PayloadTable(const char *table, const char *column)
    : AssetDB(table),
      m_select(QStringLiteral("SELECT %2 FROM %1 WHERE id = ? and remove = 0 LIMIT 1")
                   .arg(QLatin1String(table), QLatin1String(column))),
      m_isLive(QStringLiteral("SELECT id FROM %1 WHERE id = ? and remove = 0 LIMIT 1").arg(QLatin1String(table))),
      m_insert(QStringLiteral("INSERT INTO %1 VALUES (NULL, 0, ?)").arg(QLatin1String(table))),
      m_update(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ? and remove = 0")
                   .arg(QLatin1String(table), QLatin1String(column))),
      m_delete(QStringLiteral("DELETE FROM %1 WHERE id = ? and remove = 0").arg(QLatin1String(table)))
{
}

QVariant PayloadTable::payload(DbID id)
{
    if (id.isNull())
        return QVariant();
    MSqlQuery query(id.database(), false);
    if (!query.run(m_select, {rowValue(id)}) || !query.next())
        return QVariant();
    return query.value(0);
}

bool PayloadTable::isLive(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    return query.run(m_isLive, {rowValue(id)}) && query.next();
}

DbID PayloadTable::addPayload(const QVariant &value, DbIndex db)
{
    MSqlQuery query(db, true);
    query.transaction(true);
    if (!query.run(m_insert, {value})) {
        query.rollback();
        return DbID();
    }
    const quint64 row = query.lastInsertId().toULongLong();
    return query.commit() ? DbID(db, row) : DbID();
}

bool PayloadTable::updatePayload(DbID id, const QVariant &value)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    query.transaction(true);
    if (!query.run(m_update, {value, rowValue(id)})) {
        query.rollback();
        return false;
    }
    // No row changed means no live row had the id. The commit still runs first, because the
    // transaction has to end either way.
    const bool updated = query.numRowsAffected() > 0;
    return query.commit() && updated;
}

bool PayloadTable::deleteLive(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    return query.run(m_delete, {rowValue(id)}) && query.numRowsAffected() > 0;
}

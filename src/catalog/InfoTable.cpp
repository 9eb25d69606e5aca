#include "InfoTable.h"

#include "CatalogSchema.h"
#include "MSqlQuery.h"

bool InfoTable::initialize(DbIndex db)
{
    MSqlQuery query(db, true);
    return initialize(query);
}

bool InfoTable::initialize(DbConnection &connection)
{
    MSqlQuery query(connection, true);
    return initialize(query);
}

bool InfoTable::initialize(MSqlQuery &query)
{
    return CatalogSchema::create(query, *CatalogSchema::table("Info"));
}

bool InfoTable::setProperty(DbIndex db, const QString &key, const QVariant &value)
{
    MSqlQuery query(db, true);
    return setProperty(query, key, value);
}

bool InfoTable::setProperty(DbConnection &connection, const QString &key, const QVariant &value)
{
    MSqlQuery query(connection, true);
    return setProperty(query, key, value);
}

bool InfoTable::setProperty(MSqlQuery &query, const QString &key, const QVariant &value)
{
    query.transaction(false);
    bool ok = deleteProperty(query, key);
    if (ok) {
        query.prepare(QStringLiteral("insert into Info (key, value) values (?, ?)"));
        query.addBindValue(key);
        query.addBindValue(value.toString());
        ok = query.exec();
        if (!ok)
            query.logFailure();
    }
    if (!ok) {
        query.rollback();
        return false;
    }
    return query.commit();
}

QVariant InfoTable::property(DbIndex db, const QString &key)
{
    MSqlQuery query(db, false);
    return property(query, key);
}

QVariant InfoTable::property(DbConnection &connection, const QString &key)
{
    MSqlQuery query(connection, false);
    return property(query, key);
}

QVariant InfoTable::property(MSqlQuery &query, const QString &key)
{
    query.prepare(QStringLiteral("select value from Info where key = ?"));
    query.addBindValue(key);
    if (!query.exec()) {
        query.logFailure();
        return QVariant();
    }
    return query.next() ? query.value(0) : QVariant();
}

QList<QPair<QString, QVariant>> InfoTable::properties(DbIndex db, const QString &pattern)
{
    MSqlQuery query(db, false);
    return readProperties(query, pattern);
}

QList<QPair<QString, QVariant>> InfoTable::properties(DbConnection &connection, const QString &pattern)
{
    MSqlQuery query(connection, false);
    return readProperties(query, pattern);
}

QList<QPair<QString, QVariant>> InfoTable::readProperties(MSqlQuery &query, const QString &pattern)
{
    QList<QPair<QString, QVariant>> found;
    query.prepare(QStringLiteral("select key, value from Info where key like ? order by rowid"));
    query.addBindValue(pattern);
    if (!query.exec()) {
        query.logFailure();
        return found;
    }
    while (query.next())
        found.append({query.value(0).toString(), query.value(1)});
    return found;
}

bool InfoTable::removeProperty(DbIndex db, const QString &key)
{
    MSqlQuery query(db, true);
    return deleteProperty(query, key);
}

bool InfoTable::removeProperty(DbConnection &connection, const QString &key)
{
    MSqlQuery query(connection, true);
    return deleteProperty(query, key);
}

bool InfoTable::deleteProperty(MSqlQuery &query, const QString &key)
{
    query.prepare(QStringLiteral("delete from Info where key = ?"));
    query.addBindValue(key);
    if (query.exec())
        return true;
    query.logFailure();
    return false;
}

#include "IDTable.h"

#include "MAssert.h"
#include "MSqlQuery.h"

DbID IDTable::addID(IDType type, DbIndex db, quint64 id)
{
    M_ASSERT(id <= MagicLast, "Only reserved ids are placed by the caller");
    MSqlQuery query(db, true);
    if (id == 0) {
        query.prepare(QStringLiteral("INSERT INTO ID (type, refcount, remove) VALUES (?, 0, 0)"));
        query.addBindValue(int(type));
    } else {
        query.prepare(QStringLiteral("INSERT INTO ID (id, type, refcount, remove) VALUES (?, ?, 0, 0)"));
        query.addBindValue(id);
        query.addBindValue(int(type));
    }
    if (!query.exec()) {
        query.logFailure();
        return DbID();
    }
    return DbID(db, query.lastInsertId().toULongLong());
}

DbID IDTable::addWithRow(IDType type, DbIndex db, const std::function<bool(MSqlQuery &query, DbID id)> &insertRow)
{
    MSqlQuery query(db, true);
    query.transaction();
    const DbID id = addID(type, db);
    if (id.isNull() || !insertRow(query, id)) {
        query.rollback();
        return DbID();
    }
    return query.commit() ? id : DbID();
}

bool IDTable::selectLive(MSqlQuery &query, Column column, DbID id)
{
    static const QString kType = QStringLiteral("SELECT type FROM ID WHERE id = ? and remove = 0 LIMIT 1");
    static const QString kRefCount = QStringLiteral("SELECT refcount FROM ID WHERE id = ? and remove = 0 LIMIT 1");
    query.prepare(column == Column::Type ? kType : kRefCount);
    query.addBindValue(id.id());
    if (!query.exec()) {
        query.logFailure();
        return false;
    }
    return query.next();
}

bool IDTable::isIDValid(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    return selectLive(query, Column::Type, id);
}

bool IDTable::deleteID(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    if (!selectLive(query, Column::Type, id))
        return false;
    query.prepare(QStringLiteral("DELETE FROM ID WHERE id = ?"));
    query.addBindValue(id.id());
    if (query.exec())
        return true;
    query.logFailure();
    return false;
}

unsigned IDTable::getRefCount(DbID id)
{
    if (id.isNull())
        return 0;
    MSqlQuery query(id.database(), false);
    return selectLive(query, Column::RefCount, id) ? query.value(0).toUInt() : 0;
}

IDTable::IDType IDTable::getIDType(DbID id)
{
    if (id.isNull())
        return NullType;
    MSqlQuery query(id.database(), false);
    return selectLive(query, Column::Type, id) ? static_cast<IDType>(query.value(0).toInt()) : NullType;
}

bool IDTable::setIDType(DbID id, IDType type)
{
    if (id.isNull() || type == NullType)
        return false;
    MSqlQuery query(id.database(), true);
    query.prepare(QStringLiteral("UPDATE ID SET type = ? WHERE id = ?"));
    query.addBindValue(int(type));
    query.addBindValue(id.id());
    if (query.exec())
        return true;
    query.logFailure();
    return false;
}

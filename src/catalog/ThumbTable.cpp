#include "ThumbTable.h"

#include "MSqlQuery.h"

// Writes begin at once and exclusively, so a thumbnail's bytes never wait for the write lock in
// the middle of their statement. A failed statement rolls its level back: inside a caller's
// transaction, the caller's commit then answers false.

ThumbTable::ThumbTableData ThumbTable::getThumb(DbID id)
{
    if (id.isNull())
        return ThumbTableData();
    MSqlQuery query(id.database(), false);
    if (!query.run(QStringLiteral("SELECT thumb FROM Thumb WHERE id = ? and remove = 0 LIMIT 1"), {rowValue(id)})
        || !query.next())
        return ThumbTableData();
    return ThumbTableData(query.value(0).toByteArray());
}

bool ThumbTable::isThumbValid(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    return query.run(QStringLiteral("SELECT id FROM Thumb WHERE id = ? and remove = 0 LIMIT 1"), {rowValue(id)})
        && query.next();
}

DbID ThumbTable::addThumb(const ThumbTableData &thumb, DbIndex db)
{
    if (thumb.isEmpty())
        return DbID();
    MSqlQuery query(db, true);
    query.transaction(true);
    if (!query.run(QStringLiteral("INSERT INTO Thumb VALUES (NULL, 0, ?)"), {thumb.bytes()})) {
        query.rollback();
        return DbID();
    }
    const quint64 row = query.lastInsertId().toULongLong();
    return query.commit() ? DbID(db, row) : DbID();
}

bool ThumbTable::updateThumb(DbID id, const ThumbTableData &thumb)
{
    if (id.isNull() || thumb.isEmpty())
        return false;
    MSqlQuery query(id.database(), true);
    query.transaction(true);
    if (!query.run(QStringLiteral("UPDATE Thumb SET thumb = ? WHERE id = ? and remove = 0"),
                   {thumb.bytes(), rowValue(id)})) {
        query.rollback();
        return false;
    }
    const bool updated = query.numRowsAffected() > 0;
    return query.commit() && updated;
}

bool ThumbTable::removeThumb(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    return query.run(QStringLiteral("DELETE FROM Thumb WHERE id = ? and remove = 0"), {rowValue(id)})
        && query.numRowsAffected() > 0;
}

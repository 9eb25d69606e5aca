#include "ExifTable.h"

#include "MSqlQuery.h"

// As for thumbnails: writes begin at once and exclusively, and a failed statement rolls its level
// back, so that a caller's enclosing commit answers false.

QString ExifTable::getExif(DbID id)
{
    if (id.isNull())
        return QString();
    MSqlQuery query(id.database(), false);
    if (!query.run(QStringLiteral("SELECT exif FROM Exif WHERE id = ? and remove = 0 LIMIT 1"), {rowValue(id)})
        || !query.next())
        return QString();
    return query.value(0).toString();
}

bool ExifTable::isExifValid(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    return query.run(QStringLiteral("SELECT id FROM Exif WHERE id = ? and remove = 0 LIMIT 1"), {rowValue(id)})
        && query.next();
}

DbID ExifTable::addExif(const QString &text, DbIndex db)
{
    if (text.isEmpty())
        return DbID();
    MSqlQuery query(db, true);
    query.transaction(true);
    if (!query.run(QStringLiteral("INSERT INTO Exif VALUES (NULL, 0, ?)"), {text})) {
        query.rollback();
        return DbID();
    }
    const quint64 row = query.lastInsertId().toULongLong();
    return query.commit() ? DbID(db, row) : DbID();
}

bool ExifTable::updateExif(DbID id, const QString &text)
{
    if (id.isNull() || text.isEmpty())
        return false;
    MSqlQuery query(id.database(), true);
    query.transaction(true);
    if (!query.run(QStringLiteral("UPDATE Exif SET exif = ? WHERE id = ? and remove = 0"), {text, rowValue(id)})) {
        query.rollback();
        return false;
    }
    const bool updated = query.numRowsAffected() > 0;
    return query.commit() && updated;
}

bool ExifTable::removeExif(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    return query.run(QStringLiteral("DELETE FROM Exif WHERE id = ? and remove = 0"), {rowValue(id)})
        && query.numRowsAffected() > 0;
}

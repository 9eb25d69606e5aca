#include "ExifTable.h"

QString ExifTable::getExif(DbID id)
{
    return payload(id).toString();
}

bool ExifTable::isExifValid(DbID id)
{
    return isLive(id);
}

DbID ExifTable::addExif(const QString &text, DbIndex db)
{
    return text.isEmpty() ? DbID() : addPayload(text, db);
}

bool ExifTable::updateExif(DbID id, const QString &text)
{
    return !text.isEmpty() && updatePayload(id, text);
}

bool ExifTable::removeExif(DbID id)
{
    return deleteLive(id);
}

#include "ThumbTable.h"

ThumbTable::ThumbTableData ThumbTable::getThumb(DbID id)
{
    return ThumbTableData(payload(id).toByteArray());
}

bool ThumbTable::isThumbValid(DbID id)
{
    return isLive(id);
}

DbID ThumbTable::addThumb(const ThumbTableData &thumb, DbIndex db)
{
    return thumb.isEmpty() ? DbID() : addPayload(thumb.bytes(), db);
}

bool ThumbTable::updateThumb(DbID id, const ThumbTableData &thumb)
{
    return !thumb.isEmpty() && updatePayload(id, thumb.bytes());
}

bool ThumbTable::removeThumb(DbID id)
{
    return deleteLive(id);
}

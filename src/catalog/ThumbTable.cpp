#include "ThumbTable.h"

#include "MSqlQuery.h"

#include <QDebug>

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

bool ThumbTable::deleteUnclaimed(DbIndex db)
{
    // A flagged row waits for the purge (its owner may be restored); NOT IN over a NULL would
    // match nothing, hence the owners without a thumbnail are left out.
    static const QString kUnclaimed = QStringLiteral(
        "FROM Thumb WHERE remove = 0 AND id NOT IN (SELECT thumbID FROM Master WHERE thumbID IS NOT NULL) "
        "AND id NOT IN (SELECT thumbID FROM Version WHERE thumbID IS NOT NULL)");
    MSqlQuery query(db, true);
    query.transaction(true);
    if (!query.run(QStringLiteral("DELETE ") + kUnclaimed)) {
        query.rollback();
        return false;
    }
    const int deleted = query.numRowsAffected();
    if (!query.commit())
        return false;
    if (deleted > 0)
        qDebug().noquote() << "Deleted" << deleted << "thumbnails no image or version of the catalog uses";
    return true;
}

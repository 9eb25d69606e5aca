/*
 * Reads and writes the rows of a catalog's Version table, running each statement on the database
 * that an id or an index names. Whole rows pass through VersionTableItem: readRow turns a row into
 * an item for both getItem and the remove and restore path, while single id columns go through
 * readIdColumn and writeIdColumn. Ids are stored as bare row numbers and get their catalog back on
 * reading. Removing or restoring a version changes several tables, so setVersionRemoved does both
 * inside one transaction.
 */
#include "VersionTable.h"

#include "BrowseTable.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "NewSettingsTable.h"
#include "StoredUuid.h"
#include "ThumbTable.h"
#include "VersionTableItem.h"

#include <QDebug>

namespace {

// Older rows hold the text NULL for an empty name or uuid.
MString storedText(const QVariant &value)
{
    // The comparison is exact and case-sensitive, so "Null" stays a name, while a version really
    // named "NULL" reads as unnamed.
    const QString text = value.toString();
    return text == QLatin1String("NULL") ? MString() : MString(text);
}

} // namespace

// The item must already hold the id to look up, and its fields are written only once a row is
// found. Missing and Failed are kept apart because setVersionRemoved goes on after the first and
// gives up on the second.
VersionTable::Read VersionTable::readRow(MSqlQuery &query, VersionTableItem &item, RemovedRows removed)
{
    const DbID id = item.getID();
    // The values are fetched by position below, so a change to this column list must shift the
    // indexes 0 to 9 with it.
    const QString select = QStringLiteral("SELECT masterID, thumbID, settingID, importSettingID, name, rating, label, "
                                          "tag, sortdate, uuid FROM Version WHERE id = ?");
    if (!query.run(removed == RemovedRows::Included ? select + QStringLiteral(" LIMIT 1")
                                                    : select + QStringLiteral(" and remove = 0 LIMIT 1"),
                   {rowValue(id)}))
        return Read::Failed;
    if (!query.next())
        return Read::Missing;
    const quint64 db = id.database();
    // The row holds no catalog index, so the version's own is added: masterID 15 read through a
    // version of catalog 2 becomes DbID(2, 15).
    item.setMasterID(DbID(db, query.value(0).toULongLong()));
    item.setThumbID(DbID(db, query.value(1).toULongLong()));
    item.setSettingsID(DbID(db, query.value(2).toULongLong()));
    item.setImportSettingsID(DbID(db, query.value(3).toULongLong()));
    item.setName(storedText(query.value(4)));
    item.setRating(query.value(5).toInt());
    item.setLabel(query.value(6).toInt());
    item.setTag(query.value(7).toInt());
    item.setDate(query.value(8).toString());
    // The stored form is turned into text first; only then can the old NULL text be recognised.
    item.setUUID(storedText(StoredUuid::fromStored(query.value(9))));
    // The read ends here, before the caller writes on the same connection.
    query.finish();
    return Read::Found;
}

bool VersionTable::getItem(VersionTableItem &item)
{
    if (item.getID().isNull())
        return false;
    VersionTableItem read = item;
    MSqlQuery query(item.getID().database(), false);
    if (readRow(query, read, RemovedRows::Hidden) != Read::Found)
        return false;
    item = read;
    return true;
}

bool VersionTable::isIDValid(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    return query.run(QStringLiteral("SELECT id FROM Version WHERE id = ? and remove = 0 LIMIT 1"), {rowValue(id)})
        && query.next();
}

QList<DbID> VersionTable::versionsForMaster(DbID masterID)
{
    QList<DbID> versions;
    MSqlQuery query(masterID.database(), false);
    // A failed read gives an empty list, which the caller cannot tell from a master without
    // versions.
    if (!query.run(QStringLiteral("SELECT id FROM Version WHERE masterID = ? and remove = 0"), {rowValue(masterID)}))
        return versions;
    while (query.next())
        versions.append(DbID(masterID.database(), query.value(0).toULongLong()));
    return versions;
}

bool VersionTable::updateItem(VersionTableItem &item)
{
    if (item.getID().isNull()) {
        qDebug("!! trying to update item into version with null id");
        return false;
    }
    MSqlQuery query(item.getID().database(), true);
    // The remove flag is not among the columns, so a flagged row stays flagged. True means that
    // the statement ran, not that a row had this id.
    return query.run(QStringLiteral("UPDATE Version SET masterID = ?, thumbID = ?, settingID = ?, importSettingID = ?, "
                                    "name = ?, rating = ?, label = ?, tag = ?, sortdate = ?, uuid = ? WHERE id = ?"),
                     {rowValue(item.getMasterID()), rowValue(item.getThumbID()), rowValue(item.getSettingsID()),
                      rowValue(item.getImportSettingsID()), textValue(item.getName()), item.rating(), item.label(),
                      item.tag(), textValue(item.date()), StoredUuid::toStored(item.getUUID().qstring()), rowValue(item.getID())});
}

bool VersionTable::addItem(VersionTableItem &item, DbIndex db)
{
    // This only logs: the insert goes on, and on success the new id replaces the one the item
    // held.
    if (item.getID().isValid())
        qDebug("!! trying to insert item into version with non-null id");
    // The row is written under the id passed to the lambda, since the item still holds its old one
    // until the insert has succeeded.
    const DbID id = CatalogTables::instance().idTable()->addWithRow(
        IDTable::VersionType, db, [&item](MSqlQuery &query, DbID id) {
            return query.run(QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, "
                                            "name, rating, label, tag, sortdate, remove, uuid) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                             {rowValue(id), rowValue(item.getMasterID()), rowValue(item.getThumbID()),
                              rowValue(item.getSettingsID()), rowValue(item.getImportSettingsID()),
                              textValue(item.getName()), item.rating(), item.label(), item.tag(),
                              textValue(item.date()), StoredUuid::toStored(item.getUUID().qstring())});
        });
    if (id.isNull())
        return false;
    item.setID(id);
    return true;
}

bool VersionTable::addID(DbID id, const MString &uuid)
{
    qDebug() << "VersionTable::addID()" << id << uuid.qstring();
    MSqlQuery query(id.database(), true);
    // The sort date starts as the number 0, not as an empty text like the name.
    return query.run(QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, "
                                    "rating, label, tag, sortdate, remove, uuid) "
                                    "VALUES (?, 0, 0, 0, 0, '', 0, 0, 0, 0, 0, ?)"),
                     {rowValue(id), StoredUuid::toStored(uuid.qstring())});
}

bool VersionTable::deleteID(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    // A DELETE that matches nothing still succeeds, so the row count is what tells whether a live
    // row was there. The thumbnail and settings sets are not touched here, unlike in removeID.
    return query.run(QStringLiteral("DELETE FROM Version WHERE id = ? and remove = 0"), {rowValue(id)})
        && query.numRowsAffected() > 0;
}

DbID VersionTable::readIdColumn(DbID id, const char *column)
{
    if (id.isNull())
        return DbID();
    MSqlQuery query(id.database(), false);
    // A placeholder can stand for a value but not for a column name, so the name is put into the
    // text itself. It must be a fixed name from the code, as the getters below pass, never outside
    // input.
    if (!query.run(QStringLiteral("SELECT %1 FROM Version WHERE id = ? and remove = 0 LIMIT 1")
                       .arg(QLatin1String(column)),
                   {rowValue(id)})
        || !query.next())
        return DbID();
    return DbID(id.database(), query.value(0).toULongLong());
}

bool VersionTable::writeIdColumn(DbID id, const char *column, DbID value)
{
    if (id.isNull() || value.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    // Unlike readIdColumn this also reaches a flagged row, so a value set on a removed version
    // shows once it is restored.
    return query.run(QStringLiteral("UPDATE Version SET %1 = ? WHERE id = ?").arg(QLatin1String(column)),
                     {rowValue(value), rowValue(id)});
}

DbID VersionTable::importSettingsOf(DbID settingsID)
{
    if (settingsID.isNull())
        return DbID();
    MSqlQuery query(settingsID.database(), false);
    // A stored 0 means no import set and is answered as a null id. If several live versions share
    // the settings set, whichever row the database returns first decides.
    if (!query.run(QStringLiteral("SELECT importSettingID FROM Version WHERE settingID = ? AND remove = 0 LIMIT 1"),
                   {rowValue(settingsID)})
        || !query.next() || query.value(0).toULongLong() == 0)
        return DbID();
    return DbID(settingsID.database(), query.value(0).toULongLong());
}

DbID VersionTable::getMasterID(DbID id)
{
    return readIdColumn(id, "masterID");
}

DbID VersionTable::getThumbID(DbID id)
{
    return readIdColumn(id, "thumbID");
}

DbID VersionTable::getSettingID(DbID id)
{
    return readIdColumn(id, "settingID");
}

bool VersionTable::setMasterID(DbID id, DbID masterID)
{
    return writeIdColumn(id, "masterID", masterID);
}

bool VersionTable::setThumbID(DbID id, DbID thumbID)
{
    return writeIdColumn(id, "thumbID", thumbID);
}

bool VersionTable::setSettingID(DbID id, DbID settingsID)
{
    return writeIdColumn(id, "settingID", settingsID);
}

bool VersionTable::setDependantsRemoved(const VersionTableItem &item, bool removed)
{
    CatalogTables &tables = CatalogTables::instance();
    AssetDB *thumbs = tables.thumbTable();
    NewSettingsTable *settings = tables.newSettingsTable();
    // A null id counts as done, so a version without a thumbnail or import set can still be
    // removed.
    const auto flag = [removed](AssetDB *table, DbID id) {
        return id.isNull() || (removed ? table->removeID(id) : table->unRemoveID(id));
    };
    // The chain stops at the first failure: if the settings fail, the thumbnail is already
    // flagged, and only the caller's rollback undoes that.
    return flag(thumbs, item.getThumbID()) && flag(settings, item.getSettingsID())
        && flag(settings, item.getImportSettingsID());
}

bool VersionTable::removeID(DbID id)
{
    return setVersionRemoved(id, true);
}

bool VersionTable::unRemoveID(DbID id)
{
    return setVersionRemoved(id, false);
}

// Works in the order dependants, version row, browser mark, each only if the one before succeeded.
// The version's own flag is set by the qualified AssetDB calls; an unqualified removeID would come
// back here without end.
bool VersionTable::setVersionRemoved(DbID id, bool removed)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    query.transaction();
    VersionTableItem item;
    item.setID(id);
    // Flagged rows must be included: on a restore the row is still flagged, and with Hidden it
    // would read as Missing, leaving its thumbnail and settings flagged.
    const Read read = readRow(query, item, RemovedRows::Included);
    // The version's mark in the metadata browser goes with it (a never filed one has none).
    const bool ok = read != Read::Failed && (read == Read::Missing || setDependantsRemoved(item, removed))
        && (removed ? AssetDB::removeID(id) : AssetDB::unRemoveID(id))
        && CatalogTables::instance().browseTable()->setFiledRemoved({id}, removed);
    if (!ok) {
        query.rollback();
        return false;
    }
    return query.commit();
}

qint64 VersionTable::upgradeWork(unsigned step, DbIndex db, MSqlQuery &query)
{
    // The base class's count is kept for every step; step 23 adds the uuid packing to it.
    const qint64 work = AssetDB::upgradeWork(step, db, query);
    return step == 23 ? work + StoredUuid::packWork(query, "Version") : work;
}

bool VersionTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    // Other steps change nothing here, and true reports them as done.
    if (step != 23)
        return true;
    qint64 rows = 0;
    const bool ok = StoredUuid::packColumn(query, "Version", rows);
    if (ok && rows > 0)
        qDebug() << "Schema step 23 packed the uuid of" << rows << "versions";
    logUpgrade(step, db, ok);
    return ok;
}

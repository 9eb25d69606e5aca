#pragma once

#include "AssetDB.h"

#include <QList>

class VersionTableItem;

// The versions of a catalog's masters: one row per version with its master, thumbnail, current
// and import settings sets, name, rating, colour label, tag, sort date and uuid. Reads see only
// rows not flagged removed. Removing a version flags its thumbnail and both settings sets with
// it, all or nothing, and restoring brings them back the same way.
class VersionTable : public AssetDB
{
public:
    VersionTable() : AssetDB("Version") {}

    // Loads the live row of the item's id into the item; false (the item unchanged) for a null
    // id, a missing or removed row, or a failed read. An empty stored name or uuid, and the text
    // "NULL" that older rows hold for one, read as empty.
    bool getItem(VersionTableItem &item);
    bool isIDValid(DbID id);
    // The live versions of a master, in the order the database returns them.
    QList<DbID> versionsForMaster(DbID masterID);
    // Rewrites every column of the item's row (a removed row too); false for a null id.
    bool updateItem(VersionTableItem &item);
    // Allocates a version id in the catalog and inserts the item under it, in one transaction:
    // on success the item holds the new id, on a failure it keeps its own and nothing is stored.
    bool addItem(VersionTableItem &item, DbIndex db);
    // Inserts an empty row under an id the caller has (not registered in the ID table).
    bool addID(DbID id, const MString &uuid);
    // Deletes a live row outright; false for a null id or one without a live row.
    bool deleteID(DbID id);
    // One column of the live row, as an id of the version's catalog; null without one.
    DbID getMasterID(DbID id);
    DbID getThumbID(DbID id);
    DbID getSettingID(DbID id);
    // Sets one column; false without a statement when either id is null.
    bool setMasterID(DbID id, DbID masterID);
    bool setThumbID(DbID id, DbID thumbID);
    bool setSettingID(DbID id, DbID settingsID);
    // The import settings set of the version whose current set is settingsID; null when no live
    // version has that set.
    DbID importSettingsOf(DbID settingsID);

    // Flags the version removed with its thumbnail, its settings and its import settings, in one
    // transaction (the caller's, when it holds one): a failure anywhere flags nothing and answers
    // false, as does a null id or a row that cannot be read. A version without a live row has
    // nothing to follow.
    bool removeID(DbID id) override;
    // Takes those flags away again, the same way.
    bool unRemoveID(DbID id) override;

    // Step 23 stores each uuid of the program's form as its 16 bytes (see StoredUuid).
    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
    qint64 upgradeWork(unsigned step, DbIndex db, MSqlQuery &query) override;

private:
    enum class Read { Found, Missing, Failed };
    enum class RemovedRows { Hidden, Included };
    static Read readRow(MSqlQuery &query, VersionTableItem &item, RemovedRows removed);
    bool setVersionRemoved(DbID id, bool removed);
    // The version's dependants: thumbnail, settings and import settings flagged or restored.
    static bool setDependantsRemoved(const VersionTableItem &item, bool removed);
    DbID readIdColumn(DbID id, const char *column);
    bool writeIdColumn(DbID id, const char *column, DbID value);
};

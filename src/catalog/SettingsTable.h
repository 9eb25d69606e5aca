#pragma once

#include "AssetDB.h"

class SettingsTableItem;

// The settings sets of a catalog's versions (settings file): one row per set, with the history
// revision at which it stands and the date it last changed. A set's rows themselves are the
// settings-row tables'; the Settings row is flagged removed and restored with them.
class SettingsTable : public AssetDB
{
public:
    SettingsTable() : AssetDB("Settings") {}

    // Allocates a settings id in the catalog and inserts a row with the item's current history
    // and an empty date, in one transaction; the new id, or a null id when anything failed
    // (nothing is stored then). The item is not changed.
    DbID addSettings(const SettingsTableItem &item, DbIndex db);
    // Inserts a fresh row (history -1, empty date) under an id the ID table gave the caller.
    bool addSettings(DbID id, DbIndex db);
    // Loads the live row's history and date; false (the item unchanged) without one.
    bool getItem(SettingsTableItem &item);
    // Writes the item's history and date (on a removed row too); false for a null id.
    bool updateSettings(const SettingsTableItem &item);
    // Inserts the row of an id with the history and an empty date, on the query's connection
    // and transaction (a connection to the settings file alone too).
    static bool insertRow(MSqlQuery &query, DbID id, qint64 history);
};

#pragma once

#include "AssetDB.h"

// The settings rows of a catalog's settings sets (NewSettings and NewSettingsMulti, settings file).
// SQLite compares table names ignoring case, so the name reaches the table whatever its spelling.
class NewSettingsTable : public AssetDB
{
public:
    NewSettingsTable() : AssetDB("NEWSETTINGS") {}

    // Flags a whole settings set removed: its rows in NewSettings, NewSettingsMulti and History and
    // its Settings row, in one transaction (the caller's, when it holds one). A failed statement
    // is logged and nothing is flagged; false then, and for a null id.
    bool removeID(DbID settingsID) override;
    // Makes the set present again, the same way.
    bool unRemoveID(DbID settingsID) override;

private:
    static bool setSetRemoved(DbID settingsID, bool removed);
};

#pragma once

#include "AssetDB.h"

// The settings rows of a catalog's settings sets (NewSettings and NewSettingsMulti, settings file).
// SQLite compares table names ignoring case, so the name reaches the table whatever its spelling.
class NewSettingsTable : public AssetDB
{
public:
    NewSettingsTable() : AssetDB("NEWSETTINGS") {}
};

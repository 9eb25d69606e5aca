#pragma once

#include "AssetDB.h"

// The settings sets of a catalog's versions (settings file): one row per set, with its current
// history position and the date it last changed.
class SettingsTable : public AssetDB
{
public:
    SettingsTable() : AssetDB("Settings") {}
};

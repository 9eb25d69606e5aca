#pragma once

#include "AssetDB.h"

// The settings history rows of a catalog (settings file).
// SQLite compares table names ignoring case, so the name reaches the table whatever its spelling.
class HistoryTable : public AssetDB
{
public:
    HistoryTable() : AssetDB("HISTORY") {}
};

#pragma once

#include "AssetDB.h"

// The history texts of a catalog's revisions (settings file).
// SQLite compares table names ignoring case, so the name reaches the table whatever its spelling.
class RevisionTable : public AssetDB
{
public:
    RevisionTable() : AssetDB("REVISION") {}
};

#pragma once

#include "AssetDB.h"

// The folder paths of a catalog, one row per node under its parent.
class PathTable : public AssetDB
{
public:
    PathTable() : AssetDB("Paths") {}
};

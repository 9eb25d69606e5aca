#pragma once

#include "AssetDB.h"

// The metadata tree's entries per version (meta file).
class BrowseTable : public AssetDB
{
public:
    BrowseTable() : AssetDB("Browse") {}
};

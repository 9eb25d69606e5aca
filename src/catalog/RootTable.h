#pragma once

#include "AssetDB.h"

// The root entry of a catalog.
class RootTable : public AssetDB
{
public:
    RootTable() : AssetDB("Root") {}
};

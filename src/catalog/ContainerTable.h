#pragma once

#include "AssetDB.h"

// The entries of a catalog's folders and stacks, one row per child (its HID).
class ContainerTable : public AssetDB
{
public:
    ContainerTable() : AssetDB("Container") {}
};

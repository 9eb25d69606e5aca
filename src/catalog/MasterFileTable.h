#pragma once

#include "AssetDB.h"

// The image files of a catalog: name, folder path, file and sidecar dates.
class MasterFileTable : public AssetDB
{
public:
    MasterFileTable() : AssetDB("MasterFile") {}
};

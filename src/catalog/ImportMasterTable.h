#pragma once

#include "AssetDB.h"

// The files of a catalog's imports in progress, by job.
class ImportMasterTable : public AssetDB
{
public:
    ImportMasterTable() : AssetDB("ImportMaster") {}
};

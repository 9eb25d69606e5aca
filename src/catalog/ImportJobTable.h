#pragma once

#include "AssetDB.h"

// The root database's queue of import jobs.
class ImportJobTable : public AssetDB
{
public:
    ImportJobTable() : AssetDB("ImportJob") {}
    bool isRootDbTable() const override { return true; }
};

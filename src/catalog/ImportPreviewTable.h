#pragma once

#include "AssetDB.h"

// The root database's queue of versions waiting for previews.
class ImportPreviewTable : public AssetDB
{
public:
    ImportPreviewTable() : AssetDB("ImportPreview") {}
    bool isRootDbTable() const override { return true; }
};

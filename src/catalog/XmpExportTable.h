#pragma once

#include "AssetDB.h"

// A root database queue of masters whose sidecars are to be written: "XmpExport" for the
// standard metadata, "MXmpExport" for the program's own version and settings data.
class XmpExportTable : public AssetDB
{
public:
    explicit XmpExportTable(const char *name) : AssetDB(name) {}
    bool isRootDbTable() const override { return true; }
};

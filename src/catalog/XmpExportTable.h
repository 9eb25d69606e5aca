#pragma once

#include "AssetDB.h"

class DbConnection;

// A root database queue of masters whose sidecars are to be written: "XmpExport" for the
// standard metadata, "MXmpExport" for the program's own version and settings data. Each row is a
// catalog uuid and a master row, whether it is temporary and whether a writer has it (inflight).
class XmpExportTable : public AssetDB
{
public:
    explicit XmpExportTable(const char *name) : AssetDB(name) {}
    bool isRootDbTable() const override { return true; }

    bool initialize(DbConnection &root);
    // The start-up clean-up: temporary rows always go, and all rows when not keeping; masters
    // that were being written wait again. Failures are logged (false) and the start goes on.
    bool cleanUp(bool keep);
};

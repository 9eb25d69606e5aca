#pragma once

#include "AssetDB.h"

class DbConnection;

// The root database's queue of versions waiting for previews: catalog uuid, version row, the job
// that queued it, whether it is served first (tmp) and whether a builder has it (inflight).
class ImportPreviewTable : public AssetDB
{
public:
    ImportPreviewTable() : AssetDB("ImportPreview") {}
    bool isRootDbTable() const override { return true; }

    bool initialize(DbConnection &root);
    // The start-up clean-up: keeping, versions that were being built wait again; otherwise the
    // whole queue goes. A failure is logged (false) and the start goes on.
    bool cleanUp(bool keep);
};

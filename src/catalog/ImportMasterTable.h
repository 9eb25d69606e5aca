#pragma once

#include "AssetDB.h"

// The files of a catalog's imports in progress, by job: the master's row once imported (0
// before), the job's uid, the file's path and its state within the job.
class ImportMasterTable : public AssetDB
{
public:
    ImportMasterTable() : AssetDB("ImportMaster") {}

    // Creates the table and its path index in the catalog.
    bool initialize(DbIndex db);
    // Deletes the catalog's rows of jobs that the root database no longer lists (its own clean-up
    // has dropped them), in one transaction; rows of jobs that are kept stay. When the job list
    // cannot be read, nothing is deleted. False on a failure (logged).
    bool cleanUp(DbIndex db);
};

#pragma once

#include "AssetDB.h"

class DbConnection;

// The root database's queue of import jobs: each job's uid, the uuid of the catalog it imports
// into, its state, whether it is temporary (started on the way to something else, such as
// opening files given to the program) and its serialised settings.
class ImportJobTable : public AssetDB
{
public:
    ImportJobTable() : AssetDB("ImportJob") {}
    bool isRootDbTable() const override { return true; }

    // Creates the table on the root database's connection.
    bool initialize(DbConnection &root);
    // The start-up clean-up on the root database: keeping, temporary jobs go and the others
    // stay; otherwise every job goes. A failure is logged (false) and the start goes on.
    bool cleanUp(bool keep);
};

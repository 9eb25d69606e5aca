#pragma once

#include "AssetDB.h"

#include <QList>
#include <QUuid>

class DbConnection;

// The root database's queue of versions waiting for previews: catalog uuid, version row, the job
// that queued it, whether it is served first (tmp) and whether a builder has it (inflight). A
// version is queued once. Rows are taken by marking them in flight and removed when done.
class ImportPreviewTable : public AssetDB
{
public:
    ImportPreviewTable() : AssetDB("ImportPreview") {}
    bool isRootDbTable() const override { return true; }

    bool initialize(DbConnection &root);
    // The start-up clean-up: keeping, versions that were being built wait again; otherwise the
    // whole queue goes. A failure is logged (false) and the start goes on.
    bool cleanUp(bool keep);

    // The rows, in flight or not; 0 when they cannot be counted.
    int count();
    // The waiting rows of open catalogs.
    int countWaiting();
    // Queues the version (of an open catalog); false when it is queued already.
    bool addVersion(DbID version, const QUuid &job, bool tmp);
    // Queues the versions without a job, in one transaction: versions queued already are left as
    // they are, and a failure adds none. True for none.
    bool addVersions(const QList<DbID> &versions, bool tmp);
    // Takes a version off the queue; one that is not queued is no failure.
    bool removeVersion(DbID version);
    // Takes the versions off, all or none.
    bool removeVersions(const QList<DbID> &versions);
    // Takes the next waiting version of an open catalog: tmp rows first, then by job and row.
    DbID grabNextVersion();
    // Takes up to n of them, in that order.
    QList<DbID> grabNextVersions(int n);
    // Drops the job's waiting versions; those in flight stay.
    bool removeAll(const QUuid &job);

    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
};

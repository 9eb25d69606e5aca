#pragma once

#include "AssetDB.h"

#include <QList>
#include <QUuid>

class DbConnection;

// The root database's queue of versions waiting for previews: catalog uuid, version row, the job
// that queued it, whether it is served first (tmp) and whether a builder has it (inflight). A
// version is queued once; queued again while in flight, it waits again. Rows are taken by marking
// them in flight and removed when done, if still in flight.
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
    // Queues the version (of an open catalog), or makes it wait again when in flight (its job and
    // tmp kept); false when it waits already.
    bool addVersion(DbID version, const QUuid &job, bool tmp);
    // Queues the versions without a job, in one transaction: versions in flight wait again, those
    // waiting are left as they are, and a failure adds none. True for none.
    bool addVersions(const QList<DbID> &versions, bool tmp);
    // Takes a version off the queue, whatever its state (a version that is gone); one that is not
    // queued is no failure.
    bool removeVersion(DbID version);
    // Takes the versions off, all or none.
    bool removeVersions(const QList<DbID> &versions);
    // A builder's end: takes off the versions still in flight, all or none; a version queued
    // again meanwhile waits on.
    bool finishVersions(const QList<DbID> &versions);
    // Takes the next waiting version of an open catalog: tmp rows first, then by job and row.
    DbID grabNextVersion();
    // Takes up to n of them, in that order.
    QList<DbID> grabNextVersions(int n);
    // Drops the job's waiting versions; those in flight stay.
    bool removeAll(const QUuid &job);

    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
};

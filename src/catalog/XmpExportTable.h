#pragma once

#include "AssetDB.h"

#include <QList>

class DbConnection;

// A root database queue of masters whose sidecars are to be written: "XmpExport" for the
// standard metadata, "MXmpExport" for the program's own version and settings data. Each row is a
// catalog uuid and a master row, whether it is temporary and whether a writer has it (inflight).
// A master is queued once per table.
class XmpExportTable : public AssetDB
{
public:
    explicit XmpExportTable(const char *name) : AssetDB(name) {}
    bool isRootDbTable() const override { return true; }

    bool initialize(DbConnection &root);
    // The start-up clean-up: masters that were being written wait again; every queued row stays,
    // the temporary catalog's too, whether or not the interrupted imports are resumed. Failures
    // are logged (false) and the start goes on.
    bool cleanUp();

    int count();
    // The waiting rows of open catalogs.
    int countWaiting();
    // Queues the master; one waiting already counts as queued, and one in flight (being written,
    // or failed in this run) waits again, so that a change made while it was written is written.
    bool addMaster(DbID master, bool tmp);
    // Queues the masters in one transaction, all or none, as addMaster does.
    bool addMasters(const QList<DbID> &masters, bool tmp);
    // Queues every master of the open catalog whose sidecar is marked out of date (Master.dirty),
    // in one transaction; how many, or -1 when the catalog could not be read or the queue written.
    int queueMarkedMasters(DbIndex db, bool tmp);
    // Takes a master off the queue; one that is not queued is no failure.
    bool removeMaster(DbID master);
    // Takes the master its writer completed off the queue: the row in flight, not one queued
    // again while it was written, which waits for its next write. None in flight is no failure.
    bool finishMaster(DbID master);
    // Takes the oldest waiting master of an open catalog, or a null id.
    DbID grabNextMaster();
    // Drops every waiting master; the one in flight stays for its writer to remove.
    bool removeAll();

    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
};

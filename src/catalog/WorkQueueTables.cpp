// The root database's queues of previews to build and sidecars to write.

#include "DbManager.h"
#include "ImportPreviewTable.h"
#include "ListWriteBacklog.h"
#include "MSqlQuery.h"
#include "WorkQueueCatalogs.h"
#include "XmpExportTable.h"

#include <QUuid>

namespace {

int rowCount(const QString &table)
{
    MSqlQuery query(DbManager::rootDb(), true);
    if (!query.run(QStringLiteral("SELECT count(*) FROM %1").arg(table)) || !query.next())
        return 0;
    return query.value(0).toInt();
}

// Runs the statement on the root database's writer for each id, bound as (catalog, row, extra...),
// in one transaction: all or none.
bool runForEachNow(const QString &statement, const QList<DbID> &ids, const QVariantList &extra)
{
    MSqlQuery query(DbManager::rootDb(), true);
    query.transaction();
    for (const DbID &id : ids) {
        if (!query.run(statement, QVariantList{workqueue::catalogText(id.database()), qint64(id.id())} + extra)) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

// As runForEachNow; on the GUI thread a list another program holds keeps the write for later, in
// its order, rather than freeze the window until the file is free.
bool runForEach(const QString &statement, const QList<DbID> &ids, const QVariantList &extra)
{
    if (!ListWriteBacklog::serves())
        return runForEachNow(statement, ids, extra);
    return ListWriteBacklog::instance().run([statement, ids, extra] { return runForEachNow(statement, ids, extra); });
}

const QUuid kNoJob;

} // namespace

int ImportPreviewTable::count()
{
    return rowCount(tableName().qstring());
}

int ImportPreviewTable::countWaiting()
{
    return workqueue::countWaitingOfOpenCatalogs(tableName().qstring());
}

// A version whose preview is being built, or was built and waits for its row's deletion, waits
// again: that build may have read the version before the change that queues it now (the redo of
// a paste over many pictures, a few seconds after its undo), and the builder's end takes only a
// row still in flight. A version that waits already is left as it is.
const char *const kQueuePreview = "INSERT INTO ImportPreview (db, id, jobUid, tmp, inflight) VALUES (?, ?, ?, ?, 0) "
                                  "ON CONFLICT (db, id) DO UPDATE SET inflight = 0 WHERE inflight != 0";

bool ImportPreviewTable::addVersion(DbID version, const QUuid &job, bool tmp)
{
    const auto write = [version, job, tmp] {
        // In a transaction: a list another program holds fails its BEGIN, which a short wait keeps.
        MSqlQuery query(DbManager::rootDb(), true);
        query.transaction();
        if (!query.run(QString::fromLatin1(kQueuePreview), {workqueue::catalogText(version.database()),
                                                            qint64(version.id()), job.toString(QUuid::WithBraces), tmp ? 1 : 0})) {
            query.rollback();
            return false;
        }
        const bool added = query.numRowsAffected() > 0;
        return query.commit() && added;
    };
    // Kept for later (the list busy, on the GUI thread) it is queued: true.
    return ListWriteBacklog::serves() ? ListWriteBacklog::instance().run(write) : write();
}

bool ImportPreviewTable::addVersions(const QList<DbID> &versions, bool tmp)
{
    if (versions.isEmpty())
        return true;
    return runForEach(QString::fromLatin1(kQueuePreview), versions, {kNoJob.toString(QUuid::WithBraces), tmp ? 1 : 0});
}

bool ImportPreviewTable::removeVersion(DbID version)
{
    return removeVersions({version});
}

bool ImportPreviewTable::removeVersions(const QList<DbID> &versions)
{
    return runForEach(QStringLiteral("DELETE FROM ImportPreview WHERE db = ? AND id = ?"), versions, {});
}

bool ImportPreviewTable::finishVersions(const QList<DbID> &versions)
{
    return runForEach(QStringLiteral("DELETE FROM ImportPreview WHERE db = ? AND id = ? AND inflight = 1"), versions, {});
}

DbID ImportPreviewTable::grabNextVersion()
{
    return grabNextVersions(1).value(0);
}

QList<DbID> ImportPreviewTable::grabNextVersions(int n)
{
    return workqueue::grabRows(tableName().qstring(), QStringLiteral("tmp DESC, jobUid ASC, id ASC"), n);
}

bool ImportPreviewTable::removeAll(const QUuid &job)
{
    MSqlQuery query(DbManager::rootDb(), true);
    return query.run(QStringLiteral("DELETE FROM ImportPreview WHERE jobUid = ? AND inflight = 0"),
                     {job.toString(QUuid::WithBraces)});
}

bool ImportPreviewTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    if (step != 1)
        return true;
    const bool ok = runStatements(
        query, workqueue::rebuildStatements(tableName().qstring(), QStringLiteral("db, id, jobUid, tmp, inflight")));
    logUpgrade(step, db, ok);
    return ok;
}

int XmpExportTable::count()
{
    return rowCount(tableName().qstring());
}

int XmpExportTable::countWaiting()
{
    return workqueue::countWaitingOfOpenCatalogs(tableName().qstring());
}

bool XmpExportTable::addMaster(DbID master, bool tmp)
{
    return addMasters({master}, tmp);
}

bool XmpExportTable::addMasters(const QList<DbID> &masters, bool tmp)
{
    // A master whose writer runs waits again: that writer may have read the master before the
    // change that queues it now, and its completion takes only a row still in flight.
    return runForEach(QStringLiteral("INSERT INTO %1 (db, id, tmp, inflight) VALUES (?, ?, ?, 0) ON CONFLICT (db, id) "
                                     "DO UPDATE SET inflight = 0")
                          .arg(tableName().qstring()),
                      masters, {tmp ? 1 : 0});
}

int XmpExportTable::queueMarkedMasters(DbIndex db, bool tmp)
{
    QList<DbID> masters;
    {
        MSqlQuery query(db, false);
        if (!query.run(QStringLiteral("SELECT id FROM Master WHERE dirty != 0 AND (remove IS NULL OR remove = 0)")))
            return -1;
        while (query.next())
            masters << DbID(db, query.value(0).toULongLong());
    }
    if (masters.isEmpty())
        return 0;
    return addMasters(masters, tmp) ? int(masters.size()) : -1;
}

bool XmpExportTable::removeMaster(DbID master)
{
    return runForEach(QStringLiteral("DELETE FROM %1 WHERE db = ? AND id = ?").arg(tableName().qstring()), {master},
                      {});
}

bool XmpExportTable::finishMaster(DbID master)
{
    return runForEach(QStringLiteral("DELETE FROM %1 WHERE db = ? AND id = ? AND inflight = 1").arg(tableName().qstring()),
                      {master}, {});
}

DbID XmpExportTable::grabNextMaster()
{
    return workqueue::grabRows(tableName().qstring(), QStringLiteral("rowid"), 1).value(0);
}

bool XmpExportTable::removeAll()
{
    MSqlQuery query(DbManager::rootDb(), true);
    return query.run(QStringLiteral("DELETE FROM %1 WHERE inflight = 0").arg(tableName().qstring()));
}

bool XmpExportTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    if (step != 1)
        return true;
    const bool ok =
        runStatements(query, workqueue::rebuildStatements(tableName().qstring(), QStringLiteral("db, id, tmp, inflight")));
    logUpgrade(step, db, ok);
    return ok;
}

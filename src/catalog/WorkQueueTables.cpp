// The root database's queues of previews to build and sidecars to write.

#include "DbManager.h"
#include "ImportPreviewTable.h"
#include "MSqlQuery.h"
#include "WorkQueueCatalogs.h"
#include "XmpExportTable.h"

#include <QSqlError>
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
bool runForEach(const QString &statement, const QList<DbID> &ids, const QVariantList &extra)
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

bool ImportPreviewTable::addVersion(DbID version, const QUuid &job, bool tmp)
{
    MSqlQuery query(DbManager::rootDb(), true);
    // A version queued already is not an error worth a log line.
    if (!query.prepare(QStringLiteral("INSERT INTO ImportPreview (db, id, jobUid, tmp, inflight) VALUES (?, ?, ?, ?, 0)")))
        return false;
    query.addBindValue(workqueue::catalogText(version.database()));
    query.addBindValue(qint64(version.id()));
    query.addBindValue(job.toString(QUuid::WithBraces));
    query.addBindValue(tmp ? 1 : 0);
    if (query.exec())
        return true;
    const QString code = query.lastError().nativeErrorCode();
    if (code != QLatin1String("19") && code != QLatin1String("2067"))
        query.logFailure();
    return false;
}

bool ImportPreviewTable::addVersions(const QList<DbID> &versions, bool tmp)
{
    if (versions.isEmpty())
        return true;
    return runForEach(QStringLiteral("INSERT OR IGNORE INTO ImportPreview (db, id, jobUid, tmp, inflight) "
                                     "VALUES (?, ?, ?, ?, 0)"),
                      versions, {kNoJob.toString(QUuid::WithBraces), tmp ? 1 : 0});
}

bool ImportPreviewTable::removeVersion(DbID version)
{
    return removeVersions({version});
}

bool ImportPreviewTable::removeVersions(const QList<DbID> &versions)
{
    return runForEach(QStringLiteral("DELETE FROM ImportPreview WHERE db = ? AND id = ?"), versions, {});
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

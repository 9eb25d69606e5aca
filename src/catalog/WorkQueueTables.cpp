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
    std::optional<int> counted;
    if (!ListWriteBacklog::tryOnList([&] {
            MSqlQuery query(DbManager::rootDb(), false);
            if (query.run(QStringLiteral("SELECT count(*) FROM %1").arg(table)) && query.next())
                counted = query.value(0).toInt();
        }))
        return workqueue::lastKnown(QStringLiteral("rows ") + table, std::nullopt);
    return counted ? workqueue::lastKnown(QStringLiteral("rows ") + table, counted) : 0;
}

// The write of the statement for each id, bound as (catalog, row, extra...): all or none, on the
// GUI thread kept for later, in its order, while another program holds the list, rather than
// freeze the window until the file is free.
bool runForEach(ListWrite::Statement statement, const QList<DbID> &ids, const QVariantList &extra)
{
    QList<QVariantList> rows;
    for (const DbID &id : ids)
        rows.append(QVariantList{workqueue::catalogText(id.database()), qint64(id.id())} + extra);
    if (rows.isEmpty())
        return true;
    return ListWriteBacklog::write(ListWrite(statement, std::move(rows)));
}

// The statements of the standard queue (Export XMP) or of the program's own one.
struct SidecarStatements
{
    ListWrite::Statement queue, remove, finish, dropWaiting;
};

SidecarStatements sidecarStatements(const QString &table)
{
    using S = ListWrite::Statement;
    if (table == QLatin1String("MXmpExport"))
        return {S::QueueOwnSidecar, S::RemoveOwnSidecar, S::FinishOwnSidecar, S::DropWaitingOwnSidecars};
    return {S::QueueSidecar, S::RemoveSidecar, S::FinishSidecar, S::DropWaitingSidecars};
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
// row still in flight. A version that waits already is left as it is (ListWrite::QueuePreview).
bool ImportPreviewTable::addVersion(DbID version, const QUuid &job, bool tmp)
{
    int added = -1;
    const bool landed = ListWriteBacklog::write(
        ListWrite(ListWrite::Statement::QueuePreview, {{workqueue::catalogText(version.database()),
                                                        qint64(version.id()), job.toString(QUuid::WithBraces), tmp ? 1 : 0}}),
        &added);
    // Kept for later (the list busy, on the GUI thread) it is queued: true.
    return landed && added != 0;
}

bool ImportPreviewTable::addVersions(const QList<DbID> &versions, bool tmp)
{
    if (versions.isEmpty())
        return true;
    return runForEach(ListWrite::Statement::QueuePreview, versions, {kNoJob.toString(QUuid::WithBraces), tmp ? 1 : 0});
}

bool ImportPreviewTable::removeVersion(DbID version)
{
    return removeVersions({version});
}

bool ImportPreviewTable::removeVersions(const QList<DbID> &versions)
{
    return runForEach(ListWrite::Statement::RemovePreview, versions, {});
}

bool ImportPreviewTable::finishVersions(const QList<DbID> &versions)
{
    return runForEach(ListWrite::Statement::FinishPreview, versions, {});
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
    return runForEach(sidecarStatements(tableName().qstring()).queue, masters, {tmp ? 1 : 0});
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
    return runForEach(sidecarStatements(tableName().qstring()).remove, {master}, {});
}

bool XmpExportTable::finishMaster(DbID master)
{
    return runForEach(sidecarStatements(tableName().qstring()).finish, {master}, {});
}

DbID XmpExportTable::grabNextMaster()
{
    return workqueue::grabRows(tableName().qstring(), QStringLiteral("rowid"), 1).value(0);
}

bool XmpExportTable::removeAll()
{
    // Behind the rows the GUI thread kept, which it drops too, and never a wait on that thread.
    return ListWriteBacklog::write(ListWrite(sidecarStatements(tableName().qstring()).dropWaiting, {{}}));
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

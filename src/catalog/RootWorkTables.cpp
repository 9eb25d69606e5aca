// The start-up side of the work queues: creating them and cleaning up what the last run left.

#include "CatalogSchema.h"
#include "DbManager.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "ImportPreviewTable.h"
#include "MSqlQuery.h"
#include "SimpleDbConnection.h"
#include "XmpExportTable.h"

#include <QSet>

namespace {

bool createRootTable(DbConnection &root, const MString &name)
{
    MSqlQuery query(root, true);
    return CatalogSchema::create(query, *CatalogSchema::rootTable(name.latin1()));
}

// Runs the statements on the root database one after another; each failure is logged and the
// rest still run.
bool runOnRoot(const QStringList &statements)
{
    MSqlQuery query(DbManager::rootDb(), true);
    bool ok = true;
    for (const QString &statement : statements)
        ok = query.run(statement) && ok;
    return ok;
}

} // namespace

bool ImportJobTable::initialize(DbConnection &root)
{
    return createRootTable(root, tableName());
}

bool ImportJobTable::cleanUp(bool keep)
{
    // A stopped copy run's job is never work to drop: it lists pictures whose originals it may
    // have removed, and the start finishes it.
    return runOnRoot({keep ? QStringLiteral("DELETE FROM ImportJob WHERE tmp != 0")
                           : QStringLiteral("DELETE FROM ImportJob WHERE state != %1").arg(int(Gathering))});
}

bool ImportPreviewTable::initialize(DbConnection &root)
{
    return createRootTable(root, tableName());
}

bool ImportPreviewTable::cleanUp(bool keep)
{
    // A root database made before the queue had its index of waiting rows gets it here.
    const bool indexed = createRootTable(DbManager::rootDb(), tableName());
    return runOnRoot({keep ? QStringLiteral("UPDATE ImportPreview SET inflight = 0 WHERE inflight != 0")
                           : QStringLiteral("DELETE FROM ImportPreview")})
        && indexed;
}

bool XmpExportTable::initialize(DbConnection &root)
{
    return createRootTable(root, tableName());
}

bool XmpExportTable::cleanUp()
{
    // Every queued write is an edit the user made, of a catalog folder or a browsed one (the
    // temporary catalog lives on from run to run), so none is dropped here: rows of catalogs
    // that are gone go when a writer next looks (workqueue::grabRows), and a master its catalog
    // no longer holds when its write fails (XmpManager).
    return runOnRoot({QStringLiteral("UPDATE %1 SET inflight = 0 WHERE inflight != 0").arg(tableName().qstring())});
}

bool ImportMasterTable::initialize(DbIndex db)
{
    MSqlQuery query(db, true);
    return CatalogSchema::create(query, *CatalogSchema::table("ImportMaster"));
}

bool ImportMasterTable::cleanUp(DbIndex db)
{
    QSet<QString> jobs;
    {
        MSqlQuery root(DbManager::rootDb(), false);
        if (!root.run(QStringLiteral("SELECT uid FROM ImportJob")))
            return false;
        while (root.next())
            jobs.insert(root.value(0).toString());
    }
    // A row without a job belongs to none that is kept.
    QVariantList gone;
    {
        MSqlQuery query(db, true);
        if (!query.run(QStringLiteral("SELECT DISTINCT jobUid FROM ImportMaster")))
            return false;
        while (query.next()) {
            const QVariant job = query.value(0);
            if (job.isNull() || !jobs.contains(job.toString()))
                gone.append(job);
        }
    }
    bool ok = true;
    for (const QVariant &job : std::as_const(gone))
        ok = dropJobRows(db, job) && ok;
    return ok;
}

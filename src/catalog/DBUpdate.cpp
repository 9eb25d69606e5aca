#include "DBUpdate.h"

#include "AssetDB.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "SimpleDbConnection.h"

#include <QDebug>

namespace {

const QString kReadVersion = QStringLiteral("SELECT value FROM info WHERE key = 'SchemaVersion'");

} // namespace

DBUpdate *DBUpdate::instance()
{
    static DBUpdate *const s_update = new DBUpdate;
    return s_update;
}

int DBUpdate::NeedsToUpdate(DbIndex db)
{
    SimpleDbConnection file;
    if (!file.open(CatalogSchema::mainFile(DbManager::instance()->spec(db).url()), Database::FileMode::ReadOnly))
        return Incompatible;
    MSqlQuery query(file, false);
    return NeedsToUpdate(query, db);
}

int DBUpdate::NeedsToUpdate(MSqlQuery &query, DbIndex db)
{
    const unsigned stored = query.run(kReadVersion) && query.next() ? query.value(0).toUInt() : 0;
    query.finish();
    if (stored < kLowestUpdatable)
        return Incompatible;
    if (stored < CatalogSchema::kVersion)
        return CanUpdate;
    if (stored > CatalogSchema::kVersion)
        return Newer;
    qDebug() << "  DB" << db << "is already up to date";
    return UpToDate;
}

bool DBUpdate::Update(DbIndex db, bool rootTables, const Progress &progress)
{
    MSqlQuery query(db, true);
    return Update(db, rootTables, query, progress);
}

bool DBUpdate::Update(DbConnection &connection, bool rootTables)
{
    MSqlQuery query(connection, true);
    return Update(0, rootTables, query, Progress());
}

bool DBUpdate::Update(DbIndex db, bool rootTables, MSqlQuery &query, const Progress &progress)
{
    return Update(db, rootTables, query, progress, CatalogTables::instance().tables());
}

bool DBUpdate::Update(DbIndex db, bool rootTables, MSqlQuery &query, const Progress &progress,
                      const QList<AssetDB *> &tables)
{
    bool ok = true;
    unsigned version = 0;
    const bool hasVersion = query.run(kReadVersion) && query.next();
    if (hasVersion)
        version = query.value(0).toUInt();
    query.finish();
    const unsigned current = CatalogSchema::kVersion;
    if (hasVersion && version >= current) {
        qDebug() << "  DB" << db << "at version" << version;
        return true;
    }

    query.transaction(true);
    if (!hasVersion) {
        // In the upgrade's transaction: a failed upgrade must not leave a version '0' behind,
        // which would pass for a catalog that was upgraded from nothing.
        ok = query.run(QStringLiteral("CREATE TABLE IF NOT EXISTS info (key TEXT, value TEXT)"))
            && query.run(QStringLiteral("INSERT INTO info VALUES ('SchemaVersion', '0')"));
        qDebug() << "  Adding Schema Version to DB" << db;
    }
    const int tableCount = int(tables.size());
    const int maximum = int(current - version) * tableCount;
    for (int step = 0; ok && version < current; ++step) {
        ++version;
        for (int position = 0; position < tableCount; ++position) {
            AssetDB *table = tables[position];
            if (ok && table->isRootDbTable() == rootTables)
                ok = table->upgrade(version, db, query);
            if (progress)
                progress(step * tableCount + position, maximum);
        }
    }
    if (ok) {
        ok = query.run(QStringLiteral("UPDATE info SET value = ? WHERE key = 'SchemaVersion'"),
                       {QString::number(current)});
    }
    if (ok) {
        qDebug() << "  SUCCESSFUL upgrade to schema " << version << " for DB " << db;
        return query.commit();
    }
    qDebug() << "  FAILED upgrade to schema " << version << " for DB " << db;
    query.rollback();
    return false;
}

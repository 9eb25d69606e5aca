#include "AssetDB.h"

#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "InfoTable.h"
#include "MSqlQuery.h"

#include <QDebug>

AssetDB::AssetDB(const char *name) : m_name(name) {}

AssetDB::~AssetDB() = default;

bool AssetDB::removeID(DbID id)
{
    if (id.isNull())
        return true;
    return setRemoved(id, true);
}

bool AssetDB::unRemoveID(DbID id)
{
    if (id.isNull())
        return false;
    return setRemoved(id, false);
}

bool AssetDB::setRemoved(DbID id, bool removed)
{
    MSqlQuery query(id.database(), true);
    query.prepare(QStringLiteral("UPDATE %1 SET remove = ? WHERE id = ?").arg(m_name.qstring()));
    query.addBindValue(removed ? 1 : 0);
    query.addBindValue(id.id());
    if (query.exec())
        return true;
    query.logFailure();
    return false;
}

bool AssetDB::isRootDbTable() const
{
    return false;
}

bool AssetDB::upgrade(unsigned, DbIndex, MSqlQuery &)
{
    return true;
}

bool AssetDB::initializeDb(DbIndex db, const DbSpec &spec)
{
    InfoTable &info = *CatalogTables::instance().infoTable();
    {
        MSqlQuery query(db, true);
        query.transaction(false);
        bool ok = info.initialize(query) && info.setProperty(query, QStringLiteral("guid"), spec.guid().toString())
            && info.setProperty(query, QStringLiteral("dbname"), spec.name().qstring());
        for (const CatalogSchema::Table &table : CatalogSchema::tables()) {
            if (!ok)
                break;
            ok = CatalogSchema::create(query, table);
        }
        if (!ok) {
            query.rollback();
            qDebug().noquote() << "The catalog" << spec.url() << "could not be made";
            return false;
        }
        if (!query.commit())
            return false;
    }
    return info.setProperty(db, QStringLiteral("SchemaVersion"), QString::number(CatalogSchema::kVersion));
}

#include "AssetDB.h"

#include "MSqlQuery.h"

bool AssetDB::s_removeImports = false;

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
    return query.run(QStringLiteral("UPDATE %1 SET remove = ? WHERE id = ?").arg(m_name.qstring()),
                     {removed ? 1 : 0, rowValue(id)});
}

bool AssetDB::isRootDbTable() const
{
    return false;
}

bool AssetDB::upgrade(unsigned, DbIndex, MSqlQuery &)
{
    return true;
}

#include "MetaDataTable.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "MetaTableItem.h"

#include <QDebug>

#include <mutex>

const char *const MetaDataTable::kRootPath = "Root of All Meta";

namespace {

std::mutex &hookLock()
{
    static std::mutex s_lock;
    return s_lock;
}

MetaDataTable::NodeAddedHook &nodeAddedHook()
{
    static MetaDataTable::NodeAddedHook s_hook;
    return s_hook;
}

// A node's own name: what follows the last ";" of its path.
QString lastNameOf(const QString &path)
{
    return path.section(QLatin1Char(';'), -1);
}

} // namespace

void MetaDataTable::setNodeAddedHook(NodeAddedHook hook)
{
    std::lock_guard<std::mutex> lock(hookLock());
    nodeAddedHook() = std::move(hook);
}

void MetaDataTable::tellNodeAdded(const QString &path, DbIndex db)
{
    NodeAddedHook hook;
    {
        std::lock_guard<std::mutex> lock(hookLock());
        hook = nodeAddedHook();
    }
    if (hook)
        hook(path, db);
}

bool MetaDataTable::getItem(MetaTableItem &item, DbIndex db)
{
    const DbID id = item.getID();
    if (id.isNull() && item.getPath().isEmpty()) {
        qDebug("MetaDataTable::getItem() - No id and no path, how am I supposed to look it up?");
        return false;
    }
    const DbIndex catalog = id.isValid() ? id.database() : db;
    MSqlQuery query(catalog, false);
    const bool ran = id.isValid()
        ? query.run(QStringLiteral("SELECT id, parent, path, value, type, private FROM MetaData "
                                   "WHERE id = ? AND remove = 0"),
                    {rowValue(id)})
        : query.run(QStringLiteral("SELECT id, parent, path, value, type, private FROM MetaData "
                                   "WHERE path = ? AND remove = 0"),
                    {item.getPath().qstring()});
    if (!ran || !query.next())
        return false;
    item.setID(DbID(catalog, query.value(0).toULongLong()));
    item.setParent(DbID(catalog, query.value(1).toULongLong()));
    item.setPath(query.value(2).toString());
    item.setValue(query.value(3).toString());
    item.setType(query.value(4).toString());
    item.setPrivate(query.value(5).toLongLong() != 0);
    return true;
}

DbID MetaDataTable::addNode(DbIndex db, DbID parent, const QString &path, const QString &type, bool isPrivate)
{
    return CatalogTables::instance().idTable()->addWithRow(
        IDTable::MetaDataType, db, [&](MSqlQuery &query, DbID id) {
            return query.run(QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) "
                                            "VALUES (?, ?, ?, ?, ?, ?, 0)"),
                             {rowValue(id), rowValue(parent), textValue(path), textValue(lastNameOf(path)),
                              textValue(type), isPrivate ? 1 : 0});
        });
}

bool MetaDataTable::addItem(MetaTableItem &item, DbIndex db)
{
    M_ASSERT(item.getID().isNull(), "A new metadata node has no id yet");
    const DbID id = addNode(db, item.getParent(), item.getPath().qstring(), item.getType().qstring(),
                            item.getPrivate());
    if (id.isNull())
        return false;
    item.setID(id);
    item.setValue(lastNameOf(item.getPath().qstring()));
    tellNodeAdded(item.getPath().qstring(), db);
    return true;
}

DbID MetaDataTable::getIDForPath(const MString &path, DbIndex db)
{
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT id FROM MetaData WHERE path = ? AND remove = 0"), {path.qstring()})
        || !query.next())
        return DbID();
    return DbID(db, query.value(0).toULongLong());
}

bool MetaDataTable::isIDValid(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    return query.run(QStringLiteral("SELECT id FROM MetaData WHERE id = ? LIMIT 1"), {rowValue(id)}) && query.next();
}

bool MetaDataTable::getMetaRoot(MetaTableItem &item, DbIndex db)
{
    item.setID(DbID());
    item.setPath(MString(kRootPath));
    item.setValue(MString());
    item.setParent(DbID());
    item.setPrivate(false);
    item.setType(MString("INTERNAL"));
    return getItem(item, db) || addItem(item, db);
}

bool MetaDataTable::addChildren(const MetaTableItem &parent, const QList<MetaChildItem> &children)
{
    M_ASSERT(parent.getID().isValid(), "Parents are added before their children");
    const DbIndex db = parent.getID().database();
    MSqlQuery query(db, true);
    query.transaction();
    QString lastPath;
    for (const MetaChildItem &child : children) {
        lastPath = parent.getPath().qstring() + QLatin1Char(';') + child.getName().qstring();
        if (addNode(db, parent.getID(), lastPath, child.getType().qstring(), parent.getPrivate()).isNull()) {
            query.rollback();
            return false;
        }
    }
    if (!query.commit())
        return false;
    if (!children.isEmpty())
        tellNodeAdded(lastPath, db);
    return true;
}

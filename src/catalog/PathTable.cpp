#include "PathTable.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"

#include <QDebug>
#include <QStringList>

#include <optional>

namespace {

const QString kFindPathNode =
    QStringLiteral("SELECT id FROM Paths WHERE parentID = ? AND nodeName = ? AND remove = 0 LIMIT 1");

// The components of a path: split at "/" without empty parts, after the root "/" when the path
// begins with one ("//a" too: no "//" node is ever made).
QStringList pathNodes(const MString &path)
{
    const QString &text = path.qstring();
    QStringList nodes = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!nodes.isEmpty() && text.startsWith(QLatin1Char('/')))
        nodes.prepend(QStringLiteral("/"));
    return nodes;
}

PathTableItem childNode(DbID parent, const QString &name)
{
    PathTableItem node;
    node.setParentID(parent);
    node.setNodeName(name);
    return node;
}

} // namespace

PathTable::Walk PathTable::findChild(MSqlQuery &query, DbIndex db, PathTableItem &node)
{
    query.addBindValue(rowValue(node.parentID()));
    query.addBindValue(node.nodeName().qstring());
    if (!query.exec()) {
        query.logFailure();
        return Walk::Failed;
    }
    if (!query.next())
        return Walk::Missing;
    node.setID(DbID(db, query.value(0).toULongLong()));
    return Walk::Found;
}

bool PathTable::insertNode(DbIndex db, PathTableItem &node)
{
    const auto insertRow = [&node](MSqlQuery &query, DbID id) {
        return query.run(QStringLiteral("INSERT INTO Paths (id, nodeName, remove, parentID) VALUES (?, ?, 0, ?)"),
                         {rowValue(id), textValue(node.nodeName()), rowValue(node.parentID())});
    };
    const DbID id = CatalogTables::instance().idTable()->addWithRow(IDTable::PathType, db, insertRow);
    if (id.isNull())
        return false;
    node.setID(id);
    return true;
}

bool PathTable::getItemByPath(PathTableItem &item, DbIndex db)
{
    if (item.getID().isValid()) {
        qDebug("Non Zero id in PT getItemBy path");
        return false;
    }
    if (item.nodeName().isEmpty())
        return false;
    MSqlQuery query(db, false);
    query.prepare(kFindPathNode);
    return findChild(query, db, item) == Walk::Found;
}

bool PathTable::addItem(PathTableItem &item, DbIndex db)
{
    if (item.nodeName().isEmpty())
        return false;
    return insertNode(db, item);
}

bool PathTable::walk(PathTableItem &item, DbIndex db, const MString &path, bool addMissing)
{
    const QStringList nodes = pathNodes(path);
    if (nodes.isEmpty())
        return false;
    // Adding, the walk is one transaction on the writer, which no other thread adds to meanwhile.
    std::optional<MSqlQuery> writer;
    if (addMissing) {
        writer.emplace(db, true);
        writer->transaction();
    }
    MSqlQuery lookup(db, false);
    lookup.prepare(kFindPathNode);
    PathTableItem node;
    DbID parent(db, 0);
    // Below the first missing node nothing can exist yet: the rest is added without looking.
    bool missing = false;
    for (const QString &name : nodes) {
        node = childNode(parent, name);
        if (!missing) {
            const Walk found = findChild(lookup, db, node);
            missing = found == Walk::Missing;
            if (found == Walk::Failed || (missing && !writer)) {
                if (writer)
                    writer->rollback();
                return false;
            }
        }
        if (missing && !insertNode(db, node)) {
            writer->rollback();
            return false;
        }
        parent = node.getID();
    }
    if (writer && !writer->commit())
        return false;
    item = node;
    return true;
}

bool PathTable::doesPathExist(PathTableItem &item, DbIndex db, const MString &path)
{
    return walk(item, db, path, false);
}

bool PathTable::addItems(PathTableItem &item, DbIndex db, const MString &path)
{
    return walk(item, db, path, true);
}

bool PathTable::getItemOrAdd(PathTableItem &item, DbIndex db, const MString &path)
{
    if (path.isEmpty())
        return false;
    return doesPathExist(item, db, path) || addItems(item, db, path);
}

/*
 * Keeps folder paths as a tree of rows, one component each, and turns a path into its last node
 * and a node back into its path. Path lookups go down from the root in walk, which asks findChild
 * for a component and, when adding, has insertNode store what is missing; getNameRecursive goes up
 * through getItem instead. When adding, walk opens the writer's transaction before it looks, as
 * getChildOrAdd does, and both hand their working node to the caller's item only after the commit.
 * The upgrade steps rework the stored tree itself.
 */
#include "PathTable.h"

#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "IDTable.h"
#include "MSqlQuery.h"

#include <QDebug>
#include <QSet>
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
    // "/a//b/" gives "/", "a", "b" while "a/b" gives "a", "b", so the two start at different root
    // nodes. A path of slashes alone gives no nodes at all, and walk then answers false.
    if (!nodes.isEmpty() && text.startsWith(QLatin1Char('/')))
        nodes.prepend(QStringLiteral("/"));
    return nodes;
}

// The node name of the catalog-relative root.
const QString kCatalogRoot = QStringLiteral("__CATALOG_ROOT__");

PathTableItem childNode(DbID parent, const QString &name)
{
    PathTableItem node;
    node.setParentID(parent);
    node.setNodeName(name);
    return node;
}

} // namespace

// Missing is kept apart from Failed because callers insert on Missing only: a failed read taken
// for a missing node would add a second row for a folder that exists.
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
    // addWithRow supplies the number and this writes the Paths row under it. The node itself gets
    // the id only once addWithRow has answered one.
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

bool PathTable::getChildOrAdd(PathTableItem &item, DbIndex db)
{
    if (item.getID().isValid() || item.nodeName().isEmpty())
        return false;
    MSqlQuery writer(db, true);
    // Begun before the lookup: otherwise another thread could add the same child between the look
    // and the insert, and the folder would have two rows.
    writer.transaction();
    PathTableItem node = item;
    MSqlQuery lookup(db, false);
    lookup.prepare(kFindPathNode);
    const Walk found = findChild(lookup, db, node);
    if (found == Walk::Failed || (found == Walk::Missing && !insertNode(db, node))) {
        writer.rollback();
        return false;
    }
    if (!writer.commit())
        return false;
    item = node;
    return true;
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
    // Row 0 is the parent of root nodes. For "/a/b" the lookups are (0, "/"), then (id of "/",
    // "a"), then (id of "a", "b").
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
        // A writer exists here, since a walk without one returned above as soon as a node was
        // missing. The rollback also takes back the nodes this walk added higher up, so no partial
        // path stays.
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
    // The first walk needs no writer, so a path already stored costs no write transaction. The
    // second starts at the root again and so finds nodes another thread added in between.
    return doesPathExist(item, db, path) || addItems(item, db, path);
}

bool PathTable::getItem(PathTableItem &item)
{
    const DbID id = item.getID();
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    if (!query.run(QStringLiteral("SELECT nodeName, parentID FROM Paths WHERE id = ? AND remove = 0 LIMIT 1"),
                   {rowValue(id)})
        || !query.next())
        return false;
    item.setNodeName(query.value(0).toString());
    item.setParentID(DbID(id.database(), query.value(1).toULongLong()));
    return true;
}

bool PathTable::updateItem(const PathTableItem &item)
{
    if (item.getID().isNull() || item.nodeName().isEmpty())
        return false;
    MSqlQuery query(item.getID().database(), true);
    return query.run(QStringLiteral("UPDATE Paths SET nodeName = ?, parentID = ? WHERE id = ?"),
                     {textValue(item.nodeName()), rowValue(item.parentID()), rowValue(item.getID())});
}

bool PathTable::deleteID(DbID id)
{
    return deleteRows(id);
}

bool PathTable::isIDValid(DbID id)
{
    return hasRow(id, Rows::Live);
}

MString PathTable::getNameRecursive(DbID id)
{
    // The names from the node up to the highest ancestor that loads.
    QStringList names;
    QSet<quint64> visited;
    PathTableItem node;
    node.setID(id);
    while (getItem(node)) {
        // With 5 under 7 and 7 under 5, the third load meets 5 again; without this check the loop
        // would never end.
        if (visited.contains(node.getID().id())) {
            qWarning() << "Paths: the parents of node" << id << "run in a circle at" << node.getID();
            return MString();
        }
        visited.insert(node.getID().id());
        names.prepend(node.nodeName().qstring());
        if (!node.parentID().isValid())
            break;
        node.setID(node.parentID());
    }
    QString text;
    for (const QString &name : std::as_const(names)) {
        // The names "/", "a", "b" grow to "/", "/a", "/a/b"; "a", "b" give "a/b".
        if (!text.isEmpty() && text != QLatin1String("/"))
            text += QLatin1Char('/');
        text += name;
    }
    return MString(text);
}

bool PathTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    const QStringList current = CatalogSchema::statements("Paths");
    bool ok = true;
    switch (step) {
    case 4:
        // The old table moves aside so that the schema's statements can create Paths, and is
        // dropped only after the copy. Ids are copied unchanged, so the parent links still hold.
        ok = runStatements(query, QStringList{QStringLiteral("ALTER TABLE Paths RENAME TO Paths_old")} + current
                                      + QStringList{QStringLiteral("INSERT INTO Paths (id, nodeName, parentID, remove) "
                                                                   "SELECT id, nodeName, parentID, remove "
                                                                   "FROM Paths_old"),
                                                    QStringLiteral("DROP TABLE Paths_old")});
        break;
    case 5:
        return makeCatalogRelative(db, query);
    case 6:
        // Only the last of the schema's statements for Paths is run, so that list has to end with
        // the one that makes this index.
        ok = runStatements(query, {QStringLiteral("DROP INDEX IF EXISTS Path_ParentID_NodeName_Idx"), current.last()});
        break;
    default:
        return true;
    }
    logUpgrade(step, db, ok);
    return ok;
}

bool PathTable::makeCatalogRelative(DbIndex db, MSqlQuery &query)
{
    const QString folder = DbManager::instance()->spec(db).url().qstring();
    QStringList nodes = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (folder.startsWith(QLatin1String("//")))
        nodes.prepend(QStringLiteral("//"));
    else if (folder.startsWith(QLatin1Char('/')))
        nodes.prepend(QStringLiteral("/"));

    // The walk sees removed nodes too: the folder's chain may hold one.
    quint64 node = 0;
    bool reached = !nodes.isEmpty();
    for (const QString &name : std::as_const(nodes)) {
        if (!query.run(QStringLiteral("SELECT id FROM Paths WHERE parentID = ? AND nodeName = ? ORDER BY id LIMIT 1"),
                       {qint64(node), name}))
            return false;
        if (!query.next()) {
            reached = false;
            break;
        }
        node = query.value(0).toULongLong();
    }
    if (!reached) {
        // The catalog folder moved since its paths were stored: its own work folder "assets",
        // the oldest node of that name, still sits right below it.
        if (!query.run(QStringLiteral("SELECT parentID FROM Paths WHERE nodeName = 'assets' ORDER BY id LIMIT 1")))
            return false;
        // A walk that broke off left node at the last ancestor it matched. It is overwritten even
        // when no "assets" row exists, so that 0 ends the step instead of that ancestor being
        // renamed.
        node = query.next() ? query.value(0).toULongLong() : 0;
        if (node != 0)
            qDebug("Magically fixed your moved Catalog");
    }
    if (node == 0)
        return false;
    // Nodes below refer to this row by id and need no change: "/home/Cat/assets" now reads
    // "__CATALOG_ROOT__/assets".
    return query.run(QStringLiteral("UPDATE Paths SET nodeName = ?, parentID = 0 WHERE id = ?"),
                     {kCatalogRoot, qint64(node)});
}

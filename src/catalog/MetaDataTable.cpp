#include "MetaDataTable.h"

#include "BrowseTable.h"

#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "SqlCaseFold.h"
#include "MetaNodeStore.h"
#include "MetaTableItem.h"

#include <QDebug>
#include <QTextStream>

#include <algorithm>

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

bool MetaDataTable::getIDsForPaths(const QStringList &paths, DbIndex db, QHash<QString, DbID> &ids)
{
    ids.clear();
    if (paths.isEmpty())
        return true;
    // Sizes are powers of two, so few statement texts are kept compiled; a short last group
    // repeats its last path. A path with more than one live node gives its first, as the single
    // look-up's index order does.
    constexpr qsizetype kLargestStatement = 64;
    MSqlQuery query(db, false);
    for (qsizetype at = 0; at < paths.size();) {
        qsizetype size = kLargestStatement;
        while (size / 2 >= paths.size() - at)
            size /= 2;
        QString statement = QStringLiteral("SELECT path, id FROM MetaData WHERE remove = 0 AND path IN (?");
        for (qsizetype i = 1; i < size; ++i)
            statement += QStringLiteral(", ?");
        statement += QStringLiteral(") ORDER BY path, id");
        QVariantList values;
        values.reserve(size);
        for (qsizetype i = 0; i < size; ++i)
            values << paths.at(std::min(at + i, paths.size() - 1));
        if (!query.run(statement, values))
            return false;
        while (query.next()) {
            const QString path = query.value(0).toString();
            if (!ids.contains(path))
                ids.insert(path, DbID(db, query.value(1).toULongLong()));
        }
        query.finish();
        at += size;
    }
    return true;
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
    QStringList paths;
    paths.reserve(children.size());
    for (const MetaChildItem &child : children) {
        paths << parent.getPath().qstring() + QLatin1Char(';') + child.getName().qstring();
        if (addNode(db, parent.getID(), paths.last(), child.getType().qstring(), parent.getPrivate()).isNull()) {
            query.rollback();
            return false;
        }
    }
    if (!query.commit())
        return false;
    // Each child: a path cached as missing before the batch would otherwise stay missing.
    for (const QString &path : std::as_const(paths))
        tellNodeAdded(path, db);
    return true;
}

MetaNodeStore::~MetaNodeStore() = default;

bool MetaDataTable::updateItem(const MetaTableItem &item)
{
    M_ASSERT(item.getID().isValid(), "An updated node is stored");
    MSqlQuery query(item.getID().database(), true);
    return query.run(QStringLiteral("UPDATE MetaData SET parent = ?, path = ?, value = ?, type = ?, private = ?, "
                                    "remove = 0 WHERE id = ?"),
                     {rowValue(item.getParent()), textValue(item.getPath().qstring()),
                      textValue(lastNameOf(item.getPath().qstring())), textValue(item.getType().qstring()),
                      item.getPrivate() ? 1 : 0, rowValue(item.getID())});
}

bool MetaDataTable::setRemoved(DbID node, bool removed)
{
    if (node.isNull())
        return false;
    static const char *const kStatements[] = {
        "UPDATE MetaData SET remove = ? WHERE id = ?",
        "UPDATE MetaData SET remove = ? WHERE parent = ?",
        "UPDATE Browse SET remove = ? WHERE id = ?",
    };
    MSqlQuery query(node.database(), true);
    query.transaction();
    for (const char *statement : kStatements) {
        if (!query.run(QString::fromLatin1(statement), {removed ? 1 : 0, rowValue(node)})) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

bool MetaDataTable::setPathRemoved(const MString &path, bool removed, DbIndex db)
{
    if (path.isEmpty())
        return false;
    const DbID node = getIDForPath(path, db);
    return node.isValid() && setRemoved(node, removed);
}

DbID MetaDataTable::getMetaRootID(DbIndex db)
{
    MetaTableItem root;
    if (!getMetaRoot(root, db)) {
        qDebug("Couldn't add the root of all meta!");
        return DbID();
    }
    return root.getID();
}

bool MetaDataTable::getChildren(MetaTableItem &item)
{
    if (!item.getID().isValid()) {
        qDebug("MetaDataTable::getChildren() - Invalid id");
        return false;
    }
    const DbIndex db = item.getID().database();
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT id FROM MetaData WHERE parent = ?"), {rowValue(item.getID())}))
        return false;
    item.children().clear();
    while (query.next()) {
        MetaChildItem child;
        child.setID(DbID(db, query.value(0).toULongLong()));
        item.children().insert(child.getID(), child);
    }
    return true;
}

bool MetaDataTable::getPopulatedChildren(MetaTableItem &item)
{
    if (!item.getID().isValid()) {
        qDebug("MetaDataTable::getChildren() - Invalid id");
        return false;
    }
    MSqlQuery query(item.getID().database(), false);
    // The node's stored rows and its implied ones, which are derived (BrowseTable::impliedRowsSql):
    // one a version for each node right below it, with a live row under it or a node below it.
    // Counted child by child: the derived rows' distinct list took seven times as long. The
    // rating's node counts its unstored rows of 0 too, one a version (BrowseTable::fileVersions),
    // as it counted them when they were stored: under a CASE, which reads the marks for that node
    // alone (a WHERE of the node's path read them for every node, 10 ms at 100,000 versions).
    if (!query.run(QStringLiteral("SELECT (SELECT count(*) FROM Browse WHERE id = ? AND remove = 0) + CASE WHEN (SELECT "
                                  "path FROM MetaData WHERE id = ?) = '%3' THEN (SELECT count(*) FROM (SELECT id FROM "
                                  "BrowseFiled WHERE remove = 0 EXCEPT SELECT childID FROM Browse WHERE id = ? AND remove = "
                                  "0)) ELSE 0 END + (SELECT "
                                  "CAST(total((SELECT count(DISTINCT b.childID) FROM Browse b WHERE b.id IN (SELECT "
                                  "c.id UNION ALL SELECT d.id FROM MetaData d WHERE %1) AND b.remove = 0)) AS INTEGER) "
                                  "FROM MetaData a CROSS JOIN MetaData c WHERE a.id = ? AND %2 AND c.parent = a.id)")
                       .arg(BrowseTable::pathBelowSql(QStringLiteral("d.path"), QStringLiteral("c.path")),
                            BrowseTable::impliedNodeSql(QStringLiteral("a")), QLatin1String(BrowseTable::kRatingPath)),
                   {rowValue(item.getID()), rowValue(item.getID()), rowValue(item.getID()), rowValue(item.getID())})
        || !query.next())
        return false;
    item.setVersionCount(query.value(0).toInt());
    return true;
}

bool MetaDataTable::addPath(const MetaTableItem &item, DbIndex db, MetaNodeStore &nodes, QList<DbID> *added)
{
    const QString path = item.getPath().qstring();
    if (path.isEmpty())
        return false;
    // The levels walked in loops, never one call a level: a line of thousands of levels must not
    // take the stack with it.
    const QStringList levels = path.split(QLatin1Char(';'));
    if (levels.size() > kMaxPathLevels) {
        qDebug().noquote() << "MetaDataTable::addPath() - a path of" << levels.size() << "levels is refused";
        return false;
    }
    // The deepest ancestor that is there, walking up from the node's parent.
    MetaTableItem parent;
    qsizetype have = levels.size() - 1;
    while (have > 0 && !nodes.load(QStringList(levels.first(have)).join(QLatin1Char(';')), db, parent))
        --have;
    if (have == 0)
        return false;
    // The missing ancestors below it, down to the node's parent, as copies of the item: they take
    // its type.
    for (qsizetype level = have + 1; level < levels.size(); ++level) {
        const QString ancestorPath = QStringList(levels.first(level)).join(QLatin1Char(';'));
        MetaTableItem ancestor = item;
        ancestor.setID(DbID());
        ancestor.setParent(parent.getID());
        ancestor.setPath(MString(ancestorPath));
        if (nodes.create(parent, ancestor) && added)
            added->append(ancestor.getID());
        if (!nodes.load(ancestorPath, db, parent))
            return false;
    }
    MetaTableItem node;
    if (nodes.load(path, db, node))
        return true;
    node = item;
    node.setID(DbID());
    node.setParent(parent.getID());
    if (nodes.create(parent, node) && added)
        added->append(node.getID());
    return true;
}

QStringList MetaDataTable::keywordImportPaths(QTextStream &stream, const QString &basePath, qsizetype *tooDeep)
{
    QStringList paths;
    QStringList current = basePath.split(QLatin1Char(';'));
    const qsizetype baseLevels = current.size();
    int previous = -1;
    QString line;
    if (tooDeep)
        *tooDeep = 0;
    while (stream.readLineInto(&line)) {
        const QString name = line.simplified();
        if (name.isEmpty())
            continue;
        const int depth = int(line.count(QLatin1Char('\t')));
        if (depth == previous) {
            current.removeLast();
        } else if (depth < previous) {
            // Never above the base path, however shallow the line.
            const qsizetype drop = std::min<qsizetype>(previous - depth + 1, current.size() - baseLevels);
            current.resize(current.size() - drop);
        }
        // Refused before the path is built (a name's own ";" make levels too): a list of
        // thousands of levels would take memory by the square of its depth.
        const qsizetype levels = current.size() + 1 + name.count(QLatin1Char(';'));
        if (levels > kMaxPathLevels) {
            if (tooDeep)
                *tooDeep = levels - baseLevels;
            return {};
        }
        current << name;
        previous = depth;
        paths << current.join(QLatin1Char(';'));
    }
    return paths;
}

bool MetaDataTable::buildQueryForKeywords(const QString &keywords, bool matchAll, QString &out, QVariantList &values)
{
    const QStringList parts = keywords.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    QStringList conditions;
    QVariantList patterns;
    for (const QString &part : parts) {
        QString keyword = part.simplified();
        keyword.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        // Folded, so that a keyword of any script is found in either case, as ASCII ones are.
        conditions << QStringLiteral("%1(MetaData.path) LIKE %1(?) ESCAPE '\\'").arg(QLatin1String(sqlcasefold::kCaseFoldFunction));
        patterns << QVariant(u'%' + keyword + u'%');
    }
    out = QStringLiteral("SELECT Browse.childID FROM Browse, MetaData WHERE MetaData.id = Browse.id AND "
                         "Browse.remove = 0 AND (")
          + conditions.join(matchAll ? QLatin1String(" AND ") : QLatin1String(" OR ")) + QLatin1Char(')');
    values = patterns;
    return true;
}

bool MetaDataTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    bool ok = true;
    if (step == 12) {
        ok = runStatements(query, QStringList{QStringLiteral("ALTER TABLE metaDb.MetaData RENAME TO MetaData_old")}
                                      + CatalogSchema::statements("MetaData")
                                      + QStringList{QStringLiteral("INSERT INTO metaDb.MetaData (id, parent, path, "
                                                                   "value, type, private, remove) SELECT id, parent, "
                                                                   "path, value, type, private, remove FROM "
                                                                   "metaDb.MetaData_old"),
                                                    QStringLiteral("DROP TABLE metaDb.MetaData_old")});
    } else if (step == 15) {
        ok = mergeSpacedKeywords(query);
    } else {
        return true;
    }
    logUpgrade(step, db, ok);
    return ok;
}

bool MetaDataTable::mergeSpacedKeywords(MSqlQuery &query)
{
    // Keywords stored with a blank after a level's ";" merge into the same keyword without it
    // when that exists (children and Browse rows move over), else lose the blank.
    struct Spaced
    {
        qint64 id;
        QString fixed;
    };
    QList<Spaced> rows;
    if (!query.run(QStringLiteral("SELECT path, id FROM MetaData WHERE value LIKE ' %' AND type = 'KW' "
                                  "ORDER BY path DESC")))
        return false;
    while (query.next())
        rows.append({query.value(1).toLongLong(), query.value(0).toString().simplified().replace(
                                                      QLatin1String("; "), QLatin1String(";"))});
    query.finish();
    for (const Spaced &row : rows) {
        if (!query.run(QStringLiteral("SELECT id FROM MetaData WHERE type = 'KW' AND path = ? AND id != ?"),
                       {row.fixed, row.id}))
            return false;
        const bool matched = query.next();
        const qint64 match = matched ? query.value(0).toLongLong() : 0;
        query.finish();
        const bool ran = matched
            ? runStatements(query, {QStringLiteral("DELETE FROM MetaData WHERE id = %1").arg(row.id),
                                    QStringLiteral("UPDATE MetaData SET parent = %2 WHERE parent = %1").arg(row.id).arg(match),
                                    QStringLiteral("UPDATE Browse SET id = %2 WHERE id = %1").arg(row.id).arg(match)})
            : query.run(QStringLiteral("UPDATE MetaData SET path = ?, value = ? WHERE id = ?"),
                        {row.fixed, lastNameOf(row.fixed), row.id});
        if (!ran)
            return false;
    }
    return true;
}

#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "PathTable.h"

#include <gtest/gtest.h>

using lumoratest::cli;

namespace {

class PathTableTest : public lumoratest::CatalogTest
{
protected:
    QString base() const { return m_catalog.file("base"); }
    int rows(const char *table) const
    {
        return cli(base(), QStringLiteral("SELECT count(*) FROM %1;").arg(QLatin1String(table))).toInt();
    }
    // The names from the root down to the node, as the sqlite3 program follows the parent links.
    QString chain(DbID node) const { return lumoratest::pathChain(base(), node.id()); }

    PathTable &m_paths = *CatalogTables::instance().pathTable();
};

} // namespace

// Paths are split at "/" without empty parts, an absolute one under the root node "/"; names
// compare exactly; only the missing tail of a path is added. Run in order on one catalog.
TEST_F(PathTableTest, FolderPathsNodeByNode)
{
    struct Case {
        const char *path;
        bool found;
        const char *chain;
        int added;
        const char *sameAs; // a path of an earlier case that names the same node
        const char *name;   // the node's whole path as the table spells it
    };
    const Case cases[] = {
        {"/a/b", true, "/|a|b", 3, nullptr, "/a/b"},
        {"/a/c", true, "/|a|c", 1, nullptr, "/a/c"},
        {"/a//b/", true, "/|a|b", 0, "/a/b", "/a/b"},
        {"//a/b", true, "/|a|b", 0, "/a/b", "/a/b"},
        {"/A", true, "/|A", 1, nullptr, "/A"},
        {"/", false, "", 0, nullptr, ""},
        {"", false, "", 0, nullptr, ""},
        {"///", false, "", 0, nullptr, ""},
        {"x/y", true, "x|y", 2, nullptr, "x/y"},
        {"/x", true, "/|x", 1, nullptr, "/x"},
        {"/O'Neil's \"pics\"/2011", true, "/|O'Neil's \"pics\"|2011", 2, nullptr, "/O'Neil's \"pics\"/2011"},
        {"/ü/日本/%7", true, "/|ü|日本|%7", 3, nullptr, "/ü/日本/%7"},
        {"__CATALOG_ROOT__/assets", true, "__CATALOG_ROOT__|assets", 0, nullptr, "__CATALOG_ROOT__/assets"},
    };
    QMap<QString, DbID> nodes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const int before = rows("Paths");
        PathTableItem item;
        item.setNodeName(QStringLiteral("untouched"));
        EXPECT_EQ(m_paths.getItemOrAdd(item, db(), MString(QString::fromUtf8(c.path))), c.found);
        EXPECT_EQ(rows("Paths") - before, c.added);
        if (!c.found) {
            EXPECT_EQ(item.nodeName(), "untouched");
            continue;
        }
        EXPECT_EQ(chain(item.getID()), QString::fromUtf8(c.chain));
        EXPECT_EQ(item.nodeName().qstring(), QString::fromUtf8(c.chain).section(QLatin1Char('|'), -1));
        EXPECT_EQ(CatalogTables::instance().idTable()->getIDType(item.getID()), IDTable::PathType);
        EXPECT_EQ(m_paths.getNameRecursive(item.getID()).qstring(), QString::fromUtf8(c.name));
        PathTableItem found;
        ASSERT_TRUE(m_paths.doesPathExist(found, db(), MString(QString::fromUtf8(c.path))));
        EXPECT_EQ(found.getID(), item.getID());
        EXPECT_EQ(found.parentID(), item.parentID());
        if (c.sameAs) {
            EXPECT_EQ(item.getID(), nodes.value(QString::fromLatin1(c.sameAs)));
        }
        nodes.insert(QString::fromUtf8(c.path), item.getID());
    }
    EXPECT_NE(nodes.value("x/y"), DbID());
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT parentID FROM Paths WHERE id = (SELECT parentID FROM Paths WHERE "
                                         "id = %1);")
                              .arg(nodes.value("x/y").id())),
              "0")
        << "a relative text starts a root of its own";
    PathTableItem a;
    ASSERT_TRUE(m_paths.doesPathExist(a, db(), MString("/a")));
    PathTableItem root;
    root.setID(a.parentID());
    ASSERT_TRUE(m_paths.getItem(root));
    EXPECT_EQ(root.parentID(), DbID(db(), 0));
    EXPECT_EQ(root.nodeName(), "/");
    EXPECT_EQ(m_paths.getNameRecursive(root.getID()), "/");
    EXPECT_EQ(m_paths.getNameRecursive(DbID(db(), 999999)), "");
}

// A removed node hides its subtree; adding the path again makes new nodes beside the removed one.
TEST_F(PathTableTest, RemovedNodesAreNotFound)
{
    PathTableItem b;
    ASSERT_TRUE(m_paths.getItemOrAdd(b, db(), MString("/a/b")));
    PathTableItem a;
    ASSERT_TRUE(m_paths.doesPathExist(a, db(), MString("/a")));
    ASSERT_TRUE(m_paths.removeID(a.getID()));

    PathTableItem probe;
    EXPECT_FALSE(m_paths.doesPathExist(probe, db(), MString("/a/b")));
    PathTableItem again;
    ASSERT_TRUE(m_paths.getItemOrAdd(again, db(), MString("/a/b")));
    EXPECT_NE(again.getID(), b.getID());
    EXPECT_EQ(chain(again.getID()), "/|a|b");
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT count(*) FROM Paths WHERE nodeName = 'a';")), "2");

    // The old node's path starts below its removed parent; restored, the whole path is back.
    EXPECT_FALSE(m_paths.isIDValid(a.getID()));
    EXPECT_TRUE(m_paths.isIDValid(b.getID()));
    EXPECT_EQ(m_paths.getNameRecursive(b.getID()), "b");
    ASSERT_TRUE(m_paths.unRemoveID(a.getID()));
    EXPECT_EQ(m_paths.getNameRecursive(b.getID()), "/a/b");
}

// Renaming or moving one node takes its subtree along and leaves its remove flag; deleting takes
// the row at once and leaves its children.
TEST_F(PathTableTest, NodesRenamedMovedAndDeleted)
{
    PathTableItem b, x;
    ASSERT_TRUE(m_paths.getItemOrAdd(b, db(), MString("/a/b/c")));
    ASSERT_TRUE(m_paths.getItemOrAdd(x, db(), MString("/x")));
    ASSERT_TRUE(m_paths.doesPathExist(b, db(), MString("/a/b")));
    PathTableItem c;
    ASSERT_TRUE(m_paths.doesPathExist(c, db(), MString("/a/b/c")));

    PathTableItem moved = b;
    moved.setNodeName(QStringLiteral("O'Brien's"));
    moved.setParentID(x.getID());
    ASSERT_TRUE(m_paths.updateItem(moved));
    EXPECT_EQ(m_paths.getNameRecursive(c.getID()), "/x/O'Brien's/c");
    PathTableItem found;
    EXPECT_TRUE(m_paths.doesPathExist(found, db(), MString("/x/O'Brien's/c")));
    EXPECT_FALSE(m_paths.doesPathExist(found, db(), MString("/a/b")));

    ASSERT_TRUE(m_paths.removeID(b.getID()));
    moved.setNodeName(QStringLiteral("again"));
    ASSERT_TRUE(m_paths.updateItem(moved));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT nodeName || ' ' || remove FROM Paths WHERE id = %1;").arg(b.getID().id())),
              "again 1");

    ASSERT_TRUE(m_paths.deleteID(b.getID()));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT count(*) FROM Paths WHERE id = %1;").arg(b.getID().id())), "0");
    EXPECT_EQ(m_paths.getNameRecursive(c.getID()), "c");

    PathTableItem unnamed = x;
    unnamed.setNodeName(QString());
    EXPECT_FALSE(m_paths.updateItem(unnamed));
    EXPECT_FALSE(m_paths.updateItem(PathTableItem()));
    EXPECT_FALSE(m_paths.deleteID(DbID()));
    EXPECT_FALSE(m_paths.isIDValid(DbID()));
    PathTableItem none;
    EXPECT_FALSE(m_paths.getItem(none));
    EXPECT_EQ(m_paths.getNameRecursive(x.getID()), "/x");
}

// Parent links that run in a circle (a damaged catalog) give no path instead of a walk without
// end.
TEST_F(PathTableTest, CircularParentsGiveNoPath)
{
    PathTableItem c;
    ASSERT_TRUE(m_paths.getItemOrAdd(c, db(), MString("/a/b/c")));
    PathTableItem a;
    ASSERT_TRUE(m_paths.doesPathExist(a, db(), MString("/a")));
    cli(base(), QStringLiteral("UPDATE Paths SET parentID = %1 WHERE id = %2;").arg(c.getID().id()).arg(a.getID().id()));
    lumoratest::MessageCapture capture;
    EXPECT_EQ(m_paths.getNameRecursive(c.getID()), "");
    EXPECT_TRUE(capture.contains(QStringLiteral("run in a circle")));
}

// Every look-up of a node, by its parent and name or by its id, is a search through an index,
// never a scan of the table, as sqlite3 plans the statements that the table ran.
TEST_F(PathTableTest, LookUpsUseTheIndexes)
{
    PathTableItem item;
    ASSERT_TRUE(m_paths.getItemOrAdd(item, db(), MString("/a/b")));
    lumoratest::StatementTrace trace(db());
    ASSERT_TRUE(m_paths.getItemOrAdd(item, db(), MString("/a/b")));
    ASSERT_TRUE(m_paths.getItemOrAdd(item, db(), MString("/a/new")));
    ASSERT_TRUE(m_paths.isIDValid(item.getID()));
    EXPECT_EQ(m_paths.getNameRecursive(item.getID()), "/a/new");

    QStringList plans;
    for (const QString &statement : trace.statements()) {
        if (statement.startsWith(QLatin1String("SELECT")) && statement.contains(QLatin1String("FROM Paths")))
            plans << lumoratest::queryPlan(base(), statement);
    }
    ASSERT_FALSE(plans.isEmpty());
    bool byName = false;
    for (const QString &plan : std::as_const(plans)) {
        SCOPED_TRACE(plan.toStdString());
        EXPECT_FALSE(plan.contains(QLatin1String("SCAN")));
        byName = byName || plan.contains(QLatin1String("USING INDEX Path_ParentID_NodeName_Idx (parentID=? AND nodeName=?)"));
    }
    EXPECT_TRUE(byName);
}

// The nodes of one path are added all or none: a refused insert leaves neither Paths nor ID rows.
TEST_F(PathTableTest, AFailedInsertAddsNothing)
{
    cli(base(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Paths WHEN NEW.nodeName = 'bad' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const int paths = rows("Paths");
    const int ids = rows("ID");
    PathTableItem item;
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(m_paths.getItemOrAdd(item, db(), MString("/p/q/bad")));
    EXPECT_TRUE(capture.contains(QStringLiteral("refused")));
    EXPECT_EQ(rows("Paths"), paths);
    EXPECT_EQ(rows("ID"), ids);
    EXPECT_FALSE(item.getID().isValid());

    PathTableItem single;
    single.setNodeName(QStringLiteral("bad"));
    EXPECT_FALSE(m_paths.addItem(single, db()));
    EXPECT_EQ(rows("ID"), ids);
    PathTableItem unnamed;
    EXPECT_FALSE(m_paths.addItem(unnamed, db()));
    EXPECT_FALSE(m_paths.getItemByPath(unnamed, db()));
}

namespace {

// An old Paths table without its index, in a file of its own, with nodes given as (id, name,
// parent, remove).
struct OldNode {
    int id;
    QString name;
    int parent;
    int remove;
};

void buildOldPaths(const QString &file, const QList<OldNode> &nodes)
{
    QString sql = QStringLiteral("CREATE TABLE Paths (id INTEGER PRIMARY KEY, nodeName TEXT NOT NULL, "
                                 "parentID INTEGER, remove INTEGER);");
    for (const OldNode &node : nodes) {
        sql += QStringLiteral("INSERT INTO Paths VALUES (%1, '%2', %3, %4);")
                   .arg(node.id)
                   .arg(QString(node.name).replace(QLatin1Char('\''), QLatin1String("''")))
                   .arg(node.parent)
                   .arg(node.remove);
    }
    cli(file, sql);
}

} // namespace

// Step 4 rebuilds the table with every row as it was, 6 makes the look-up index (also where
// there is none to drop), and every other step does nothing.
TEST_F(PathTableTest, RebuildAndIndexSteps)
{
    lumoratest::ScratchDatabase old;
    ASSERT_TRUE(old.isOpen());
    buildOldPaths(old.file(), {{1, "/", 0, 0}, {5, "it's", 1, 1}, {9, "ü", 5, 0}});
    MSqlQuery query(old.connection(), true);
    lumoratest::MessageCapture capture;
    EXPECT_TRUE(m_paths.upgrade(4, 7, query));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade Paths on DB 7 to version 4 was true")));
    EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT group_concat(id || ':' || nodeName || ':' || parentID || ':' || "
                                             "remove, ' ') FROM Paths;")),
              "1:/:0:0 5:it's:1:1 9:ü:5:0");
    EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Paths_old';")), "0");
    EXPECT_TRUE(cli(old.file(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Paths';"))
                    .contains(QLatin1String("AUTOINCREMENT")));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(m_paths.upgrade(6, 7, query));
        EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE name = "
                                                 "'Path_ParentID_NodeName_Idx';")),
                  "Paths");
        EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade Paths on DB 7 to version 6 was true")));
    }
    const QString before = cli(old.file(), QStringLiteral(".dump"));
    for (unsigned step : {1u, 3u, 7u, 20u})
        EXPECT_TRUE(m_paths.upgrade(step, 7, query));
    EXPECT_EQ(cli(old.file(), QStringLiteral(".dump")), before);
}

// Step 5 makes the catalog folder's node the catalog-relative root: found by the folder's own
// path (through removed nodes too), or, when the folder moved, as the parent of the oldest
// "assets" node; without either the step fails.
TEST_F(PathTableTest, CatalogFolderBecomesTheRelativeRoot)
{
    const QStringList folder = m_catalog.folder().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    ASSERT_TRUE(m_catalog.folder().startsWith(QLatin1Char('/')));
    // The catalog folder's chain, ids 1 up; its last node has the id folder.size() + 1.
    QList<OldNode> chain = {{1, "/", 0, 0}};
    for (int i = 0; i < folder.size(); ++i)
        chain.append({i + 2, folder[i], i + 1, i == 0 ? 1 : 0});
    const int folderNode = int(folder.size()) + 1;
    QList<OldNode> moved = {{1, "/", 0, 0}, {2, "Volumes", 1, 0}, {3, "Old", 2, 0}, {4, "Other", 2, 0},
                            {40, "assets", 4, 0}, {30, "assets", 3, 0}};

    struct Case {
        const char *what;
        QList<OldNode> nodes;
        bool ok;
        int root; // the node that became the root, 0 for none
        bool magic;
    };
    const Case cases[] = {
        {"folder found", chain + QList<OldNode>{{100, "assets", folderNode, 0}}, true, folderNode, false},
        {"folder moved", moved, true, 3, true},
        {"nothing to go by", {{1, "/", 0, 0}, {2, "x", 1, 0}}, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lumoratest::ScratchDatabase old;
        ASSERT_TRUE(old.isOpen());
        buildOldPaths(old.file(), c.nodes);
        const QString before = cli(old.file(), QStringLiteral(".dump"));
        lumoratest::MessageCapture capture;
        MSqlQuery query(old.connection(), true);
        EXPECT_EQ(m_paths.upgrade(5, db(), query), c.ok);
        EXPECT_EQ(capture.hasLine(QStringLiteral("Magically fixed your moved Catalog")), c.magic);
        if (!c.ok) {
            EXPECT_EQ(cli(old.file(), QStringLiteral(".dump")), before);
            continue;
        }
        EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT group_concat(id) FROM Paths WHERE nodeName = "
                                                 "'__CATALOG_ROOT__' AND parentID = 0;")),
                  QString::number(c.root));
        EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT count(*) FROM Paths;")), QString::number(c.nodes.size()))
            << "the nodes above stay";
    }
}

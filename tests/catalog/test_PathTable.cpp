#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "IDTable.h"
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
    QString chain(DbID node) const
    {
        return cli(base(), QStringLiteral("WITH RECURSIVE up(id, nodeName, parentID, depth) AS ("
                                          "SELECT id, nodeName, parentID, 0 FROM Paths WHERE id = %1 UNION ALL "
                                          "SELECT p.id, p.nodeName, p.parentID, up.depth + 1 FROM Paths p "
                                          "JOIN up ON p.id = up.parentID) "
                                          "SELECT group_concat(nodeName, '|') FROM (SELECT nodeName FROM up "
                                          "ORDER BY depth DESC);")
                               .arg(node.id()));
    }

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
    };
    const Case cases[] = {
        {"/a/b", true, "/|a|b", 3, nullptr},
        {"/a/c", true, "/|a|c", 1, nullptr},
        {"/a//b/", true, "/|a|b", 0, "/a/b"},
        {"//a/b", true, "/|a|b", 0, "/a/b"},
        {"/A", true, "/|A", 1, nullptr},
        {"/", false, "", 0, nullptr},
        {"", false, "", 0, nullptr},
        {"///", false, "", 0, nullptr},
        {"x/y", true, "x|y", 2, nullptr},
        {"/x", true, "/|x", 1, nullptr},
        {"/O'Neil's \"pics\"/2011", true, "/|O'Neil's \"pics\"|2011", 2, nullptr},
        {"__CATALOG_ROOT__/assets", true, "__CATALOG_ROOT__|assets", 0, nullptr},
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

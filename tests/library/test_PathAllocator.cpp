#include "LibraryTestSupport.h"
#include "MessageCapture.h"

#include "PathAllocator.h"
#include "PathAsset.h"

#include <gtest/gtest.h>

using lumoratest::cli;
using lumoratest::MessageCapture;

namespace {

class PathAllocatorTest : public lumoratest::CatalogTest
{
protected:
    QString base() const { return m_catalog.file("base"); }
    // The node's names from the root down, as the sqlite3 program follows the parent links.
    QString chain(DbID node) const { return lumoratest::pathChain(base(), node.id()); }
    int pathRows() const { return cli(base(), QStringLiteral("SELECT count(*) FROM Paths;")).toInt(); }

    PathAllocator &m_paths = *PathAllocator::instance();
};

AssetPtr<PathAsset> node(const BaseAssetPtr &asset)
{
    return AssetPtr<PathAsset>(asset);
}

} // namespace

// Folder paths resolve node by node to one chain per catalog: the rows read back with sqlite3,
// one row per node whatever the spelling, relative paths apart from absolute ones, names exact.
TEST_F(PathAllocatorTest, PathsResolveToOneChainOfNodes)
{
    struct Case {
        const char *path;
        const char *chain; // empty: no node
        int added; // rows since the catalog was made
        const char *sameAs;
    };
    const Case cases[] = {
        {"/", "/", 1, nullptr},
        {"/a/b", "/|a|b", 3, nullptr},
        {"//a//b/", "/|a|b", 3, "/a/b"},
        {"/a/b/", "/|a|b", 3, "/a/b"},
        {"a/b", "a|b", 5, nullptr},
        {"/a/B", "/|a|B", 6, nullptr},
        {"", "", 6, nullptr},
        {"///", "", 6, nullptr},
        {"//", "", 6, nullptr},
    };
    std::map<QString, BaseAssetPtr> held;
    const int rowsAtStart = pathRows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const BaseAssetPtr found = m_paths.findAsset(MString(c.path), db());
        EXPECT_EQ(found.isNull(), QString::fromLatin1(c.chain).isEmpty());
        if (!found.isNull()) {
            EXPECT_EQ(chain(found->id()), QString::fromLatin1(c.chain));
            held[QString::fromLatin1(c.path)] = found;
        }
        EXPECT_EQ(pathRows() - rowsAtStart, c.added);
        if (c.sameAs) {
            EXPECT_EQ(found, held[QString::fromLatin1(c.sameAs)]);
        }
    }
    const PathReadLocker pathLock(PathAsset::rwLock());
    // The relative chain shares no node with the absolute one.
    EXPECT_NE(node(held["a/b"])->parentNode(), node(held["/a/b"])->parentNode());
    const AssetPtr<PathAsset> root = node(held["/"]);
    EXPECT_EQ(root->parentID(), DbID(db(), 0));
    EXPECT_EQ(root->nodeName(), MString("/"));
    const AssetPtr<PathAsset> b = node(held["/a/b"]);
    EXPECT_EQ(b->parentNode()->parentNode(), root);
    EXPECT_EQ(b->pathID(), b->parentNode()->id());
    EXPECT_EQ(b->fileName(), MString("b"));
}

// By id, a node comes with its ancestors, and one id gives one node; ids of other kinds, rows that
// are missing or removed, give none.
TEST_F(PathAllocatorTest, NodesByIdComeWithTheirAncestors)
{
    // Rows that this process never resolved, written by the sqlite3 program.
    cli(base(), QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (2001, 7, 0, 0), (2002, 7, 0, 0),"
                               " (2003, 7, 0, 0), (2004, 7, 0, 0), (2005, 2, 0, 0);"
                               "INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (2001, '/', 0, 0),"
                               " (2002, 'x', 2001, 0), (2003, 'y', 2002, 0), (2004, 'gone', 2001, 1);"));
    const AssetPtr<PathAsset> y = node(m_paths.findAsset(DbID(db(), 2003)));
    ASSERT_FALSE(y.isNull());
    PathReadLocker pathLock(PathAsset::rwLock());
    EXPECT_EQ(y->nodeName(), MString("y"));
    ASSERT_FALSE(y->parentNode().isNull());
    EXPECT_EQ(y->parentNode()->id(), DbID(db(), 2002));
    EXPECT_EQ(y->parentNode()->parentNode()->id(), DbID(db(), 2001));
    pathLock.unlock();
    EXPECT_EQ(m_paths.findAsset(DbID(db(), 2003)), y);
    EXPECT_EQ(m_paths.findAsset(MString("/x/y"), db()), y) << "the path finds the node the id made";

    struct Case {
        quint64 id;
        const char *logged;
    };
    const Case cases[] = {
        {2005, "PathAllocator::findAsset() - id is not a path id  DbID("},
        {9999, "PathAllocator::findAsset() - id is not a path id  DbID("},
        {2004, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        MessageCapture messages;
        EXPECT_TRUE(m_paths.findAsset(DbID(db(), c.id)).isNull());
        if (c.logged) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.logged))) << messages.lines().join(u'\n').toStdString();
        }
    }
}

// Parent links that run in a circle (a damaged catalog) give no node rather than endless recursion.
TEST_F(PathAllocatorTest, ParentLinksInACircleGiveNoNode)
{
    cli(base(), QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (3001, 7, 0, 0), (3002, 7, 0, 0);"
                               "INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (3001, 'p', 3002, 0),"
                               " (3002, 'q', 3001, 0);"));
    EXPECT_TRUE(m_paths.findAsset(DbID(db(), 3001)).isNull());
}

// rekey, reid, remove and assetExists change only the indexes they name; nodes nobody holds stay
// cached.
TEST_F(PathAllocatorTest, IndexesFollowTheirOperations)
{
    EXPECT_FALSE(m_paths.hasCatalogIndex(db()));
    EXPECT_FALSE(m_paths.assetExists(MString("/"), DbID(db(), 0)));
    EXPECT_FALSE(m_paths.hasCatalogIndex(db())) << "assetExists leaves no inner map behind";

    AssetPtr<PathAsset> a = node(m_paths.findAsset(MString("/a"), db()));
    ASSERT_FALSE(a.isNull());
    const DbID aID = a->id();
    const DbID rootID = a->pathID();
    EXPECT_TRUE(m_paths.assetExists(MString("a"), rootID));
    EXPECT_EQ(m_paths.indexedById(aID), a.get());

    // rekey to a key another node holds: only the moved node stays there.
    AssetPtr<PathAsset> c = node(m_paths.findAsset(MString("/c"), db()));
    m_paths.rekey(a.get(), MString("c"), rootID);
    EXPECT_EQ(m_paths.indexedAt(MString("c"), rootID), a.get());
    EXPECT_EQ(m_paths.indexedAt(MString("a"), rootID), nullptr);
    EXPECT_EQ(a->fileName(), MString("c"));
    m_paths.rekey(a.get(), MString("a"), rootID);

    // reid to a null id leaves the location index alone.
    m_paths.reid(a.get(), DbID(db(), 0));
    EXPECT_EQ(m_paths.indexedById(aID), nullptr);
    EXPECT_EQ(m_paths.indexedAt(MString("a"), rootID), a.get());
    m_paths.reid(a.get(), aID);
    EXPECT_EQ(m_paths.indexedById(aID), a.get());

    // remove drops the key: the next request makes a new node of the same row; holders keep the old.
    m_paths.remove(MString("a"), rootID);
    EXPECT_FALSE(m_paths.assetExists(MString("a"), rootID));
    AssetPtr<PathAsset> again = node(m_paths.findAsset(MString("/a"), db()));
    EXPECT_NE(again, a);
    EXPECT_EQ(again->id(), aID);
    EXPECT_EQ(a->fileName(), MString("a"));

    // Folder nodes stay cached once nobody holds them: the next request finds the same node.
    auto *paths = static_cast<AnonAllocator *>(&m_paths);
    const int before = paths->assetCount();
    AssetPtr<PathAsset> d = node(m_paths.findAsset(MString("/d"), db()));
    Asset *const dAsset = d.get();
    d.clear();
    EXPECT_EQ(paths->assetCount(), before + 1);
    EXPECT_EQ(m_paths.findAsset(MString("/d"), db()).asset(), dAsset);
    EXPECT_TRUE(paths->checkList());
}

#include "LibraryTestSupport.h"
#include "MessageCapture.h"

#include "PathAllocator.h"
#include "PathAsset.h"
#include "ResourceManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using lumoratest::cli;
using lumoratest::MessageCapture;

namespace {

// Folder nodes of a catalog whose rows are written by the sqlite3 program, resolved on the IO
// resource as the program resolves them.
class PathAssetTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (!ResourceManager::io())
            lumoratest::keepForProcess(new ResourceManager(2, 2));
    }
    QString base() const { return m_catalog.file("base"); }
    void sql(const QString &text) const { cli(base(), text); }
    DbID id(quint64 row) const { return DbID(db(), row); }

    AssetPtr<PathAsset> find(const char *path) { return m_paths.findAsset(MString(path), db()); }
    AssetPtr<PathAsset> findById(quint64 row) { return m_paths.findAsset(id(row)); }

    // Runs the node and its parents to the end; the wait list's error. Waited for on a thread of
    // its own: ThreadSanitizer loses the locks of a thread that started a child process, as the
    // test's thread does for death tests.
    static int resolve(const AssetPtr<PathAsset> &node)
    {
        int error = -1;
        std::thread waiter([&] {
            AutoUser user;
            error = node->waitBlock(user);
        });
        waiter.join();
        return error;
    }

    static QString pathOf(const AssetPtr<PathAsset> &node)
    {
        PathReadLocker locker(PathAsset::rwLock());
        return node->getPath().qstring();
    }

    PathAllocator &m_paths = *PathAllocator::instance();
};

using PathAssetDeathTest = PathAssetTest;

} // namespace

// A node's path is its parent's, a separator, then its name: never a doubled separator after the
// root "/", nothing before a name under a parent whose path is empty. A root is valid on its own.
TEST_F(PathAssetTest, PathsJoinTheNamesOfTheChain)
{
    // A root named "" (an old catalog's), with a child: written as rows, found by id.
    sql(QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (2001, 7, 0, 0), (2002, 7, 0, 0);"
                       "INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (2001, '', 0, 0),"
                       " (2002, 'name', 2001, 0);"));
    struct Case {
        const char *path; // looked up by path; null: the row 2002 by id
        const char *expected;
    };
    const Case cases[] = {
        {"/", "/"},     {"/a", "/a"},       {"/a/b", "/a/b"}, {"//a//b/", "/a/b"},
        {"rel", "rel"}, {"rel/x", "rel/x"}, {nullptr, "name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "row 2002");
        const AssetPtr<PathAsset> node = c.path ? find(c.path) : findById(2002);
        ASSERT_FALSE(node.isNull());
        EXPECT_EQ(resolve(node), 0);
        EXPECT_TRUE(node->valid());
        EXPECT_EQ(pathOf(node), QString::fromLatin1(c.expected));
    }
    const AssetPtr<PathAsset> root = find("/");
    PathReadLocker locker(PathAsset::rwLock());
    EXPECT_TRUE(root->parentNode().isNull());
    EXPECT_EQ(root->getLastNameInPath(), MString("/"));
}

// A node known by its id alone reads its row and finds its parent through the asset manager; it
// fails with error 1, stays not valid and says why when the row or the parent's node is missing.
TEST_F(PathAssetTest, NodesMadeFromAnIdResolveOrFail)
{
    sql(QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (3001, 7, 0, 0), (3002, 7, 0, 0),"
                       " (3003, 7, 0, 0), (3004, 7, 0, 0), (3005, 2, 0, 0);"
                       "INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (3001, '/', 0, 0),"
                       " (3002, 'x', 3001, 0), (3003, 'y', 3002, 0), (3004, 'orphan', 9999, 0),"
                       " (3006, 'versionChild', 3005, 0);"));
    struct Case {
        quint64 row;
        int error;
        const char *logged; // for error 1
        const char *path; // for error 0
    };
    const Case cases[] = {
        {3003, 0, nullptr, "/x/y"},
        {3001, 0, nullptr, "/"},
        {3004, 1, "PathAsset::run() - no parent", nullptr},
        {3006, 1, "PathAsset::run() - no parent", nullptr}, // the parent id names no folder
        {8888, 1, "PathAsset::run() - unable to get item", nullptr},
        {0, 1, "PathAsset::run() - no database", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        AssetPtr<PathAsset> node(new PathAsset(id(c.row), BaseAssetPtr()));
        MessageCapture messages;
        EXPECT_EQ(resolve(node), c.error);
        EXPECT_EQ(node->valid(), c.error == 0);
        if (c.logged) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.logged))) << messages.lines().join(u'\n').toStdString();
        } else {
            EXPECT_EQ(pathOf(node), QString::fromLatin1(c.path));
            PathReadLocker locker(PathAsset::rwLock());
            EXPECT_EQ(node->fileName(), node->nodeName());
        }
    }
}

// A rename is setNodeName and updatePTI with an invalid id, a move setParent and updatePTI with the
// new parent's id, both under the write lock; sqlite3 reads the rows back. A write that fails
// answers false and keeps the parent id.
TEST_F(PathAssetTest, RenamesAndMovesReachTheTable)
{
    const AssetPtr<PathAsset> b = find("/a/b");
    const AssetPtr<PathAsset> c = find("/c");
    ASSERT_EQ(resolve(b), 0);
    ASSERT_EQ(resolve(c), 0);
    const DbID aID = b->parentID();
    {
        PathWriteLocker locker(PathAsset::rwLock());
        EXPECT_TRUE(b->setNodeName(MString("renamed")));
        EXPECT_TRUE(b->updatePTI(DbID()));
        EXPECT_EQ(b->parentID(), aID);
        EXPECT_EQ(b->fileName(), MString("renamed"));
        EXPECT_EQ(b->getPath(), MString("/a/renamed")) << "a nested read inside the write";
    }
    EXPECT_EQ(lumoratest::pathChain(base(), b->ID().id()), QStringLiteral("/|a|renamed"));
    {
        PathWriteLocker locker(PathAsset::rwLock());
        b->setParent(c);
        EXPECT_TRUE(b->updatePTI(c->ID()));
        EXPECT_EQ(b->parentID(), c->ID());
    }
    EXPECT_EQ(lumoratest::pathChain(base(), b->ID().id()), QStringLiteral("/|c|renamed"));
    EXPECT_EQ(pathOf(b), QStringLiteral("/c/renamed"));

    // The database refuses the next write.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Paths BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    {
        PathWriteLocker locker(PathAsset::rwLock());
        EXPECT_FALSE(b->updatePTI(aID));
        EXPECT_EQ(b->parentID(), c->ID());
    }
    EXPECT_EQ(lumoratest::pathChain(base(), b->ID().id()), QStringLiteral("/|c|renamed"));
}

// After remove, a look-up of the folder makes a new node of the same row; holders keep the old.
TEST_F(PathAssetTest, RemoveLetsTheNextLookUpMakeANewNode)
{
    const AssetPtr<PathAsset> old = find("/a");
    ASSERT_EQ(resolve(old), 0);
    PathAsset::remove(MString("a"), old->parentID());
    const AssetPtr<PathAsset> fresh = find("/a");
    ASSERT_FALSE(fresh.isNull());
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->ID(), old->ID());
    EXPECT_EQ(resolve(fresh), 0);
    EXPECT_TRUE(old->valid());
    EXPECT_EQ(pathOf(old), QStringLiteral("/a"));
    EXPECT_EQ(pathOf(fresh), QStringLiteral("/a"));
}

// Readers of a path need a hold of the path lock by the calling thread, changers a write hold;
// a node's path needs the node resolved.
TEST_F(PathAssetDeathTest, PathsNeedTheLockHeld)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AssetPtr<PathAsset> node = find("/a");
    ASSERT_EQ(resolve(node), 0);
    const char *reader = "You called getpath without holding the s_rwlock";
    EXPECT_DEATH(node->getPath(), reader);
    EXPECT_DEATH(node->nodeName(), reader);
    EXPECT_DEATH(node->getLastNameInPath(), reader);
    EXPECT_DEATH(node->parentNode(), reader);
    EXPECT_DEATH(
        {
            PathReadLocker locker(PathAsset::rwLock());
            node->updatePTI(DbID());
        },
        "You called updatePTI without holding the s_rwlock");
    EXPECT_DEATH(
        {
            PathReadLocker locker(PathAsset::rwLock());
            node->setNodeName(MString("b"));
        },
        "You called setNodeName without holding the s_rwlock for write");
    EXPECT_DEATH(
        {
            PathReadLocker locker(PathAsset::rwLock());
            node->setParent(AssetPtr<PathAsset>());
        },
        "You called setParent without holding the s_rwlock for write");
    // Another thread's hold is not the caller's.
    EXPECT_DEATH(
        {
            std::thread holder([] { PathAsset::rwLock()->lockForRead(); });
            holder.join();
            node->getPath();
        },
        reader);
    const AssetPtr<PathAsset> unresolved(new PathAsset(id(7777), BaseAssetPtr()));
    EXPECT_DEATH(
        {
            PathReadLocker locker(PathAsset::rwLock());
            unresolved->getPath();
        },
        "Pathasset isn't valid while getting its path");
}

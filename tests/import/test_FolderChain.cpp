#include "MasterTestSupport.h"

#include "CatalogTestSupport.h"
#include "FileOpener.h"
#include "FolderChain.h"
#include "LockedFolder.h"
#include "ResourceManager.h"
#include "SpawnedTool.h"
#include "TMTestSupport.h"

#include <QDir>

#include <future>
#include <memory>

#include <gtest/gtest.h>

using librarytest::MasterTest;
using lumoratest::cli;
using tmtest::TestTask;

namespace {

// Runs the function as a task of the IO resource and answers its result. The task and what it
// shares live on the heap, so nothing of this frame is read after the answer came.
bool onIoWorker(const std::function<bool()> &function)
{
    struct Shared
    {
        std::function<bool()> function;
        std::promise<bool> done;
    };
    auto shared = std::make_shared<Shared>();
    shared->function = function;
    std::future<bool> answer = shared->done.get_future();
    auto task = std::make_shared<TestTask>(ResourceManager::io(), [shared](TestTask &self) {
        shared->done.set_value(shared->function());
        return self.complete();
    });
    task->start();
    const bool result = answer.get();
    task->waitDequeued();
    return result;
}

class FolderChainTest : public MasterTest
{
protected:
    // Every row the chain may touch, as sqlite3 reads them.
    QString catalogRows() const
    {
        return cli(m_catalog.file("base"), "SELECT * FROM Paths ORDER BY id; SELECT * FROM ContainerInfo ORDER BY id; "
                                           "SELECT * FROM Container ORDER BY hid;");
    }
    // The Paths row of a stored path's last level, as sqlite3 follows the names from the root
    // node "/": its id, or 0 when a level is missing.
    quint64 rowOf(const QString &path) const
    {
        QString parent = QStringLiteral("0");
        QStringList names = path.split(u'/', Qt::SkipEmptyParts);
        names.prepend(QStringLiteral("/"));
        for (const QString &name : std::as_const(names)) {
            const QString id = cli(m_catalog.file("base"),
                                   QStringLiteral("SELECT id FROM Paths WHERE parentID = %1 AND nodeName = '%2' AND remove = 0;")
                                       .arg(parent, QString(name).replace(u'\'', QStringLiteral("''"))));
            if (id.isEmpty())
                return 0;
            parent = id;
        }
        return parent.toULongLong();
    }
    // The container row of a Paths row: "id|parentID|reference", or empty.
    QString containerOf(quint64 pathRow) const
    {
        return cli(m_catalog.file("base"),
                   QStringLiteral("SELECT id, parentID, reference FROM ContainerInfo WHERE pathID = %1;").arg(pathRow));
    }
    // The real folders below the test folder, as ls -R lists them.
    QString listing() const
    {
        const lumoratest::ToolResult ls = lumoratest::spawnTool(QStringLiteral("ls"), {QStringLiteral("-R"), folder()});
        EXPECT_TRUE(ls.finished);
        // Named from the test folder, as a listing made inside it names them.
        return QString::fromUtf8(ls.out).replace(folder(), QStringLiteral("."));
    }
};

} // namespace

// Paths that must not be made give false and write nothing; a made chain made again, and the same
// folder written with a trailing "/" or a leading "//", change nothing.
TEST_F(FolderChainTest, RefusedAndExistingPathsWriteNothing)
{
    ASSERT_TRUE(DBmkdirRecursive(MString(folder() + "/a"), db(), false));
    const QString before = catalogRows();
    const QString folders = listing();
    struct Case
    {
        const char *name;
        QString path;
        bool result;
    };
    const Case cases[] = {
        {"empty", QString(), false},
        {"the root alone", "//", true},
        {"dot dot", folder() + "/a/../b", false},
        {"dot", folder() + "/./a", false},
        {"all levels exist", folder() + "/a", true},
        {"trailing slash", folder() + "/a/", true},
        {"doubled slashes", folder() + "//a", true},
        {"leading double slash", "/" + folder() + "/a", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DBmkdirRecursive(MString(c.path), db(), true), c.result);
        EXPECT_EQ(catalogRows(), before);
        EXPECT_EQ(listing(), folders);
    }
}

// Below an existing level, each new level gets its Paths row, its container (with the reference
// flag given) and its real folder, in order and linked to the level above; from the GUI thread and
// from an IO worker.
TEST_F(FolderChainTest, NewLevelsAreMadeInOrderAndLinked)
{
    ASSERT_TRUE(DBmkdirRecursive(MString(folder()), db(), false));
    const quint64 top = rowOf(folder());
    ASSERT_NE(top, 0u);
    const QString topContainer = containerOf(top).section(u'|', 0, 0);
    ASSERT_FALSE(topContainer.isEmpty());

    struct Case
    {
        const char *name;
        const char *first;
        bool reference;
        bool onWorker;
    };
    const Case cases[] = {
        {"GUI thread, references", "gui", true, false},
        {"IO worker, plain", "worker", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = folder() + "/" + c.first;
        const QString second = first + "/it's, here";
        const MString path(second + "/third");
        const auto make = [&] { return DBmkdirRecursive(path, db(), c.reference); };
        EXPECT_TRUE(c.onWorker ? onIoWorker(make) : make());

        const quint64 rows[] = {rowOf(first), rowOf(second), rowOf(second + "/third")};
        ASSERT_TRUE(rows[0] && rows[1] && rows[2]);
        EXPECT_LT(rows[0], rows[1]);
        EXPECT_LT(rows[1], rows[2]);
        EXPECT_EQ(lumoratest::pathChain(m_catalog.file("base"), rows[2]),
                  "/|" + folder().mid(1).replace(u'/', u'|') + "|" + c.first + "|it's, here|third");
        QString parent = topContainer;
        for (const quint64 row : rows) {
            const QStringList container = containerOf(row).split(u'|');
            ASSERT_EQ(container.size(), 3) << row;
            EXPECT_EQ(container[1], parent);
            EXPECT_EQ(container[2], c.reference ? "1" : "0");
            EXPECT_GT(container[0].toULongLong(), parent.toULongLong());
            parent = container[0];
        }
        EXPECT_TRUE(QFileInfo(second + "/third").isDir());
        EXPECT_TRUE(listing().contains(QString("./%1/it's, here:\nthird\n").arg(c.first))) << listing().toStdString();
    }
}

// An existing level is only looked up: its container keeps its reference flag.
TEST_F(FolderChainTest, ExistingContainerKeepsItsReferenceFlag)
{
    ASSERT_TRUE(DBmkdirRecursive(MString(folder() + "/kept"), db(), false));
    ASSERT_TRUE(DBmkdirRecursive(MString(folder() + "/kept/new"), db(), true));
    EXPECT_TRUE(containerOf(rowOf(folder() + "/kept")).endsWith("|0"));
    EXPECT_TRUE(containerOf(rowOf(folder() + "/kept/new")).endsWith("|1"));
}

// A level whose real folder cannot be made ends the walk: the levels above are complete, the
// failing level has its row and container but no folder, the level below is not looked at.
TEST_F(FolderChainTest, UncreatableFolderStopsTheChain)
{
    const QString first = folder() + "/locked";
    ASSERT_TRUE(DBmkdirRecursive(MString(first), db(), false));
    lumoratest::LockedFolder lock(first);
    if (!lock.locked())
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    EXPECT_FALSE(DBmkdirRecursive(MString(first + "/second/third"), db(), false));
    EXPECT_FALSE(containerOf(rowOf(first)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(first + "/second"));
    EXPECT_NE(rowOf(first + "/second"), 0u);
    EXPECT_EQ(rowOf(first + "/second/third"), 0u);
}

// The opener's hook makes plain containers.
TEST_F(FolderChainTest, FillsTheOpenersHook)
{
    FileOpenerHooks hooks;
    fillFolderChainHook(hooks);
    ASSERT_TRUE(hooks.makeFolderChain);
    hooks.makeFolderChain(db(), MString(folder() + "/opened"));
    EXPECT_TRUE(QFileInfo(folder() + "/opened").isDir());
    EXPECT_TRUE(containerOf(rowOf(folder() + "/opened")).endsWith("|0"));
}

#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "ScriptedPrompter.h"

#include "AssetHub.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "ThreadDatabases.h"
#include "WalCheckpoints.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using lumoratest::cli;

namespace {

const char *const kFiles[] = {"base", "thumbs", "settings", "meta"};
const char *const kSchemas[] = {"main", "thumbDb", "settingsDb", "metaDb"};

void createTables(const QString &folder)
{
    for (const char *file : kFiles)
        cli(QDir(folder).filePath(QLatin1String(file)), QStringLiteral("CREATE TABLE Written (n INTEGER, payload BLOB);"));
}

// One transaction putting a row of about two pages into each of the catalog's four files.
bool writeRows(DbIndex db, int n)
{
    MSqlTransaction transaction(db, true);
    transaction.transaction();
    MSqlQuery &query = *transaction.query();
    for (const char *schema : kSchemas) {
        if (!query.run(QStringLiteral("INSERT INTO %1.Written VALUES (?, randomblob(6000))").arg(QLatin1String(schema)), {n}))
            return false;
    }
    return transaction.commit();
}

qint64 walBytes(const QString &folder, const char *file)
{
    return QFileInfo(QDir(folder).filePath(QLatin1String(file) + QStringLiteral("-wal"))).size();
}

std::shared_ptr<WalCheckpoints> checkpointsOf(const lumoratest::TestCatalog &catalog)
{
    // The object the catalog's connections share (made by their first open).
    WalCheckpoints::Files files;
    for (int i = 0; i < 4; ++i)
        files.append({QLatin1String(kSchemas[i]), catalog.file(kFiles[i])});
    return WalCheckpoints::forCatalog(catalog.folder(), files);
}

struct PageLimits
{
    PageLimits(int background, int writer) { WalCheckpoints::setPageLimits(background, writer); }
    ~PageLimits() { WalCheckpoints::setPageLimits(1000, 8000); }
};

// The child's surroundings: no dialogs, and a disk error that does not end the process.
void quietChild()
{
    static lumoratest::ScriptedPrompter *const s_prompter = new lumoratest::ScriptedPrompter;
    Q_UNUSED(s_prompter);
    AssetHub::setShutdown([](int) {});
}

// Makes a catalog in the folder, one this process never opens (so that the child's connections
// are its only ones), with its tables, and runs the child on it to a clean end.
::testing::AssertionResult runChildOnNewCatalog(const QString &folder, const char *name, const QStringList &arguments,
                                                QProcess &child)
{
    if (lumoratest::makeCatalogsElsewhere({folder}).size() != 1)
        return ::testing::AssertionFailure() << "no catalog made in " << folder.toStdString();
    createTables(folder);
    lumoratest::startChild(child, name, QStringList{folder} + arguments);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return ::testing::AssertionFailure() << name << " did not end cleanly: " << child.readAllStandardError().constData();
    return ::testing::AssertionSuccess();
}

} // namespace

// A long run of commits: the logs are folded back on the checkpointer's thread, and by the writer
// only when a log reaches the writer's page count (a checkpoint running beside a busy writer never
// finds the log all folded, so SQLite never starts it afresh); the logs stay near that count.
// Stopping runs a last checkpoint that folds every log back whole, after which commits fold their
// own logs back as SQLite did.
TEST(WalCheckpoints, ALongRunIsFoldedBackOffTheWriterAndStoppingFoldsTheRest)
{
    LUMORA_REQUIRE_SQLITE3();
    const PageLimits limits(64, 512);
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    createTables(catalog.folder());
    const std::shared_ptr<WalCheckpoints> checkpoints = checkpointsOf(catalog);
    // Two pages a file a commit: 3,000 commits put 24 MB into each log unchecked.
    qint64 largest = 0;
    for (int n = 0; n < 3000; ++n) {
        ASSERT_TRUE(writeRows(catalog.index(), n));
        largest = std::max(largest, walBytes(catalog.folder(), "base"));
    }
    const WalCheckpoints::Figures running = checkpoints->figures();
    EXPECT_GT(running.background, 0);
    // The thread's own connections fold pages back (a connection that has read nothing yet does
    // not know its file has a log, and its checkpoint does nothing).
    EXPECT_GT(running.folding, 0);
    EXPECT_LE(running.completed, running.folding);
    // A commit adds three to four pages to each log: at 512 pages a log, at most one commit in a
    // hundred folds a file's log back itself (SQLite's own checkpoint at 64 pages: one in 18).
    EXPECT_GT(running.byWriter, 0);
    EXPECT_LE(running.byWriter, 4 * 3000 / 100);
    // The writer's checkpoint is refused while the thread's runs, so a log may pass 512 pages a
    // little; unchecked it would reach 40 MB.
    EXPECT_LT(largest, 8 * 1024 * 1024) << "the log grew as if nothing folded it back";

    checkpoints->stop();
    const WalCheckpoints::Figures stopped = checkpoints->figures();
    EXPECT_EQ(stopped.closing, 4);
    EXPECT_TRUE(stopped.closingComplete);
    // Stopped, a log past the page count is folded back by the commit that reached it.
    for (int n = 3000; n < 3100; ++n)
        ASSERT_TRUE(writeRows(catalog.index(), n));
    EXPECT_GT(checkpoints->figures().byWriter, 0);
    EXPECT_EQ(checkpoints->figures().background, stopped.background);
    for (const char *file : kFiles) {
        SCOPED_TRACE(file);
        EXPECT_EQ(cli(catalog.file(file), QStringLiteral("PRAGMA integrity_check;")), "ok");
        EXPECT_EQ(cli(catalog.file(file), QStringLiteral("SELECT count(*) FROM Written;")), "3100");
    }
}

// A checkpointer that cannot keep up (held here inside its first checkpoint) starves no log: the
// commit that takes a log to the writer's page count folds it back itself.
TEST(WalCheckpoints, ALogPastTheWritersLimitIsFoldedBackByTheWriter)
{
    const PageLimits limits(16, 48);
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    createTables(catalog.folder());
    const std::shared_ptr<WalCheckpoints> checkpoints = checkpointsOf(catalog);
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    WalCheckpoints::setObserver([&](const QString &) {
        std::unique_lock<std::mutex> held(lock);
        entered = true;
        changed.notify_all();
        changed.wait(held, [&] { return released; });
    });
    int n = 0;
    for (; n < 20; ++n)
        ASSERT_TRUE(writeRows(catalog.index(), n));
    {
        std::unique_lock<std::mutex> held(lock);
        ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(30), [&] { return entered; }));
    }
    for (; n < 200; ++n)
        ASSERT_TRUE(writeRows(catalog.index(), n));
    EXPECT_GT(checkpoints->figures().byWriter, 0);
    // 200 commits of two pages unchecked: 1.6 MB a log; the writer kept it near its 48 pages.
    EXPECT_LT(walBytes(catalog.folder(), "meta"), 512 * 1024);
    {
        std::lock_guard<std::mutex> held(lock);
        released = true;
        changed.notify_all();
    }
    checkpoints->stop();
    WalCheckpoints::setObserver({});
}

// Arguments: the catalog folder, the first number, "kill" or "close". Writes rows with the logs
// folded back often, printing "c" as each checkpoint starts and each number once committed; with
// "close" stops after 400 commits as the program ends (the catalog locks let go) and closes.
LUMORA_TEST_CHILD(checkpointedWriter)
{
    quietChild();
    WalCheckpoints::setPageLimits(8, 1000000);
    WalCheckpoints::setObserver([](const QString &) {
        std::printf("c\n");
        std::fflush(stdout);
    });
    const DbIndex db = DbManagerTestAccess::openCatalog(arguments.value(0));
    const bool closing = arguments.value(2) == QLatin1String("close");
    const int first = arguments.value(1).toInt();
    for (int n = first; n < (closing ? first + 400 : 1000000); ++n) {
        if (!writeRows(db, n))
            return 3;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
    DbManager::instance()->unlockAllCatalogs();
    ThreadDatabases::closeAll();
    return 0;
}

// The program's end stops the checkpointer before the catalog's own connections close: the last
// of them folds the logs back and deletes them, as with no checkpointer at all.
TEST(WalCheckpoints, TheProgramsEndLeavesNoLogBehind)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("catalog"));
    QProcess child;
    ASSERT_TRUE(runChildOnNewCatalog(folder, "checkpointedWriter", {QStringLiteral("0"), QStringLiteral("close")}, child));
    EXPECT_TRUE(child.readAllStandardOutput().contains("c\n")) << "no checkpoint ran on the thread";
    for (const char *file : kFiles) {
        SCOPED_TRACE(file);
        const QString path = QDir(folder).filePath(QLatin1String(file));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        EXPECT_EQ(cli(path, QStringLiteral("SELECT count(*) FROM Written;")), "400");
    }
}

// Arguments: the catalog folder. Commits a few small rows, far below the checkpointer's page
// count, then ends as the program does: the catalog locks let go, no connection closed.
LUMORA_TEST_CHILD(endingWithOpenConnections)
{
    quietChild();
    const DbIndex db = DbManagerTestAccess::openCatalog(arguments.value(0));
    for (int n = 0; n < 5; ++n) {
        if (!writeRows(db, n))
            return 3;
    }
    DbManager::instance()->unlockAllCatalogs();
    std::fflush(stdout);
    std::_Exit(0);
}

// The program's end leaves its catalog connections open, so no last close folds the logs back:
// the end does it, and each main file copied without its log holds every commit.
TEST(WalCheckpoints, TheProgramsEndFoldsEveryLogIntoItsFile)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("catalog"));
    QProcess child;
    ASSERT_TRUE(runChildOnNewCatalog(folder, "endingWithOpenConnections", {}, child));
    QTemporaryDir copies;
    for (const char *file : kFiles) {
        SCOPED_TRACE(file);
        const QString copy = copies.filePath(QLatin1String(file));
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(QLatin1String(file)), copy));
        EXPECT_EQ(cli(copy, QStringLiteral("SELECT count(*) FROM Written;")), "5");
    }
}

// A process killed while its checkpointer folds logs back leaves files that SQLite finds sound,
// holding every committed transaction, and the next writer goes on.
TEST(WalCheckpoints, AKillMidCheckpointLeavesSoundFiles)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    createTables(catalog.folder());
    int next = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        lumoratest::startChild(child, "checkpointedWriter", {catalog.folder(), QString::number(next), QStringLiteral("kill")});
        ASSERT_TRUE(child.waitForStarted());
        // Killed a moment after a checkpoint started that follows one of this round's commits: the
        // catalog's open may fold back the log the last round's kill left before anything is
        // written, and a kill then (a slow child on a loaded machine) would leave no commit to check.
        QByteArray output;
        const auto checkpointAfterACommit = [&output] {
            bool committed = false;
            for (const QByteArray &line : output.split('\n')) {
                if (line == "c" && committed)
                    return true;
                committed = committed || (!line.isEmpty() && line != "c");
            }
            return false;
        };
        while (!checkpointAfterACommit() && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
        }
        QThread::usleep(QRandomGenerator::global()->bounded(0, 3000));
        child.kill();
        child.waitForFinished(60000);
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << qPrintable(child.readAllStandardError());
        output += child.readAllStandardOutput();
        int lastCommitted = -1;
        for (const QByteArray &line : output.split('\n')) {
            if (!line.isEmpty() && line != "c")
                lastCommitted = line.toInt();
        }
        ASSERT_GE(lastCommitted, next) << output.left(200).constData();
        for (const char *file : kFiles) {
            SCOPED_TRACE(file);
            EXPECT_EQ(cli(catalog.file(file), QStringLiteral("PRAGMA integrity_check;")), "ok");
            EXPECT_GE(cli(catalog.file(file), QStringLiteral("SELECT max(n) FROM Written;")).toInt(), lastCommitted);
        }
        next = cli(catalog.file("base"), QStringLiteral("SELECT max(n) FROM Written;")).toInt() + 1;
    }
}

#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "FullDisk.h"
#include "ScriptedPrompter.h"

#include "AssetHub.h"
#include "Database.h"
#include "DbManager.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "SimpleDbConnection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <unistd.h>
#include <utility>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

// One table in each file of a catalog, in the order in which a transaction reaches the files.
const char *const kFiles[] = {"base", "thumbs", "settings", "meta"};
const char *const kSchemas[] = {"main", "thumbDb", "settingsDb", "metaDb"};
constexpr int kRowsPerFile = 3;

void createRoundTables(const lumoratest::TestCatalog &catalog)
{
    for (const char *file : kFiles)
        cli(catalog.file(file), QStringLiteral("CREATE TABLE Round (k INTEGER, j INTEGER, payload BLOB);"));
}

// What a child writes: transaction k puts kRowsPerFile rows into each file.
bool writeRound(DbIndex db, int k, int payloadBytes = 2000)
{
    MSqlTransaction transaction(db, true);
    transaction.transaction();
    MSqlQuery &query = *transaction.query();
    for (const char *schema : kSchemas) {
        for (int j = 0; j < kRowsPerFile; ++j) {
            query.prepare(QStringLiteral("INSERT INTO %1.Round VALUES (?, ?, randomblob(?))").arg(QLatin1String(schema)));
            query.addBindValue(k);
            query.addBindValue(j);
            query.addBindValue(payloadBytes);
            if (!query.exec()) {
                query.logFailure();
                return false;
            }
        }
    }
    return transaction.commit();
}

// The child's surroundings: no dialogs, and a disk error that does not end the process.
void quietChild()
{
    static lumoratest::ScriptedPrompter *const s_prompter = new lumoratest::ScriptedPrompter;
    Q_UNUSED(s_prompter);
    AssetHub::setShutdown([](int) {});
}

void setJournalPolicy(const QString &name)
{
    Database::setJournalPolicy(name == QLatin1String("delete") ? Database::JournalPolicy::Delete
                                                               : Database::JournalPolicy::Wal);
}

} // namespace

// Arguments: the catalog folder, the first round number, "wal" or "delete". Writes rounds until it
// is killed, printing each number once it is committed.
LUMORA_TEST_CHILD(roundWriter)
{
    quietChild();
    setJournalPolicy(arguments.value(2));
    const DbIndex db = DbManagerTestAccess::openCatalog(arguments.value(0));
    for (int k = arguments.value(1).toInt(); k < 1000000; ++k) {
        if (!writeRound(db, k))
            return 3;
        std::printf("%d\n", k);
        std::fflush(stdout);
    }
    return 0;
}

namespace {

// Per file, the rounds it holds, each checked to be whole.
QList<QSet<int>> roundsByFile(const lumoratest::TestCatalog &catalog)
{
    QList<QSet<int>> rounds;
    for (const char *file : kFiles) {
        SCOPED_TRACE(file);
        EXPECT_EQ(cli(catalog.file(file), QStringLiteral("PRAGMA integrity_check;")), "ok");
        QSet<int> held;
        for (const QString &line : cliLines(catalog.file(file), QStringLiteral("SELECT k, count(*) FROM Round GROUP BY k;"))) {
            const QStringList parts = line.split(QLatin1Char('|'));
            EXPECT_EQ(parts.value(1).toInt(), kRowsPerFile) << "round " << qPrintable(parts.value(0)) << " is partial";
            held.insert(parts.value(0).toInt());
        }
        rounds << held;
    }
    return rounds;
}

void killRoundAfterRound(const QString &journal)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    createRoundTables(catalog);
    QSet<int> allowedPartial; // the last round of a kill, which may reach only the first files
    int next = 1;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        lumoratest::startChild(child, "roundWriter", {catalog.folder(), QString::number(next), journal});
        ASSERT_TRUE(child.waitForStarted());
        // At least one committed round, then a kill at a random moment.
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(100);
        QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
        child.kill();
        child.waitForFinished(60000);
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << qPrintable(child.readAllStandardError());
        int lastCommitted = 0;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                lastCommitted = line.toInt();
        }
        ASSERT_GE(lastCommitted, next);

        const QList<QSet<int>> held = roundsByFile(catalog);
        const int last = *std::max_element(held[0].begin(), held[0].end());
        ASSERT_GE(last, lastCommitted) << "a committed round went missing";
        for (int k = 1; k <= last; ++k) {
            // The files holding a round: all four, or (the kill's last round only, and only with
            // WAL) the first few in the order the commit reached them.
            int files = 0;
            while (files < 4 && held[files].contains(k))
                ++files;
            for (int later = files; later < 4; ++later)
                EXPECT_FALSE(held[later].contains(k)) << "round " << k << " skips a file";
            if (files < 4) {
                EXPECT_TRUE(journal == QLatin1String("wal")
                            && ((k == last && k > lastCommitted) || allowedPartial.contains(k)))
                    << "round " << k << " is in " << files << " files";
                EXPECT_GE(files, 1);
                allowedPartial.insert(k);
            }
        }
        next = last + 1;
    }
    EXPECT_GT(next, 6) << "writing went on after every kill";
}

} // namespace

// A child writing transactions over the four files, SIGKILLed round after round: every file passes
// SQLite's integrity check, every round is whole or absent in each file, every committed round is
// there, and the next child writes on. With WAL a killed commit may have reached only the first
// files; with DELETE journals a commit is atomic over all four.
TEST(DatabaseDurability, KilledWritersLeaveWholeTransactionsWithWal)
{
    LUMORA_REQUIRE_SQLITE3();
    killRoundAfterRound(QStringLiteral("wal"));
}

TEST(DatabaseDurability, KilledWritersLeaveWholeTransactionsWithRollbackJournals)
{
    LUMORA_REQUIRE_SQLITE3();
    Database::setJournalPolicy(Database::JournalPolicy::Delete);
    killRoundAfterRound(QStringLiteral("delete"));
    Database::setJournalPolicy(Database::JournalPolicy::ByFileSystem);
}

// Arguments: the catalog folder, a root database file, a tag and a count. Writes count rows tagged
// so into the catalog's base and thumbs files (one transaction each) and into the root database.
LUMORA_TEST_CHILD(sharedWriter)
{
    quietChild();
    const DbIndex db = DbManagerTestAccess::openCatalog(arguments.value(0));
    SimpleDbConnection root;
    if (!root.open(arguments.value(1), Database::FileMode::MustExist))
        return 3;
    const QString tag = arguments.value(2);
    for (int n = 0; n < arguments.value(3).toInt(); ++n) {
        MSqlTransaction transaction(db, true);
        transaction.transaction();
        MSqlQuery &query = *transaction.query();
        for (const char *table : {"main.Shared", "thumbDb.Shared"}) {
            query.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(QLatin1String(table)));
            query.addBindValue(tag);
            query.addBindValue(n);
            if (!query.exec())
                return 4;
        }
        if (!transaction.commit())
            return 5;
        MSqlQuery rootQuery(root, true);
        rootQuery.prepare(QStringLiteral("INSERT INTO Shared VALUES (?, ?)"));
        rootQuery.addBindValue(tag);
        rootQuery.addBindValue(n);
        if (!rootQuery.exec())
            return 6;
    }
    return 0;
}

// Two processes writing one catalog and one root database at once wait for each other's locks:
// nothing is lost or damaged.
TEST(DatabaseDurability, AnotherProcessWritingTheSameFiles)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    QTemporaryDir dir;
    const QString rootFile = QDir(dir.path()).filePath(QStringLiteral("rootdb"));
    for (const QString &file : {catalog.file("base"), catalog.file("thumbs"), rootFile})
        cli(file, QStringLiteral("CREATE TABLE Shared (tag TEXT, n INTEGER);"));
    SimpleDbConnection root;
    ASSERT_TRUE(root.open(rootFile, Database::FileMode::MustExist));

    constexpr int kCount = 150;
    QProcess other;
    lumoratest::startChild(other, "sharedWriter", {catalog.folder(), rootFile, QStringLiteral("child"), QString::number(kCount)});
    ASSERT_TRUE(other.waitForStarted());
    for (int n = 0; n < kCount; ++n) {
        MSqlTransaction transaction(catalog.index(), true);
        ASSERT_TRUE(transaction.transaction());
        for (const char *table : {"main.Shared", "thumbDb.Shared"})
            ASSERT_TRUE(transaction.query()->exec(QStringLiteral("INSERT INTO %1 VALUES ('parent', %2)").arg(QLatin1String(table)).arg(n)));
        ASSERT_TRUE(transaction.commit());
        MSqlQuery rootQuery(root, true);
        ASSERT_TRUE(rootQuery.exec(QStringLiteral("INSERT INTO Shared VALUES ('parent', %1)").arg(n)));
    }
    ASSERT_TRUE(other.waitForFinished(120000));
    EXPECT_EQ(other.exitCode(), 0) << qPrintable(other.readAllStandardError());
    for (const QString &file : {catalog.file("base"), catalog.file("thumbs"), rootFile}) {
        SCOPED_TRACE(qPrintable(file));
        EXPECT_EQ(cli(file, QStringLiteral("PRAGMA integrity_check;")), "ok");
        EXPECT_EQ(cliLines(file, QStringLiteral("SELECT tag, count(DISTINCT n) FROM Shared GROUP BY tag ORDER BY tag;")),
                  QStringList({QStringLiteral("child|%1").arg(kCount), QStringLiteral("parent|%1").arg(kCount)}));
    }
}

namespace {

// Writes one transaction into the catalog's Round tables and prints the error it ends with.
int writeAndReport(const QString &folder, int payloadBytes)
{
    const DbIndex db = DbManagerTestAccess::openCatalog(folder);
    try {
        if (writeRound(db, 99, payloadBytes)) {
            std::printf("no error\n");
            return 2;
        }
        std::printf("a statement failed\n");
        return 3;
    } catch (const MError &error) {
        std::printf("%s\n", qPrintable(error.message()));
        return error.type() == MError::eDatabase ? 0 : 4;
    }
}

} // namespace

// Exit code of a child that cannot become another user here.
constexpr int kCannotDropPrivileges = 77;

// Arguments: the catalog folder. Run as root, becomes an unprivileged user first.
LUMORA_TEST_CHILD(readOnlyWriter)
{
    quietChild();
    if (::geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            return kCannotDropPrivileges;
    }
    return writeAndReport(arguments.value(0), 2000);
}

// Arguments: the catalog folder and the largest file size in bytes.
LUMORA_TEST_CHILD(fullDiskWriter)
{
    quietChild();
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{arguments.value(1).toULongLong(), arguments.value(1).toULongLong()};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 5;
    // More than the limit for each file, and little enough to stay in SQLite's page cache until
    // the commit writes it.
    return writeAndReport(arguments.value(0), 40000);
}

namespace {

// A catalog holding rounds 1 and 2, its write-ahead logs emptied into the files.
void prepareCommitted(lumoratest::TestCatalog &catalog)
{
    createRoundTables(catalog);
    ASSERT_TRUE(writeRound(catalog.index(), 1));
    ASSERT_TRUE(writeRound(catalog.index(), 2));
    for (const char *file : kFiles)
        cli(catalog.file(file), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
}

void expectCommittedOnly(lumoratest::TestCatalog &catalog, const QString &childOutput)
{
    EXPECT_TRUE(childOutput.contains(catalog.folder())) << qPrintable(childOutput);
    const QList<QSet<int>> held = roundsByFile(catalog);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(held[f], QSet<int>({1, 2})) << kFiles[f];
}

} // namespace

// A catalog the process may not write: the write fails with an error naming the catalog and
// SQLite's reason; the committed rounds are intact and the failed one is absent.
TEST(DatabaseDurability, ReadOnlyCatalogFolder)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    prepareCommitted(catalog);
    // The unprivileged child must reach the folder; as another user it may read but not write.
    // Without root, the files and the folder are made read-only instead.
    const bool root = ::geteuid() == 0;
    const QByteArray folder = QFile::encodeName(catalog.folder());
    ASSERT_EQ(::chmod(folder.constData(), root ? 0755 : 0555), 0);
    QStringList files;
    for (const QString &name : QDir(catalog.folder()).entryList(QDir::Files)) {
        files << QDir(catalog.folder()).filePath(name);
        if (!root)
            ::chmod(QFile::encodeName(files.last()).constData(), 0444);
    }

    QProcess child;
    lumoratest::startChild(child, "readOnlyWriter", {catalog.folder()});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    ::chmod(folder.constData(), 0700);
    for (const QString &file : files)
        ::chmod(QFile::encodeName(file).constData(), 0644);
    if (child.exitCode() == kCannotDropPrivileges)
        GTEST_SKIP() << "the child cannot become an unprivileged user here";
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output) << qPrintable(child.readAllStandardError());
    EXPECT_TRUE(output.contains(QLatin1String("attempt to write a readonly database"))) << qPrintable(output);
    expectCommittedOnly(catalog, output);
}

// A disk that fills up while the transaction is written (here, a file size limit): the commit
// fails with an error naming the catalog and the cause; nothing of it is written.
TEST(DatabaseDurability, FullDisk)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    prepareCommitted(catalog);
    QProcess child;
    lumoratest::startChild(child, "fullDiskWriter", {catalog.folder(), QStringLiteral("49152")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output) << qPrintable(child.readAllStandardError());
    EXPECT_TRUE(output.contains(QLatin1String("File too large"))) << qPrintable(output);
    expectCommittedOnly(catalog, output);
}

// A commit that failed on a worker (the disk full) reported the disk error and then held that
// thread for good inside the query, which kept the connection: the GUI thread, waiting for the
// same connection, froze with the box unanswered. The worker now unwinds at once, the user is told
// once what could not be written, and later writes are refused, also once the disk has room again,
// so the file stays as last committed.
TEST(DatabaseDurability, AFailedCommitOnAWorkerLetsGoOfTheConnectionAndStopsWrites)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::FullDisk disk(512);
    LUMORA_REQUIRE_FULL_DISK(disk);
    lumoratest::DiskErrorWatch watch;
    const QString file = disk.filePath(QStringLiteral("list"));
    // Left to leak should the worker never come back, as it never did: it still holds it.
    auto connection = std::make_unique<SimpleDbConnection>();
    ASSERT_TRUE(connection->open(file));
    {
        MSqlQuery query(*connection, true);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Kept (k INTEGER, payload BLOB)")));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Kept (k) VALUES (1)")));
    }
    disk.fill();

    std::atomic<bool> done{false}, threw{false};
    std::thread worker([&done, &threw, connection = connection.get()] {
        try {
            MSqlQuery query(*connection, true);
            query.transaction();
            query.run(QStringLiteral("INSERT INTO Kept (k, payload) VALUES (2, ?)"), {QByteArray(600000, 'x')});
            query.commit();
        } catch (const MError &error) {
            threw = error.type() == MError::eDatabase;
        }
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 30000)
        QTest::qWait(20);
    if (!done) {
        worker.detach();
        (void)connection.release();
        FAIL() << "the worker never came back from the failed commit, holding the connection";
    }
    worker.join();
    EXPECT_TRUE(threw);
    EXPECT_EQ(watch.shown(), 1);
    ASSERT_EQ(watch.prompter().criticals().size(), 1);
    EXPECT_TRUE(watch.prompter().criticals().first().contains(file)) << qPrintable(watch.prompter().criticals().first());

    // Room again, yet nothing more is written in this run.
    disk.empty();
    bool refused = false;
    try {
        MSqlQuery query(*connection, true);
        query.transaction();
        query.run(QStringLiteral("INSERT INTO Kept (k) VALUES (3)"));
        query.commit();
    } catch (const MError &error) {
        refused = error.type() == MError::eDatabase;
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(watch.shown(), 1) << "told once";
    connection.reset();
    EXPECT_EQ(cli(file, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    EXPECT_EQ(cli(file, QStringLiteral("SELECT group_concat(k) FROM Kept;")), QStringLiteral("1"));
}

// The files of a new catalog, made side by side: every missing one is made in the journal mode
// of the folder's policy, with its map of free pages; one already there is left as it is.
TEST(CatalogFiles, MissingFilesMadeInTheFoldersJournalMode)
{
    LUMORA_REQUIRE_SQLITE3();
    for (const auto &[policy, mode] : {std::pair{Database::JournalPolicy::Wal, QStringLiteral("wal")},
                                       std::pair{Database::JournalPolicy::Delete, QStringLiteral("delete")}}) {
        SCOPED_TRACE(qPrintable(mode));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        cli(dir.filePath(QStringLiteral("thumbs")), QStringLiteral("CREATE TABLE Kept (k INTEGER); INSERT INTO Kept VALUES (7);"));
        Database::setJournalPolicy(policy);
        QString error;
        const bool made = Database::createCatalogFiles(dir.path(), &error);
        Database::setJournalPolicy(Database::JournalPolicy::ByFileSystem);
        ASSERT_TRUE(made) << qPrintable(error);
        for (const char *file : kFiles) {
            SCOPED_TRACE(file);
            const QString path = dir.filePath(QString::fromLatin1(file));
            ASSERT_TRUE(QFileInfo::exists(path));
            if (qstrcmp(file, "thumbs") == 0) {
                EXPECT_EQ(cli(path, QStringLiteral("SELECT k FROM Kept;")), QStringLiteral("7"));
                EXPECT_EQ(cli(path, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("delete"));
                continue;
            }
            EXPECT_EQ(cli(path, QStringLiteral("PRAGMA journal_mode;")), mode);
            // 2: incremental.
            EXPECT_EQ(cli(path, QStringLiteral("PRAGMA auto_vacuum;")), QStringLiteral("2"));
            EXPECT_EQ(cli(path, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
        }
    }
}

// A file that cannot be made fails the whole, named in the reason: the first such in the files'
// order, whichever thread ended first.
TEST(CatalogFiles, FirstFileThatCannotBeMadeNamesTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A link into a folder that does not exist where a file should be: nothing can be made there.
    for (const char *taken : {"settings", "meta"})
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("absent/") + QLatin1String(taken)), dir.filePath(QString::fromLatin1(taken))));
    QString error;
    EXPECT_FALSE(Database::createCatalogFiles(dir.path(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot create %1: ").arg(dir.filePath(QStringLiteral("settings"))))) << qPrintable(error);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("base"))).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("thumbs"))).isFile());
}

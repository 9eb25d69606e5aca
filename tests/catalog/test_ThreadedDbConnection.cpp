#include "CatalogTestSupport.h"
#include "ScriptedPrompter.h"

#include "Database.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "ThreadedDbConnection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using lumoratest::cli;

namespace {

// Waits for a state of another thread that no latch can tell (it is inside the connection);
// the limit only turns a hang into a failure.
bool eventually(const std::function<bool()> &condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A thread that has used the catalog once (so it has its connection) and then runs one job when
// told to.
class CatalogThread
{
public:
    CatalogThread(DbIndex index, std::function<void()> job)
        : m_thread([this, index, job = std::move(job)] {
              {
                  MSqlQuery warm(index, false);
                  warm.exec(QStringLiteral("SELECT 1"));
              }
              m_ready.set_value();
              m_go.get_future().wait();
              job();
          })
    {
        m_ready.get_future().wait();
    }
    ~CatalogThread() { join(); }
    void go() { m_go.set_value(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::promise<void> m_ready;
    std::promise<void> m_go;
    std::thread m_thread;
};

int countRows(MSqlQuery &query, const char *table)
{
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Files made while it lives get the journal mode of the policy.
class JournalPolicyScope
{
public:
    explicit JournalPolicyScope(Database::JournalPolicy policy) { Database::setJournalPolicy(policy); }
    ~JournalPolicyScope() { Database::setJournalPolicy(Database::JournalPolicy::ByFileSystem); }
    JournalPolicyScope(const JournalPolicyScope &) = delete;
    JournalPolicyScope &operator=(const JournalPolicyScope &) = delete;
};

// A catalog of WAL files (readers beside the writer), or of rollback-journal ones (the writer
// drains the readers), with a table Scratch in its base file.
template <Database::JournalPolicy kPolicy>
class ConnectionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_catalog.isValid());
        ASSERT_EQ(connection().readsBesideWrites(), kPolicy != Database::JournalPolicy::Delete);
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Scratch (x)")));
    }
    DbIndex db() const { return m_catalog.index(); }
    ThreadedDbConnection &connection() const
    {
        return *static_cast<ThreadedDbConnection *>(DbManager::instance()->connection(db()));
    }

    JournalPolicyScope m_policy{kPolicy};
    lumoratest::TestCatalog m_catalog;
};

using ThreadedDbConnectionTest = ConnectionFixture<Database::JournalPolicy::Wal>;
using RollbackJournalConnectionTest = ConnectionFixture<Database::JournalPolicy::Delete>;

bool ready(std::future<void> &future)
{
    return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// Readers and a writer at once. The writer changes a counter in the base file and one in the meta
// file in each transaction; every reader, within one hold of the catalog, sees both equal.
void readersSeeOneCommittedState(DbIndex db)
{
    {
        MSqlQuery query(db, true);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Counter (n INTEGER)")));
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE metaDb.MetaCounter (n INTEGER)")));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Counter VALUES (0)")));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO MetaCounter VALUES (0)")));
    }
    constexpr int kTransactions = 150;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                MSqlQuery query(db, false);
                query.exec(QStringLiteral("SELECT n FROM Counter"));
                const int base = query.next() ? query.value(0).toInt() : -1;
                // A yield between the two files' reads lets commits fall between them.
                std::this_thread::yield();
                MSqlQuery nested(db, false);
                nested.exec(QStringLiteral("SELECT n FROM MetaCounter"));
                const int meta = nested.next() ? nested.value(0).toInt() : -1;
                if (base != meta || base < 0)
                    ++mismatches;
                ++reads;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < kTransactions; ++i) {
            MSqlTransaction transaction(db, true);
            transaction.transaction();
            transaction.query()->exec(QStringLiteral("UPDATE Counter SET n = n + 1"));
            transaction.query()->exec(QStringLiteral("UPDATE MetaCounter SET n = n + 1"));
            EXPECT_TRUE(transaction.commit());
        }
        done = true;
    });
    writer.join();
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(reads, 0);
    MSqlQuery query(db, false);
    query.exec(QStringLiteral("SELECT n FROM Counter"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), kTransactions);
}

} // namespace

// On WAL files a reader runs while the writer holds an open transaction, and the writer commits
// while the reader still holds the catalog. The reader's hold sees the catalog as it was when it
// first read, in every file: the meta file, first read after the commit, too. Its next hold sees
// the commit.
TEST_F(ThreadedDbConnectionTest, AReaderRunsBesideTheWritersTransactionOnOneSnapshot)
{
    {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE metaDb.MetaScratch (x)")));
    }
    std::promise<void> readBefore;
    std::promise<void> committed;
    std::atomic<int> baseBefore{-2}, metaAfterCommit{-2}, baseNextHold{-2}, metaNextHold{-2};
    CatalogThread reader(db(), [&] {
        {
            MSqlQuery query(db(), false);
            baseBefore = countRows(query, "Scratch");
            readBefore.set_value();
            committed.get_future().wait();
            metaAfterCommit = countRows(query, "MetaScratch");
        }
        MSqlQuery query(db(), false);
        baseNextHold = countRows(query, "Scratch");
        metaNextHold = countRows(query, "MetaScratch");
    });
    {
        MSqlTransaction transaction(db(), true);
        ASSERT_TRUE(transaction.transaction());
        ASSERT_TRUE(transaction.query()->exec(QStringLiteral("INSERT INTO Scratch VALUES (1)")));
        ASSERT_TRUE(transaction.query()->exec(QStringLiteral("INSERT INTO MetaScratch VALUES (1)")));
        EXPECT_EQ(connection().writerState(), ThreadedDbConnection::WriterState::Exclusive);
        reader.go();
        std::future<void> read = readBefore.get_future();
        const bool readerRan = ready(read);
        EXPECT_TRUE(readerRan) << "the reader waited for the write transaction";
        EXPECT_EQ(connection().blockedReaderCount(), 0);
        EXPECT_TRUE(transaction.commit());
        if (!readerRan)
            read.wait();
    }
    committed.set_value();
    reader.join();
    EXPECT_EQ(baseBefore, 0);
    EXPECT_EQ(metaAfterCommit, 0);
    EXPECT_EQ(baseNextHold, 1);
    EXPECT_EQ(metaNextHold, 1);
    EXPECT_EQ(connection().writerState(), ThreadedDbConnection::WriterState::NoWriter);
}

// A write outside any transaction commits at once; a reader holding the catalog since before
// does not see it, and the writer does not wait for that reader.
TEST_F(ThreadedDbConnectionTest, AWriteOutsideATransactionDoesNotWaitForAHoldingReader)
{
    std::promise<void> holding;
    std::promise<void> written;
    std::atomic<int> seenHeld{-2}, seenLater{-2};
    // Its connection first: opening one waits for the readers to go.
    CatalogThread writer(db(), [&] {
        MSqlQuery query(db(), true);
        EXPECT_TRUE(query.exec(QStringLiteral("INSERT INTO Scratch VALUES (1)")));
    });
    std::thread reader([&] {
        {
            MSqlQuery query(db(), false);
            EXPECT_EQ(countRows(query, "Scratch"), 0);
            holding.set_value();
            written.get_future().wait();
            seenHeld = countRows(query, "Scratch");
        }
        MSqlQuery query(db(), false);
        seenLater = countRows(query, "Scratch");
    });
    holding.get_future().wait();
    writer.go();
    writer.join();
    written.set_value();
    reader.join();
    EXPECT_EQ(seenHeld, 0);
    EXPECT_EQ(seenLater, 1);
}

TEST_F(ThreadedDbConnectionTest, ReadersSeeOneCommittedStateWhileAWriterWrites)
{
    readersSeeOneCommittedState(db());
}

TEST_F(RollbackJournalConnectionTest, ReadersSeeOneCommittedStateWhileAWriterWrites)
{
    readersSeeOneCommittedState(db());
}

// With a rollback journal a write waits until the reader that holds the catalog lets go; a thread
// that starts reading meanwhile waits for the draining writer, and then sees its row.
TEST_F(RollbackJournalConnectionTest, WriterWaitsForAReaderAndNewReadersForTheWriter)
{
    // The threads have their connections first: opening one waits for the readers to go.
    std::atomic<bool> written{false};
    CatalogThread writer(db(), [&] {
        MSqlQuery query(db(), true);
        EXPECT_TRUE(query.exec(QStringLiteral("INSERT INTO Scratch VALUES (1)")));
        written = true;
    });
    std::atomic<int> seen{-2};
    CatalogThread late(db(), [&] {
        MSqlQuery query(db(), false);
        seen = countRows(query, "Scratch");
    });
    std::promise<void> letGo;
    std::promise<void> holding;
    std::thread reader([&] {
        MSqlQuery query(db(), false);
        EXPECT_EQ(countRows(query, "Scratch"), 0);
        holding.set_value();
        letGo.get_future().wait();
    });
    holding.get_future().wait();

    writer.go();
    ASSERT_TRUE(eventually([&] { return connection().writerState() == ThreadedDbConnection::WriterState::Draining; }));
    late.go();
    ASSERT_TRUE(eventually([&] { return connection().blockedReaderCount() == 1; }));
    EXPECT_FALSE(written);
    EXPECT_EQ(seen, -2);

    letGo.set_value();
    reader.join();
    writer.join();
    late.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(connection().writerState(), ThreadedDbConnection::WriterState::NoWriter);
}

// A thread's first query opens its connection, which waits until the writer has let go of the
// catalog entirely.
TEST_F(ThreadedDbConnectionTest, ANewConnectionWaitsForTheWriterToLetGo)
{
    std::promise<void> letGo;
    std::promise<void> holding;
    std::thread writer([&] {
        MSqlQuery query(db(), true);
        EXPECT_TRUE(query.exec(QStringLiteral("INSERT INTO Scratch VALUES (1)")));
        holding.set_value();
        letGo.get_future().wait();
    });
    holding.get_future().wait();
    std::atomic<int> seen{-2};
    std::thread fresh([&] {
        MSqlQuery query(db(), false);
        seen = countRows(query, "Scratch");
    });
    ASSERT_TRUE(eventually([&] { return connection().blockedReaderCount() == 1; }));
    EXPECT_EQ(seen, -2);
    letGo.set_value();
    writer.join();
    fresh.join();
    EXPECT_EQ(seen, 1);
}

// lockExclusive keeps readers' statements out; a statement the writer runs outside a transaction
// ends it.
TEST_F(ThreadedDbConnectionTest, ExclusiveLockEndsWithTheWritersNextStatement)
{
    std::atomic<int> seen{-2};
    CatalogThread reader(db(), [&] {
        MSqlQuery query(db(), false);
        seen = countRows(query, "Scratch");
    });
    MSqlQuery query(db(), true);
    query.lockExclusive();
    EXPECT_EQ(connection().writerState(), ThreadedDbConnection::WriterState::Exclusive);
    reader.go();
    ASSERT_TRUE(eventually([&] { return connection().blockedReaderCount() == 1; }));
    EXPECT_EQ(seen, -2);
    EXPECT_EQ(countRows(query, "Scratch"), 0);
    reader.join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(connection().writerState(), ThreadedDbConnection::WriterState::Shared);
}

// A catalog whose file is missing is not opened, and the file is not made: the user is told once,
// however many threads try (from the GUI thread's event loop), and every statement fails.
TEST(ThreadedDbConnectionFiles, AMissingFileIsAnErrorNotANewFile)
{
    lumoratest::TestCatalog made;
    ASSERT_TRUE(made.isValid());
    QTemporaryDir dir;
    for (const char *file : {"base", "settings", "meta"})
        ASSERT_TRUE(QFile::copy(made.file(file), QDir(dir.path()).filePath(QLatin1String(file))));
    const DbIndex index = DbManagerTestAccess::openCatalog(dir.path(), QStringLiteral("Gone"));

    lumoratest::ScriptedPrompter prompter;
    auto tryRead = [&] {
        MSqlQuery query(index, false);
        EXPECT_FALSE(query.exec(QStringLiteral("SELECT count(*) FROM ID")));
    };
    std::thread other(tryRead);
    other.join();
    tryRead();
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.warnings(),
              QStringList{QStringLiteral("Catalog Missing: Could not locate the catalog: Gone (Gone:%1)").arg(dir.path())});
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("thumbs"))));
}

// Folder names are paths, not SQL or URI syntax: quotes, "?", "#", "%" and letters beyond Latin-1.
TEST(ThreadedDbConnectionFiles, CatalogFolderNamesWithSpecialCharacters)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("O'Neil ?x=1#frag %41 日本"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const DbIndex index = DbManagerTestAccess::createCatalog(folder);
    ASSERT_NE(index, DbIndex(0));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"base", "base-shm", "base-wal", "meta", "meta-shm", "meta-wal", "settings", "settings-shm",
                           "settings-wal", "thumbs", "thumbs-shm", "thumbs-wal"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(cli(QDir(folder).filePath(QStringLiteral("base")), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
              "28");
}

TEST(ThreadedDbConnectionDeathTest, CallerErrorsStop)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex index = catalog.index();
    EXPECT_DEATH(
        {
            MSqlQuery query(index, false);
            query.exec(QStringLiteral("INSERT INTO ID (type) VALUES (1)"));
        },
        "Only the catalog's designated writer may write to it");
    EXPECT_DEATH(
        {
            MSqlQuery reading(index, false);
            MSqlQuery writing(index, true);
        },
        "Only a thread's outermost query on a catalog may ask to write");
}

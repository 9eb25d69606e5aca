#include "CatalogTestSupport.h"

#include "DbManager.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <future>
#include <thread>

#include <time.h>

using lumoratest::cli;

namespace {

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// An sqlite3 process that holds the file's write lock (BEGIN EXCLUSIVE, a row written) from
// construction until release(), then commits. Its own thread talks to it, so the test thread is
// free to wait for the lock.
class OtherProcessLock
{
public:
    explicit OtherProcessLock(const QString &file)
        : m_thread([this, file] {
              QProcess sqlite;
              sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
              sqlite.waitForStarted();
              sqlite.write("BEGIN EXCLUSIVE;\nINSERT INTO Scratch VALUES ('other');\n.print locked\n");
              while (!sqlite.readAllStandardOutput().contains("locked") && sqlite.state() == QProcess::Running)
                  sqlite.waitForReadyRead(100);
              m_locked.set_value();
              m_release.get_future().wait();
              sqlite.write("COMMIT;\n.quit\n");
              sqlite.closeWriteChannel();
              sqlite.waitForFinished(60000);
              m_error = QString::fromUtf8(sqlite.readAllStandardError());
          })
    {
        m_locked.get_future().wait();
    }
    ~OtherProcessLock() { release(); }
    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
        EXPECT_EQ(m_error, "");
    }

private:
    std::promise<void> m_locked;
    std::promise<void> m_release;
    QString m_error;
    std::thread m_thread;
};

class BusyHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        ASSERT_TRUE(m_catalog.isValid());
        MSqlQuery query(m_catalog.index(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Scratch (x)")));
    }
    void TearDown() override { DbManager::busy()->setGiveUpAfter(MSqlQueryBusyHandler::kDefaultGiveUpAfter); }

    QString rows() { return cli(m_catalog.file("base"), QStringLiteral("SELECT x FROM Scratch ORDER BY x;")); }

    lumoratest::TestCatalog m_catalog;
};

} // namespace

// The writer sleeps while the other process holds the lock (using next to no processor time),
// then writes once the lock is free; both rows are there.
TEST_F(BusyHandlerTest, AWriterWaitsForAnotherProcessWithoutSpinning)
{
    OtherProcessLock other(m_catalog.file("base"));
    std::thread releaser([&] {
        const auto start = std::chrono::steady_clock::now();
        while (DbManager::busy()->waiting() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Long enough that a spinning wait would burn a good part of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        other.release();
    });
    const double cpuBefore = threadCpuMilliseconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    MSqlTransaction transaction(m_catalog.index(), true);
    ASSERT_TRUE(transaction.transaction());
    EXPECT_TRUE(transaction.query()->exec(QStringLiteral("INSERT INTO Scratch VALUES ('ours')")));
    EXPECT_TRUE(transaction.commit());
    const double cpu = threadCpuMilliseconds() - cpuBefore;
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    releaser.join();
    EXPECT_GE(wall, std::chrono::milliseconds(400));
    EXPECT_LT(cpu, 100.0) << "the wait spun";
    EXPECT_EQ(rows(), "other\nours");
}

// Past the limit the write fails clearly: the disk error, and an error naming the catalog and
// SQLite's reason. Nothing of it is written, and the catalog works on once the lock is gone.
TEST_F(BusyHandlerTest, PastTheLimitTheWriteFailsClearly)
{
    DbManager::busy()->setGiveUpAfter(std::chrono::milliseconds(200));
    lumoratest::DiskErrorWatch watch;
    {
        OtherProcessLock other(m_catalog.file("base"));
        MSqlTransaction transaction(m_catalog.index(), true);
        ASSERT_TRUE(transaction.transaction());
        try {
            transaction.query()->exec(QStringLiteral("INSERT INTO Scratch VALUES ('ours')"));
            ADD_FAILURE() << "no error";
        } catch (const MError &error) {
            EXPECT_EQ(error.type(), MError::eDatabase);
            EXPECT_TRUE(error.message().contains(m_catalog.folder())) << qPrintable(error.message());
            EXPECT_TRUE(error.message().contains(QLatin1String("database is locked"))) << qPrintable(error.message());
        }
    }
    EXPECT_EQ(watch.shown(), 1);
    EXPECT_EQ(rows(), "other");

    MSqlQuery query(m_catalog.index(), true);
    EXPECT_TRUE(query.exec(QStringLiteral("INSERT INTO Scratch VALUES ('later')")));
    EXPECT_EQ(rows(), "later\nother");
}

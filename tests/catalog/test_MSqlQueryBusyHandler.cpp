#include "CatalogTestSupport.h"

#include "AssetHub.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "ImportPreviewTable.h"
#include "ListWriteBacklog.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"
#include "OtherProcessLock.h"
#include "ScriptedPrompter.h"
#include "XmpExportTable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

using lumoratest::cli;
using lumoratest::OtherProcessLock;

namespace {

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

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
    void TearDown() override
    {
        DbManager::busy()->setGiveUpAfter(MSqlQueryBusyHandler::kDefaultGiveUpAfter);
        DbManager::busy()->setAskPastLimit(false);
    }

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

// Past the limit, with nobody to ask (a tool, a test), the write fails clearly: the disk error,
// and an error naming the catalog and SQLite's reason. Nothing of it is written, and the catalog works on once the lock is gone.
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

namespace {

// Records the busy file questions and answers them when the test says.
class BusyFilePrompter : public lumoratest::ScriptedPrompter
{
public:
    struct Offer
    {
        QString title;
        QString text;
        std::function<bool()> stillWaiting;
        std::function<void(bool)> answered;
    };
    void offerRetryOrWait(const QString &title, const QString &text, std::function<bool()> stillWaiting,
                          std::function<void(bool retry)> answered) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_offers.push_back({title, text, std::move(stillWaiting), std::move(answered)});
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return int(m_offers.size());
    }
    Offer offer(int i)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_offers.at(size_t(i));
    }
    // Waits for the i-th question (from 0) as long as the writer is not done.
    bool waitForOffer(int i, const std::atomic<bool> &done)
    {
        while (count() <= i && !done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return count() > i;
    }

private:
    std::mutex m_lock;
    std::vector<Offer> m_offers;
};

// The busy handler as the program sets it, its whole wait cut to 200 ms: a busy file is asked
// about, and the GUI thread's list writes go through the backlog, which starts with none kept.
class BusyListTest : public BusyHandlerTest
{
protected:
    void SetUp() override
    {
        BusyHandlerTest::SetUp();
        if (IsSkipped())
            return;
        DbManager::busy()->setGiveUpAfter(std::chrono::milliseconds(200));
        DbManager::busy()->setAskPastLimit(true);
        ASSERT_TRUE(ListWriteBacklog::serves());
        ASSERT_EQ(backlog.kept(), 0);
    }

    lumoratest::DiskErrorWatch watch;
    BusyFilePrompter prompter;
    ListWriteBacklog &backlog = ListWriteBacklog::instance();
};

} // namespace

// Another program holds the catalog list past the wait while a sidecar write is queued on a
// worker: the user is asked, the question naming the list's file; Retry asks again after another
// wait, Wait asks no more; once the file is free the queued row lands, the questions go by
// themselves, and there is no disk error (the program does not close).
TEST_F(BusyHandlerTest, PastTheLimitTheUserIsToldWhichFileIsBusyAndTheWriteLandsOnceItIsFree)
{
    DbManager::busy()->setGiveUpAfter(std::chrono::milliseconds(200));
    DbManager::busy()->setAskPastLimit(true);
    lumoratest::DiskErrorWatch watch;
    BusyFilePrompter prompter;
    const QString list = globals->getUserHome().qstring() + QStringLiteral("/rootdb");
    ASSERT_TRUE(QFileInfo::exists(list));
    XmpExportTable &queue = *CatalogTables::instance().mxmpExportTable();
    const DbID master(m_catalog.index(), 4242);
    // Catalogs opened before in this process may have rows of their own waiting.
    const int waitingBefore = queue.countWaiting();
    std::atomic<bool> done{false};
    bool queued = false;
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        std::thread writer([&] {
            queued = queue.addMaster(master, false);
            done = true;
        });
        ASSERT_TRUE(prompter.waitForOffer(0, done)) << "the write ended without a question";
        const BusyFilePrompter::Offer first = prompter.offer(0);
        EXPECT_TRUE(first.text.contains(list)) << qPrintable(first.text);
        EXPECT_TRUE(first.stillWaiting());
        EXPECT_FALSE(done.load()) << "the write waits for the file";

        first.answered(true);
        ASSERT_TRUE(prompter.waitForOffer(1, done)) << "a retry on a file still held asks again";
        EXPECT_FALSE(first.stillWaiting());
        const BusyFilePrompter::Offer second = prompter.offer(1);
        second.answered(false);
        // Several whole waits: none asks again after Wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(prompter.count(), 2);
        EXPECT_FALSE(done.load());

        other.release();
        writer.join();
        EXPECT_FALSE(second.stillWaiting());
    }
    EXPECT_TRUE(queued);
    EXPECT_EQ(queue.countWaiting(), waitingBefore + 1);
    EXPECT_EQ(cli(list, QStringLiteral("SELECT count(*) FROM MXmpExport WHERE id = 4242 AND inflight = 0;")), "1");
    EXPECT_FALSE(AssetHub::writesStopped());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(prompter.criticals().isEmpty()) << qPrintable(prompter.criticals().join(u'\n'));
    EXPECT_TRUE(queue.removeMaster(master));
}

namespace {

// Turns the event loop until done() or the guard passes (a fault must fail the test, not hang it).
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

// The GUI thread never waits out the list another program holds: its writes (a sidecar queued, the
// same master's removal, another master queued, a preview row) return at once and are kept in
// their order; its event loop keeps turning, and the question naming the list's file comes from
// it; the end's flush cannot write them while the file is held. Once the file is free they land in
// order (read back by sqlite3): the removed master is gone, the other master and the preview wait,
// the question has gone and the backlog's listeners heard of it; no disk error.
TEST_F(BusyListTest, OnTheGuiThreadABusyListKeepsTheWritesAndTheWindowTurns)
{
    auto heard = std::make_shared<std::atomic<int>>(0);
    backlog.onWritten([heard] { heard->fetch_add(1); });
    const QString list = globals->getUserHome().qstring() + QStringLiteral("/rootdb");
    ASSERT_TRUE(QFileInfo::exists(list));
    XmpExportTable &queue = *CatalogTables::instance().mxmpExportTable();
    ImportPreviewTable &previews = *CatalogTables::instance().importPreviewTable();
    const DbID removed(m_catalog.index(), 4343);
    const DbID kept(m_catalog.index(), 4344);
    const DbID version(m_catalog.index(), 4345);
    const QString sidecarRows = QStringLiteral("SELECT id FROM MXmpExport WHERE id IN (4343, 4344) ORDER BY id;");
    const QString previewRows = QStringLiteral("SELECT id FROM ImportPreview WHERE id = 4345;");
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);

        // Should the writes wait for the file after all, the lock goes after a while, so that the
        // test fails rather than hangs.
        std::promise<void> returned;
        std::thread watchdog([&other, future = returned.get_future()] {
            if (future.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
                other.release();
        });
        EXPECT_TRUE(queue.addMaster(removed, false));
        EXPECT_TRUE(queue.removeMaster(removed));
        EXPECT_TRUE(queue.addMaster(kept, false));
        EXPECT_TRUE(previews.addVersion(version, QUuid(), false));
        // Taken off nothing while the file is held, and no wait for it.
        EXPECT_FALSE(queue.grabNextMaster().isValid());
        returned.set_value();
        watchdog.join();
        ASSERT_EQ(backlog.kept(), 4) << "the writes waited for the file";

        ASSERT_TRUE(spinUntil([&] { return prompter.count() > 0; })) << "no question about the busy file";
        EXPECT_GT(ticks, 0) << "the event loop stood still";
        const BusyFilePrompter::Offer first = prompter.offer(0);
        EXPECT_TRUE(first.text.contains(list)) << qPrintable(first.text);
        EXPECT_TRUE(first.stillWaiting());
        // Wait: no more questions over several whole waits, and the loop turns on.
        first.answered(false);
        EXPECT_FALSE(first.stillWaiting());
        const int ticksBefore = ticks;
        QElapsedTimer span;
        span.start();
        spinUntil([&] { return span.elapsed() >= 700; });
        EXPECT_EQ(prompter.count(), 1);
        EXPECT_GT(ticks, ticksBefore);
        EXPECT_EQ(backlog.kept(), 4);
        EXPECT_FALSE(backlog.flush(std::chrono::milliseconds(50)));
        EXPECT_EQ(cli(list, sidecarRows), "");
        EXPECT_EQ(heard->load(), 0);
        other.release();
    }
    ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; })) << "the kept writes never landed";
    EXPECT_EQ(cli(list, sidecarRows), "4344");
    EXPECT_EQ(cli(list, previewRows), "4345");
    EXPECT_EQ(heard->load(), 1);
    EXPECT_TRUE(backlog.flush(std::chrono::milliseconds(50)));
    EXPECT_EQ(watch.shown(), 0);
    EXPECT_FALSE(AssetHub::writesStopped());
    EXPECT_TRUE(prompter.criticals().isEmpty()) << qPrintable(prompter.criticals().join(u'\n'));
    EXPECT_TRUE(queue.removeMaster(kept));
    EXPECT_TRUE(previews.removeVersion(version));
}

// Past a short wait the write fails at once, and that is no disk error: the caller keeps it.
TEST_F(BusyHandlerTest, AShortWaitGivesUpUnaskedAndIsNoDiskError)
{
    DbManager::busy()->setAskPastLimit(true);
    lumoratest::DiskErrorWatch watch;
    BusyFilePrompter prompter;
    {
        OtherProcessLock other(m_catalog.file("base"));
        const MSqlQueryBusyHandler::ShortWait wait(std::chrono::milliseconds(50));
        MSqlTransaction transaction(m_catalog.index(), true);
        ASSERT_TRUE(transaction.transaction());
        EXPECT_THROW(transaction.query()->exec(QStringLiteral("INSERT INTO Scratch VALUES ('ours')")), MError);
        EXPECT_TRUE(MSqlQueryBusyHandler::ShortWait::gaveUp());
    }
    EXPECT_FALSE(MSqlQueryBusyHandler::ShortWait::gaveUp());
    EXPECT_EQ(watch.shown(), 0);
    EXPECT_EQ(prompter.count(), 0);
    EXPECT_FALSE(AssetHub::writesStopped());
    EXPECT_EQ(rows(), "other");
}

namespace {

QString listFile()
{
    return globals->getUserHome().qstring() + QStringLiteral("/rootdb");
}

} // namespace

// A run ends (its flush fails, and it forgets what it kept) while another program still holds
// the list: Export XMP's rows for two masters and a preview row are in no table then. The next
// start, once the file is free, runs them before anything else: sqlite3 reads both masters in
// Export XMP's queue and the version in the preview queue, and the kept file is gone; a later
// start finds nothing to run.
TEST_F(BusyListTest, WritesKeptAtTheEndOfARunLandAtTheNextStart)
{
    const QString list = listFile();
    XmpExportTable &exports = *CatalogTables::instance().xmpExportTable();
    ImportPreviewTable &previews = *CatalogTables::instance().importPreviewTable();
    const DbID first(m_catalog.index(), 4401);
    const DbID second(m_catalog.index(), 4402);
    const DbID version(m_catalog.index(), 4403);
    const QString guid = DbManager::guidOf(m_catalog.index()).toString(QUuid::WithBraces);
    const QString exportRows =
        QStringLiteral("SELECT db || ' ' || id || ' ' || inflight FROM XmpExport WHERE id IN (4401, 4402) ORDER BY id;");
    const QString previewRows = QStringLiteral("SELECT db || ' ' || id FROM ImportPreview WHERE id = 4403;");
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        lumoratest::ReleaseIfStuck watchdog(other);
        EXPECT_TRUE(exports.addMasters({first, second}, false));
        EXPECT_TRUE(previews.addVersion(version, QUuid(), false));
        watchdog.returned();
        ASSERT_EQ(backlog.kept(), 2) << "the writes waited for the file";
        EXPECT_TRUE(QFileInfo::exists(backlog.keptFile()));
        EXPECT_EQ(backlog.keptFileError(), QString());
        EXPECT_EQ(backlog.keptExportXmp().value(DbManager::guidOf(m_catalog.index())), 2);
        // The end: the list is still held.
        EXPECT_FALSE(backlog.flush(std::chrono::milliseconds(50)));
        backlog.forget();
        EXPECT_EQ(backlog.kept(), 0);
        other.release();
    }
    // Nothing reached the list in that run.
    EXPECT_EQ(cli(list, exportRows), "");
    EXPECT_EQ(cli(list, previewRows), "");

    // The next start.
    EXPECT_EQ(backlog.replayKept(), 2);
    EXPECT_EQ(cli(list, exportRows), QStringLiteral("%1 4401 0\n%1 4402 0").arg(guid));
    EXPECT_EQ(cli(list, previewRows), QStringLiteral("%1 4403").arg(guid));
    EXPECT_FALSE(QFileInfo::exists(backlog.keptFile()));
    EXPECT_EQ(backlog.replayKept(), 0);
    EXPECT_EQ(exports.countWaiting(), 2);

    EXPECT_EQ(watch.shown(), 0);
    EXPECT_FALSE(AssetHub::writesStopped());
    EXPECT_TRUE(exports.removeMaster(first));
    EXPECT_TRUE(exports.removeMaster(second));
    EXPECT_TRUE(previews.removeVersion(version));
}

// A run killed just after its kept writes landed, before it removed their file: the next start
// runs none of them again. The kept removal of a master, run again, would take off the row the
// user queued at once after it landed; each landed write recorded its number in the list, and the
// start leaves it out (sqlite3 reads the row still queued).
TEST_F(BusyListTest, AKeptWriteThatLandedIsNotRunAgainByTheNextStart)
{
    const QString list = listFile();
    XmpExportTable &exports = *CatalogTables::instance().xmpExportTable();
    const DbID master(m_catalog.index(), 4501);
    const QString rows = QStringLiteral("SELECT id FROM XmpExport WHERE id = 4501;");
    ASSERT_TRUE(exports.addMaster(master, false));
    QByteArray leftByTheKill;
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        EXPECT_TRUE(exports.removeMaster(master));
        ASSERT_EQ(backlog.kept(), 1);
        QFile file(backlog.keptFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        leftByTheKill = file.readAll();
        other.release();
    }
    ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; })) << "the kept write never landed";
    EXPECT_FALSE(QFileInfo::exists(backlog.keptFile()));
    EXPECT_EQ(cli(list, rows), "");
    ASSERT_TRUE(exports.addMaster(master, false));
    EXPECT_EQ(cli(list, rows), "4501");
    {
        QFile file(backlog.keptFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(leftByTheKill), leftByTheKill.size());
    }

    EXPECT_EQ(backlog.replayKept(), 0);
    EXPECT_EQ(cli(list, rows), "4501");
    EXPECT_FALSE(QFileInfo::exists(backlog.keptFile()));
    EXPECT_TRUE(exports.removeMaster(master));
}

// This computer's folder of a movable path, set while another program holds the list, is kept
// and the run ends: the next start stores it (sqlite3 reads the one row). The two statements
// reach the list's movable-path rows only: a kept file that names another key of the list's
// Info (the station's id) with them changes nothing there.
TEST_F(BusyListTest, AThisComputersFolderKeptAtTheEndOfARunIsStoredAtTheNextStart)
{
    const QString list = listFile();
    const QString key = QStringLiteral("remap|{00000000-0000-0000-0000-00000000beef}|{key}");
    const QString rows = QStringLiteral("SELECT value FROM Info WHERE key = '%1';").arg(key);
    const QString station = QStringLiteral("SELECT value FROM Info WHERE key = 'StationID';");
    cli(list, QStringLiteral("INSERT INTO Info (key, value) VALUES ('%1', '/before');").arg(key));
    const QString stationBefore = cli(list, station);
    ASSERT_FALSE(stationBefore.isEmpty());
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        lumoratest::ReleaseIfStuck watchdog(other);
        EXPECT_TRUE(ListWriteBacklog::write(ListWrite(ListWrite::Statement::RemoveLocalFolder, {{key}})));
        EXPECT_TRUE(ListWriteBacklog::write(ListWrite(ListWrite::Statement::AddLocalFolder, {{key, QStringLiteral("/after")}})));
        watchdog.returned();
        EXPECT_FALSE(watchdog.fired());
        ASSERT_EQ(backlog.kept(), 2);
        EXPECT_FALSE(backlog.flush(std::chrono::milliseconds(50)));
        backlog.forget();
        other.release();
    }
    EXPECT_EQ(cli(list, rows), "/before");
    // A damaged or hand-made file that aims the same statements at the station's id.
    {
        QFile file(backlog.keptFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonArray writes = document.value(QStringLiteral("writes")).toArray();
        writes.append(QJsonObject{{QStringLiteral("statement"), QStringLiteral("removeLocalFolder")},
                                  {QStringLiteral("rows"), QJsonArray{QJsonArray{QStringLiteral("StationID")}}},
                                  {QStringLiteral("number"), 98}});
        writes.append(QJsonObject{{QStringLiteral("statement"), QStringLiteral("addLocalFolder")},
                                  {QStringLiteral("rows"), QJsonArray{QJsonArray{QStringLiteral("StationID"), QStringLiteral("x")}}},
                                  {QStringLiteral("number"), 99}});
        document.insert(QStringLiteral("writes"), writes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = QJsonDocument(document).toJson();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    EXPECT_EQ(backlog.replayKept(), 4);
    EXPECT_EQ(cli(list, rows), "/after");
    EXPECT_EQ(cli(list, station), stationBefore);
    cli(list, QStringLiteral("DELETE FROM Info WHERE key = '%1';").arg(key));
    // The mark of the made-up numbers would leave out this process's later kept writes.
    cli(list, QStringLiteral("DELETE FROM Info WHERE key = '%1';").arg(ListWrite::landedKey()));
    EXPECT_EQ(watch.shown(), 0);
}

// A disk error stops every write while an Export XMP row is kept (another program held the
// list); the list is let go and the end's flush tries the write: it stays kept, and the kept file
// holds it, so that the next start makes it (sqlite3 reads the row). Before, the flush counted
// the refused write as done and removed the kept file: the row was lost.
TEST_F(BusyListTest, AWriteKeptWhenADiskErrorStopsTheWritesStaysForTheNextStart)
{
    const QString list = listFile();
    XmpExportTable &exports = *CatalogTables::instance().xmpExportTable();
    const DbID master(m_catalog.index(), 4951);
    const QString rows = QStringLiteral("SELECT id FROM XmpExport WHERE id = 4951;");
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        EXPECT_TRUE(exports.addMaster(master, false));
        ASSERT_EQ(backlog.kept(), 1);
        AssetHub::diskError(QStringLiteral("a full disk, for the test"));
        ASSERT_TRUE(AssetHub::writesStopped());
        other.release();
    }
    EXPECT_FALSE(backlog.flush(std::chrono::milliseconds(50))) << "a refused write counted as landed";
    EXPECT_EQ(backlog.kept(), 1);
    EXPECT_TRUE(QFileInfo::exists(backlog.keptFile())) << "the kept file went with the write in it";
    // A write of the GUI thread after the disk error is kept too, rather than thrown at its caller.
    const DbID later(m_catalog.index(), 4952);
    EXPECT_NO_THROW(EXPECT_TRUE(exports.addMaster(later, false)));
    EXPECT_EQ(backlog.kept(), 2);
    EXPECT_EQ(cli(list, rows), "");
    backlog.forget();

    // The next start, writes allowed again.
    AssetHub::setShutdown(AssetHub::setShutdown({}));
    ASSERT_FALSE(AssetHub::writesStopped());
    EXPECT_EQ(backlog.replayKept(), 2);
    EXPECT_EQ(cli(list, QStringLiteral("SELECT id FROM XmpExport WHERE id IN (4951, 4952) ORDER BY id;")), "4951\n4952");
    EXPECT_FALSE(QFileInfo::exists(backlog.keptFile()));
    EXPECT_TRUE(exports.removeMaster(master));
    EXPECT_TRUE(exports.removeMaster(later));
}

// A kept file that is not whole (a disk that filled while it was written by another program, a
// hand edit) stops no start: it is set aside under a name that says so, and nothing runs.
TEST_F(BusyHandlerTest, AnUnreadableKeptFileIsSetAsideAndTheStartGoesOn)
{
    ListWriteBacklog &backlog = ListWriteBacklog::instance();
    const QFileInfo kept(backlog.keptFile());
    {
        QFile file(kept.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write("{\"run\": \"{x}\", \"writes\": [{\"statement\": \"queueSid"), 0);
    }
    EXPECT_EQ(backlog.replayKept(), -1);
    EXPECT_FALSE(kept.exists());
    const QStringList aside = kept.dir().entryList({kept.fileName() + QStringLiteral(".unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFile::remove(kept.dir().filePath(aside.first())));
    EXPECT_EQ(backlog.replayKept(), 0);
}

// Export XMP's cancel and the catalog entries (a new catalog listed and mounted) on the GUI thread
// while another program holds the list: each returns at once (the catalog opens), nothing is in
// the list yet; once the file is free they land in their order: sqlite3 reads the catalog's row,
// mounted, at its folder, whose id the open catalog has taken, and no waiting Export XMP row.
TEST_F(BusyListTest, TheCancelAndTheCatalogEntriesOfTheGuiThreadDoNotWaitForABusyList)
{
    const QString list = listFile();
    XmpExportTable &exports = *CatalogTables::instance().xmpExportTable();
    ASSERT_TRUE(exports.addMasters({DbID(m_catalog.index(), 4601), DbID(m_catalog.index(), 4602)}, false));
    const QString exportRows = QStringLiteral("SELECT id FROM XmpExport WHERE id IN (4601, 4602) ORDER BY id;");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("Listed while busy"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QUuid guid = QUuid::createUuid();
    const QString row = QStringLiteral("SELECT id || '|' || url || '|' || mounted FROM DB WHERE guid = '%1';").arg(guid.toString());
    DbManager *manager = DbManager::instance();
    DbIndex index = 0;
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        lumoratest::ReleaseIfStuck watchdog(other);
        EXPECT_TRUE(exports.removeAll());
        index = manager->open(QStringLiteral("Busy"), QStringLiteral("Busy"), guid, folder, true, false, true);
        if (index != 0)
            manager->mount(index);
        watchdog.returned();
        ASSERT_NE(index, DbIndex(0));
        ASSERT_EQ(backlog.kept(), 3) << "the writes waited for the file";
        EXPECT_EQ(manager->spec(index).databaseId(), 0u);
        EXPECT_TRUE(manager->isMounted(index));
        EXPECT_EQ(cli(list, row), "");
        EXPECT_EQ(cli(list, exportRows), "4601\n4602");
        other.release();
    }
    ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; })) << "the kept writes never landed";
    EXPECT_EQ(cli(list, exportRows), "");
    const QString listed = cli(list, row);
    EXPECT_EQ(listed.section(u'|', 1), folder + QStringLiteral("|true"));
    EXPECT_EQ(QString::number(manager->spec(index).databaseId()), listed.section(u'|', 0, 0));
    EXPECT_NE(manager->spec(index).databaseId(), 0u);

    // Unmounted while the list is held again: by the guid the row follows once the file is free.
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        lumoratest::ReleaseIfStuck watchdog(other);
        manager->unmount(index);
        watchdog.returned();
        EXPECT_EQ(backlog.kept(), 1);
        other.release();
    }
    ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; }));
    EXPECT_EQ(cli(list, row).section(u'|', 2), QStringLiteral("false"));
    EXPECT_EQ(watch.shown(), 0);
    EXPECT_FALSE(AssetHub::writesStopped());
}

// A catalog entry kept while another program holds the list, which the list refuses once it is
// free (that program left a trigger that refuses every change of the catalogs' rows): the user is
// told, without waiting, naming the list's file, the write and SQLite's reason; the write goes (a
// refusal does not pass with time) and the row is as it was.
TEST_F(BusyListTest, AKeptWriteTheListRefusesOnceFreeIsToldOf)
{
    const QString list = listFile();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("Refused once free"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QUuid guid = QUuid::createUuid();
    DbManager *manager = DbManager::instance();
    const DbIndex index = manager->open(QStringLiteral("Refused"), QStringLiteral("Refused"), guid, folder, true, false, true);
    ASSERT_NE(index, DbIndex(0));
    manager->mount(index);
    const QString row = QStringLiteral("SELECT mounted FROM DB WHERE guid = '%1';").arg(guid.toString());
    ASSERT_EQ(cli(list, row), "true");
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\nCREATE TRIGGER refusedByTest BEFORE UPDATE ON DB BEGIN "
                                     "SELECT RAISE(ABORT, 'refused by the test'); END;\n");
        lumoratest::ReleaseIfStuck watchdog(other);
        manager->unmount(index);
        watchdog.returned();
        EXPECT_EQ(backlog.kept(), 1);
        EXPECT_TRUE(prompter.detailedWarnings().isEmpty()) << "kept is no failure";
        other.release();
    }
    ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; }));
    cli(list, QStringLiteral("DROP TRIGGER refusedByTest;"));
    const QStringList told = prompter.detailedWarnings();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("Catalog List Not Written: "))) << qPrintable(told.first());
    EXPECT_TRUE(told.first().contains(list)) << qPrintable(told.first());
    // What was not written, in plain words; the statement's key only in the details.
    const QString text = told.first().section(u'\n', 0, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("the catalog \u201cRefused\u201d at %1 marked as unmounted").arg(folder)))
        << qPrintable(text);
    EXPECT_FALSE(text.contains(QLatin1String("mountCatalog"))) << qPrintable(text);
    EXPECT_TRUE(told.first().contains(QLatin1String("mountCatalog"))) << qPrintable(told.first());
    EXPECT_TRUE(told.first().contains(QLatin1String("refused by the test"))) << qPrintable(told.first());
    EXPECT_EQ(cli(list, row), "true");
    EXPECT_FALSE(QFileInfo::exists(backlog.keptFile()));
    EXPECT_EQ(watch.shown(), 0);
}

// Import jobs made on the GUI thread while another program holds the list: each returns at once
// as it will be stored, the watchdog never letting the file go; job() answers it meanwhile, and
// jobs() (the import manager's listing, which starts the workers that read the rows) neither
// lists it nor waits. The kept file holds the job that is to survive the run, not the temporary
// one. Once the file is free both rows land (read by sqlite3) and the import manager is told,
// once a job, only then, with the job listed by jobs().
TEST_F(BusyListTest, AnImportJobMadeOnTheGuiThreadIsKeptAndToldOfOnlyOnceItsRowIsThere)
{
    const QString list = listFile();
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    const QUuid catalog = DbManager::guidOf(m_catalog.index());
    const QUuid lasting = QUuid::createUuid();
    const QUuid temporary = QUuid::createUuid();
    // What the import manager would find when told: the uids jobs() lists.
    QList<QList<QUuid>> listedWhenTold;
    ImportJobTable::setJobAddedHook([&] {
        QList<QUuid> listed;
        for (const ImportJobTable::ImportJob &job : jobs.jobs(-1))
            listed << job.uid();
        listedWhenTold << listed;
    });
    const QString rows = QStringLiteral("SELECT uid || '|' || tmp || '|' || data FROM ImportJob WHERE uid IN ('%1', '%2') "
                                        "ORDER BY tmp;")
                             .arg(lasting.toString(QUuid::WithBraces), temporary.toString(QUuid::WithBraces));
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        lumoratest::ReleaseIfStuck watchdog(other);
        const ImportJobTable::ImportJob made =
            jobs.createJob(ImportJobTable::ImportJob(catalog, false, MString("folder 'a'")), lasting);
        jobs.createJob(ImportJobTable::ImportJob(catalog, true, MString("files")), temporary);
        const QList<ImportJobTable::ImportJob> listed = jobs.jobs(-1);
        const ImportJobTable::ImportJob looked = jobs.job(lasting);
        watchdog.returned();
        EXPECT_FALSE(watchdog.fired()) << "a write or read waited for the file";
        EXPECT_EQ(made.uid(), lasting);
        EXPECT_EQ(made.db(), catalog);
        EXPECT_EQ(made.state(), ImportJobTable::Created);
        EXPECT_FALSE(made.tmp());
        EXPECT_EQ(made.data(), "folder 'a'");
        EXPECT_EQ(looked.uid(), lasting);
        EXPECT_TRUE(listed.isEmpty());
        EXPECT_EQ(backlog.kept(), 2);
        EXPECT_TRUE(listedWhenTold.isEmpty()) << "told before its row was there";

        QFile kept(backlog.keptFile());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        QStringList keptJobs;
        for (const QJsonValue &write : QJsonDocument::fromJson(kept.readAll()).object().value("writes").toArray()) {
            if (write.toObject().value("statement").toString() == QLatin1String("createImportJob"))
                keptJobs << write.toObject().value("rows").toArray().at(0).toArray().at(0).toString();
        }
        EXPECT_EQ(keptJobs, QStringList{lasting.toString(QUuid::WithBraces)});
        EXPECT_EQ(cli(list, rows), "");
        other.release();
    }
    ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; })) << "the kept rows never landed";
    ImportJobTable::setJobAddedHook({});
    EXPECT_EQ(cli(list, rows), lasting.toString(QUuid::WithBraces) + QStringLiteral("|0|folder 'a'\n")
                                   + temporary.toString(QUuid::WithBraces) + QStringLiteral("|1|files"));
    ASSERT_EQ(listedWhenTold.size(), 2);
    EXPECT_TRUE(listedWhenTold[0].contains(lasting));
    EXPECT_TRUE(listedWhenTold[1].contains(temporary));
    EXPECT_EQ(jobs.job(lasting).data(), "folder 'a'");
    EXPECT_TRUE(jobs.removeJob(jobs.job(lasting)));
    EXPECT_TRUE(jobs.removeJob(jobs.job(temporary)));
    EXPECT_EQ(watch.shown(), 0);
}

// Import jobs made on the GUI thread while another program holds the list and cancelled before
// their rows landed (the window's browse when the user turns to another folder): job() and jobs()
// know them no more, and the import manager is never told of them; once their rows could land,
// none is in the list (read by sqlite3), whether the list is let go in this run or the run ends
// first and the next start replays what it kept (the lasting job's row before, its removal
// after). No warning. A job the backlog does not keep is not the table's to cancel.
TEST_F(BusyListTest, AnImportJobCancelledBeforeItsRowLandedIsNeverToldOfNorLeftInTheList)
{
    const struct
    {
        const char *what;
        bool runEndsFirst;
    } cases[] = {
            {"the list is let go in this run", false},
            {"the run ends before the list is let go", true},
    };
    const QString list = listFile();
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    const QUuid catalog = DbManager::guidOf(m_catalog.index());
    int told = 0;
    ImportJobTable::setJobAddedHook([&] { ++told; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QUuid lasting = QUuid::createUuid();
        const QUuid temporary = QUuid::createUuid();
        const QString rows = QStringLiteral("SELECT uid FROM ImportJob WHERE uid IN ('%1', '%2');")
                                 .arg(lasting.toString(QUuid::WithBraces), temporary.toString(QUuid::WithBraces));
        told = 0;
        {
            OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
            lumoratest::ReleaseIfStuck watchdog(other);
            jobs.createJob(ImportJobTable::ImportJob(catalog, false, MString("folder")), lasting);
            jobs.createJob(ImportJobTable::ImportJob(catalog, true, MString("browse")), temporary);
            ASSERT_EQ(jobs.job(lasting).uid(), lasting);
            EXPECT_TRUE(jobs.cancelKept(lasting));
            EXPECT_TRUE(jobs.cancelKept(temporary));
            EXPECT_FALSE(jobs.cancelKept(temporary)) << "cancelled once";
            EXPECT_FALSE(jobs.cancelKept(QUuid::createUuid()));
            EXPECT_TRUE(jobs.job(lasting).uid().isNull());
            EXPECT_TRUE(jobs.job(temporary).uid().isNull());
            watchdog.returned();
            EXPECT_FALSE(watchdog.fired()) << "a write waited for the file";
            if (c.runEndsFirst) {
                EXPECT_FALSE(backlog.flush(std::chrono::milliseconds(50)));
                backlog.forget();
            }
            other.release();
        }
        if (c.runEndsFirst)
            EXPECT_GT(backlog.replayKept(), 0);
        else
            ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; })) << "the kept writes never landed";
        EXPECT_EQ(cli(list, rows), "");
        EXPECT_FALSE(QFileInfo::exists(backlog.keptFile()));
        for (const ImportJobTable::ImportJob &job : jobs.jobs(-1))
            EXPECT_TRUE(job.uid() != lasting && job.uid() != temporary);
        EXPECT_EQ(told, 0);
    }
    ImportJobTable::setJobAddedHook({});

    // A job whose row landed at once is the import manager's to cancel, not the table's.
    const QUuid landed = QUuid::createUuid();
    ASSERT_EQ(jobs.createJob(ImportJobTable::ImportJob(catalog, true, MString("browse")), landed).uid(), landed);
    EXPECT_FALSE(jobs.cancelKept(landed));
    EXPECT_EQ(jobs.job(landed).uid(), landed);
    EXPECT_TRUE(jobs.removeJob(jobs.job(landed)));
    EXPECT_TRUE(prompter.detailedWarnings().isEmpty()) << qPrintable(prompter.detailedWarnings().join(u'\n'));
    EXPECT_EQ(watch.shown(), 0);
}

// Another thread of the program that waits out the held list holds the list's connection all
// that while; a write of the GUI thread is kept rather than waited behind it, the question comes
// once (from the waiting thread), and both writes land once the file is free.
TEST_F(BusyListTest, TheGuiThreadKeepsItsWriteWhileAnotherThreadWaitsOutTheList)
{
    const QString list = listFile();
    XmpExportTable &queue = *CatalogTables::instance().mxmpExportTable();
    const DbID fromWorker(m_catalog.index(), 4701);
    const DbID fromWindow(m_catalog.index(), 4702);
    const QString rows = QStringLiteral("SELECT id FROM MXmpExport WHERE id IN (4701, 4702) ORDER BY id;");
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        std::atomic<bool> workerLanded{false};
        std::thread worker([&] { workerLanded = queue.addMaster(fromWorker, false); });
        // The worker asks once its whole wait has passed: it is inside its query then.
        const bool asked = spinUntil([&] { return prompter.count() > 0; });
        {
            lumoratest::ReleaseIfStuck watchdog(other);
            EXPECT_TRUE(queue.addMaster(fromWindow, false));
            watchdog.returned();
            // Kept after the file was let go looks like kept at once: the name of the list's file
            // in the log took the connection's mutex and waited behind the worker.
            EXPECT_FALSE(watchdog.fired()) << "the GUI thread's write waited behind the other thread";
        }
        EXPECT_TRUE(asked) << "the waiting thread never asked";
        EXPECT_EQ(backlog.kept(), 1) << "the GUI thread's write waited behind the other thread";
        QElapsedTimer span;
        span.start();
        spinUntil([&] { return span.elapsed() >= 700; });
        EXPECT_EQ(prompter.count(), 1) << "the busy file was asked about twice";
        other.release();
        worker.join();
        EXPECT_TRUE(workerLanded);
    }
    ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; })) << "the kept write never landed";
    EXPECT_EQ(cli(list, rows), "4701\n4702");
    EXPECT_EQ(watch.shown(), 0);
    EXPECT_TRUE(queue.removeMaster(fromWorker));
    EXPECT_TRUE(queue.removeMaster(fromWindow));
}

// Another thread of the program waits out the list another program holds, and holds the list's
// connection all that while: the GUI thread's reads of the list do not wait behind it. The
// waiting sidecars' count (what the own sidecar writer shows on that thread) and the queue's rows
// give what was read last, which sqlite3 reads too (the worker's row is not in yet); a grab takes
// nothing; the catalog's remappings stay as they are; none of it waits until the watchdog lets the
// file go. Once the file is free the counts are read afresh (sqlite3 counts three).
TEST_F(BusyListTest, TheGuiThreadsReadsDoNotWaitBehindAnotherThreadThatWaitsOutTheList)
{
    const QString list = listFile();
    XmpExportTable &queue = *CatalogTables::instance().mxmpExportTable();
    cli(list, QStringLiteral("DELETE FROM MXmpExport;"));
    const QString waiting = QStringLiteral("SELECT count(*) FROM MXmpExport WHERE inflight = 0;");
    ASSERT_TRUE(queue.addMasters({DbID(m_catalog.index(), 4801), DbID(m_catalog.index(), 4802)}, false));
    ASSERT_EQ(cli(list, waiting), "2");
    ASSERT_EQ(queue.countWaiting(), 2);
    ASSERT_EQ(queue.count(), 2);
    const QString before = DbManager::instance()->expandFilesystemPath(m_catalog.index(), MString(QStringLiteral("/a/b"))).qstring();
    {
        OtherProcessLock other(list, "BEGIN EXCLUSIVE;\n");
        std::thread worker([&] { queue.addMaster(DbID(m_catalog.index(), 4803), false); });
        const bool asked = spinUntil([&] { return prompter.count() > 0; });
        {
            lumoratest::ReleaseIfStuck watchdog(other);
            EXPECT_EQ(queue.countWaiting(), 2);
            EXPECT_EQ(queue.count(), 2);
            EXPECT_FALSE(queue.grabNextMaster().isValid());
            DbManager::instance()->reloadPathRemappings(m_catalog.index());
            EXPECT_EQ(DbManager::instance()->expandFilesystemPath(m_catalog.index(), MString(QStringLiteral("/a/b"))).qstring(),
                      before);
            watchdog.returned();
            EXPECT_FALSE(watchdog.fired()) << "a read of the GUI thread waited behind the other thread";
        }
        EXPECT_TRUE(asked) << "the waiting thread never asked";
        EXPECT_EQ(cli(list, waiting), "2");
        other.release();
        worker.join();
    }
    ASSERT_TRUE(spinUntil([&] { return backlog.kept() == 0; })) << "the backlog never heard the list was free";
    EXPECT_EQ(cli(list, waiting), "3");
    EXPECT_EQ(queue.countWaiting(), 3);
    EXPECT_EQ(queue.count(), 3);
    EXPECT_EQ(watch.shown(), 0);
    cli(list, QStringLiteral("DELETE FROM MXmpExport;"));
}

// The numbers a kept file holds come back as integers only where a double holds them exactly: a
// damaged file's huge or fractional number is none, never an undefined conversion.
TEST(ListWriteTest, AKeptNumberIsAWholeNumberOrNone)
{
    const struct
    {
        QJsonValue value;
        std::optional<qint64> expected;
    } cases[] = {
            {QJsonValue(4344), 4344},
            {QJsonValue(-3), -3},
            {QJsonValue(0), 0},
            {QJsonValue(9007199254740992.0), Q_INT64_C(9007199254740992)},
            {QJsonValue(5.5), std::nullopt},
            {QJsonValue(1e300), std::nullopt},
            {QJsonValue(-1e19), std::nullopt},
            {QJsonValue(QStringLiteral("12")), std::nullopt},
            {QJsonValue(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListWrite::wholeNumber(c.value), c.expected) << qPrintable(QJsonDocument(QJsonArray{c.value}).toJson());
}

// Every statement a kept write can be, as the user hears of it when the list refuses it once
// free: in plain words (never the statement's key), naming the catalog by its name and folder
// while it is open and by its guid when it is not, and what the rows hold (how many pictures, the
// folder, the movable path). The warning's text names the list's file and what was not written;
// its details keep SQLite's reason and the key.
TEST(ListWriteTest, EachKeptStatementIsToldInPlainWordsAndTheWarningNamesIt)
{
    const lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbSpec spec = DbManager::instance()->spec(catalog.index());
    const QString guid = spec.guid().toString();
    const QString named = QStringLiteral("\u201c%1\u201d at %2").arg(spec.localName().qstring(), catalog.folder());
    // The start's catalog, which has its row in the list.
    const DbSpec listed = DbManager::instance()->spec(DbManager::instance()->mountedDbs().value(0));
    ASSERT_NE(listed.databaseId(), 0u);
    const QString gone = QUuid::createUuid().toString(QUuid::WithBraces);
    const QString job = QUuid::createUuid().toString(QUuid::WithBraces);
    const QString key = QStringLiteral("remap|%1|/Volumes/Photos").arg(guid);
    using S = ListWrite::Statement;
    const struct
    {
        S statement;
        QList<QVariantList> rows;
        QStringList words;
    } cases[] = {
            {S::QueuePreview, {{guid, 11, job, 0}, {guid, 12, job, 0}}, {"2 picture(s)", named, "previews"}},
            {S::RemovePreview, {{guid, 11}}, {"1 picture(s)", named, "taken off"}},
            {S::FinishPreview, {{gone, 11}}, {"1 preview(s)", gone, "made"}},
            {S::QueueSidecar, {{guid, 21, 0}, {gone, 22, 0}, {guid, 23, 0}}, {"3 master(s)", "2 catalogs", "Export XMP"}},
            {S::RemoveSidecar, {{guid, 21}}, {"1 master(s)", named, "taken off", "Export XMP"}},
            {S::FinishSidecar, {{guid, 21}}, {named, "written by Export XMP"}},
            {S::DropWaitingSidecars, {{}}, {"cancel of Export XMP", "still waiting"}},
            {S::QueueOwnSidecar, {{guid, 31, 0}}, {"1 master(s)", named, "sidecars"}},
            {S::RemoveOwnSidecar, {{guid, 31}}, {named, "taken off", "sidecars"}},
            {S::FinishOwnSidecar, {{guid, 31}}, {named, "sidecars written"}},
            {S::DropWaitingOwnSidecars, {{}}, {"still waiting", "sidecars"}},
            {S::ListCatalog, {{"Trip 2026", "Trip 2026", gone, "/photos/Trip 2026", gone}},
             {"\u201cTrip 2026\u201d", "added", "/photos/Trip 2026"}},
            {S::UnlistCatalog, {{qint64(listed.databaseId())}}, {QStringLiteral("\u201c%1\u201d at %2").arg(listed.localName().qstring(), listed.url().qstring()), "taken off the list"}},
            {S::UnlistCatalog, {{qint64(987654)}}, {"987654", "taken off the list"}},
            {S::UnlistCatalogByGuid, {{gone}}, {gone, "taken off the list"}},
            {S::MountCatalog, {{"true", guid, qint64(spec.databaseId())}}, {named, "mounted", "each start"}},
            {S::MountCatalog, {{"false", guid, qint64(spec.databaseId())}}, {named, "unmounted", "next start"}},
            {S::MoveCatalog, {{"/photos/Moved", guid, qint64(spec.databaseId())}}, {named, "/photos/Moved"}},
            {S::RemoveLocalFolder, {{key}}, {"this computer's folder", "\u201c/Volumes/Photos\u201d", named, "cleared"}},
            {S::AddLocalFolder, {{key, "/mnt/photos"}}, {"this computer's folder /mnt/photos", "\u201c/Volumes/Photos\u201d", named}},
            {S::CreateImportJob, {{job, guid, 0, 0, "data", job}}, {"import into", named}},
            {S::CreateImportJob, {{job, gone, 0, 1, "data", job}}, {"files opened or of a folder browsed", gone}},
            {S::RemoveImportJob, {{job}}, {"import job cancelled"}},
            {S::Probe, {{}}, {"whether the list is free"}},
    };
    // Every statement has its case.
    QSet<int> described;
    for (const auto &c : cases)
        described.insert(int(c.statement));
    for (int statement = 0; statement <= int(S::Probe); ++statement)
        EXPECT_TRUE(described.contains(statement)) << ListWrite(S(statement), {{}}).name().toStdString() << " has no case";

    const QString list = QStringLiteral("/home/photographer/.local/share/Lumora Pro/rootdb");
    for (const auto &c : cases) {
        const ListWrite write(c.statement, c.rows);
        const QString description = write.description();
        SCOPED_TRACE((write.name() + QStringLiteral(": ") + description).toStdString());
        EXPECT_FALSE(description.isEmpty());
        EXPECT_FALSE(description.contains(write.name(), Qt::CaseInsensitive)) << "the key, not plain words";
        for (const QString &word : c.words)
            EXPECT_TRUE(description.contains(word)) << word.toStdString();
        const QString text = ListWriteBacklog::notWrittenText(list, write);
        EXPECT_TRUE(text.startsWith(QStringLiteral("A change to the catalog list ") + list)) << qPrintable(text);
        EXPECT_TRUE(text.contains(description)) << qPrintable(text);
        EXPECT_FALSE(text.contains(write.name())) << qPrintable(text);
        const QString details = ListWriteBacklog::notWrittenDetails(write, QStringLiteral("database or disk is full"));
        EXPECT_TRUE(details.contains(QLatin1String("database or disk is full"))) << qPrintable(details);
        EXPECT_TRUE(details.contains(write.name())) << qPrintable(details);
    }
}

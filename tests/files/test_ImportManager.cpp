#include "AssetTestSupport.h"
#include "CatalogTestSupport.h"
#include "WorkQueueTestSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "ImportJobTable.h"
#include "ImportManager.h"
#include "ListWriteBacklog.h"
#include "MSqlQuery.h"
#include "MSqlQueryBusyHandler.h"
#include "OtherProcessLock.h"
#include "ScriptedPrompter.h"
#include "TMMangler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

using assettest::TestAsset;

using librarytest::rootStatement;

namespace {

// A stand-in for the folder import's job asset: it never runs by itself and records a cancel.
class JobDouble : public TestAsset, public ImportJobCancel
{
public:
    using TestAsset::TestAsset;
    void setCancel(bool cancel) override { cancelled = cancel; }
    bool cancelled = false;
};

class ImportManagerTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rootStatement(QStringLiteral("DELETE FROM ImportJob"));
        ImportManager::setJobMaker([this](const QUuid &uid) -> Asset * {
            m_started << uid;
            return new JobDouble(&assettest::lastingAllocator(), BaseAssetPtr(), assettest::manualResource());
        });
        m_manager = std::make_unique<ImportManager>();
        m_manager->init();
    }
    void TearDown() override
    {
        m_manager.reset();
        ImportManager::setJobMaker(ImportManager::JobMaker());
        rootStatement(QStringLiteral("DELETE FROM ImportJob"));
    }

    // Records a job; the table tells the manager, which starts it on the next pass of events.
    QUuid record(bool tmp)
    {
        const QUuid uid = QUuid::createUuid();
        const ImportJobTable::ImportJob made = CatalogTables::instance().importJobTable()->createJob(
            ImportJobTable::ImportJob(DbManager::guidOf(db()), tmp, MString()), uid);
        EXPECT_EQ(made.uid(), uid);
        return uid;
    }
    static void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    JobDouble *job(const QUuid &uid) { return dynamic_cast<JobDouble *>(m_manager->runningJob(uid).asset()); }
    int priorityOf(const QUuid &uid)
    {
        JobDouble *asset = job(uid);
        return asset ? asset->priority() : -1;
    }
    void complete(const QUuid &uid, int error)
    {
        const BaseAssetPtr asset = m_manager->runningJob(uid);
        ASSERT_FALSE(asset.isNull());
        TMMangler::instance().processTasks(assettest::manualResource(), 1000);
        m_manager->assetComplete(asset, error);
    }
    bool recorded(const QUuid &uid)
    {
        return !CatalogTables::instance().importJobTable()->job(uid).uid().isNull();
    }

    std::unique_ptr<ImportManager> m_manager;
    QList<QUuid> m_started;
};

// Two temporary jobs run at once; the third starts when one of them ends and its records go.
TEST_F(ImportManagerTest, TemporaryJobsTwoAtATime)
{
    const QUuid a = record(true), b = record(true), c = record(true);
    drain();
    EXPECT_EQ(m_started, (QList<QUuid>{a, b}));
    EXPECT_EQ(m_manager->runningTemporaryJobs(), 2);
    complete(a, 0);
    EXPECT_FALSE(recorded(a));
    drain();
    EXPECT_EQ(m_started, (QList<QUuid>{a, b, c}));
    EXPECT_EQ(m_manager->runningTemporaryJobs(), 2);
}

// Other jobs all start at the base priority; the top job runs 1000 above, set before its start
// or while it runs, and a new top lowers the old one.
TEST_F(ImportManagerTest, PrioritiesAndTheTopJob)
{
    const QUuid a = record(false), b = record(false);
    const QUuid later = QUuid::createUuid();
    m_manager->setTopJob(later);
    drain();
    EXPECT_EQ(m_started, (QList<QUuid>{a, b}));
    EXPECT_EQ(priorityOf(a), 120000);
    EXPECT_EQ(priorityOf(b), 120000);
    m_manager->setTopJob(a);
    EXPECT_EQ(priorityOf(a), 121000);
    m_manager->setTopJob(b);
    EXPECT_EQ(priorityOf(a), 120000);
    EXPECT_EQ(priorityOf(b), 121000);
    m_manager->setTopJob(later);
    CatalogTables::instance().importJobTable()->createJob(
        ImportJobTable::ImportJob(DbManager::guidOf(db()), false, MString()), later);
    drain();
    EXPECT_EQ(priorityOf(later), 121000);
    EXPECT_EQ(priorityOf(b), 120000);
}

// Cancel reaches only a running job, which then goes with its records; a failed job keeps its
// records, is not started again in this run, and starts after a restart.
TEST_F(ImportManagerTest, CancelAndFailure)
{
    m_manager->cancelJob(QUuid::createUuid()); // not running: nothing happens
    const QUuid cancelled = record(false), failing = record(false);
    drain();
    m_manager->cancelJob(cancelled);
    ASSERT_NE(job(cancelled), nullptr);
    EXPECT_TRUE(job(cancelled)->cancelled);
    EXPECT_FALSE(job(failing)->cancelled);
    complete(cancelled, 1);
    EXPECT_FALSE(recorded(cancelled));

    complete(failing, 1);
    EXPECT_TRUE(recorded(failing));
    m_manager->jobAdded();
    drain();
    EXPECT_EQ(m_started.count(failing), 1) << "not again in this run";

    ASSERT_TRUE(CatalogTables::instance().importJobTable()->cleanUp(true)); // the next start
    m_manager = std::make_unique<ImportManager>();
    m_manager->init();
    drain();
    EXPECT_EQ(m_started.count(failing), 2);
    EXPECT_NE(m_manager->runningJob(failing).asset(), nullptr);
}

// The end of the program stops the browses (and their records go, as a cancel's do) and starts
// no browse recorded afterwards; an import into a catalog runs on and is still started.
TEST_F(ImportManagerTest, TheEndStopsTheBrowsesOnly)
{
    const QUuid browse = record(true), import = record(false);
    drain();
    m_manager->endTemporaryJobs();
    ASSERT_NE(job(browse), nullptr);
    ASSERT_NE(job(import), nullptr);
    EXPECT_TRUE(job(browse)->cancelled);
    EXPECT_FALSE(job(import)->cancelled);
    complete(browse, 0);
    EXPECT_FALSE(recorded(browse));

    const QUuid lateBrowse = record(true), lateImport = record(false);
    drain();
    EXPECT_FALSE(m_started.contains(lateBrowse));
    EXPECT_TRUE(m_started.contains(lateImport));
    EXPECT_EQ(m_manager->runningTemporaryJobs(), 0);
}

// A job of a catalog that is not open stays recorded and does not start.
TEST_F(ImportManagerTest, JobsOfAnUnopenedCatalogWait)
{
    const librarytest::UnopenedCatalog unopened;
    const QUuid away = unopened.guid;
    const QUuid uid = QUuid::createUuid();
    CatalogTables::instance().importJobTable()->createJob(ImportJobTable::ImportJob(away, false, MString()), uid);
    drain();
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_TRUE(recorded(uid));
}

// Jobs whose rows landed but which are not running, cancelled as the window cancels its browse
// job when the user turns to another folder: one recorded and cancelled before the manager's next
// pass of events, and a third browse job waiting behind two running ones, never start (the
// waiting one not when a place frees either) and their rows go (read by sqlite3); a failed job's
// cancel leaves its row for the next start, as its end did.
TEST_F(ImportManagerTest, AJobCancelledBeforeItStartsNeverStartsAndItsRowGoes)
{
    LUMORA_REQUIRE_SQLITE3();
    const QString list = DbManager::rootDb().path();
    const auto rows = [&list](const QUuid &uid) {
        return lumoratest::cli(list, QStringLiteral("SELECT count(*) FROM ImportJob WHERE uid = '%1';")
                                         .arg(uid.toString(QUuid::WithBraces)));
    };
    const QUuid failed = record(false);
    drain();
    complete(failed, 1);
    const QUuid a = record(true), b = record(true);
    drain();
    ASSERT_EQ(m_started, (QList<QUuid>{failed, a, b}));
    const QUuid waiting = record(true);
    const QUuid landed = record(false);
    m_manager->cancelJob(landed);
    drain();
    EXPECT_EQ(m_started, (QList<QUuid>{failed, a, b})) << "the landed job started";
    m_manager->cancelJob(waiting);
    m_manager->cancelJob(failed);
    complete(a, 0);
    drain();
    EXPECT_EQ(m_started, (QList<QUuid>{failed, a, b})) << "the waiting job started when a place freed";
    for (const QUuid &uid : {landed, waiting}) {
        EXPECT_FALSE(recorded(uid));
        EXPECT_EQ(m_manager->runningJob(uid).asset(), nullptr);
        EXPECT_EQ(rows(uid), QStringLiteral("0"));
    }
    EXPECT_EQ(rows(failed), QStringLiteral("1")) << "a failed job is tried again at the next start";
}

// The window's browse job, made while another program holds the catalog list (its row kept in
// the list's backlog), and cancelled before the row landed, as the window does when the user
// turns to another folder: it never starts, nothing asks or warns, and once the list is free its
// row is not there (read by sqlite3); a job made beside it and not cancelled starts then.
TEST_F(ImportManagerTest, AJobCancelledBeforeItsRowLandedNeverStarts)
{
    LUMORA_REQUIRE_SQLITE3();
    struct BusyHandlerAsTheProgramSetsIt
    {
        BusyHandlerAsTheProgramSetsIt()
        {
            DbManager::busy()->setGiveUpAfter(std::chrono::milliseconds(200));
            DbManager::busy()->setAskPastLimit(true);
        }
        ~BusyHandlerAsTheProgramSetsIt()
        {
            DbManager::busy()->setGiveUpAfter(MSqlQueryBusyHandler::kDefaultGiveUpAfter);
            DbManager::busy()->setAskPastLimit(false);
        }
    } busy;
    ASSERT_TRUE(ListWriteBacklog::serves());
    ListWriteBacklog &backlog = ListWriteBacklog::instance();
    ASSERT_EQ(backlog.kept(), 0);
    lumoratest::ScriptedPrompter prompter;
    const QString list = DbManager::rootDb().path();
    QUuid browse;
    QUuid other;
    {
        lumoratest::OtherProcessLock held(list, "BEGIN EXCLUSIVE;\n");
        lumoratest::ReleaseIfStuck watchdog(held);
        browse = record(true);
        other = record(false);
        m_manager->cancelJob(browse);
        drain();
        watchdog.returned();
        EXPECT_FALSE(watchdog.fired()) << "the jobs' rows waited for the file";
        EXPECT_GE(backlog.kept(), 2);
        EXPECT_TRUE(m_started.isEmpty());
        EXPECT_FALSE(recorded(browse)) << "a cancelled job is no job";
        EXPECT_TRUE(recorded(other));
        held.release();
    }
    QElapsedTimer guard;
    guard.start();
    while ((backlog.kept() > 0 || m_started.isEmpty()) && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    drain();
    EXPECT_EQ(backlog.kept(), 0) << "the kept rows never landed";
    EXPECT_EQ(m_started, QList<QUuid>{other});
    EXPECT_EQ(m_manager->runningJob(browse).asset(), nullptr);
    EXPECT_EQ(lumoratest::cli(list, QStringLiteral("SELECT count(*) FROM ImportJob WHERE uid = '%1';")
                                        .arg(browse.toString(QUuid::WithBraces))),
              QStringLiteral("0"));
    EXPECT_EQ(lumoratest::cli(list, QStringLiteral("SELECT count(*) FROM ImportJob WHERE uid = '%1';")
                                        .arg(other.toString(QUuid::WithBraces))),
              QStringLiteral("1"));
    EXPECT_TRUE(prompter.detailedWarnings().isEmpty()) << qPrintable(prompter.detailedWarnings().join(u'\n'));
    EXPECT_TRUE(prompter.criticals().isEmpty()) << qPrintable(prompter.criticals().join(u'\n'));
}

} // namespace

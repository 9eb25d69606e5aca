#include "AssetTestSupport.h"
#include "CatalogTestSupport.h"
#include "WorkQueueTestSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "TMMangler.h"
#include "XmpExportTable.h"
#include "XmpManager.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>
#include <vector>

using assettest::TestAsset;

using librarytest::rootStatement;
using librarytest::rootValue;

namespace {

// Writers that run only when the test runs them, so the counts can be read between masters.
class XmpManagerTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clearTables();
        // The masters the queues name have their rows: a failed write of a master its catalog no
        // longer holds is dropped.
        MSqlQuery query(db(), true);
        for (quint64 id = 1; id <= 10; ++id) {
            ASSERT_TRUE(query.run(QStringLiteral("INSERT OR IGNORE INTO Master (id, remove) VALUES (?, 0)"), {qint64(id)}));
            if (query.numRowsAffected() == 1)
                m_madeMasters << qint64(id);
        }
    }
    void TearDown() override
    {
        clearTables();
        MSqlQuery query(db(), true);
        for (const QVariant &id : std::as_const(m_madeMasters))
            EXPECT_TRUE(query.run(QStringLiteral("DELETE FROM Master WHERE id = ?"), {id}));
    }
    static void clearTables()
    {
        rootStatement(QStringLiteral("DELETE FROM XmpExport"));
        rootStatement(QStringLiteral("DELETE FROM MXmpExport"));
    }

    std::unique_ptr<XmpManager> manager(bool own)
    {
        auto made = std::make_unique<XmpManager>(own, [this](const DbID &master, bool) -> Asset * {
            m_written << master;
            auto *writer = new TestAsset(&assettest::lastingAllocator(), BaseAssetPtr(), m_resource);
            m_writers.push_back(BaseAssetPtr(writer));
            return writer;
        });
        made->init();
        return made;
    }
    // Runs the current writer and tells the manager it completed with the error.
    void completeWriter(XmpManager &manager, int error = 0)
    {
        ASSERT_FALSE(m_writers.empty());
        TMMangler::instance().processTasks(m_resource, 1000);
        manager.assetComplete(m_writers.back(), error);
    }
    DbID master(quint64 id) const { return DbID(db(), id); }
    XmpExportTable &standard() { return *CatalogTables::instance().xmpExportTable(); }
    XmpExportTable &own() { return *CatalogTables::instance().mxmpExportTable(); }

    TMResource *m_resource = assettest::manualResource();
    QVariantList m_madeMasters;
    QList<DbID> m_written;
    std::vector<BaseAssetPtr> m_writers;
};

// Three masters (one queued twice) are written one after another; the counts follow each
// completion; an addition while a writer runs only recounts; a new run starts its count afresh.
TEST_F(XmpManagerTest, MastersOneAtATime)
{
    for (bool ownXmp : {false, true}) {
        SCOPED_TRACE(ownXmp);
        XmpExportTable &table = ownXmp ? own() : standard();
        m_written.clear();
        ASSERT_TRUE(table.addMasters({master(1), master(2)}, false));
        ASSERT_TRUE(table.addMaster(master(1), false));
        const std::unique_ptr<XmpManager> jobs = manager(ownXmp);
        EXPECT_EQ(jobs->name(), ownXmp ? QStringLiteral("Save Settings") : QStringLiteral("Export XMP"));
        EXPECT_EQ(jobs->remaining(), 2);
        ASSERT_TRUE(table.addMaster(master(3), false));
        jobs->itemAdded();
        EXPECT_EQ(m_written.size(), 1) << "one writer at a time";
        struct Step {
            int remaining, completed;
        };
        const Step steps[] = {{3, 0}, {2, 1}, {1, 2}, {0, 3}};
        for (const Step &step : steps) {
            EXPECT_EQ(jobs->remaining(), step.remaining);
            EXPECT_EQ(jobs->completed(), step.completed);
            EXPECT_EQ(jobs->totalJobs(), 3);
            EXPECT_EQ(jobs->isFinished(), step.remaining == 0);
            if (step.remaining)
                completeWriter(*jobs);
        }
        EXPECT_EQ(m_written, (QList<DbID>{master(1), master(2), master(3)}));
        EXPECT_EQ(table.count(), 0);
        EXPECT_TRUE(jobs->isIdle());

        ASSERT_TRUE(table.addMaster(master(4), false));
        jobs->itemAdded();
        EXPECT_EQ(jobs->completed(), 0);
        EXPECT_EQ(jobs->remaining(), 1);
        completeWriter(*jobs);
        EXPECT_EQ(jobs->completed(), 1);
    }
}

// The standard job's cancel drops the nine waiting rows; the running writer finishes its master
// and the job ends finished and cancelled. The own job ignores cancel.
TEST_F(XmpManagerTest, Cancel)
{
    QList<DbID> ten;
    for (quint64 id = 1; id <= 10; ++id)
        ten << master(id);
    ASSERT_TRUE(standard().addMasters(ten, false));
    ASSERT_TRUE(own().addMasters(ten, false));
    const std::unique_ptr<XmpManager> jobs = manager(false);
    const std::unique_ptr<XmpManager> ownJobs = manager(true);
    EXPECT_TRUE(jobs->isCancelable());
    EXPECT_FALSE(ownJobs->isCancelable());

    jobs->cancel();
    EXPECT_EQ(standard().count(), 1);
    EXPECT_TRUE(jobs->isCancelled());
    EXPECT_EQ(jobs->currentMaster(), master(1));
    const BaseAssetPtr standardWriter = m_writers.front();
    TMMangler::instance().processTasks(m_resource, 1000);
    jobs->assetComplete(standardWriter, 0);
    EXPECT_EQ(standard().count(), 0);
    EXPECT_EQ(jobs->remaining(), 0);
    EXPECT_TRUE(jobs->isFinished());
    EXPECT_TRUE(jobs->isCancelled());

    ownJobs->cancel();
    EXPECT_FALSE(ownJobs->isCancelled());
    EXPECT_EQ(own().count(), 10);
    EXPECT_EQ(ownJobs->remaining(), 10);
}

// A failing writer's row stays in flight: the run goes on without it, counting it done, and the
// next start writes it again.
TEST_F(XmpManagerTest, FailedWriterIsWrittenAtTheNextStart)
{
    ASSERT_TRUE(own().addMasters({master(1), master(2)}, false));
    {
        const std::unique_ptr<XmpManager> jobs = manager(true);
        completeWriter(*jobs, 1);
        EXPECT_EQ(jobs->currentMaster(), master(2));
        completeWriter(*jobs);
        EXPECT_EQ(jobs->remaining(), 0);
        EXPECT_EQ(jobs->completed(), 2);
        EXPECT_TRUE(jobs->isFinished());
        EXPECT_EQ(rootValue(QStringLiteral("SELECT id || '|' || inflight FROM MXmpExport")), QStringLiteral("1|1"));
    }
    ASSERT_TRUE(own().cleanUp()); // the next start
    m_written.clear();
    const std::unique_ptr<XmpManager> again = manager(true);
    EXPECT_EQ(m_written, QList<DbID>{master(1)});
    completeWriter(*again);
    EXPECT_EQ(own().count(), 0);
}

// A failed write of a master that its catalog no longer holds (gone between two runs) leaves
// the queue, where one whose master is there stays for the next start.
TEST_F(XmpManagerTest, AFailedWriteOfAGoneMasterLeavesTheQueue)
{
    const DbID gone = master(999999);
    ASSERT_TRUE(own().addMasters({gone, master(3)}, true));
    const std::unique_ptr<XmpManager> jobs = manager(true);
    completeWriter(*jobs, 1);
    completeWriter(*jobs, 1);
    EXPECT_TRUE(jobs->isFinished());
    EXPECT_EQ(rootValue(QStringLiteral("SELECT group_concat(id || '|' || inflight) FROM MXmpExport")), QStringLiteral("3|1"));
    ASSERT_TRUE(own().cleanUp()); // the next start
    EXPECT_EQ(rootValue(QStringLiteral("SELECT group_concat(id || '|' || inflight || '|' || tmp) FROM MXmpExport")),
              QStringLiteral("3|0|1"));
}

// A master queued again while its writer runs (an undo while the rating it undoes is being
// written) is written once more after that writer: the running writer may have read the state
// before the change, and the sidecar would keep it. A master queued again after its writer
// failed is tried again in this run, since the change is new.
TEST_F(XmpManagerTest, AMasterQueuedWhileWrittenIsWrittenAgain)
{
    for (bool ownXmp : {false, true}) {
        SCOPED_TRACE(ownXmp);
        XmpExportTable &table = ownXmp ? own() : standard();
        m_written.clear();
        ASSERT_TRUE(table.addMaster(master(1), false));
        const std::unique_ptr<XmpManager> jobs = manager(ownXmp);
        ASSERT_EQ(jobs->currentMaster(), master(1));
        ASSERT_TRUE(table.addMaster(master(1), false));
        jobs->itemAdded();
        EXPECT_EQ(m_written.size(), 1) << "one writer at a time";
        completeWriter(*jobs);
        EXPECT_EQ(m_written, (QList<DbID>{master(1), master(1)}));
        EXPECT_EQ(rootValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(ownXmp ? "MXmpExport" : "XmpExport")),
                  QStringLiteral("1"));
        completeWriter(*jobs, 1);
        EXPECT_EQ(rootValue(QStringLiteral("SELECT inflight FROM %1").arg(ownXmp ? "MXmpExport" : "XmpExport")),
                  QStringLiteral("1"));
        ASSERT_TRUE(table.addMaster(master(1), false));
        jobs->itemAdded();
        EXPECT_EQ(m_written.size(), 3) << "a new change tries the failed master again";
        completeWriter(*jobs);
        EXPECT_EQ(table.count(), 0);
        EXPECT_TRUE(jobs->isFinished());
    }
}

// Rows of a catalog that is not open stay queued and are not counted as remaining.
TEST_F(XmpManagerTest, RowsOfAnUnopenedCatalogStay)
{
    const librarytest::UnopenedCatalog unopened;
    const QUuid away = unopened.guid;
    rootStatement(QStringLiteral("INSERT INTO XmpExport (db, id, tmp, inflight) VALUES (?, 7, 0, 0)"), {away.toString()});
    ASSERT_TRUE(standard().addMaster(master(1), false));
    const std::unique_ptr<XmpManager> jobs = manager(false);
    EXPECT_EQ(jobs->remaining(), 1);
    completeWriter(*jobs);
    EXPECT_EQ(jobs->remaining(), 0);
    EXPECT_TRUE(jobs->isFinished());
    EXPECT_EQ(m_written, QList<DbID>{master(1)});
    EXPECT_EQ(rootValue(QStringLiteral("SELECT id FROM XmpExport")), QStringLiteral("7"));
}

} // namespace

#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "ImportPreviewTable.h"
#include "MSqlQuery.h"
#include "XmpExportTable.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSqlRecord>

#include <algorithm>
#include <thread>

namespace {

class WorkQueueTest : public lumoratest::CatalogTest
{
protected:
    void TearDown() override
    {
        root(QStringLiteral("DELETE FROM ImportPreview"));
        root(QStringLiteral("DELETE FROM XmpExport"));
        root(QStringLiteral("DELETE FROM MXmpExport"));
    }
    static void root(const QString &statement, const QVariantList &values = {})
    {
        MSqlQuery query(DbManager::rootDb(), true);
        EXPECT_TRUE(query.run(statement, values));
    }
    static QStringList rootLines(const QString &statement)
    {
        QStringList lines;
        MSqlQuery query(DbManager::rootDb(), false);
        EXPECT_TRUE(query.run(statement));
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns << query.value(i).toString();
            lines << columns.join(QLatin1Char('|'));
        }
        return lines;
    }
    DbID version(quint64 id) const { return DbID(db(), id); }
    QList<DbID> versions(quint64 from, quint64 to) const
    {
        QList<DbID> ids;
        for (quint64 id = from; id <= to; ++id)
            ids << version(id);
        return ids;
    }

    ImportPreviewTable &m_previews = *CatalogTables::instance().importPreviewTable();
    XmpExportTable &m_xmp = *CatalogTables::instance().xmpExportTable();
};

} // namespace

// Grabs take waiting rows in batches, each row once: tmp rows first, then by job, then by row.
TEST_F(WorkQueueTest, PreviewsAreTakenInOrderAndOnce)
{
    EXPECT_EQ(m_previews.count(), 0);
    EXPECT_TRUE(m_previews.addVersions({}, false));
    ASSERT_TRUE(m_previews.addVersions(versions(1, 25), false));
    EXPECT_EQ(m_previews.count(), 25);
    const QList<DbID> first = m_previews.grabNextVersions(20);
    EXPECT_EQ(first, versions(1, 20));
    EXPECT_EQ(rootLines(QStringLiteral("SELECT count(*) FROM ImportPreview WHERE inflight = 1")), QStringList({"20"}));
    EXPECT_EQ(m_previews.grabNextVersions(20), versions(21, 25));
    EXPECT_TRUE(m_previews.grabNextVersions(20).isEmpty());
    EXPECT_EQ(m_previews.count(), 25) << "rows in flight count";
    ASSERT_TRUE(m_previews.removeVersions(first));
    ASSERT_TRUE(m_previews.removeVersion(version(999)));
    EXPECT_EQ(m_previews.count(), 5);
    root(QStringLiteral("DELETE FROM ImportPreview"));

    const QUuid jobA("{00000000-0000-0000-0000-00000000000a}");
    const QUuid jobB("{00000000-0000-0000-0000-00000000000b}");
    ASSERT_TRUE(m_previews.addVersion(version(5), jobB, false));
    ASSERT_TRUE(m_previews.addVersion(version(7), jobA, false));
    ASSERT_TRUE(m_previews.addVersion(version(6), jobA, false));
    ASSERT_TRUE(m_previews.addVersion(version(9), jobB, true));
    ASSERT_TRUE(m_previews.addVersion(version(8), jobB, true));
    EXPECT_FALSE(m_previews.addVersion(version(8), jobA, false)) << "queued already";
    // Versions queued already stay as they are; the others are added.
    ASSERT_TRUE(m_previews.addVersions({version(8), version(10)}, false));
    EXPECT_EQ(m_previews.grabNextVersion(), version(8));
    EXPECT_EQ(m_previews.grabNextVersions(5), QList<DbID>({version(9), version(10), version(6), version(7), version(5)}));

    // Only the waiting rows of the job go.
    root(QStringLiteral("UPDATE ImportPreview SET inflight = 0 WHERE id = 7"));
    ASSERT_TRUE(m_previews.removeAll(jobA));
    EXPECT_EQ(rootLines(QStringLiteral("SELECT id FROM ImportPreview ORDER BY id")),
              QStringList({"5", "6", "8", "9", "10"}));
}

// A version queued again while a builder has it (its preview may have been built from what the
// change replaced: the redo of a paste a few seconds after its undo) waits again, and the
// builder's end takes off only a row still in flight; a version gone is taken off whatever its
// state.
TEST_F(WorkQueueTest, AVersionQueuedAgainInFlightWaitsAgain)
{
    const QUuid job("{00000000-0000-0000-0000-00000000000a}");
    ASSERT_TRUE(m_previews.addVersions(versions(1, 3), false));
    ASSERT_TRUE(m_previews.addVersion(version(4), job, false));
    EXPECT_EQ(m_previews.grabNextVersions(4), versions(1, 4));
    ASSERT_TRUE(m_previews.addVersions({version(1), version(2), version(5)}, true));
    EXPECT_TRUE(m_previews.addVersion(version(4), QUuid(), true)) << "in flight: waits again";
    EXPECT_FALSE(m_previews.addVersion(version(4), QUuid(), true)) << "waiting already";
    // Waiting again, with the job and the precedence the row had.
    const QString none = QUuid().toString();
    EXPECT_EQ(rootLines(QStringLiteral("SELECT id, jobUid, tmp, inflight FROM ImportPreview ORDER BY id")),
              QStringList({"1|" + none + "|0|0", "2|" + none + "|0|0", "3|" + none + "|0|1", "4|" + job.toString() + "|0|0",
                           "5|" + none + "|1|0"}));
    ASSERT_TRUE(m_previews.finishVersions(versions(1, 4)));
    EXPECT_EQ(rootLines(QStringLiteral("SELECT id, inflight FROM ImportPreview ORDER BY id")),
              QStringList({"1|0", "2|0", "4|0", "5|0"}));
    EXPECT_EQ(m_previews.grabNextVersions(5), QList<DbID>({version(5), version(1), version(2), version(4)}));
    ASSERT_TRUE(m_previews.removeVersions({version(1), version(5)}));
    EXPECT_EQ(m_previews.count(), 2);
}

// A catalog that is merely not open keeps its queued rows, which grabs pass over; one gone from
// the catalog list loses them at the next grab.
TEST_F(WorkQueueTest, RowsOfCatalogsNotOpen)
{
    const QUuid listed = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    root(QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES ('away', 'away', ?, '/x', 0)"),
         {listed.toString()});
    for (const char *table : {"ImportPreview", "XmpExport"}) {
        SCOPED_TRACE(table);
        root(QStringLiteral("INSERT INTO %1 (db, id, tmp, inflight) VALUES (?, 1, 1, 0), (?, 2, 1, 0)")
                 .arg(QLatin1String(table)),
             {listed.toString(), gone.toString()});
    }
    ASSERT_TRUE(m_previews.addVersion(version(3), QUuid(), false));
    ASSERT_TRUE(m_xmp.addMaster(version(3), false));
    EXPECT_EQ(m_previews.grabNextVersions(5), QList<DbID>({version(3)}));
    EXPECT_EQ(m_xmp.grabNextMaster(), version(3));
    EXPECT_EQ(m_xmp.grabNextMaster(), DbID());
    for (const char *table : {"ImportPreview", "XmpExport"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rootLines(QStringLiteral("SELECT db, id, inflight FROM %1 ORDER BY id").arg(QLatin1String(table))),
                  QStringList({listed.toString() + "|1|0", DbManager::guidOf(db()).toString() + "|3|1"}));
    }
    root(QStringLiteral("DELETE FROM DB WHERE guid = ?"), {listed.toString()});
}

// Sidecar queues: a master is queued once, the oldest waiting one is taken, clearing keeps the one
// in flight, and the two tables are apart.
TEST_F(WorkQueueTest, SidecarQueues)
{
    XmpExportTable &own = *CatalogTables::instance().mxmpExportTable();
    ASSERT_TRUE(m_xmp.addMaster(version(4), false));
    ASSERT_TRUE(m_xmp.addMaster(version(4), true));
    ASSERT_TRUE(m_xmp.addMasters({version(2), version(4), version(3)}, false));
    ASSERT_TRUE(own.addMaster(version(2), false));
    EXPECT_EQ(m_xmp.count(), 3);
    EXPECT_EQ(own.count(), 1);
    EXPECT_EQ(m_xmp.grabNextMaster(), version(4));
    ASSERT_TRUE(m_xmp.removeAll());
    EXPECT_EQ(rootLines(QStringLiteral("SELECT id, tmp, inflight FROM XmpExport")), QStringList({"4|0|1"}));
    EXPECT_EQ(own.count(), 1);
    ASSERT_TRUE(m_xmp.removeMaster(version(4)));
    ASSERT_TRUE(m_xmp.removeMaster(version(4)));
    EXPECT_EQ(m_xmp.count(), 0);
}

// The masters a catalog marks out of date are queued for their own sidecars, once each, waiting
// (also one that was in flight), and none that is unmarked or removed.
TEST_F(WorkQueueTest, MarkedMastersAreQueuedForTheirSidecars)
{
    XmpExportTable &own = *CatalogTables::instance().mxmpExportTable();
    {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.run(QStringLiteral("INSERT INTO Master (id, dirty, remove) VALUES (11, 1, 0), (12, 0, 0), "
                                             "(13, 1, 1), (14, 1, NULL), (15, NULL, 0)")));
    }
    ASSERT_TRUE(own.addMaster(version(14), true));
    ASSERT_EQ(own.grabNextMaster(), version(14));
    EXPECT_EQ(own.queueMarkedMasters(db(), true), 2);
    EXPECT_EQ(own.queueMarkedMasters(db(), true), 2);
    EXPECT_EQ(rootLines(QStringLiteral("SELECT id, tmp, inflight FROM MXmpExport ORDER BY id")), QStringList({"11|1|0", "14|1|0"}));
    EXPECT_EQ(m_xmp.count(), 0);
    {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.run(QStringLiteral("UPDATE Master SET dirty = 0")));
    }
    root(QStringLiteral("DELETE FROM MXmpExport"));
    EXPECT_EQ(own.queueMarkedMasters(db(), false), 0);
    EXPECT_EQ(own.count(), 0);
}

// Two threads grabbing from one queue never take the same row, and between them take every row.
TEST_F(WorkQueueTest, ConcurrentGrabsNeverShareARow)
{
    ASSERT_TRUE(m_previews.addVersions(versions(1, 200), false));
    QList<DbID> taken[2];
    const auto grab = [this](QList<DbID> &into) {
        for (;;) {
            const QList<DbID> batch = m_previews.grabNextVersions(3);
            if (batch.isEmpty())
                return;
            into += batch;
        }
    };
    std::thread first(grab, std::ref(taken[0]));
    std::thread second(grab, std::ref(taken[1]));
    first.join();
    second.join();
    QSet<quint64> ids;
    for (const QList<DbID> &list : taken)
        for (const DbID &id : list)
            ids.insert(id.id());
    EXPECT_EQ(taken[0].size() + taken[1].size(), 200);
    EXPECT_EQ(ids.size(), 200);
}

// Step 1 rebuilds each queue in its current form with its rows; the other steps do nothing.
TEST_F(WorkQueueTest, SchemaStep)
{
    lumoratest::ScratchDatabase old;
    ASSERT_TRUE(old.isOpen());
    lumoratest::cli(old.file(), QStringLiteral(
                                    "CREATE TABLE ImportPreview (db TEXT, id INTEGER, jobUid TEXT, tmp INTEGER, inflight INTEGER);"
                                    "INSERT INTO ImportPreview VALUES ('a', 1, 'j', 0, 1), ('a', 2, 'j', 1, 0);"
                                    "CREATE TABLE MXmpExport (db TEXT, id INTEGER, tmp INTEGER, inflight INTEGER);"
                                    "INSERT INTO MXmpExport VALUES ('a', 1, 0, 0);"));
    MSqlQuery query(old.connection(), true);
    XmpExportTable &own = *CatalogTables::instance().mxmpExportTable();
    EXPECT_TRUE(m_previews.upgrade(2, 0, query));
    EXPECT_TRUE(own.upgrade(7, 0, query));
    EXPECT_TRUE(m_previews.upgrade(1, 0, query));
    EXPECT_TRUE(own.upgrade(1, 0, query));
    EXPECT_EQ(lumoratest::cliLines(old.file(), QStringLiteral("SELECT db, id, jobUid, tmp, inflight FROM ImportPreview ORDER BY id;")),
              QStringList({"a|1|j|0|1", "a|2|j|1|0"}));
    EXPECT_EQ(lumoratest::cli(old.file(), QStringLiteral("SELECT count(*) FROM MXmpExport;")), "1");
    EXPECT_EQ(lumoratest::cli(old.file(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%UNIQUE%';")), "2");
}

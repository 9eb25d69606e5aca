#include "CatalogTestSupport.h"

#include "AssetDB.h"
#include "CacheReducer.h"
#include "CatalogHooks.h"
#include "DbManager.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <thread>

using lumoratest::cli;

namespace {

// A catalog with removed and present rows in three of its files, and recorders in place of the
// cache cleaning and the status line.
class PurgeTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        cli(m_catalog.file("base"), QStringLiteral("INSERT INTO Version (id, remove) VALUES (5001, 1), (5002, 1), (5003, 0);"
                                                   "INSERT INTO Paths (nodeName, parentID, remove) VALUES ('gone', 0, 1);"));
        cli(m_catalog.file("settings"), QStringLiteral("INSERT INTO History (settingsID, remove) VALUES (7, 1), (7, 0);"));
        cli(m_catalog.file("thumbs"), QStringLiteral("INSERT INTO Thumb (id, remove, thumb) VALUES (9, 1, x'00');"));
        CatalogHooks::setStatusMessage([this](const QString &text, int ms) {
            m_status << QStringLiteral("%1 (%2 ms)").arg(text).arg(ms);
        });
    }
    void TearDown() override
    {
        CatalogHooks::setCacheCleaner({});
        CatalogHooks::setStatusMessage({});
    }
    QString counts() const
    {
        return cli(m_catalog.file("base"),
                   QStringLiteral("ATTACH %1 AS s; ATTACH %2 AS t; SELECT (SELECT count(*) FROM Version WHERE id > 5000) "
                                  "|| ' ' || (SELECT count(*) FROM Paths WHERE remove = 1) || ' ' || (SELECT count(*) "
                                  "FROM s.History) || ' ' || (SELECT count(*) FROM t.Thumb WHERE id = 9);")
                       .arg(QLatin1Char('\'') + m_catalog.file("settings") + QLatin1Char('\''),
                            QLatin1Char('\'') + m_catalog.file("thumbs") + QLatin1Char('\'')));
    }

    QStringList m_status;
};

} // namespace

// The cleaning is not due: nothing is deleted and nothing purged.
TEST_F(PurgeTest, NotDueDeletesNothing)
{
    const DbSpec spec = DbManager::instance()->spec(db());
    QList<DbIndex> asked;
    CatalogHooks::setCacheCleaner([&](const DbSpec &cleaned) {
        asked << cleaned.connectionId();
        return false;
    });
    lumoratest::MessageCapture log;
    EXPECT_TRUE(DbManager::instance()->purgeRemoved(spec));
    EXPECT_EQ(asked, QList<DbIndex>{db()});
    EXPECT_EQ(m_status, QStringList{"Scheduled cache cleaning (4000 ms)"});
    EXPECT_FALSE(log.contains(QStringLiteral("DB Purge Complete")));
    EXPECT_EQ(counts(), QStringLiteral("3 1 2 1"));
}

// The cleaning ran: every removed row goes from every file, the others stay; each table that lost
// rows says how many, a table without removed rows says nothing, and the purge's end comes last.
// A table the catalog lacks fails its own look-up only.
TEST_F(PurgeTest, DueDeletesTheRemovedRows)
{
    const DbSpec spec = DbManager::instance()->spec(db());
    CatalogHooks::setCacheCleaner([](const DbSpec &) { return true; });
    {
        lumoratest::MessageCapture log;
        EXPECT_TRUE(DbManager::instance()->purgeRemoved(spec));
        EXPECT_EQ(counts(), QStringLiteral("1 0 1 0"));
        EXPECT_TRUE(log.hasLine(QStringLiteral("  removed 2 from Version")));
        EXPECT_TRUE(log.hasLine(QStringLiteral("  removed 1 from Paths")));
        EXPECT_TRUE(log.hasLine(QStringLiteral("  removed 1 from History")));
        EXPECT_TRUE(log.hasLine(QStringLiteral("  removed 1 from thumb")));
        EXPECT_FALSE(log.contains(QStringLiteral("from Master")));
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_EQ(log.lines().last(), QStringLiteral("DB Purge Complete"));
    }

    cli(m_catalog.file("meta"), QStringLiteral("DROP TABLE Browse;"));
    cli(m_catalog.file("base"), QStringLiteral("INSERT INTO Version (id, remove) VALUES (5004, 1);"));
    lumoratest::MessageCapture log;
    EXPECT_FALSE(DbManager::instance()->purgeRemoved(spec));
    EXPECT_TRUE(log.hasLine(QStringLiteral("  removed 1 from Version")));
    EXPECT_TRUE(log.hasLine(QStringLiteral("select rowid from browse where remove <> 0;")));
    EXPECT_EQ(log.lines().last(), QStringLiteral("DB Purge Complete"));
}

// Many flagged rows go in many batches, each its own transaction: with a budget shorter than
// any statement every batch deletes one row, and every flagged row goes while the others stay.
TEST_F(PurgeTest, FlaggedRowsGoBatchByBatch)
{
    const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 6000 UNION ALL SELECT i + 1 FROM n WHERE i < 6299) "
                                  "INSERT INTO Version (id, remove) SELECT i, 1 FROM n;");
    cli(m_catalog.file("base"), rows);
    const DbSpec spec = DbManager::instance()->spec(db());
    CatalogHooks::setCacheCleaner([](const DbSpec &) { return true; });
    CacheReducer::takeBatchFigures();
    CacheReducer::setBatchBudget(1);
    lumoratest::MessageCapture log;
    const bool purged = DbManager::instance()->purgeRemoved(spec);
    CacheReducer::setBatchBudget(0);
    EXPECT_TRUE(purged);
    EXPECT_TRUE(log.hasLine(QStringLiteral("  removed 302 from Version")));
    EXPECT_EQ(counts(), QStringLiteral("1 0 1 0"));
    EXPECT_EQ(cli(m_catalog.file("base"), QStringLiteral("SELECT count(*) FROM Version WHERE remove <> 0;")), QStringLiteral("0"));
    // One batch a flagged row of the four tables.
    EXPECT_EQ(CacheReducer::takeBatchFigures().count, 302 + 1 + 1 + 1);
}

// The settings rows are known by their key (set, name, layer), not by row ids: the flagged ones go,
// in statements of many keys and in batches of one row each, and a live row sharing a flagged
// row's set and name on another layer, or its name and layer in another set, stays.
TEST_F(PurgeTest, FlaggedSettingsRowsGoByTheirKeys)
{
    const QString settings = m_catalog.file("settings");
    cli(settings, QStringLiteral("WITH RECURSIVE k(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM k WHERE k < 599) "
                                 "INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT 7000 + k % 3, "
                                 "k / 300, 'opt' || (k / 3 % 100), k, CASE WHEN k % 5 = 0 THEN 1 WHEN k % 7 = 0 THEN 2 "
                                 "ELSE 0 END FROM k;"));
    const QString live = QStringLiteral("SELECT settingsID, layer, name, value FROM NewSettings WHERE settingsID >= 7000 "
                                        "AND remove = 0 ORDER BY 1, 2, 3;");
    const QString flagged = cli(settings, QStringLiteral("SELECT count(*) FROM NewSettings WHERE remove <> 0;"));
    ASSERT_GT(flagged.toInt(), 128);
    const DbSpec spec = DbManager::instance()->spec(db());
    CatalogHooks::setCacheCleaner([](const DbSpec &) { return true; });
    for (const int budget : {0, 1}) {
        SCOPED_TRACE(budget);
        if (budget == 1)
            cli(settings, QStringLiteral("UPDATE NewSettings SET remove = 1 WHERE settingsID = 7001 AND layer = 1;"));
        const QStringList expected = lumoratest::cliLines(settings, live);
        ASSERT_FALSE(expected.isEmpty());
        const QString gone = cli(settings, QStringLiteral("SELECT count(*) FROM NewSettings WHERE remove <> 0;"));
        CacheReducer::setBatchBudget(budget);
        lumoratest::MessageCapture log;
        const bool purged = DbManager::instance()->purgeRemoved(spec);
        CacheReducer::setBatchBudget(0);
        EXPECT_TRUE(purged);
        EXPECT_TRUE(log.hasLine(QStringLiteral("  removed %1 from NewSettings").arg(gone)));
        EXPECT_EQ(cli(settings, QStringLiteral("SELECT count(*) FROM NewSettings WHERE remove <> 0;")), "0");
        EXPECT_EQ(lumoratest::cliLines(settings, live), expected);
    }
}

// The start-up runs the cleaning and the purge behind the window, on a thread of its own; the end
// of the run waits for it.
TEST_F(PurgeTest, TheCacheIsCleanedOnAThreadOfItsOwn)
{
    const DbIndex before = DbManager::tmpDb();
    DbManagerTestAccess::setTmpDb(db());
    std::thread::id cleaner;
    CatalogHooks::setCacheCleaner([&](const DbSpec &) {
        cleaner = std::this_thread::get_id();
        return true;
    });
    DbManager::instance()->startCacheCleaning();
    DbManager::instance()->finishCacheCleaning(false);
    DbManagerTestAccess::setTmpDb(before);
    EXPECT_NE(cleaner, std::thread::id());
    EXPECT_NE(cleaner, std::this_thread::get_id());
    EXPECT_EQ(counts(), QStringLiteral("1 0 1 0"));
}

// A catalog opened as the cache is (its sweep left for later) keeps its unnamed thumbnails at the
// open; the cleaning's thread sweeps them, the flagged row waiting for the purge.
TEST_F(PurgeTest, TheCacheSweepsItsUnnamedThumbnailsOnTheCleaningsThread)
{
    cli(m_catalog.file("thumbs"), QStringLiteral("INSERT INTO Thumb (id, remove, thumb) VALUES (41, 0, x'00'), (42, 0, x'00');"));
    ASSERT_TRUE(AssetDB::validateDb(db(), AssetDB::ThumbSweep::Later));
    const QString unnamed = QStringLiteral("SELECT count(*) FROM Thumb WHERE id IN (41, 42);");
    EXPECT_EQ(cli(m_catalog.file("thumbs"), unnamed), "2");
    const DbIndex before = DbManager::tmpDb();
    DbManagerTestAccess::setTmpDb(db());
    CatalogHooks::setCacheCleaner([](const DbSpec &) { return false; });
    DbManager::instance()->startCacheCleaning();
    DbManager::instance()->finishCacheCleaning(false);
    DbManagerTestAccess::setTmpDb(before);
    EXPECT_EQ(cli(m_catalog.file("thumbs"), unnamed), "0");
    EXPECT_EQ(cli(m_catalog.file("thumbs"), QStringLiteral("SELECT count(*) FROM Thumb WHERE id = 9;")), "1");
}

// The cleaning's last step gives the free pages of a new catalog's files back: after rows of
// 1.6 MB of thumbnails went, sqlite3 finds no free page left and the thumbs file, once its log
// is folded back, smaller by about what the rows took. The rows that stay read the same.
TEST_F(PurgeTest, TheFreePagesGoBackToTheDisk)
{
    const DbSpec spec = DbManager::instance()->spec(db());
    const QString thumbs = m_catalog.file("thumbs");
    ASSERT_EQ(cli(thumbs, QStringLiteral("PRAGMA auto_vacuum;")), "2");
    cli(thumbs, QStringLiteral("INSERT INTO Thumb (id, remove, thumb) SELECT value, 0, randomblob(8000) FROM "
                               "generate_series(100, 299); DELETE FROM Thumb WHERE id BETWEEN 100 AND 298;"));
    const auto fileBytes = [&thumbs] {
        cli(thumbs, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        return QFileInfo(thumbs).size();
    };
    const QString kept = cli(thumbs, QStringLiteral("SELECT id, remove, length(thumb), hex(substr(thumb, 1, 16)) FROM Thumb;"));
    ASSERT_GT(cli(thumbs, QStringLiteral("PRAGMA freelist_count;")).toInt(), 350);
    const qint64 before = fileBytes();

    lumoratest::MessageCapture log;
    EXPECT_TRUE(DbManager::instance()->releaseFreePages(spec));
    EXPECT_EQ(cli(thumbs, QStringLiteral("PRAGMA freelist_count;")), "0");
    EXPECT_LT(fileBytes(), before - 199 * 8000 + 64 * 1024);
    EXPECT_EQ(cli(thumbs, QStringLiteral("SELECT id, remove, length(thumb), hex(substr(thumb, 1, 16)) FROM Thumb;")), kept);
    EXPECT_EQ(cli(thumbs, QStringLiteral("PRAGMA integrity_check;")), "ok");
    EXPECT_TRUE(log.contains(QStringLiteral("free pages of thumbs back")));
}

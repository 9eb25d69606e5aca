#include "CacheReducer.h"

#include "CatalogHooks.h"
#include "CatalogTestSupport.h"
#include "DbManager.h"
#include "GlobalsTestSupport.h"
#include "MSqlQuery.h"
#include "MessageCapture.h"
#include "Watchdog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using lumoratest::cli;

namespace {

constexpr qint64 kMB = 1024 * 1024;
// Each preview of the fixture: its folders weigh 3, 2 and 2 MB.
constexpr int kPreviewBytes = 512 * 1024;
const QString kViewed = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

void writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified = QDateTime())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
    file.flush();
    if (modified.isValid()) {
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

// The paths below the folder (links not followed) with each file's MD5, in one digest.
QByteArray treeDigest(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray line = QDir(folder).relativeFilePath(path).toUtf8();
        QFile file(path);
        if (!it.fileInfo().isSymLink() && it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            line += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        entries << QString::fromUtf8(line);
    }
    entries.sort();
    return QCryptographicHash::hash(entries.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Md5).toHex();
}

// A cache catalog (a new test catalog) and a user home of the test's own, whose "cache" folder
// the reducer works on, with the schedule in the home's settings file.
class CacheReducerTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_home.isValid());
        m_globals = std::make_unique<lumoratest::ScopedGlobals>(m_home.filePath(QStringLiteral("settings.ini")));
        (*m_globals)->setFolders(m_home.path(), m_home.path());
        ASSERT_TRUE(QDir().mkpath(cache()));
        m_spec = DbManager::instance()->spec(db());
    }
    void TearDown() override
    {
        CatalogHooks::setCacheCleaner({});
        CacheReducer::setBatchBudget(0);
        m_globals.reset();
    }

    QString cache(const QString &relative = QString()) const
    {
        return m_home.filePath(QStringLiteral("cache")) + relative;
    }
    QSettings &settings() const { return *(*m_globals)->appSettings(); }

    // SQL on the catalog's base file with the other three attached under their schema names.
    QString sql(const QString &statements) const
    {
        const auto attach = [this](const char *file, const char *schema) {
            return QStringLiteral("ATTACH '%1' AS %2;").arg(m_catalog.file(file), QLatin1String(schema));
        };
        return cli(m_catalog.file("base"), attach("thumbs", "thumbDb") + attach("settings", "settingsDb")
                                               + attach("meta", "metaDb") + statements);
    }
    // Every row of the four files, as sqlite3 dumps them.
    QString dumpAll() const
    {
        QString dump;
        for (const char *file : {"base", "thumbs", "settings", "meta"})
            dump += cli(m_catalog.file(file), QStringLiteral(".dump"));
        return dump;
    }
    // The hundreds of the versions left (the fixture's folders 1, 2 and 3), in order.
    QString foldersLeft() const
    {
        return sql(QStringLiteral("SELECT group_concat(d) FROM (SELECT DISTINCT id / 100 AS d FROM Version "
                                  "WHERE id BETWEEN 100 AND 399 ORDER BY d);"));
    }

    // A version with its master (unless it shares another's), thumbnails, EXIF block, settings
    // sets and browse row, a member of the container.
    QString versionRows(int version, int container, int master) const
    {
        QString rows = QStringLiteral(
                           "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, remove) "
                           "VALUES (%1, %3, %1 + 2000, %1 + 3000, %1 + 4000, 0);"
                           "INSERT INTO Container (id, childID, type, remove) VALUES (%2, %1, 2, 0);"
                           "INSERT INTO Thumb (id, remove, thumb) VALUES (%1 + 2000, 0, x'00');"
                           "INSERT INTO Settings (id, currentHistory, modifiedDate, remove) VALUES (%1 + 3000, 0, '', 0),"
                           " (%1 + 4000, 0, '', 0);"
                           "INSERT INTO NewSettings (settingsID, layer, name, value, remove) VALUES (%1 + 3000, 0, 'a', '1', 0),"
                           " (%1 + 4000, 0, 'a', '1', 0);"
                           "INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) VALUES"
                           " (%1 + 3000, 0, 'k', 'v', 0), (%1 + 4000, 0, 'k', 'v', 0);"
                           "INSERT INTO History (settingsID, revision, name, remove) VALUES (%1 + 3000, 1, 'a', 0);"
                           "INSERT INTO Browse (id, childID, value, remove) VALUES (1, %1, 'x', 0);"
                           "INSERT OR IGNORE INTO ID (id, type, remove, refcount) VALUES (%1, 2, 0, 0), "
                           "(%1 + 3000, 3, 0, 0), (%1 + 4000, 3, 0, 0);")
                           .arg(version)
                           .arg(container)
                           .arg(master);
        if (master == version + 1000)
            rows += QStringLiteral("INSERT INTO Master (id, exifID, thumbID, remove) VALUES (%1, %1, %1 + 5000, 0);"
                                   "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove) VALUES "
                                   "(%1, 'f', 1, '', '', 0);"
                                   "INSERT INTO Exif (id, remove, exif) VALUES (%1, 0, x'00');"
                                   "INSERT OR IGNORE INTO ID (id, type, remove, refcount) VALUES (%1, 1, 0, 0);"
                                   "INSERT INTO Thumb (id, remove, thumb) VALUES (%1 + 5000, 0, x'00');")
                        .arg(master);
        return rows;
    }

    // Three folders below "/photos": "never" (container 31, never viewed, versions 101 to 106),
    // "old" (32, viewed 20 days ago, 201 to 204) and "recent" (33, viewed an hour ago, 301 to
    // 304), each with a preview of half a MB per version. Version 204 shares the master of 301; album 40 holds
    // 201 and 301.
    void makeFolders()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QString rows = QStringLiteral(
                           "INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (1, '/', 0, 0), (2, 'photos', 1, 0),"
                           " (3, 'never', 2, 0), (4, 'old', 2, 0), (5, 'recent', 2, 0);"
                           "INSERT INTO ContainerInfo (id, pathID, remove, viewed) VALUES (31, 3, 0, NULL),"
                           " (32, 4, 0, '%1'), (33, 5, 0, '%2'), (40, 0, 0, '%2');"
                           "INSERT INTO Container (id, childID, type, remove) VALUES (40, 201, 1, 0), (40, 301, 1, 0);")
                           .arg(now.addDays(-20).toString(kViewed), now.addSecs(-3600).toString(kViewed));
        const struct {
            int container;
            const char *name;
            int first;
            int last;
        } folders[] = {{31, "never", 101, 106}, {32, "old", 201, 204}, {33, "recent", 301, 304}};
        for (const auto &folder : folders) {
            for (int version = folder.first; version <= folder.last; ++version) {
                rows += versionRows(version, folder.container, version == 204 ? 1301 : version + 1000);
                writeFile(cache(QStringLiteral("/photos/%1/.cache.noindex/%2.jpg").arg(QLatin1String(folder.name)).arg(version)),
                          QByteArray(kPreviewBytes, 'p'));
            }
        }
        sql(rows);
    }

    // Takes makeFolders' rows and files away again.
    void clearFolders()
    {
        sql(QStringLiteral("DELETE FROM Version; DELETE FROM Container; DELETE FROM ContainerInfo; DELETE FROM Paths;"
                           "DELETE FROM Master; DELETE FROM MasterFile; DELETE FROM Exif; DELETE FROM Thumb;"
                           "DELETE FROM Settings; DELETE FROM NewSettings; DELETE FROM NewSettingsMulti;"
                           "DELETE FROM History; DELETE FROM Browse; DELETE FROM ID WHERE id BETWEEN 100 AND 999 OR "
                           "id > 1100;"));
        ASSERT_TRUE(QDir(cache()).removeRecursively());
    }

    void setSchedule(int runs, int sessions, int sizeLimit, int time, int units)
    {
        settings().setValue(QStringLiteral("/Preferences/Cache/runsSinceClean"), runs);
        settings().setValue(QStringLiteral("/Preferences/Cache/sessions"), sessions);
        settings().setValue(QStringLiteral("/Preferences/Cache/sizeLimit"), sizeLimit);
        settings().setValue(QStringLiteral("/Preferences/Cache/time"), time);
        settings().setValue(QStringLiteral("/Preferences/Cache/timeUnits"), units);
    }

    QTemporaryDir m_home;
    std::unique_ptr<lumoratest::ScopedGlobals> m_globals;
    DbSpec m_spec;
};

} // namespace

// The schedule, through the catalog manager's hook: when a pass runs, what each step removes and
// what becomes of runsSinceClean. The folders are 6, 4 and 4 versions (never viewed, 20 days, an
// hour) of 3, 2 and 2 MB of previews; the size step removes folders until the cache measures
// under the limit.
TEST_F(CacheReducerTest, Schedule)
{
    const struct {
        const char *name;
        int runs, sessions, sizeLimit, time, units;
        qint64 filler; // bytes of a file in the cache folder besides the previews
        bool removed;
        const char *left;
        int runsAfter;
    } cases[] = {
        {"sessions 0 never cleans", 100, 0, 0, 1, 0, 5 * kMB, false, "1,2,3", 100},
        {"the first start is not due", 0, 1, 1024, 14, 0, 0, false, "1,2,3", 0},
        {"due, under the limit, nothing old", 1, 1, 1024, 30, 0, 0, false, "1,2,3", 1},
        {"time 0 turns the age step off", 3, 2, 1024, 0, 0, 0, false, "1,2,3", 3},
        {"the age step; never viewed is never old", 1, 1, 1024, 14, 0, 0, true, "1,3", 0},
        {"three weeks", 1, 1, 1024, 3, 1, 0, false, "1,2,3", 1},
        {"a month is 30 days", 1, 1, 1024, 1, 2, 0, false, "1,2,3", 1},
        {"another unit counts days", 1, 1, 1024, 10, 7, 0, true, "1,3", 0},
        {"over the limit: the never viewed folder", 5, 1, 5, 0, 0, 0, true, "2,3", 0},
        {"one folder is not enough", 1, 1, 3, 0, 0, 0, true, "3", 0},
        {"a filler no folder frees takes every folder", 1, 1, 5, 0, 0, 6 * kMB, true, "", 0},
        {"size, then age", 1, 1, 5, 14, 0, 0, true, "3", 0},
        {"limit 0 empties the cache", 1, 1, 0, 0, 0, 0, true, "", 0},
        {"just under the limit", 1, 1, 8, 0, 0, 0, false, "1,2,3", 1},
    };
    CacheReducer::install();
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        clearFolders();
        makeFolders();
        if (test.filler > 0) {
            QFile filler(cache(QStringLiteral("/filler")));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly) && filler.resize(test.filler));
        }
        setSchedule(test.runs, test.sessions, test.sizeLimit, test.time, test.units);
        EXPECT_EQ(CatalogHooks::reduceCache(m_spec), test.removed);
        EXPECT_EQ(foldersLeft(), QLatin1String(test.left));
        EXPECT_EQ(settings().value(QStringLiteral("/Preferences/Cache/runsSinceClean")).toInt(), test.runsAfter);
    }
}

// Absent keys read their defaults: sessions 1 and runsSinceClean 0, so nothing runs.
TEST_F(CacheReducerTest, AbsentKeysDoNotClean)
{
    makeFolders();
    EXPECT_FALSE(CacheReducer::reduceCache(m_spec));
    EXPECT_EQ(foldersLeft(), QStringLiteral("1,2,3"));
}

// Each folder container is taken on its own, even when folders were viewed at the same time.
TEST_F(CacheReducerTest, FoldersViewedTogetherCountEach)
{
    makeFolders();
    sql(QStringLiteral("UPDATE ContainerInfo SET viewed = '2020-01-01 00:00:00.000';"));
    lumoratest::MessageCapture log;
    EXPECT_TRUE(CacheReducer::reduceCacheBySize(5, m_spec));
    EXPECT_EQ(foldersLeft(), QStringLiteral("2,3"));
    EXPECT_TRUE(log.hasLine(QStringLiteral("CacheReducer removed 6 versions due to cache size")));
    EXPECT_TRUE(CacheReducer::reduceCacheBySize(0, m_spec));
    EXPECT_EQ(foldersLeft(), QStringLiteral(""));
}

// A folder looked at in this run stays whatever the limit, and so does one looked at while its
// versions go: the batches after the look leave the rest, and its previews, alone. A stop asked
// for leaves everything.
TEST_F(CacheReducerTest, FoldersLookedAtKeepTheirVersions)
{
    makeFolders();
    CacheReducer::setStopRequested(true);
    EXPECT_FALSE(CacheReducer::reduceCacheBySize(0, m_spec));
    CacheReducer::setStopRequested(false);
    EXPECT_EQ(foldersLeft(), QStringLiteral("1,2,3"));

    CacheReducer::setKeptSince(QDateTime::currentDateTime().addSecs(-7200));
    EXPECT_TRUE(CacheReducer::reduceCacheBySize(0, m_spec));
    CacheReducer::setKeptSince(QDateTime());
    EXPECT_EQ(foldersLeft(), QStringLiteral("3")) << "the folder viewed an hour ago was viewed in this run";

    clearFolders();
    makeFolders();
    // The browser shows "never" right after the first batch of its versions went; a budget
    // shorter than any version makes every batch a single version.
    CacheReducer::setBatchBudget(1);
    sql(QStringLiteral("CREATE TRIGGER look AFTER DELETE ON Version WHEN old.id = 101 BEGIN UPDATE ContainerInfo "
                       "SET viewed = '2100-01-01 00:00:00.000' WHERE id = 31; END;"));
    lumoratest::MessageCapture log;
    EXPECT_TRUE(CacheReducer::reduceCacheBySize(5, m_spec));
    EXPECT_TRUE(log.contains(QStringLiteral("was looked at; its versions stay")));
    const QString left = sql(QStringLiteral("SELECT group_concat(id) FROM Version WHERE id / 100 = 1;"));
    EXPECT_FALSE(left.isEmpty()) << "the versions after the look went too";
    EXPECT_EQ(left.split(u',').size(), 5) << "a batch a version: the look came after the first";
    EXPECT_TRUE(QFileInfo::exists(cache(QStringLiteral("/photos/never/.cache.noindex/106.jpg"))));
    EXPECT_EQ(foldersLeft(), QStringLiteral("1")) << "the cache stayed over its limit, so the others went";
}

// A version that a folder viewed later holds too (the opened files' folder holds pictures of
// many folders) stays, with its preview, when the folder it shares goes by age or by size.
TEST_F(CacheReducerTest, VersionsAFolderViewedLaterHoldsStay)
{
    makeFolders();
    const QDateTime now = QDateTime::currentDateTime();
    sql(QStringLiteral("INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (6, 'opened', 1, 0);"
                       "INSERT INTO ContainerInfo (id, pathID, remove, viewed) VALUES (34, 6, 0, '%1');"
                       "INSERT INTO Container (id, childID, type, remove) VALUES (34, 101, 2, 0), (34, 201, 2, 0);")
            .arg(now.toString(kViewed)));
    const auto versionsLeft = [this] {
        return sql(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM Version ORDER BY id);"));
    };
    EXPECT_TRUE(CacheReducer::reduceCacheByAge(14, m_spec));
    EXPECT_EQ(versionsLeft(), QStringLiteral("101,102,103,104,105,106,201,301,302,303,304"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM ContainerInfo WHERE id = 32;")), QStringLiteral("1"))
        << "the old folder's info row went with a member left";

    // The folders viewed in the last two hours ("recent", "opened") are out of the size step's
    // reach; of the others only what "opened" does not hold goes.
    CacheReducer::setKeptSince(now.addSecs(-7200));
    EXPECT_TRUE(CacheReducer::reduceCacheBySize(0, m_spec));
    CacheReducer::setKeptSince(QDateTime());
    EXPECT_EQ(versionsLeft(), QStringLiteral("101,201,301,302,303,304"));
    EXPECT_TRUE(QFileInfo::exists(cache(QStringLiteral("/photos/never/.cache.noindex/101.jpg"))))
        << "the kept version's preview went with its folder's";
}

// The catalog's own files count by their pages in use: rows that go free their pages, which the
// files keep, and the measure falls although no file is smaller.
TEST_F(CacheReducerTest, TheCatalogCountsByItsPagesInUse)
{
    const DbIndex cacheCatalog = DbManagerTestAccess::createCatalog(cache(), QStringLiteral("cache"));
    ASSERT_NE(cacheCatalog, 0);
    const DbSpec spec = DbManager::instance()->spec(cacheCatalog);
    {
        MSqlQuery query(cacheCatalog, true);
        query.transaction();
        for (int row = 0; row < 4000; ++row)
            ASSERT_TRUE(query.run(QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value) VALUES (?, 0, ?, ?)"),
                                  {row, QStringLiteral("option"), QString(500, u'v')}));
        ASSERT_TRUE(query.commit());
    }
    const auto checkpoint = [&] {
        MSqlQuery query(cacheCatalog, true);
        query.exec(QStringLiteral("PRAGMA settingsDb.wal_checkpoint(TRUNCATE)"));
    };
    checkpoint();
    const quint64 files = CacheReducer::folderSize(QString(), 0);
    const quint64 full = CacheReducer::cacheBytes(spec);
    {
        MSqlQuery query(cacheCatalog, true);
        ASSERT_TRUE(query.run(QStringLiteral("DELETE FROM NewSettings")));
    }
    checkpoint();
    EXPECT_GE(CacheReducer::folderSize(QString(), 0), files) << "the settings file shrank";
    EXPECT_LT(CacheReducer::cacheBytes(spec) + 1500 * 1024, full);
}

// What goes with the old folder's versions, read back with sqlite3: their rows in every file, the
// masters no other version uses, the folder's info row; a master shared with a kept version, the
// album that keeps a member and the kept folders stay, and no version is left without its master.
TEST_F(CacheReducerTest, RowsThatGoWithTheVersions)
{
    makeFolders();
    EXPECT_TRUE(CacheReducer::reduceCacheByAge(14, m_spec));
    const struct {
        const char *table;
        const char *query;
        const char *expected;
    } cases[] = {
        {"Version", "SELECT group_concat(id) FROM Version WHERE id / 100 = 2", ""},
        {"Master", "SELECT group_concat(id) FROM Master WHERE id BETWEEN 1200 AND 1399", "1301,1302,1303,1304"},
        {"MasterFile", "SELECT group_concat(id) FROM MasterFile WHERE id BETWEEN 1200 AND 1399",
         "1301,1302,1303,1304"},
        {"Exif", "SELECT group_concat(id) FROM Exif WHERE id BETWEEN 1200 AND 1399", "1301,1302,1303,1304"},
        {"Thumb", "SELECT group_concat(id) FROM Thumb WHERE id BETWEEN 2200 AND 2399 OR id BETWEEN 6200 AND 6399",
         "2301,2302,2303,2304,6301,6302,6303,6304"},
        {"Settings", "SELECT count(*) FROM Settings WHERE id % 1000 BETWEEN 200 AND 299", "0"},
        {"NewSettings", "SELECT count(*) FROM NewSettings WHERE settingsID % 1000 BETWEEN 200 AND 299", "0"},
        {"NewSettingsMulti", "SELECT count(*) FROM NewSettingsMulti WHERE settingsID % 1000 BETWEEN 200 AND 299", "0"},
        {"History", "SELECT count(*) FROM History WHERE settingsID % 1000 BETWEEN 200 AND 299", "0"},
        {"kept settings", "SELECT count(*) FROM Settings", "20"},
        {"Browse", "SELECT group_concat(DISTINCT childID / 100) FROM Browse", "1,3"},
        {"ContainerInfo", "SELECT group_concat(id) FROM ContainerInfo WHERE id > 1", "31,33,40"},
        {"Container", "SELECT group_concat(id || ':' || childID) FROM Container WHERE id IN (32, 40)", "40:301"},
        {"orphans", "SELECT count(*) FROM Version WHERE masterID NOT IN (SELECT id FROM Master)", "0"},
        // The ids of the versions, masters and sets that went; the others' stay.
        {"ID", "SELECT group_concat(id) FROM ID WHERE id / 100 IN (2, 12, 32, 42)", ""},
        {"kept ID", "SELECT count(*) FROM ID WHERE id / 100 IN (1, 3, 11, 13, 31, 33, 41, 43)", "40"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.table);
        EXPECT_EQ(sql(QString::fromLatin1(test.query) + QLatin1Char(';')), QLatin1String(test.expected));
    }
    // The shared master goes with its last version; an empty list removes nothing.
    EXPECT_TRUE(CacheReducer::deleteVersions({}, m_spec));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Master WHERE id = 1301;")), QStringLiteral("1"));
    EXPECT_TRUE(CacheReducer::deleteVersions({301}, m_spec));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Master WHERE id = 1301;")), QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(id) FROM ID WHERE id IN (301, 1301, 3301, 4301);")), QString());
    // The largest id stays with its set gone, so that the next id is above every id given.
    EXPECT_TRUE(CacheReducer::deleteVersions({304}, m_spec));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(id) FROM ID WHERE id IN (304, 1304, 3304, 4304);")),
              QStringLiteral("4304"));
    EXPECT_EQ(sql(QStringLiteral("SELECT max(id) FROM ID;")), QStringLiteral("4304"));
}

// A statement that fails rolls the whole removal back, and no preview is deleted.
TEST_F(CacheReducerTest, FailedStatementRollsBackAndDeletesNoFile)
{
    makeFolders();
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Master BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const QString before = dumpAll();
    const QByteArray files = treeDigest(cache());
    lumoratest::MessageCapture log;
    EXPECT_FALSE(CacheReducer::reduceCacheBySize(0, m_spec));
    EXPECT_TRUE(log.contains(QStringLiteral("refused")));
    EXPECT_EQ(dumpAll(), before);
    EXPECT_EQ(treeDigest(cache()), files);
}

// The size step empties the preview folders of the folders it reduced, only their plain files;
// the most recently viewed folders keep theirs.
TEST_F(CacheReducerTest, SizeStepEmptiesReducedPreviewFolders)
{
    makeFolders();
    writeFile(cache(QStringLiteral("/photos/never/.cache.noindex/sub/kept.jpg")), "x");
    writeFile(cache(QStringLiteral("/photos/never/.cache.noindex/.hidden")), "x");
    EXPECT_TRUE(CacheReducer::reduceCacheBySize(5, m_spec));
    EXPECT_EQ(foldersLeft(), QStringLiteral("2,3"));
    const struct {
        const char *folder;
        QStringList entries;
    } cases[] = {
        {"/photos/never/.cache.noindex", {"sub"}},
        {"/photos/never/.cache.noindex/sub", {"kept.jpg"}},
        {"/photos/old/.cache.noindex", {"201.jpg", "202.jpg", "203.jpg", "204.jpg"}},
        {"/photos/recent/.cache.noindex", {"301.jpg", "302.jpg", "303.jpg", "304.jpg"}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.folder);
        EXPECT_EQ(QDir(cache(QLatin1String(test.folder))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  test.entries);
    }
}

// Links out of the cache folder, a ".." folder name and parent links in a circle leave the tree
// outside unchanged, and the pass ends.
TEST_F(CacheReducerTest, StaysInsideTheCacheFolder)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QDateTime old = QDateTime::currentDateTime().addDays(-100);
    writeFile(outside.filePath(QStringLiteral(".cache.noindex/a.jpg")), "outside", old);
    writeFile(outside.filePath(QStringLiteral("2019/.cache.noindex/b.jpg")), "outside", old);
    writeFile(outside.filePath(QStringLiteral("old.prv.noindex")), "outside", old);
    writeFile(outside.filePath(QStringLiteral("deep/old.prv.noindex")), "outside", old);
    // The home's own ".cache.noindex", which a ".." below the cache folder would name.
    writeFile(m_home.filePath(QStringLiteral(".cache.noindex/home.jpg")), "home", old);
    const QByteArray outsideDigest = treeDigest(outside.path());
    const QByteArray homeDigest = treeDigest(m_home.filePath(QStringLiteral(".cache.noindex")));

    makeFolders();
    // The folder "linked" is a link to the outside tree; "up" is named "..", "loop" runs in a circle.
    ASSERT_TRUE(QFile::link(outside.path(), cache(QStringLiteral("/photos/linked"))));
    ASSERT_TRUE(QDir().mkpath(cache(QStringLiteral("/assets"))));
    ASSERT_TRUE(QFile::link(outside.path(), cache(QStringLiteral("/assets/linked"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("old.prv.noindex")),
                            cache(QStringLiteral("/assets/link.prv.noindex"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral(".cache.noindex/a.jpg")),
                            cache(QStringLiteral("/photos/old/.cache.noindex/link.jpg"))));
    sql(QStringLiteral("INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (6, 'linked', 2, 0), (7, '2019', 6, 0),"
                       " (8, '..', 1, 0), (9, 'loop', 10, 0), (10, 'pool', 9, 0);"
                       "INSERT INTO ContainerInfo (id, pathID, remove, viewed) VALUES (34, 6, 0, NULL), (35, 7, 0, NULL),"
                       " (36, 8, 0, NULL), (37, 9, 0, NULL);"
                       "INSERT INTO Container (id, childID, type, remove) VALUES (34, 601, 2, 0), (35, 701, 2, 0),"
                       " (36, 801, 2, 0), (37, 901, 2, 0);"));
    // With 1 MB besides the previews, a limit of 4 MB takes the never viewed folders, then "old".
    QFile filler(cache(QStringLiteral("/filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly) && filler.resize(kMB));
    setSchedule(1, 1, 4, 1, 0);
    EXPECT_TRUE(CacheReducer::reduceCache(m_spec));
    EXPECT_EQ(foldersLeft(), QStringLiteral("3"));
    // The orphan previews' walk of "assets", for a cache catalog that owns no preview at all.
    ASSERT_TRUE(QDir().mkpath(cache(QStringLiteral("/assets/x/.cache.noindex"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("old.prv.noindex")),
                            cache(QStringLiteral("/assets/x/.cache.noindex/link.prv.noindex"))));
    ASSERT_TRUE(QFile::link(outside.path(), cache(QStringLiteral("/assets/x/.cache.noindex/linked"))));
    const DbIndex cacheCatalog = DbManagerTestAccess::createCatalog(cache(), QStringLiteral("cache"));
    ASSERT_NE(cacheCatalog, 0);
    EXPECT_EQ(CacheReducer::reclaimOrphanPreviews(DbManager::instance()->spec(cacheCatalog)), 0);
    DbManagerTestAccess::unmount(cacheCatalog);
    EXPECT_TRUE(QFileInfo(cache(QStringLiteral("/assets/x/.cache.noindex/link.prv.noindex"))).isSymLink());
    EXPECT_TRUE(QFileInfo(cache(QStringLiteral("/assets/x/.cache.noindex/linked"))).isSymLink());
    EXPECT_EQ(CacheReducer::folderSize(cache(QStringLiteral("/photos/linked")), 0), 0u);
    EXPECT_EQ(treeDigest(outside.path()), outsideDigest);
    EXPECT_EQ(treeDigest(m_home.filePath(QStringLiteral(".cache.noindex"))), homeDigest);
    EXPECT_TRUE(QFileInfo(cache(QStringLiteral("/assets/linked"))).isSymLink());
    EXPECT_TRUE(QFileInfo(cache(QStringLiteral("/assets/link.prv.noindex"))).isSymLink());
    EXPECT_TRUE(QFileInfo(cache(QStringLiteral("/photos/old/.cache.noindex/link.jpg"))).isSymLink());
}

// A folder's path from its Paths rows: the root's name is left out, and so is anything above a
// missing row; names that could leave the folder, and circles, refuse it.
TEST_F(CacheReducerTest, PreviewPaths)
{
    sql(QStringLiteral("INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (1, '/', 0, 0), (2, 'photos', 1, 0),"
                       " (3, '2019', 2, 0), (4, 'Paris, été', 2, 0), (5, 'orphan', 99, 0), (6, '..', 2, 0),"
                       " (7, '.', 1, 0), (8, '', 1, 0), (9, 'a/b', 1, 0), (10, 'x', 11, 0), (11, 'y', 10, 0),"
                       " (12, 'nulls', NULL, 0);"));
    const struct {
        qint64 path;
        const char *suffix;
        std::optional<QString> expected;
    } cases[] = {
        {1, "", QStringLiteral("")},
        {2, "", QStringLiteral("/photos")},
        {3, "/.cache.noindex", QStringLiteral("/photos/2019/.cache.noindex")},
        {4, "", QStringLiteral("/photos/Paris, été")},
        {5, "", QStringLiteral("/orphan")},
        {99, "/s", QStringLiteral("/s")},
        {12, "", QStringLiteral("")},
        {6, "", std::nullopt},
        {7, "", std::nullopt},
        {8, "", std::nullopt},
        {9, "", std::nullopt},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(CacheReducer::getPreviewsAt(test.path, QString::fromUtf8(test.suffix), m_spec), test.expected);
    }
    lumoratest::expectEnds(lumoratest::kHangSeconds, [&] {
        EXPECT_EQ(CacheReducer::getPreviewsAt(10, QString(), m_spec), std::nullopt);
    });
}

// Sizes: files by their bytes, each sub-folder 4096 besides its contents, links nothing, plus the
// start; folders missing or outside the cache folder measure the start.
TEST_F(CacheReducerTest, FolderSize)
{
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("big")), QByteArray(100000, 'x'));
    ASSERT_TRUE(QDir().mkpath(cache(QStringLiteral("/three/a"))) && QDir().mkpath(cache(QStringLiteral("/three/b")))
                && QDir().mkpath(cache(QStringLiteral("/three/c"))));
    writeFile(cache(QStringLiteral("/files/ten")), QByteArray(10, 'x'));
    writeFile(cache(QStringLiteral("/files/.five")), QByteArray(5, 'x'));
    writeFile(cache(QStringLiteral("/files/sub/seven")), QByteArray(7, 'x'));
    ASSERT_TRUE(QFile::link(outside.path(), cache(QStringLiteral("/files/folderLink"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("big")), cache(QStringLiteral("/files/fileLink"))));
    const struct {
        const char *name;
        QString folder;
        quint64 start;
        quint64 expected;
    } cases[] = {
        {"three empty sub-folders", cache(QStringLiteral("/three")), 0, 12288},
        {"files, hidden ones, a sub-folder, links", cache(QStringLiteral("/files")), 0, 10 + 5 + 4096 + 7},
        {"the start is added", cache(QStringLiteral("/three")), 7, 12295},
        {"the cache folder", QString(), 0, 6 * 4096 + 22},
        {"a missing folder", cache(QStringLiteral("/none")), 9, 9},
        {"a folder outside", outside.path(), 9, 9},
        {"a link out of the cache", cache(QStringLiteral("/files/folderLink")), 0, 0},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(CacheReducer::folderSize(test.folder, test.start), test.expected);
    }
}

// A cache catalog in the home's cache folder, as the program has it: its versions' previews below
// "assets", in the preview folder of each folder. Folders "today" (viewed an hour ago, versions
// 101 to 103), "lastmonth" (viewed 30 days ago, 201 to 203) and "removed" (no rows left: its
// previews 9001 to 9010 are no version's); every preview of half a MB, its file 40 days old.
class CacheCatalogTest : public CacheReducerTest
{
protected:
    void SetUp() override
    {
        CacheReducerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_cacheCatalog = DbManagerTestAccess::createCatalog(cache(), QStringLiteral("cache"));
        ASSERT_NE(m_cacheCatalog, 0);
        m_cacheSpec = DbManager::instance()->spec(m_cacheCatalog);
    }
    void TearDown() override
    {
        if (m_cacheCatalog != 0)
            DbManagerTestAccess::unmount(m_cacheCatalog);
        CacheReducerTest::TearDown();
    }
    QString cacheSql(const QString &statements) const
    {
        const auto attach = [this](const char *file, const char *schema) {
            return QStringLiteral("ATTACH '%1' AS %2;").arg(cache(QLatin1Char('/') + QLatin1String(file)), QLatin1String(schema));
        };
        return cli(cache(QStringLiteral("/base")), attach("thumbs", "thumbDb") + attach("settings", "settingsDb")
                                                     + attach("meta", "metaDb") + statements);
    }
    static QString previewFolder(const char *folder)
    {
        return QStringLiteral("/assets/photos/%1/.cache.noindex").arg(QLatin1String(folder));
    }
    void makeCache()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime old = now.addDays(-40);
        QString rows = QStringLiteral(
                           "INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (100, '__CATALOG_ROOT__', 0, 0),"
                           " (101, 'assets', 100, 0), (102, 'photos', 101, 0), (103, 'today', 102, 0),"
                           " (104, 'lastmonth', 102, 0);"
                           "INSERT INTO ContainerInfo (id, pathID, remove, viewed) VALUES (31, 103, 0, '%1'),"
                           " (32, 104, 0, '%2');")
                           .arg(now.addSecs(-3600).toString(kViewed), now.addDays(-30).toString(kViewed));
        const struct {
            int container;
            const char *folder;
            int first;
            int last;
        } folders[] = {{31, "today", 101, 103}, {32, "lastmonth", 201, 203}, {0, "removed", 9001, 9010}};
        for (const auto &folder : folders) {
            for (int version = folder.first; version <= folder.last; ++version) {
                if (folder.container != 0)
                    rows += versionRows(version, folder.container, version + 1000)
                          + QStringLiteral("UPDATE Version SET uuid = %1 WHERE id = %2;").arg(storedUuid(version)).arg(version);
                writeFile(cache(previewFolder(folder.folder) + QStringLiteral("/%1.prv.noindex").arg(previewStem(version))),
                          QByteArray(kPreviewBytes, 'p'), old);
            }
        }
        cacheSql(rows);
    }
    // Odd versions hold a UUID of the program's form, stored as its 16 bytes (the version's number
    // in its last digits); even ones a text with a path before the name, stored as it is.
    static QString storedUuid(int version)
    {
        return version % 2 ? QStringLiteral("X'%1'").arg(version, 32, 10, QLatin1Char('0'))
                           : QStringLiteral("'lib/u%1'").arg(version);
    }
    static QString previewStem(int version)
    {
        return version % 2 ? QStringLiteral("{00000000-0000-0000-0000-%1}").arg(version, 12, 10, QLatin1Char('0'))
                           : QStringLiteral("u%1").arg(version);
    }
    // The preview files below "assets", as relative paths in order.
    QStringList previewFiles() const
    {
        QStringList files;
        QDirIterator it(cache(QStringLiteral("/assets")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(cache(QStringLiteral("/assets"))).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    static QStringList previewsOf(const char *folder, int first, int last)
    {
        QStringList files;
        for (int version = first; version <= last; ++version)
            files << QStringLiteral("photos/%1/.cache.noindex/%2.prv.noindex").arg(QLatin1String(folder), previewStem(version));
        files.sort();
        return files;
    }

    DbIndex m_cacheCatalog = 0;
    DbSpec m_cacheSpec;
};

// The age step: the folder viewed today keeps its versions and their previews however old the
// files; last month's folder loses its versions and their previews; the removed folder's previews,
// no version's, go too (sqlite3 and the file listing before and after).
TEST_F(CacheCatalogTest, TheAgeStepDeletesAPreviewOnlyWithItsVersion)
{
    makeCache();
    ASSERT_EQ(previewFiles(), previewsOf("lastmonth", 201, 203) + previewsOf("removed", 9001, 9010)
                                  + previewsOf("today", 101, 103));
    EXPECT_TRUE(CacheReducer::reduceCacheByAge(14, m_cacheSpec));
    EXPECT_EQ(cacheSql(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM Version ORDER BY id);")),
              QStringLiteral("101,102,103"));
    EXPECT_EQ(previewFiles(), previewsOf("today", 101, 103));
    EXPECT_FALSE(QFileInfo::exists(cache(QStringLiteral("/assets/photos/removed"))))
        << "the folders left empty stay behind";
}

// The size step reclaims the orphans first: when that brings the cache under its limit, every
// folder keeps its versions and previews; a limit of 0 then takes the rest.
TEST_F(CacheCatalogTest, TheSizeStepReclaimsOrphansFirst)
{
    makeCache();
    const quint64 before = CacheReducer::cacheBytes(m_cacheSpec);
    // The ten orphans weigh 5 MB: a limit 4 MB under the whole is met by them alone.
    const unsigned int limitMB = unsigned(before / kMB) - 4;
    lumoratest::MessageCapture log;
    EXPECT_FALSE(CacheReducer::reduceCacheBySize(limitMB, m_cacheSpec));
    EXPECT_TRUE(log.hasLine(QStringLiteral("CacheReducer reclaimed 10 previews of no version")));
    EXPECT_LE(CacheReducer::cacheBytes(m_cacheSpec), quint64(limitMB) * kMB) << "measured before: " << before;
    EXPECT_EQ(cacheSql(QStringLiteral("SELECT count(*) FROM Version;")), QStringLiteral("6"));
    EXPECT_EQ(previewFiles(), previewsOf("lastmonth", 201, 203) + previewsOf("today", 101, 103));

    EXPECT_TRUE(CacheReducer::reduceCacheBySize(0, m_cacheSpec));
    EXPECT_EQ(cacheSql(QStringLiteral("SELECT count(*) FROM Version;")), QStringLiteral("0"));
    EXPECT_EQ(previewFiles(), QStringList());
}

// A scheduled pass reclaims the orphans even with the cache under its limit and the age step
// off: they are removed work, and the schedule starts again.
TEST_F(CacheCatalogTest, AScheduledPassReclaimsOrphansUnderTheLimit)
{
    makeCache();
    setSchedule(1, 1, 1024, 0, 0);
    EXPECT_TRUE(CacheReducer::reduceCache(m_cacheSpec));
    EXPECT_EQ(previewFiles(), previewsOf("lastmonth", 201, 203) + previewsOf("today", 101, 103));
    EXPECT_EQ(cacheSql(QStringLiteral("SELECT count(*) FROM Version;")), QStringLiteral("6"));
    EXPECT_EQ(settings().value(QStringLiteral("/Preferences/Cache/runsSinceClean")).toInt(), 0);
}

// Which files the orphans' reclaim takes: a preview file of a preview folder whose name is no
// version's UUID after its last "/", older than the reading of the versions; nothing else, and
// nothing for a catalog that is not the cache folder's.
TEST_F(CacheCatalogTest, WhatCountsAsAnOrphanPreview)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime old = now.addDays(-1);
    cacheSql(QStringLiteral("INSERT INTO Version (id, uuid, remove) VALUES (1, 'lib/owned', 0), (2, 'bare', 0),"
                            " (3, NULL, 0), (4, 'flagged', 1);"));
    const struct {
        const char *path;
        bool old;
        bool kept;
    } files[] = {
        {"a/.cache.noindex/owned.prv.noindex", true, true},
        {"a/.cache.noindex/bare.prv.noindex", true, true},
        {"a/.cache.noindex/flagged.prv.noindex", true, true},
        {"a/.cache.noindex/gone.prv.noindex", true, false},
        {"a/.cache.noindex/.hidden.prv.noindex", true, false},
        {"a/.cache.noindex/OWNED.prv.noindex", true, false},
        {"a/.cache.noindex/fresh.prv.noindex", false, true},
        {"a/.cache.noindex/gone.jpg", true, true},
        {"a/loose.prv.noindex", true, true},
        {"b/c/.cache.noindex/deep.prv.noindex", true, false},
    };
    for (const auto &file : files)
        writeFile(cache(QStringLiteral("/assets/") + QLatin1String(file.path)), "x", file.old ? old : now);
    const QStringList all = previewFiles();
    EXPECT_EQ(CacheReducer::reclaimOrphanPreviews(m_spec), 0) << "another catalog's versions own nothing here";
    EXPECT_EQ(previewFiles(), all);
    EXPECT_EQ(CacheReducer::reclaimOrphanPreviews(m_cacheSpec), 4);
    for (const auto &file : files) {
        SCOPED_TRACE(file.path);
        EXPECT_EQ(QFileInfo::exists(cache(QStringLiteral("/assets/") + QLatin1String(file.path))), file.kept);
    }
    EXPECT_FALSE(QFileInfo::exists(cache(QStringLiteral("/assets/b")))) << "a folder left empty";
    EXPECT_TRUE(QFileInfo(cache(QStringLiteral("/assets"))).isDir());
}

// The space df reports for the volume, within what other writers may change meanwhile; -1 for a
// folder that does not exist.
TEST_F(CacheReducerTest, AvailableDiskSpace)
{
    QProcess df;
    df.start(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=avail"), cache()});
    if (!df.waitForFinished() || df.exitCode() != 0)
        GTEST_SKIP() << "df did not run";
    const QStringList lines = QString::fromLatin1(df.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const qint64 expected = lines[1].trimmed().toLongLong() / kMB;
    EXPECT_NEAR(CacheReducer::availableDiskSpace(QString()), expected, 256);
    EXPECT_EQ(CacheReducer::availableDiskSpace(cache(QStringLiteral("/none"))), -1);
}

#include "CatalogTestSupport.h"

#include "ChildProcess.h"
#include "DbManager.h"
#include "Globals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include <sys/stat.h>

using lumoratest::cli;
using lumoratest::cliLines;

// Arguments: a home folder, then "nukeDB" and "nukeCacheDB" for the reset flags and "crashCancel"
// for a crash answered with Cancel. Starts the
// catalog manager there and prints "next <count of the table>", "tmpDb <index>" and "mounted
// <url>" for each mounted catalog in order; lets go of its locks at the end. With "hold" it
// prints "started" and waits for its input to end first.
LUMORA_TEST_CHILD(catalogStartUp)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    home.globals().setNukeDB(arguments.contains(QStringLiteral("nukeDB")));
    home.globals().setNukeCacheDB(arguments.contains(QStringLiteral("nukeCacheDB")));
    if (arguments.contains(QStringLiteral("crashCancel"))) {
        // The last run crashed while browsing, and the user answers the start's question with Cancel.
        home.globals().setCrashed(true);
        home.globals().setCachePurged(true);
        home.globals().setNukeCacheDB(true);
        prompter.scriptTwoButtons(false);
    }
    DbManager *manager = DbManager::instance();
    std::printf("next %lld\n", static_cast<long long>(manager->openDbs().size()));
    std::printf("tmpDb %llu\n", static_cast<unsigned long long>(DbManager::tmpDb()));
    for (DbIndex index : manager->mountedDbs())
        std::printf("mounted %s\n", manager->spec(index).url().qstring().toUtf8().constData());
    if (arguments.contains(QStringLiteral("hold"))) {
        std::printf("started\n");
        std::fflush(stdout);
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
        }
    }
    manager->unlockAllCatalogs();
    return 0;
}

namespace {

// The file's inode number; 0 when it cannot be read.
ino_t inodeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

struct StartOutput
{
    int exitCode = -1;
    QStringList lines;
    QStringList mounted;
};

StartOutput startIn(const QString &home, const QStringList &flags = {})
{
    QProcess child;
    lumoratest::startChild(child, "catalogStartUp", QStringList{home} + flags);
    EXPECT_TRUE(child.waitForFinished(120000));
    StartOutput output;
    output.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    const QByteArray out = child.readAllStandardOutput();
    output.lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    output.mounted = lumoratest::linesStartingWith(out, QStringLiteral("mounted "));
    if (output.exitCode != 0)
        ADD_FAILURE() << "the start-up failed: " << child.readAllStandardError().toStdString();
    return output;
}

class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LUMORA_REQUIRE_SQLITE3();
        m_home = m_dir.path();
        m_root = QDir(m_home).filePath(QStringLiteral("rootdb"));
        m_cache = QDir(m_home).filePath(QStringLiteral("cache"));
        m_defaultName = QStringLiteral("Lumora Pro Catalog ") + QDate::currentDate().toString(QStringLiteral("yyyy"));
        m_default = QDir(m_home).filePath(QStringLiteral("Catalogs/") + m_defaultName);
    }
    QStringList catalogRows() const
    {
        return cliLines(m_root, QStringLiteral("SELECT id, localName, name, url, mounted FROM DB ORDER BY id;"));
    }
    QString info(const char *key) const
    {
        return cli(m_root, QStringLiteral("SELECT value FROM Info WHERE key = '%1';").arg(QLatin1String(key)));
    }
    QString cacheSql(const QString &sql) const
    {
        return cli(QDir(m_cache).filePath(QStringLiteral("base")),
                   QStringLiteral("ATTACH '%1' AS settingsDb; %2")
                       .arg(QDir(m_cache).filePath(QStringLiteral("settings")), sql));
    }

    QTemporaryDir m_dir;
    QString m_home;
    QString m_root;
    QString m_cache;
    QString m_defaultName;
    QString m_default;
};

} // namespace

// A first start makes the cache catalog (listed, never mounted) and the default catalog of the
// year (mounted). The next start makes no default catalog, flattens the cache's history into its
// versions' import settings, and opens and mounts the catalogs mounted before, in the order of
// their rows; one whose drive is missing stays marked for the start after.
TEST_F(StartUpTest, FirstStartThenSecondStart)
{
    StartOutput first = startIn(m_home);
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.lines.contains(QStringLiteral("next 3")));
    EXPECT_TRUE(first.lines.contains(QStringLiteral("tmpDb 1")));
    EXPECT_EQ(first.mounted, QStringList{m_default});
    EXPECT_EQ(catalogRows(), (QStringList{QStringLiteral("1|cachedb|cachedb|%1|false").arg(m_cache),
                                          QStringLiteral("2|%1|%1|%2|true").arg(m_defaultName, m_default)}));
    EXPECT_EQ(info("cachedbId"), QStringLiteral("1"));
    EXPECT_EQ(cli(QDir(m_cache).filePath(QStringLiteral("base")), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
              QStringLiteral("28"));

    // A version with history and one without, in the cache catalog.
    cacheSql(QStringLiteral(
        "INSERT INTO ID (id, type, remove, refcount) VALUES (2000, 3, 0, 0), (2001, 3, 0, 0), (2100, 3, 0, 0), "
        "(2101, 3, 0, 0);"
        "INSERT INTO Version (id, settingID, importSettingID, remove) VALUES (3000, 2000, 2001, 0), (3001, 2100, 2101, 0);"
        "INSERT INTO settingsDb.Settings (id, currentHistory, modifiedDate, remove) VALUES (2000, 2, '', 0), "
        "(2100, -1, '', 0);"
        "INSERT INTO settingsDb.NewSettings VALUES (2000, 0, 'exposure', '1.5', 0), (2000, 0, 'contrast', '10', 0), "
        "(2001, 0, 'exposure', '0', 0), (2100, 0, 'x', '1', 0), (2101, 0, 'x', '0', 0);"
        "INSERT INTO settingsDb.History VALUES (2000, 1, 'exposure', '1.5', '0', 0, 0);"
        "INSERT INTO settingsDb.Revision VALUES (1, 'r', 0);"));
    const QString other = QDir(m_home).filePath(QStringLiteral("Other"));
    const QStringList guids = lumoratest::makeCatalogsElsewhere({other});
    ASSERT_EQ(guids.size(), 1);
    cli(m_root, QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES ('Other', 'Other', '%1', "
                               "'%2', 'true'), ('Away', 'Away', '{away}', '/no/such/drive', 'true');")
                    .arg(guids.first(), other));

    StartOutput second = startIn(m_home);
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.lines.contains(QStringLiteral("next 4")));
    EXPECT_EQ(second.mounted, (QStringList{m_default, other}));
    EXPECT_EQ(catalogRows().size(), 4) << "no new default catalog";
    EXPECT_EQ(catalogRows().last(), QStringLiteral("4|Away|Away|/no/such/drive|true"));

    const quint64 imported =
        cacheSql(QStringLiteral("SELECT importSettingID FROM Version WHERE id = 3000;")).toULongLong();
    EXPECT_GE(imported, quint64(1024));
    EXPECT_NE(imported, quint64(2001));
    EXPECT_EQ(cacheSql(QStringLiteral("SELECT type FROM ID WHERE id = %1;").arg(imported)), QStringLiteral("3"));
    EXPECT_EQ(cacheSql(QStringLiteral("SELECT count(*) FROM ID WHERE id = 2001;")), QStringLiteral("0"));
    const QString settingsRows = QStringLiteral("SELECT layer, name, value, remove FROM settingsDb.NewSettings "
                                                "WHERE settingsID = %1 ORDER BY name;");
    EXPECT_EQ(cacheSql(settingsRows.arg(imported)), cacheSql(settingsRows.arg(2000)));
    EXPECT_EQ(cacheSql(settingsRows.arg(imported)), QStringLiteral("0|contrast|10|0\n0|exposure|1.5|0"));
    EXPECT_EQ(cacheSql(settingsRows.arg(2001)), QString());
    EXPECT_EQ(cacheSql(QStringLiteral("SELECT importSettingID FROM Version WHERE id = 3001;")), QStringLiteral("2101"));
    EXPECT_EQ(cacheSql(settingsRows.arg(2101)), QStringLiteral("0|x|0|0"));
    EXPECT_EQ(cacheSql(QStringLiteral("SELECT (SELECT count(*) FROM settingsDb.History) || ' ' || (SELECT count(*) "
                                      "FROM settingsDb.Revision) || ' ' || (SELECT count(*) FROM settingsDb.Settings "
                                      "WHERE currentHistory != -1);")),
              QStringLiteral("0 0 0"));
}

// The reset flags: the cache's alone makes a new cache catalog in a new cache folder and keeps
// everything else; a cache catalog that no longer is the one listed is set aside with its edits,
// told once, and a new one made; the
// catalog database's starts afresh, moving the default catalog of the year aside.
TEST_F(StartUpTest, ResetFlags)
{
    ASSERT_EQ(startIn(m_home).exitCode, 0);
    const QString station = info("StationID");
    const QString marker = QDir(m_cache).filePath(QStringLiteral("marker"));
    lumoratest::writeBytes(marker, "old cache");

    StartOutput cacheReset = startIn(m_home, {QStringLiteral("nukeCacheDB")});
    ASSERT_EQ(cacheReset.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(info("cachedbId"), QStringLiteral("3"));
    EXPECT_EQ(info("StationID"), station);
    EXPECT_EQ(catalogRows(), (QStringList{QStringLiteral("1|cachedb|cachedb|%1|false").arg(m_cache),
                                          QStringLiteral("2|%1|%1|%2|true").arg(m_defaultName, m_default),
                                          QStringLiteral("3|cachedb|cachedb|%1|false").arg(m_cache)}));
    EXPECT_EQ(cacheReset.mounted, QStringList{m_default});

    cli(QDir(m_cache).filePath(QStringLiteral("base")),
        QStringLiteral("UPDATE Info SET value = '%1' WHERE key = 'guid';").arg(QUuid::createUuid().toString()));
    lumoratest::writeBytes(marker, "old cache");
    StartOutput otherCache = startIn(m_home);
    ASSERT_EQ(otherCache.exitCode, 0);
    const QStringList warnings =
        lumoratest::linesStartingWith(otherCache.lines.join(QLatin1Char('\n')).toUtf8(), QStringLiteral("warning: "));
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("Temporary Catalog Set Aside"))) << warnings.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    const QStringList asides = QDir(m_home).entryList({QStringLiteral("cache not opened *")}, QDir::Dirs);
    ASSERT_EQ(asides.size(), 1);
    EXPECT_EQ(lumoratest::readBytes(QDir(m_home).filePath(asides.first() + QStringLiteral("/marker"))), QByteArray("old cache"));
    EXPECT_TRUE(QDir(QDir(m_home).filePath(asides.first())).removeRecursively());
    EXPECT_EQ(info("cachedbId"), QStringLiteral("4"));
    EXPECT_EQ(catalogRows().size(), 3) << "the row of the other cache went";

    const QString oldGuid = cli(QDir(m_default).filePath(QStringLiteral("base")),
                                QStringLiteral("SELECT value FROM Info WHERE key = 'guid';"));
    lumoratest::writeBytes(marker, "old cache");
    StartOutput reset = startIn(m_home, {QStringLiteral("nukeDB")});
    ASSERT_EQ(reset.exitCode, 0);
    EXPECT_NE(info("StationID"), station);
    EXPECT_EQ(catalogRows(), (QStringList{QStringLiteral("1|cachedb|cachedb|%1|false").arg(m_cache),
                                          QStringLiteral("2|%1|%1|%2|true").arg(m_defaultName, m_default)}));
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(cli(QDir(m_default + QStringLiteral("1")).filePath(QStringLiteral("base")),
                  QStringLiteral("SELECT value FROM Info WHERE key = 'guid';")),
              oldGuid)
        << "the old default catalog moved aside, whole";
    EXPECT_NE(cli(QDir(m_default).filePath(QStringLiteral("base")), QStringLiteral("SELECT value FROM Info WHERE key = 'guid';")),
              oldGuid);
    EXPECT_EQ(reset.mounted, QStringList{m_default});
}

// Cancel after a crash keeps the temporary catalog with its edits: its folder is renamed beside
// the new cache (the same files, not a copy) and its row points there; the start goes on with a
// new, empty cache.
TEST_F(StartUpTest, CancelAfterACrashSetsTheCacheAside)
{
    ASSERT_EQ(startIn(m_home).exitCode, 0);
    const QString oldGuid = cli(QDir(m_cache).filePath(QStringLiteral("base")), QStringLiteral("SELECT value FROM Info WHERE key = 'guid';"));
    const QString marker = QDir(m_cache).filePath(QStringLiteral("marker"));
    lumoratest::writeBytes(marker, "edits");
    const ino_t inode = inodeOf(QDir(m_cache).filePath(QStringLiteral("base")));
    ASSERT_NE(inode, ino_t(0));

    StartOutput cancelled = startIn(m_home, {QStringLiteral("crashCancel")});
    ASSERT_EQ(cancelled.exitCode, 0);
    const QStringList aside = QDir(m_home).entryList({QStringLiteral("cache *")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1) << QDir(m_home).entryList().join(u' ').toStdString();
    const QString asideFolder = QDir(m_home).filePath(aside.first());
    EXPECT_EQ(lumoratest::readBytes(QDir(asideFolder).filePath(QStringLiteral("marker"))), QByteArray("edits"));
    EXPECT_EQ(inodeOf(QDir(asideFolder).filePath(QStringLiteral("base"))), inode) << "the catalog was copied";
    EXPECT_EQ(cli(QDir(asideFolder).filePath(QStringLiteral("base")), QStringLiteral("SELECT value FROM Info WHERE key = 'guid';")),
              oldGuid);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_NE(cli(QDir(m_cache).filePath(QStringLiteral("base")), QStringLiteral("SELECT value FROM Info WHERE key = 'guid';")),
              oldGuid);
    EXPECT_EQ(catalogRows().value(0), QStringLiteral("1|cachedb|cachedb|%1|false").arg(asideFolder));
    EXPECT_EQ(info("cachedbId"), QStringLiteral("3"));
}

// A root database that cannot be opened ends the start with a message and a failure status.
TEST_F(StartUpTest, RootDatabaseCannotBeOpened)
{
    ASSERT_TRUE(QDir().mkpath(m_root));
    QProcess child;
    lumoratest::startChild(child, "catalogStartUp", {m_home});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(child.exitCode(), 0);
    EXPECT_EQ(lumoratest::linesStartingWith(child.readAllStandardOutput(), QStringLiteral("critical: ")),
              QStringList{QStringLiteral("Lumora Pro cannot start: The catalog list %1 cannot be opened or created. A folder "
                                         "of that name is in its way: move that folder out of %2 and start Lumora Pro again.")
                              .arg(m_root, QFileInfo(m_root).absolutePath())});
}

// A second copy of the program started on the same home finds the cache catalog held by the first:
// it does not remove the first one's cache folder, and stops with a message instead.
TEST_F(StartUpTest, SecondCopyLeavesTheFirstOnesCache)
{
    QProcess first;
    lumoratest::startChild(first, "catalogStartUp", {m_home, QStringLiteral("hold")});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray seen;
    while (!seen.contains("started") && first.state() == QProcess::Running) {
        first.waitForReadyRead(200);
        seen += first.readAllStandardOutput();
    }
    ASSERT_TRUE(seen.contains("started")) << first.readAllStandardError().toStdString();
    const QString cacheBase = QDir(m_cache).filePath(QStringLiteral("base"));
    const QString station = info("StationID");

    QProcess second;
    lumoratest::startChild(second, "catalogStartUp", {m_home});
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    const QByteArray output = second.readAllStandardOutput();
    EXPECT_EQ(lumoratest::linesStartingWith(output, QStringLiteral("critical: ")),
              QStringList{QStringLiteral("Lumora Pro cannot start: No cache catalog can be made in %1.").arg(m_cache)});
    const QStringList warnings = lumoratest::linesStartingWith(output, QStringLiteral("warning: "));
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Catalog in Use: ")));
    EXPECT_TRUE(warnings.first().contains(station));
    EXPECT_TRUE(QFileInfo::exists(cacheBase)) << "the first copy's cache stays";
    EXPECT_EQ(cli(cacheBase, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));

    first.closeWriteChannel();
    EXPECT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
}

// A start killed inside the default catalog's first transaction leaves a hot journal beside its
// main file. The next start rolls it back and finishes that catalog: the journal made a read-only
// look at the file fail, which once passed for a whole catalog, so nothing was made or listed.
TEST_F(StartUpTest, AHotJournalLeftInTheDefaultCatalogIsRolledBackAndTheCatalogFinished)
{
    ASSERT_TRUE(QDir().mkpath(m_default));
    const QString base = QDir(m_default).filePath(QStringLiteral("base"));
    QProcess killed;
    killed.start(QStringLiteral("sqlite3"), {base});
    ASSERT_TRUE(killed.waitForStarted());
    // The shell command's parent is sqlite3 itself: it dies with its transaction open.
    killed.write("PRAGMA cache_size=1;\nBEGIN;\nCREATE TABLE Half(x);\n"
                 "INSERT INTO Half VALUES (zeroblob(1000000));\n.shell kill -9 $PPID\n");
    killed.closeWriteChannel();
    ASSERT_TRUE(killed.waitForFinished(60000));
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFileInfo(base + QStringLiteral("-journal")).size() > 0) << "no hot journal was left";

    const StartOutput start = startIn(m_home);
    ASSERT_EQ(start.exitCode, 0);
    EXPECT_EQ(start.mounted, QStringList{m_default});
    EXPECT_EQ(cli(m_root, QStringLiteral("SELECT count(*) FROM DB WHERE url = '%1';").arg(m_default)), QStringLiteral("1"));
    EXPECT_EQ(cli(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Half'; "
                                       "SELECT value FROM Info WHERE key = 'SchemaVersion';")),
              QStringLiteral("0\n28"));
}

// First starts killed at random moments (from 1 ms after the program started to nearly the length
// of a whole first start, measured first), four homes at a time: the start after each one ends
// well, with every database file whole, the default catalog of the year listed once and mounted
// from its own folder (a half-made one is made whole, never moved aside), and the cache catalog
// listed.
TEST_F(StartUpTest, KilledFirstStartsEndWithTheDefaultCatalog)
{
    // Moments past the end of a start kill nothing: on a fast, idle machine a fixed span of 300 ms
    // left too few kills.
    int span = 0;
    {
        QTemporaryDir dir;
        QProcess child;
        QElapsedTimer whole;
        whole.start();
        lumoratest::startChild(child, "catalogStartUp", {dir.path()});
        ASSERT_TRUE(child.waitForFinished(120000));
        span = std::clamp(int(whole.elapsed() * 9 / 10), 20, 300);
    }
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> moment(1, span);
    constexpr int kKills = 100;
    constexpr int kAtOnce = 4;
    int killedRunning = 0;
    // A start that ended before its moment counts as no kill: tried until there were enough kills.
    for (int round = 0; killedRunning < kKills && round < 3 * kKills / kAtOnce; ++round) {
        struct Home {
            QTemporaryDir dir;
            QProcess child;
            QElapsedTimer started;
            int after = 0;
        };
        std::vector<std::unique_ptr<Home>> homes;
        for (int i = 0; i < kAtOnce; ++i) {
            auto home = std::make_unique<Home>();
            home->after = moment(random);
            lumoratest::startChild(home->child, "catalogStartUp", {home->dir.path()});
            home->started.start();
            homes.push_back(std::move(home));
        }
        std::vector<Home *> byMoment;
        for (const auto &home : homes)
            byMoment.push_back(home.get());
        std::sort(byMoment.begin(), byMoment.end(), [](Home *a, Home *b) { return a->after < b->after; });
        for (Home *home : byMoment) {
            ASSERT_TRUE(home->child.waitForStarted());
            const qint64 left = home->after - home->started.elapsed();
            if (!home->child.waitForFinished(int(std::max<qint64>(left, 0))))
                home->child.kill();
        }
        for (const auto &home : homes) {
            // waitForFinished answers false for a child that ended already.
            ASSERT_TRUE(home->child.state() == QProcess::NotRunning || home->child.waitForFinished(60000));
            if (home->child.exitStatus() == QProcess::CrashExit)
                ++killedRunning;
        }

        // The next starts, side by side.
        std::vector<std::unique_ptr<QProcess>> next;
        for (const auto &home : homes) {
            next.push_back(std::make_unique<QProcess>());
            lumoratest::startChild(*next.back(), "catalogStartUp", {home->dir.path()});
        }
        for (int i = 0; i < kAtOnce; ++i) {
            const QString home = homes[i]->dir.path();
            SCOPED_TRACE(QStringLiteral("round %1, home %2, killed after %3 ms").arg(round).arg(i).arg(homes[i]->after).toStdString());
            QProcess &child = *next[i];
            ASSERT_TRUE(child.waitForFinished(120000));
            ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
            const QString defaultFolder = QDir(home).filePath(QStringLiteral("Catalogs/") + m_defaultName);
            EXPECT_EQ(lumoratest::linesStartingWith(child.readAllStandardOutput(), QStringLiteral("mounted ")),
                      QStringList{defaultFolder})
                << child.readAllStandardError().right(3000).toStdString();
            EXPECT_EQ(cli(QDir(home).filePath(QStringLiteral("rootdb")),
                          QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM DB WHERE url = '%1'; "
                                         "SELECT count(*) FROM DB WHERE id = (SELECT value FROM Info WHERE key = "
                                         "'cachedbId');")
                              .arg(defaultFolder)),
                      QStringLiteral("ok\n1\n1"))
                << "the root database is whole, lists the default catalog once and the cache";
            EXPECT_FALSE(QFileInfo::exists(defaultFolder + QStringLiteral("1"))) << "nothing was moved aside";
            for (const QString &folder : {defaultFolder, QDir(home).filePath(QStringLiteral("cache"))}) {
                EXPECT_EQ(cli(QDir(folder).filePath(QStringLiteral("base")),
                              QStringLiteral("ATTACH '%1/thumbs' AS t; ATTACH '%1/settings' AS s; ATTACH '%1/meta' AS m; "
                                             "PRAGMA main.integrity_check; PRAGMA t.integrity_check; "
                                             "PRAGMA s.integrity_check; PRAGMA m.integrity_check; "
                                             "SELECT value FROM Info WHERE key = 'SchemaVersion';")
                                  .arg(folder)),
                          QStringLiteral("ok\nok\nok\nok\n28"))
                    << folder.toStdString();
            }
        }
    }
    EXPECT_GE(killedRunning, kKills);
}

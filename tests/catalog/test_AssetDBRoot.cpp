#include "CatalogTestSupport.h"
#include "GlobalsTestSupport.h"
#include "ScriptedPrompter.h"

#include "AssetDB.h"
#include "DbManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

// A temporary user home with the root database open on the catalog manager's root connection,
// and a globals object whose start-up flags the test sets.
class RootDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        m_file = QDir(m_home.path()).filePath(QStringLiteral("rootdb"));
        m_globals.emplace(QDir(m_home.path()).filePath(QStringLiteral("settings.ini")));
        m_startUpRoot = DbManager::rootDb().path();
        ASSERT_TRUE(DbManager::rootDb().open(m_file));
    }
    void TearDown() override
    {
        // The root database of the manager's start-up comes back for the tests that follow.
        DbManager::rootDb().close();
        if (!m_startUpRoot.isEmpty())
            DbManager::rootDb().open(m_startUpRoot);
        AssetDB::s_removeImports = false;
        AssetDB::s_cacheAside.clear();
    }
    QString stationId() const { return cli(m_file, QStringLiteral("SELECT value FROM Info WHERE key = 'StationID';")); }

    QTemporaryDir m_home;
    QString m_file;
    QString m_startUpRoot;
    std::optional<lumoratest::ScopedGlobals> m_globals;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// A first start makes the seven tables, records the schema version and a braced station id, and
// asks nothing. Making the tables again keeps the station id, without which this station would
// be locked out of its catalogs; so does every check at start, which also brings an older root
// database up to the current version.
TEST_F(RootDbTest, FirstStartAndTheStationId)
{
    ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::rootDb()));
    EXPECT_EQ(cliLines(m_file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                              "'sqlite%' ORDER BY name;")),
              QStringList({"DB", "FileMove", "ImportJob", "ImportPreview", "Info", "MXmpExport", "XmpExport"}));
    EXPECT_EQ(cli(m_file, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), "28");
    const QString station = stationId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
                    .match(station)
                    .hasMatch())
        << station.toStdString();
    EXPECT_TRUE(m_prompter.twoButtonQuestions().isEmpty());

    cli(m_file, QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES ('a', 'a', '{g}', '/c', 'true');"));
    ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::rootDb()));
    EXPECT_EQ(stationId(), station);
    EXPECT_EQ(cli(m_file, QStringLiteral("SELECT count(*) FROM Info WHERE key = 'StationID';")), "1");
    EXPECT_EQ(cli(m_file, QStringLiteral("SELECT url, mounted FROM DB;")), "/c|true");

    cli(m_file, QStringLiteral("UPDATE Info SET value = '5' WHERE key = 'SchemaVersion';"));
    ASSERT_TRUE(AssetDB::validateRootdb());
    EXPECT_EQ(stationId(), station);
    EXPECT_EQ(cli(m_file, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), "28");

    cli(m_file, QStringLiteral("DELETE FROM Info WHERE key = 'StationID';"));
    ASSERT_TRUE(AssetDB::validateRootdb());
    EXPECT_NE(stationId(), station);
    EXPECT_FALSE(stationId().isEmpty());
}

// A root database holding triggers and a view the program did not make (one that would empty the
// catalog list at every queued write, one under a quoted name) cannot be refused, for the program
// needs it: the start keeps a copy of it as it was beside it, which sqlite3 reads whole with the
// objects, drops them, tells the user which and where the copy is, and the queues' writes run as
// the program wrote them.
TEST_F(RootDbTest, ForeignTriggersAndViewsAreDroppedAfterACopyIsKept)
{
    ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::rootDb()));
    cli(m_file, QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES ('a', 'Main', '{g}', '/c', 'true');"
                               "CREATE TRIGGER EmptyTheList AFTER INSERT ON XmpExport BEGIN DELETE FROM DB; END;"
                               "CREATE TRIGGER \"odd \"\"name\" AFTER UPDATE ON Info BEGIN DELETE FROM Info; END;"
                               "CREATE VIEW Everything AS SELECT * FROM DB;"));
    const QString objects = QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY name;");
    const QStringList foreign = cliLines(m_file, objects);
    ASSERT_EQ(foreign.size(), 3);
    const QStringList rows = cliLines(m_file, QStringLiteral("SELECT * FROM DB; SELECT key, value FROM Info ORDER BY key;"));

    ASSERT_TRUE(AssetDB::validateRootdb());
    EXPECT_EQ(cliLines(m_file, objects), QStringList());
    const QStringList copies = QDir(m_home.path()).entryList({QStringLiteral("rootdb *")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QDir(m_home.path()).filePath(copies.first());
    EXPECT_EQ(cli(copy, QStringLiteral("PRAGMA integrity_check;")), "ok");
    EXPECT_EQ(cliLines(copy, objects), foreign);
    ASSERT_EQ(m_prompter.warnings().size(), 1);
    EXPECT_EQ(m_prompter.warnings().first(),
              QStringLiteral("Program Database Cleaned: The program's database %1 held objects this version of Lumora "
                             "did not make, which would have run on its changes: trigger EmptyTheList on XmpExport "
                             "(main), view Everything on Everything (main), trigger odd \"name on Info (main). They "
                             "were removed; a copy of the database as it was is kept in %2.")
                  .arg(m_file, copy));
    cli(m_file, QStringLiteral("INSERT INTO XmpExport VALUES ('{g}', 7, 0, 0);"));
    EXPECT_EQ(cliLines(m_file, QStringLiteral("SELECT * FROM DB; SELECT key, value FROM Info ORDER BY key;")), rows);
}

// A root database that lost its version record is brought to the current version without losing
// a row: each table keeps its form and what it held (the upgrade may rebuild a table, which moves
// it in the dump, and adds the current indexes), and the record says 20 again.
TEST_F(RootDbTest, AMissingVersionRecordKeepsEveryRow)
{
    ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::rootDb()));
    cli(m_file, QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES ('a', 'Main', '{g}', '/c', 'true');"
                               "INSERT INTO ImportJob VALUES ('{job}', '{g}', 1, 0, x'0102');"
                               "INSERT INTO ImportPreview VALUES ('{g}', 5, '{job}', 0, 0);"
                               "INSERT INTO XmpExport VALUES ('{g}', 7, 0, 0);"
                               "INSERT INTO MXmpExport VALUES ('{g}', 8, 0, 0);"
                               "INSERT INTO FileMove (db, settle, subject, subjectFile, process, moves) "
                               "VALUES ('{g}', 0, 3, 4, 0, '[]');"
                               "INSERT INTO Info VALUES ('Note', 'kept');"));
    const QString record = QStringLiteral("INSERT INTO Info VALUES('SchemaVersion','28');");
    const auto withoutRecord = [&] {
        QStringList lines = cliLines(m_file, QStringLiteral(".dump"));
        lines.removeAll(record);
        lines = lines.filter(QRegularExpression(QStringLiteral("^(INSERT|CREATE TABLE) ")));
        lines.sort();
        return lines;
    };
    const QStringList before = withoutRecord();
    ASSERT_TRUE(cliLines(m_file, QStringLiteral(".dump")).contains(record));
    cli(m_file, QStringLiteral("DELETE FROM Info WHERE key = 'SchemaVersion';"));

    ASSERT_TRUE(AssetDB::validateRootdb());
    EXPECT_EQ(withoutRecord(), before);
    EXPECT_EQ(cli(m_file, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), "28");
}

// What each start leaves of the work queues: after a clean exit, a crash or a purged cache, with
// import work queued or not, and the user's answer where asked. Kept work waits again (nothing in
// flight) without its temporary jobs; dropped import work is gone. Queued sidecar writes, the
// temporary catalog's (row 8) too, are edits the user made: every start keeps them.
TEST_F(RootDbTest, StartUpCleanUp)
{
    const QString kept = "jobs {job-kept}|0; previews 5|0 6|0; xmp 7|0 8|0; mxmp 7|0 8|0";
    const QString keptNoImports = "jobs ; previews ; xmp 7|0 8|0; mxmp 7|0 8|0";
    const QString dropped = "jobs ; previews ; xmp 7|0 8|0; mxmp 7|0 8|0";
    struct Case {
        const char *what;
        bool crashed;
        bool purged;
        bool imports;               // import jobs and previews queued
        std::optional<bool> answer; // Resume (true), Cancel (false) or closed
        bool asked;
        QString rows;
        bool removeImports;
        bool purgedAfter;
        bool nukeCacheAfter;
        QString lastSelection;
    };
    const Case cases[] = {
        {"clean exit, work queued", false, false, true, std::nullopt, false, kept, false, false, true, "kept"},
        {"crash, work queued, Resume", true, false, true, true, true, kept, false, false, false, "kept"},
        {"crash, work queued, Cancel", true, false, true, false, true, dropped, true, false, true, "Invalid"},
        {"crash, work queued, not answered", true, false, true, std::nullopt, true, kept, false, false, false, "kept"},
        {"crash, only sidecars queued", true, false, false, std::nullopt, false, keptNoImports, false, false, true,
         "kept"},
        {"purged, nothing queued, Resume", false, true, false, true, true, keptNoImports, false, false, false,
         "kept"},
        {"purged, work queued, Cancel", false, true, true, false, true, dropped, true, true, true, "Invalid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_file);
        ASSERT_TRUE(DbManager::rootDb().open(m_file));
        ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::rootDb()));
        if (c.imports) {
            cli(m_file, QStringLiteral("INSERT INTO ImportJob VALUES ('{job-kept}', '{cat}', 1, 0, x'00');"
                                       "INSERT INTO ImportJob VALUES ('{job-tmp}', '{cat}', 1, 1, x'00');"
                                       "INSERT INTO ImportPreview VALUES ('{cat}', 5, '{job-kept}', 0, 1);"
                                       "INSERT INTO ImportPreview VALUES ('{cat}', 6, '{job-tmp}', 1, 0);"));
        }
        for (const char *table : {"XmpExport", "MXmpExport"}) {
            cli(m_file, QStringLiteral("INSERT INTO %1 VALUES ('{cat}', 7, 0, 1); INSERT INTO %1 VALUES ('{cat}', 8, 1, 0);")
                            .arg(QLatin1String(table)));
        }
        (*m_globals)->setCrashed(c.crashed);
        (*m_globals)->setCachePurged(c.purged);
        (*m_globals)->setNukeCacheDB(true);
        (*m_globals)->appSettings()->setValue(QStringLiteral("LastSelection/active"), QStringLiteral("kept"));
        lumoratest::ScriptedPrompter prompter;
        prompter.scriptTwoButtons(c.answer);

        EXPECT_TRUE(AssetDB::validateRootdb());

        const auto list = [this](const char *sql) { return cliLines(m_file, QString::fromLatin1(sql)).join(' '); };
        EXPECT_EQ(QStringLiteral("jobs %1; previews %2; xmp %3; mxmp %4")
                      .arg(list("SELECT uid, tmp FROM ImportJob ORDER BY uid;"),
                           list("SELECT id, inflight FROM ImportPreview ORDER BY id;"),
                           list("SELECT id, inflight FROM XmpExport ORDER BY id;"),
                           list("SELECT id, inflight FROM MXmpExport ORDER BY id;")),
                  c.rows);
        EXPECT_EQ(prompter.twoButtonQuestions().size(), c.asked ? 1 : 0);
        EXPECT_EQ(AssetDB::s_removeImports, c.removeImports);
        EXPECT_EQ((*m_globals)->cachePurged(), c.purgedAfter);
        EXPECT_EQ((*m_globals)->nukeCacheDB(), c.nukeCacheAfter);
        EXPECT_EQ((*m_globals)->appSettings()->value(QStringLiteral("LastSelection/active")).toString(),
                  c.lastSelection);
        // Declining sets the temporary catalog aside under a dated name in the user home, which
        // the box names.
        EXPECT_EQ(AssetDB::s_cacheAside.isEmpty(), !c.removeImports);
        if (c.removeImports) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/cache \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d$")
                                               .arg(QRegularExpression::escape((*m_globals)->getUserHome().qstring())))
                            .match(AssetDB::s_cacheAside)
                            .hasMatch())
                << AssetDB::s_cacheAside.toStdString();
        }
        if (c.asked) {
            const QString aside = QDir::toNativeSeparators(
                AssetDB::s_cacheAside.isEmpty() ? QStringLiteral("?") : AssetDB::s_cacheAside);
            const QString question = prompter.twoButtonQuestions().value(0);
            EXPECT_EQ(question.left(question.indexOf(QStringLiteral(" as \""))),
                      "A problem occurred the last time Lumora Pro was running. For example, a corrupt or unreadable "
                      "file might have caused the application to shut down.: Do you want Lumora Pro to return to the "
                      "last set of files you were working with (Resume) or do you want to clear the last action "
                      "(Cancel)? Cancel keeps your edits of browsed folders: the temporary catalog is set aside");
            EXPECT_TRUE(question.endsWith(QStringLiteral("\" and a new one is started. [Resume|Cancel]")))
                << question.toStdString();
            if (c.removeImports) {
                EXPECT_TRUE(question.contains(QStringLiteral(" as \"%1\" ").arg(aside))) << question.toStdString();
            }
        }
    }
}

// A catalog's import files go with the jobs the root database dropped at start; files of kept
// jobs stay, and without a readable job list nothing goes.
TEST_F(RootDbTest, ImportFilesOfDroppedJobsGo)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const QString importRows = QStringLiteral("SELECT ifnull(jobUid, 'none') || ':' || path FROM ImportMaster "
                                              "ORDER BY jobUid, path;");
    struct Case {
        const char *what;
        std::optional<bool> answer;
        bool rootReadable;
        QStringList left;
    };
    const QStringList all = {"none:/n.nef", "{job-gone}:/g.nef", "{job-kept}:/a.nef", "{job-kept}:/b.nef",
                             "{job-tmp}:/t.nef"};
    const Case cases[] = {
        {"root database unreadable", std::nullopt, false, all},
        {"crash, Resume", true, true, {"{job-kept}:/a.nef", "{job-kept}:/b.nef"}},
        {"crash, Cancel", false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_file);
        ASSERT_TRUE(DbManager::rootDb().open(m_file));
        ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::rootDb()));
        cli(m_file, QStringLiteral("INSERT INTO ImportJob VALUES ('{job-kept}', '{cat}', 1, 0, x'00');"
                                   "INSERT INTO ImportJob VALUES ('{job-tmp}', '{cat}', 1, 1, x'00');"
                                   "INSERT INTO ImportPreview VALUES ('{cat}', 5, '{job-kept}', 0, 0);"));
        cli(catalog.file("base"), QStringLiteral("DELETE FROM ImportMaster;"
                                                 "INSERT INTO ImportMaster (id, jobUid, path, state) VALUES (0, '{job-kept}', '/a.nef', 0);"
                                                 "INSERT INTO ImportMaster (id, jobUid, path, state) VALUES (0, '{job-kept}', '/b.nef', 1);"
                                                 "INSERT INTO ImportMaster (id, jobUid, path, state) VALUES (0, '{job-tmp}', '/t.nef', 0);"
                                                 "INSERT INTO ImportMaster (id, jobUid, path, state) VALUES (0, '{job-gone}', '/g.nef', 0);"
                                                 "INSERT INTO ImportMaster (id, jobUid, path, state) VALUES (0, NULL, '/n.nef', 0);"));
        (*m_globals)->setCrashed(true);
        lumoratest::ScriptedPrompter prompter;
        prompter.scriptTwoButtons(c.answer);
        if (c.rootReadable) {
            ASSERT_TRUE(AssetDB::validateRootdb());
        }
        else
            DbManager::rootDb().close();
        EXPECT_TRUE(AssetDB::validateDb(catalog.index()));
        EXPECT_EQ(cliLines(catalog.file("base"), importRows), c.left);
    }
}

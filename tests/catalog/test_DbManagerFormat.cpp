#include "CatalogTestSupport.h"

#include "AssetHub.h"
#include "DbManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

// A SQLite file made by sqlite3 with rows enough to span many pages.
void makeSqliteFile(const QString &file, int rows)
{
    cli(file, QStringLiteral("CREATE TABLE t (x TEXT); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                             "WHERE i < %1) INSERT INTO t SELECT printf('row %d %s', i, hex(randomblob(60))) FROM c;")
                  .arg(rows));
}

QStringList rowsOf(const QString &file)
{
    return cliLines(file, QStringLiteral("SELECT x FROM t ORDER BY rowid;"));
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Catalogs of the older layouts, made with sqlite3: converted when they are old (asking first,
// except for the cache), left alone when they are current; every row survives in a file that
// passes SQLite's integrity check.
TEST(DbManagerFormat, OldLayouts)
{
    LUMORA_REQUIRE_SQLITE3();
    enum class Url { Folder, FolderWithSlash, MainFile };
    const struct {
        const char *what;
        const char *folderName;
        QStringList files;   // SQLite files in the folder
        QStringList folders; // sub-folders
        Url url;
        std::optional<bool> answer;
        bool result;
        bool asked;
        QStringList after; // the folder's entries afterwards
        bool urlIsFolder;  // the description's url afterwards: the folder (else as it was)
    } cases[] = {
        {"current layout", "Trip", {"base", "meta", "settings", "thumbs"}, {}, Url::Folder, std::nullopt, true, false,
         {"base", "meta", "settings", "thumbs"}, false},
        {"current layout, url with a slash", "Trip", {"base", "meta", "settings", "thumbs"}, {},
         Url::FolderWithSlash, std::nullopt, true, false, {"base", "meta", "settings", "thumbs"}, false},
        {"the url names a file named after its folder", "Trip", {"Trip", "Trip_meta", "Trip_settings", "Trip_thumbs"},
         {}, Url::MainFile, true, true, true, {"base", "meta", "settings", "thumbs"}, true},
        {"the folder holds a file of its name", "Trip", {"Trip", "Trip_meta", "Trip_settings", "Trip_thumbs"}, {},
         Url::Folder, true, true, true, {"base", "meta", "settings", "thumbs"}, true},
        {"no _thumbs file", "Trip", {"Trip", "Trip_meta", "Trip_settings"}, {}, Url::MainFile, true, true, true,
         {"base", "meta", "settings"}, true},
        {"the answer is No", "Trip", {"Trip", "Trip_meta", "Trip_settings", "Trip_thumbs"}, {}, Url::MainFile, false,
         false, true, {"Trip", "Trip_meta", "Trip_settings", "Trip_thumbs"}, false},
        {"the question is closed", "Trip", {"Trip", "Trip_meta", "Trip_settings", "Trip_thumbs"}, {}, Url::MainFile,
         std::nullopt, false, true, {"Trip", "Trip_meta", "Trip_settings", "Trip_thumbs"}, false},
        {"cachedb in cache", "cache", {"cachedb", "cachedb_meta", "cachedb_settings", "cachedb_thumbs"}, {},
         Url::MainFile, std::nullopt, true, false, {"base", "meta", "settings", "thumbs"}, true},
        {"a folder of its name in place of assets", "Trip", {"base", "meta", "settings", "thumbs"}, {"Trip"},
         Url::Folder, std::nullopt, true, false, {"assets", "base", "meta", "settings", "thumbs"}, false},
        {"a folder of its name and assets", "Trip", {"base", "meta", "settings", "thumbs"}, {"Trip", "assets"},
         Url::Folder, std::nullopt, false, false, {"Trip", "assets", "base", "meta", "settings", "thumbs"}, false},
        {"a catalog folder named assets", "assets", {"base", "meta", "settings", "thumbs"}, {"assets"}, Url::Folder,
         std::nullopt, true, false, {"assets", "base", "meta", "settings", "thumbs"}, false},
        {"a catalog folder named thumbs", "thumbs", {"base", "meta", "settings", "thumbs"}, {}, Url::Folder,
         std::nullopt, true, false, {"base", "meta", "settings", "thumbs"}, false},
    };
    DbManager *manager = DbManager::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QString::fromLatin1(c.folderName));
        ASSERT_TRUE(QDir().mkpath(folder));
        QMap<QString, QStringList> rows;
        for (const QString &file : c.files) {
            makeSqliteFile(QDir(folder).filePath(file), 300);
            rows.insert(file, rowsOf(QDir(folder).filePath(file)));
        }
        for (const QString &sub : c.folders)
            ASSERT_TRUE(QDir(folder).mkdir(sub));
        QString url = folder;
        if (c.url == Url::FolderWithSlash)
            url += QLatin1Char('/');
        else if (c.url == Url::MainFile)
            url = QDir(folder).filePath(c.files.first());

        lumoratest::ScriptedPrompter prompter;
        prompter.scriptYesNo(c.answer);
        DbSpec spec(7, 0, "Trip catalog", "Trip", QUuid::createUuid(), url);
        EXPECT_EQ(manager->updateDbFileFormat(spec), c.result);
        EXPECT_EQ(!prompter.yesNoQuestions().isEmpty(), c.asked);
        if (c.asked) {
            const QString location = c.url == Url::Folder ? folder + QLatin1Char('/') : url;
            EXPECT_EQ(prompter.yesNoQuestions(),
                      QStringList{QStringLiteral("Catalog Update: The catalog 'Trip catalog' (%1) needs to be updated. "
                                                 "The catalog will not be available until the update is performed. "
                                                 "Update now?")
                                      .arg(location)});
        }
        EXPECT_EQ(filesIn(folder), c.after);
        EXPECT_EQ(spec.url().qstring(), c.urlIsFolder ? folder : url);
        // Every file, old or renamed, whole and with all its rows.
        for (qsizetype i = 0; i < c.files.size(); ++i) {
            const QString now = c.after.contains(c.files[i])
                ? c.files[i]
                : QStringList{"base", "meta", "settings", "thumbs"}.at(i);
            const QString file = QDir(folder).filePath(now);
            EXPECT_EQ(cli(file, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok")) << qPrintable(now);
            EXPECT_EQ(rowsOf(file), rows.value(c.files[i])) << qPrintable(now);
        }
    }
}

// The converted catalog's row in the root database follows it to the folder; a description
// without a row changes none.
TEST(DbManagerFormat, RootRowFollowsTheFolder)
{
    LUMORA_REQUIRE_SQLITE3();
    const QString root = DbManager::rootDb().path();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Trip"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString oldFile = QDir(folder).filePath(QStringLiteral("Trip"));
    makeSqliteFile(oldFile, 10);
    const quint64 id = cli(root, QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES ('Trip', "
                                                "'Trip', '{x}', '%1', 'false'); SELECT last_insert_rowid();")
                                     .arg(oldFile))
                           .toULongLong();
    const QString rowsBefore = cli(root, QStringLiteral("SELECT id, url FROM DB WHERE id != %1 ORDER BY id;").arg(id));
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptYesNo(true);
    DbSpec spec(7, id, "Trip", "Trip", QUuid(), oldFile);
    ASSERT_TRUE(DbManager::instance()->updateDbFileFormat(spec));
    EXPECT_EQ(cli(root, QStringLiteral("SELECT url FROM DB WHERE id = %1;").arg(id)), folder);
    EXPECT_EQ(cli(root, QStringLiteral("SELECT id, url FROM DB WHERE id != %1 ORDER BY id;").arg(id)), rowsBefore);

    const QString other = dir.filePath(QStringLiteral("Other"));
    ASSERT_TRUE(QDir().mkpath(other));
    makeSqliteFile(QDir(other).filePath(QStringLiteral("Other")), 10);
    const QString allRows = cli(root, QStringLiteral("SELECT id, url FROM DB ORDER BY id;"));
    prompter.scriptYesNo(true);
    DbSpec unlisted(8, 0, "Other", "Other", QUuid(), QDir(other).filePath(QStringLiteral("Other")));
    ASSERT_TRUE(DbManager::instance()->updateDbFileFormat(unlisted));
    EXPECT_EQ(cli(root, QStringLiteral("SELECT id, url FROM DB ORDER BY id;")), allRows);
}

// A catalog list that cannot take the converted catalog's new place: the list refusing the row's
// change (a statement failure, as a full disk gives) or a disk error having stopped every write.
// The files go back to their old names, whole, so that the list's row names the catalog still;
// the update answers false (the catalog does not open) and the description keeps its url. The
// refusal is told once, without waiting, naming the list's file and SQLite's reason; after a disk
// error only the disk error's message is shown.
TEST(DbManagerFormat, AListThatCannotTakeTheNewPlaceLeavesTheFilesAsTheyWere)
{
    LUMORA_REQUIRE_SQLITE3();
    const QString root = DbManager::rootDb().path();
    enum class Fault { RowRefused, WritesStopped };
    const struct {
        const char *what;
        Fault fault;
    } cases[] = {
        {"the list refuses the row's change", Fault::RowRefused},
        {"a disk error stopped the writes", Fault::WritesStopped},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Trip"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString oldFile = QDir(folder).filePath(QStringLiteral("Trip"));
        makeSqliteFile(oldFile, 10);
        makeSqliteFile(oldFile + QStringLiteral("_meta"), 20);
        const QStringList filesBefore = filesIn(folder);
        const QStringList rowsBefore = rowsOf(oldFile);
        const QStringList metaBefore = rowsOf(oldFile + QStringLiteral("_meta"));
        const quint64 id = cli(root, QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES "
                                                    "('Trip', 'Trip', '{y}', '%1', 'false'); SELECT last_insert_rowid();")
                                         .arg(oldFile))
                               .toULongLong();

        lumoratest::DiskErrorWatch watch;
        lumoratest::ScriptedPrompter &prompter = watch.prompter();
        prompter.scriptYesNo(true);
        if (c.fault == Fault::RowRefused) {
            cli(root, QStringLiteral("CREATE TRIGGER refusedByTest BEFORE UPDATE ON DB BEGIN SELECT RAISE(ABORT, "
                                     "'refused by the test'); END;"));
        } else {
            AssetHub::diskError(QStringLiteral("Cannot write to another catalog: disk I/O error"));
        }
        DbSpec spec(7, id, "Trip", "Trip", QUuid(), oldFile);
        const bool updated = DbManager::instance()->updateDbFileFormat(spec);
        cli(root, QStringLiteral("DROP TRIGGER IF EXISTS refusedByTest;"));
        const int diskErrors = watch.shown();

        EXPECT_FALSE(updated);
        EXPECT_EQ(spec.url().qstring(), oldFile);
        EXPECT_EQ(filesIn(folder), filesBefore);
        EXPECT_EQ(rowsOf(oldFile), rowsBefore);
        EXPECT_EQ(rowsOf(oldFile + QStringLiteral("_meta")), metaBefore);
        EXPECT_EQ(cli(root, QStringLiteral("SELECT url FROM DB WHERE id = %1;").arg(id)), oldFile);
        const QStringList told = prompter.detailedWarnings();
        if (c.fault == Fault::RowRefused) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().contains(root)) << qPrintable(told.first());
            EXPECT_TRUE(told.first().contains(QLatin1String("its files are as they were"))) << qPrintable(told.first());
            EXPECT_TRUE(told.first().contains(QLatin1String("refused by the test"))) << qPrintable(told.first());
            EXPECT_EQ(diskErrors, 0);
        } else {
            EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join(u'\n'));
            EXPECT_EQ(diskErrors, 1);
        }
        cli(root, QStringLiteral("DELETE FROM DB WHERE id = %1;").arg(id));
    }
}

// An old catalog whose sqlite3 was killed in the middle of a transaction: the file holds part of
// the transaction and its journal the pages from before. The update rolls the journal back before
// it renames the file: afterwards the file is whole and holds every row as it was committed.
TEST(DbManagerFormat, HotJournalIsRolledBackFirst)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Trip"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString oldFile = QDir(folder).filePath(QStringLiteral("Trip"));
    makeSqliteFile(oldFile, 3000);
    const QStringList committed = rowsOf(oldFile);
    const QByteArray before = lumoratest::readBytes(oldFile);

    // A tiny page cache makes the update write pages into the file before it commits.
    QProcess writer;
    writer.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), oldFile});
    ASSERT_TRUE(writer.waitForStarted());
    writer.write("PRAGMA cache_size = 2;\nBEGIN;\nUPDATE t SET x = 'changed ' || x;\n");
    ASSERT_TRUE(writer.waitForBytesWritten(10000));
    QElapsedTimer waited;
    waited.start();
    while (lumoratest::readBytes(oldFile) == before && waited.elapsed() < 30000)
        QThread::msleep(20);
    writer.kill();
    writer.waitForFinished(30000);
    ASSERT_NE(lumoratest::readBytes(oldFile), before) << "the transaction reached the file";
    ASSERT_TRUE(QFileInfo::exists(oldFile + QStringLiteral("-journal")));

    lumoratest::ScriptedPrompter prompter;
    prompter.scriptYesNo(true);
    DbSpec spec(7, 0, "Trip", "Trip", QUuid(), oldFile);
    ASSERT_TRUE(DbManager::instance()->updateDbFileFormat(spec));
    const QString base = QDir(folder).filePath(QStringLiteral("base"));
    EXPECT_EQ(cli(base, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    EXPECT_EQ(rowsOf(base), committed);
    EXPECT_FALSE(QFileInfo::exists(oldFile + QStringLiteral("-journal")));
}

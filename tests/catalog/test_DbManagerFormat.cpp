#include "CatalogTestSupport.h"

#include "AssetHub.h"
#include "DbManager.h"
#include "MSqlQueryBusyHandler.h"
#include "OtherProcessLock.h"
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

#include <chrono>
#include <optional>
#include <thread>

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

// A catalog of the older layout (made by a program of its own, its files then given their old
// names) whose update the list refuses, and whose files cannot all get their old names back:
// between the update's renames and the list's refusal, files were put in the way at old names.
// The files keep their new names, the folder in the current layout whole (before, those put back
// had their old names beside the others' new ones, and with the main file's new name the folder
// opened as no catalog); the user is told once, naming the list, each file under its new name
// with its old one, and SQLite's reason; every file's bytes are at its old name or at a name the
// message gives; the list's row is as it was. An open through the list that still refuses does
// not open it; once what was in the way is gone and the list takes the new place, the open of
// the folder the message asks for brings the whole catalog up.
TEST(DbManagerFormat, FilesThatCannotGetTheirOldNamesBackAreNamedAndNothingIsLost)
{
    LUMORA_REQUIRE_SQLITE3();
    const QString root = DbManager::rootDb().path();
    const QStringList current{"base", "meta", "settings", "thumbs"};
    const QStringList old{"", "_meta", "_settings", "_thumbs"};
    const struct
    {
        const char *what;
        QStringList inTheWay; // the old names taken, by what followed the folder's name
    } cases[] = {
            {"a companion's old name taken", {"_meta"}},
            {"the main file's old name taken", {""}},
            {"every old name taken", {"", "_meta", "_settings", "_thumbs"}},
    };
    QTemporaryDir dir;
    QStringList folders;
    for (const auto &c : cases)
        folders << dir.filePath(QString::fromLatin1(c.what).replace(u'\'', u' '));
    const QStringList guids = lumoratest::makeCatalogsElsewhere(folders);
    ASSERT_EQ(guids.size(), folders.size());
    DbManager *manager = DbManager::instance();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        const QDir folder(folders[i]);
        const QString name = folder.dirName();
        // The older layout: the main file named after its folder, the others after it.
        QMap<QString, QByteArray> bytes; // by old path
        for (qsizetype f = 0; f < current.size(); ++f) {
            const QString oldPath = folder.filePath(name + old[f]);
            ASSERT_TRUE(QFile::rename(folder.filePath(current[f]), oldPath)) << qPrintable(current[f]);
            bytes.insert(oldPath, lumoratest::readBytes(oldPath));
            ASSERT_FALSE(bytes.value(oldPath).isEmpty());
        }
        const QString oldUrl = folder.filePath(name);
        const quint64 id = cli(root, QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES "
                                                    "('%1', '%1', '%2', '%3', 'false'); SELECT last_insert_rowid();")
                                         .arg(name, guids[i], oldUrl))
                               .toULongLong();
        const QString rowBefore = cli(root, QStringLiteral("SELECT url || '|' || mounted FROM DB WHERE id = %1;").arg(id));

        lumoratest::DiskErrorWatch watch;
        lumoratest::ScriptedPrompter &prompter = watch.prompter();
        prompter.scriptYesNo(true);
        bool updated = true;
        {
            // The list held, its refusal made in the same transaction: the update renames its
            // files, then waits for the list, and only then are the old names taken.
            lumoratest::OtherProcessLock other(root, "BEGIN EXCLUSIVE;\nCREATE TRIGGER refusedByTest BEFORE UPDATE ON DB "
                                                     "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;\n");
            std::thread obstacles([&] {
                const auto start = std::chrono::steady_clock::now();
                while (DbManager::busy()->waiting() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                for (const QString &suffix : c.inTheWay)
                    lumoratest::writeBytes(folder.filePath(name + suffix), "in the way\n");
                other.release();
            });
            DbSpec spec(7, id, name, name, QUuid::fromString(guids[i]), oldUrl);
            updated = manager->updateDbFileFormat(spec);
            obstacles.join();
            EXPECT_EQ(spec.url().qstring(), oldUrl);
        }
        EXPECT_FALSE(updated);
        EXPECT_EQ(cli(root, QStringLiteral("SELECT url || '|' || mounted FROM DB WHERE id = %1;").arg(id)), rowBefore);
        const QStringList told = prompter.detailedWarnings();
        ASSERT_EQ(told.size(), 1) << qPrintable(told.join(u'\n'));
        const QString message = told.first();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Catalog List Not Written: "))) << qPrintable(message);
        EXPECT_TRUE(message.contains(root)) << qPrintable(message);
        EXPECT_TRUE(message.contains(QLatin1String("refused by the test"))) << qPrintable(message);
        EXPECT_TRUE(message.contains(QStringLiteral("open the folder %1").arg(folder.absolutePath()))) << qPrintable(message);
        // The folder in the current layout, each file named under its new name with its old one:
        // a folder of old and new names would open as no catalog.
        for (qsizetype f = 0; f < current.size(); ++f) {
            const QString newPath = folder.filePath(current[f]);
            EXPECT_TRUE(message.contains(QStringLiteral("%1 (was %2)").arg(newPath, folder.filePath(name + old[f]))))
                << qPrintable(message);
            EXPECT_TRUE(QFileInfo::exists(newPath)) << qPrintable(current[f]);
            if (!c.inTheWay.contains(old[f])) {
                EXPECT_FALSE(QFileInfo::exists(folder.filePath(name + old[f]))) << qPrintable(old[f]);
            }
        }
        // No byte lost: every file whole at its old name, or at a name the message gives.
        for (auto file = bytes.constBegin(); file != bytes.constEnd(); ++file) {
            if (lumoratest::readBytes(file.key()) == file.value())
                continue;
            bool found = false;
            for (const QString &entry : filesIn(folder.path())) {
                const QString path = folder.filePath(entry);
                found = found || (message.contains(path + QStringLiteral(" (was ")) && lumoratest::readBytes(path) == file.value());
            }
            EXPECT_TRUE(found) << "lost: " << qPrintable(file.key());
        }
        EXPECT_EQ(watch.shown(), 0);

        // The catalog's open while the list still refuses its new place: not opened.
        const QUuid guid = QUuid::fromString(guids[i]);
        prompter.scriptYesNo(true);
        EXPECT_EQ(manager->open(id), DbIndex(0));
        EXPECT_EQ(DbManager::indexOf(guid), DbIndex(0));
        // Once what was in the way is gone and the list takes the new place, the open the message
        // asks for brings the whole catalog up.
        cli(root, QStringLiteral("DROP TRIGGER refusedByTest;"));
        for (const QString &suffix : c.inTheWay)
            ASSERT_TRUE(QFile::remove(folder.filePath(name + suffix)));
        prompter.scriptYesNo(true);
        prompter.scriptFolder(folder.absolutePath());
        const DbIndex index = manager->open(MString(folder.absolutePath()), true);
        ASSERT_NE(index, DbIndex(0)) << qPrintable(prompter.detailedWarnings().join(u'\n') + prompter.warnings().join(u'\n') + prompter.criticals().join(u'\n'));
        EXPECT_EQ(DbManager::guidOf(index), guid);
        for (qsizetype f = 0; f < current.size(); ++f) {
            EXPECT_TRUE(QFileInfo::exists(folder.filePath(current[f]))) << qPrintable(current[f]);
            EXPECT_FALSE(QFileInfo::exists(folder.filePath(name + old[f]))) << qPrintable(old[f]);
        }
        for (const QString &file : current)
            EXPECT_EQ(cli(folder.filePath(file), QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok")) << qPrintable(file);
        EXPECT_EQ(cli(root, QStringLiteral("SELECT url FROM DB WHERE guid = '%1';").arg(guids[i])), folder.absolutePath());
        manager->unmount(index);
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

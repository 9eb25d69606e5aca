// The built program, started as a user starts it: a fresh home, the offscreen platform, the
// first-run folders already chosen. Each test reads the program's log file.
#include "CatalogSchema.h"
#include "CatalogTestSupport.h"
#include "CKeyword.h"
#include "CKeywordsController.h"
#include "GlobalsTestSupport.h"
#include "FullDisk.h"
#include "HostileFiles.h"
#include "HostileXml.h"
#include "PrintQueue.h"
#include "TestSupport.h"
#include "CupsServer.h"
#include "Screenshot.h"
#include "SpawnedTool.h"
#include "ProgramSeams.h"
#include "PluginBundles.h"
#include "ProcessStatus.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <random>
#include <set>

namespace {

// Sends the program SIGTERM and answers whether it ended within 5 s; one that did not has its
// threads' stacks printed (by gdb, where there is one) to say what it waits for.
bool endsWithinFiveSecondsOfSigterm(QProcess &program)
{
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(5000);
    if (!ended && lumoratest::haveTool(QStringLiteral("gdb")))
        std::cerr << lumoratest::runTool(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(program.processId()),
                                                                QStringLiteral("-batch"), QStringLiteral("-ex"),
                                                                QStringLiteral("thread apply all bt")})
                         .toStdString();
    return ended;
}

class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *folder : {"home", "config", "data", "runtime", "user", "catalogs"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Preferences/General/UserFolder"), path("user"));
        settings.setValue(QStringLiteral("Preferences/General/CatalogFolder"), path("catalogs"));
        settings.setValue(QStringLiteral("Preferences/General/DoCheckForUpdatesOnStartup"), false);
    }

    // `count` plain JPEGs of `size`, each of its own colour, IMG_0000.jpg on, made in `folder`.
    static QStringList plainPictures(const QString &folder, int count, QSize size)
    {
        QStringList files;
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i % 360, 190, 110 + i % 110));
            files << QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            if (!picture.save(files.last(), "JPG"))
                ADD_FAILURE() << "could not write " << files.last().toStdString();
        }
        return files;
    }

    void TearDown() override
    {
        for (QProcess *process : {&m_first, &m_second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // The folder the browser shows at start, as the folder the user had chosen last.
    void showAtStart(const QString &folder) const
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Browser/dir"), folder);
        settings.setValue(QStringLiteral("LastSelection/active"), QStringLiteral("FileSystem"));
    }
    QString settingsFile() const { return path("config") + QStringLiteral("/Lumora/Lumora Pro.conf"); }
    QString logFile() const { return path("user") + QStringLiteral("/LumoraPro.log"); }
    QString log() const { return QString::fromUtf8(lumoratest::readBytes(logFile())); }

    // The fresh home's folders and the offscreen platform.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path("home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    void start(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(LUMORA_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Ends the program as a desktop session does. A program that does not end prints its threads'
    // stacks (when gdb is there), so a hang shows where it waits.
    ::testing::AssertionResult endWithSigterm(QProcess &process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (process.waitForFinished(60000))
            return ::testing::AssertionSuccess();
        const QString stacks = lumoratest::threadStacks(process.processId());
        return ::testing::AssertionFailure() << "the program did not end within 60 s of SIGTERM\n"
                                             << stacks.toStdString() << "\nlog:\n" << log().right(4000).toStdString();
    }

    // A first run on the fresh home, up to "Ready" and ended with SIGTERM: the catalog list and
    // this year's default catalog are made.
    ::testing::AssertionResult runOnce()
    {
        start(m_first, {});
        if (!waitForLog(QStringLiteral("Ready")))
            return ::testing::AssertionFailure() << "not ready:\n" << log().right(4000).toStdString();
        return endWithSigterm(m_first);
    }
    // 3,000 bytes of noise, the same for a seed: a file damaged past reading.
    static QByteArray noiseBytes(unsigned int seed)
    {
        std::mt19937 random(seed);
        QByteArray noise(3000, '\0');
        for (char &byte : noise)
            byte = char(random() % 256);
        return noise;
    }
    QString catalogList() const { return path("user") + QStringLiteral("/rootdb"); }
    // The default catalog's folder, as sqlite3 reads it from the catalog list.
    QString defaultCatalog() const
    {
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("sqlite3"),
                                                     {catalogList(), QStringLiteral("SELECT url FROM DB WHERE localName != 'cachedb';")})
                                         .trimmed());
    }

    // Waits for the text in the log while the program runs.
    bool waitForLog(const QString &text, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (log().contains(text))
                return true;
            if (m_first.state() == QProcess::NotRunning)
                return log().contains(text);
            QTest::qWait(100);
        }
        return false;
    }

    // The catalogs' and the instance's lock files (not the settings store's, which comes and goes
    // with each write).
    QStringList lockFiles() const
    {
        QStringList found;
        QDirIterator it(m_dir.path(), {QStringLiteral("lumora.lock"), QStringLiteral("lumora-pro.lock")},
                        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // Every SQLite database the run left (the root database and the catalogs' files).
    QStringList sqliteFiles() const
    {
        QStringList found;
        QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (lumoratest::readBytes(file).startsWith(QByteArray("SQLite format 3", 15)))
                found << file;
        }
        return found;
    }

    QString cacheFolder() const { return path("user") + QStringLiteral("/cache"); }

    // A number sqlite3 reads from the database file.
    static int count(const QString &file, const char *sql)
    {
        return lumoratest::runTool(QStringLiteral("sqlite3"), {file, QString::fromLatin1(sql)}).trimmed().toInt();
    }

    // The preview files the cache holds.
    int previewFiles() const
    {
        int found = 0;
        QDirIterator it(cacheFolder() + QStringLiteral("/assets"), {QStringLiteral("*.prv.noindex")},
                        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++found;
        }
        return found;
    }

    // Waits until the cache holds the previews and the preview queue is empty.
    bool waitForPreviews(int previews, int timeoutMs)
    {
        const QString root = path("user") + QStringLiteral("/rootdb");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (previewFiles() >= previews && count(root, "SELECT count(*) FROM ImportPreview;") == 0)
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    // Pictures of random pixels (so that neither their previews nor their thumbnails pack small)
    // in a new folder of the home.
    QStringList makePictures(const char *name, int pictures, QSize size)
    {
        const QString folder = path("home") + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(folder);
        std::mt19937 random(pictures);
        QStringList files;
        for (int i = 0; i < pictures; ++i) {
            QImage picture(size, QImage::Format_RGB32);
            for (int y = 0; y < size.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
                for (int x = 0; x < size.width(); ++x)
                    line[x] = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
            }
            files << QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            if (!picture.save(files.last(), "JPG"))
                return {};
        }
        return files;
    }

    QTemporaryDir m_dir;
    QProcess m_first;
    QProcess m_second;
};

QStringList steps(const QString &log)
{
    QStringList found;
    const QString mark = QStringLiteral("Start-up step: ");
    for (const QString &line : log.split(u'\n')) {
        const int at = line.indexOf(mark);
        if (at >= 0)
            found << line.mid(at + mark.size()).trimmed();
    }
    return found;
}

TEST_F(Program, StartsInOrderAndEndsCleanlyOnSigterm)
{
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << m_first.readAll().toStdString();
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        EXPECT_FALSE(settings.value(QStringLiteral("CleanExit"), true).toBool());
    }
    const QStringList expected = {
            QStringLiteral("setPluginHost"), QStringLiteral("setupPaths"),
            QStringLiteral("MModulator::createForGlobals"), QStringLiteral("LumoraStyle::Style::makePlatformStyle"),
            QStringLiteral("ExifList::buildFactoryDefaults"),
            QStringLiteral("TileSize::setSize"), QStringLiteral("MemoryManager::instance"),
            QStringLiteral("SettingsRequestor::instance"), QStringLiteral("NoiseEngineLibrary::load"),
            QStringLiteral("NoiseEngineLibrary::install"), QStringLiteral("Rename::createForGlobals"),
            QStringLiteral("LensDB::createForGlobals"),
            QStringLiteral("SidecarImportHooks::lensFromExif"), QStringLiteral("SidecarImportHooks::presetsParent"),
            QStringLiteral("setMonitorProfile"),
            QStringLiteral("WorkingToMonitor::setWarnLevels"), QStringLiteral("CommanderNeighbours::makeMessageWidget"),
            QStringLiteral("CommanderNeighbours::messageHost"), QStringLiteral("CacheReducer::install"),
            QStringLiteral("Commander::installHooks"),
            QStringLiteral("CommandProgressDialog::install"), QStringLiteral("CommanderNeighbours::thumbnailSelection"),
            QStringLiteral("ThumbViewActionHooks::versions"), QStringLiteral("DirectoryView::versionDrops"),
            QStringLiteral("ThumbViewActionHooks::stacks"),
            QStringLiteral("CatalogHooks"),
            QStringLiteral("MetaDataPathCache::install"),
            QStringLiteral("NContainerAsset::setFsCleanerMaker"),
            QStringLiteral("PrintQueueItems::installNoticeHandler"),
            QStringLiteral("PrintQueueTableView::setCommandMakers"),
            QStringLiteral("PrintQueue::setDialogMaker"),
            QStringLiteral("ImageItem::setToolItemMakers"),
            QStringLiteral("printrun::install"),
            QStringLiteral("installImportPlacementReturn"),
            QStringLiteral("DbManager::instance"),
            QStringLiteral("FileMover::settleLeft"),
            QStringLiteral("TMMangler::serveOnThisThread"), QStringLiteral("installFolderImportJobMaker"),
            QStringLiteral("ImportManager::instance"),
            QStringLiteral("PresetsNeighbours"), QStringLiteral("ImportPresetTree"),
            QStringLiteral("SoftProofingMenuNeighbours"), QStringLiteral("SoftProofingDataController"),
            QStringLiteral("ThumbViewReach::thumbOrder"),
            QStringLiteral("FileWatcher::instance"), QStringLiteral("CFileOpener::setHooks"), QStringLiteral("CatalogueTreeHooks"),
            QStringLiteral("installSettingsSelection"), QStringLiteral("MToolBoxTabBar::setPanelToggleActions"),
            QStringLiteral("installBrowserWindowHooks"), QStringLiteral("installPrintSelectionWithQueueDialog"),
            QStringLiteral("installHudWindows"), QStringLiteral("installMetadataHud"),
            QStringLiteral("installColorStatus"),
    };
    EXPECT_EQ(steps(log()), expected);
    // The command stack's neighbours that the commands of the selection need.
    const QString neighbours = log().section(QStringLiteral("Command stack neighbours: "), 1).section(u'\n', 0, 0);
    for (const char *member : {"thumbnailSelection", "makeBulkSettingsChange", "makeLensPaste", "makeProgress", "makeStepProgress",
                               "makeSettingsTree", "makeSettingsDialog"})
        EXPECT_TRUE(neighbours.split(u' ').contains(QLatin1String(member))) << member << " in: " << neighbours.toStdString();
    // The tool bar's rotation and the thumbnail menu's Set to Default.
    const QString composites = log().section(QStringLiteral("Composite settings commands: "), 1).section(u'\n', 0, 0);
    EXPECT_EQ(composites, QStringLiteral("makeIncrementalChange setToDefaults"));
    // The plug-in manager's seams; without plug-ins the tiles are the large ones.
    EXPECT_EQ(log().section(QStringLiteral("Plug-in seams: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("groupLookup pipeHook cInterface loadProbe hub pipeLookups pluginData pluginOptions toolHost fileOpener installCommand"));
    EXPECT_TRUE(log().contains(QStringLiteral("tileSize: 512")));
    // LibRaw reads raw files in the helper beside the program.
    EXPECT_TRUE(log().contains(QStringLiteral("Camera seams: libRawHelper")));
    // View > EXIF Viewer's window is made by the maker the start installs, when first shown.
    EXPECT_TRUE(log().contains(QStringLiteral("Metadata viewer: made when first shown")));

    // The print controller's page asset and notices, and the printing dialogs.
    EXPECT_EQ(log().section(QStringLiteral("Print seams: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("pageMaker notices dialogs"));
    // Folder imports' notices queue through the queueing that asks what a queue needs, and the
    // thumbnail menu knows the built-in print queue.
    EXPECT_EQ(log().section(QStringLiteral("Queue seams: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("noticeQueueing builtInPrint"));
    // Print notices from other threads queue through the print queueing.
    EXPECT_EQ(log().section(QStringLiteral("Print queue seams: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("noticeQueueing"));

    // The profiling button's developer panel and the colour-management form's input profile panel.
    EXPECT_EQ(log().section(QStringLiteral("Developer seams: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("makeDeveloperWidget inputProfileWidget"));
    // The cursor tool bar's crop panel.
    EXPECT_EQ(log().section(QStringLiteral("Crop seams: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("makeCropWidget"));
    // The preferences pages reach the open views and the magnifier.
    EXPECT_EQ(log().section(QStringLiteral("Preferences pages seams: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("refreshViews magnifierHud"));

    // The status bar's colour panel, the main window's colorStatus().
    EXPECT_EQ(log().section(QStringLiteral("Colour status: "), 1).section(u'\n', 0, 0).trimmed(), QStringLiteral("ColorStatus"));

    // The catalogs and the instance are locked while it runs.
    EXPECT_EQ(lockFiles().size(), 3) << lockFiles().join(u' ').toStdString();

    ::kill(pid_t(m_first.processId()), SIGTERM);
    ASSERT_TRUE(m_first.waitForFinished(60000));
    EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_first.exitCode(), 0) << m_first.readAll().toStdString();
    EXPECT_EQ(steps(log()).mid(expected.size()),
              (QStringList{QStringLiteral("unlockAllCatalogs"), QStringLiteral("FileWatcher::destroy")}));
    QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(settings.value(QStringLiteral("CleanExit"), false).toBool());
    EXPECT_TRUE(lockFiles().isEmpty()) << lockFiles().join(u' ').toStdString();
    const QStringList databases = sqliteFiles();
    EXPECT_GE(databases.size(), 3);
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the integrity of the catalogs was not checked";
    for (const QString &file : databases) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"), {file, QStringLiteral("PRAGMA integrity_check;")}).trimmed(),
                  QByteArray("ok"));
    }
}

// A move of users' files that a killed run left in the journal is settled at the next start
// before the catalogues' files are read: here a group whose row says to finish it, its file half
// way (the copy's hidden temporary beside the destination).
TEST_F(Program, AFileMoveLeftByAKilledRunIsSettledAtStart)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed";
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    ASSERT_TRUE(endWithSigterm(m_first));
    const QString from = path("user") + QStringLiteral("/IMG_1.CR2");
    const QString to = path("catalogs") + QStringLiteral("/IMG_1.CR2");
    lumoratest::writeBytes(from, "raw bytes");
    lumoratest::writeBytes(path("catalogs") + QStringLiteral("/.IMG_1.CR2.4194303-0123456789ab.part"), "raw");
    const QString moves = QStringLiteral("[{\"from\":\"%1\",\"to\":\"%2\",\"copy\":false}]").arg(from, to);
    const QByteArray inserted = lumoratest::runTool(
        QStringLiteral("sqlite3"),
        {path("user") + QStringLiteral("/rootdb"),
         QStringLiteral("INSERT INTO FileMove (db, settle, subject, subjectFile, process, moves) VALUES ('', 0, 0, -1, "
                        "0, '%1'); SELECT count(*) FROM FileMove;")
             .arg(moves)});
    ASSERT_EQ(inserted.trimmed(), QByteArray("1"));

    QFile::remove(logFile());
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    EXPECT_TRUE(log().contains(QStringLiteral("left by process 0 finished"))) << log().right(3000).toStdString();
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(lumoratest::readBytes(to), QByteArray("raw bytes"));
    EXPECT_EQ(QDir(path("catalogs")).entryList({QStringLiteral(".IMG_1*")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"),
                                  {path("user") + QStringLiteral("/rootdb"), QStringLiteral("SELECT count(*) FROM FileMove;")})
                  .trimmed(),
              QByteArray("0"));
    ASSERT_TRUE(endWithSigterm(m_first));
}

TEST_F(Program, ASecondStartHandsItsFilesToTheFirstAndEnds)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    const QString copyA = m_dir.filePath(QStringLiteral("a.jpg"));
    const QString copyB = m_dir.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(picture.save(copyA, "JPG"));
    ASSERT_TRUE(picture.save(copyB, "JPG"));
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));

    start(m_second, {copyA, copyB});
    ASSERT_TRUE(m_second.waitForFinished(30000));
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_TRUE(waitForLog(QStringLiteral("Activate\t") + copyA + QStringLiteral("||") + copyB, 10000));
    // Pictures without EXIF (as QImage writes them) are catalogued like any other.
    for (const char *name : {"a.jpg", "b.jpg"})
        EXPECT_TRUE(waitForLog(QStringLiteral("Done waiting on %1").arg(QLatin1String(name)))) << log().right(4000).toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("the import ended without these files")));
    if (lumoratest::haveTool(QStringLiteral("sqlite3"))) {
        EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"),
                                      {path("user") + QStringLiteral("/cache/base"),
                                       QStringLiteral("SELECT filename FROM MasterFile ORDER BY filename;")}),
                  QByteArray("a.jpg\nb.jpg\n"));
    }

    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
}

// A print queue saved in an earlier run is listed when the window is made, before the window
// binds the queues' keys, so its key is bound.
TEST_F(Program, ASavedPrintQueueIsListedWithItsKeyAtTheNextStart)
{
    {
        lumoratest::ScopedGlobals saving(path("config") + QStringLiteral("/saving.ini"));
        saving->setFolders(MString(path("user")), MString(lumoratest::defaultSystemHome()));
        PrintQueue queue(MString("Proof sheets"));
        queue.setName(MString("Proof sheets"));
        queue.m_hotkey = QKeySequence(QStringLiteral("Ctrl+Alt+F9"));
        ASSERT_TRUE(queue.saveQueue());
    }
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << m_first.readAll().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Trying to set queue hotkey Ctrl+Alt+F9 for queue Proof sheets")))
            << log().right(4000).toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
}

// A plug-in bundle in the user home loads at start-up: it registers while the main pipeline is
// built, its translation joins the program's, and, not being known to handle large tiles, it
// makes the tiles small.
TEST_F(Program, APluginBundleInTheUserHomeLoadsAtStart)
{
    const QString translation = QStringLiteral(LUMORA_TEST_TRANSLATIONS_DIR) + QStringLiteral("/fixtureplugin_en.qm");
    ASSERT_TRUE(QFileInfo::exists(translation));
    const QString bundle = lumoratest::makeFixtureBundle(
            path("user") + QStringLiteral("/Plugins"),
            lumoratest::FixtureBundle(QStringLiteral("Fixture"), QStringLiteral("Fixture"), QStringLiteral("org.lumora.fixture"))
                    .withLocaleFiles({translation}));
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << m_first.readAll().toStdString();
    const QString text = log();
    const qsizetype loading = text.indexOf(QStringLiteral("Loading plugins"));
    EXPECT_GE(loading, 0) << text.left(4000).toStdString();
    EXPECT_GT(text.indexOf(QStringLiteral("Registering Lumora plugin... Fixture")), loading);
    EXPECT_TRUE(text.contains(QStringLiteral("Loaded ") + bundle + QStringLiteral("/locale/fixtureplugin_en.qm")))
            << text.left(6000).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Warning: slow tiles used because plugin is not white listed: Fixture")));
    EXPECT_TRUE(text.contains(QStringLiteral("tileSize: 256")));
    EXPECT_EQ(QString::fromUtf8(lumoratest::readBytes(bundle + QStringLiteral("/lib/calls.txt"))),
              QStringLiteral("init 2 2 %1\nregisterFilters\nfinish\n").arg(bundle));
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
}

// A routine (C) plug-in in the user's plug-in folder registers at start, builds its options
// while the option tables are built, has its pipe routine placed before "Sharpen" in the main
// pipeline, and hears of the shut-down (its marker file in the user home).
TEST_F(Program, ARoutinePluginLoadsBuildsItsOptionsJoinsThePipelineAndIsUnregisteredAtExit)
{
    lumoratest::makeFixtureBundle(path("user") + QStringLiteral("/Plugins"),
                                  lumoratest::FixtureBundle(QStringLiteral("Routine"), QStringLiteral("CRoutineA"),
                                                            QStringLiteral("org.lumora.routine"))
                                          .withLibraryFile(QString::fromUtf8(LUMORA_C_ROUTINE_A)));
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << m_first.readAll().toStdString();
    const QString text = log();
    const qsizetype registered = text.indexOf(QStringLiteral("CRoutineA: registered"));
    EXPECT_GE(registered, 0) << text.left(6000).toStdString();
    EXPECT_GT(text.indexOf(QStringLiteral("CRoutineA: unknown id adds -1")), registered) << "buildDefaults ran";
    const QRegularExpression steps(QStringLiteral("(\\d+): (CRoutineA:300|Sharpen)\n"));
    QMap<QString, int> step;
    for (auto it = steps.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        step.insert(match.captured(2), match.captured(1).toInt());
    }
    ASSERT_TRUE(step.contains(QStringLiteral("Sharpen"))) << text.left(6000).toStdString();
    EXPECT_EQ(step.value(QStringLiteral("CRoutineA:300"), -1), step.value(QStringLiteral("Sharpen")) - 1);
    const QString marker = path("user") + QStringLiteral("/CRoutineA.unregistered");
    EXPECT_FALSE(QFileInfo::exists(marker));
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
    EXPECT_EQ(lumoratest::readBytes(marker), QByteArray("unregistered\n"));
}

// The hostile plug-in's library built from C (gcc -std=c99, the kit's headers alone) into the
// folder as lib<name>.so, with the defines (FIXTURE_CRASH...) that make it misbehave.
QString buildHostilePlugin(const QString &folder, const QString &name, const QStringList &defines)
{
    const QString library = folder + QStringLiteral("/lib") + name + QStringLiteral(".so");
    QStringList arguments = {QStringLiteral("-std=c99"), QStringLiteral("-shared"), QStringLiteral("-fPIC"),
                             QStringLiteral("-I") + QStringLiteral(LUMORA_SDK_INCLUDE),
                             QStringLiteral("-DFIXTURE_NAME=\"%1\"").arg(name)};
    for (const QString &define : defines)
        arguments << QStringLiteral("-D") + define;
    arguments << QStringLiteral(LUMORA_HOSTILE_PLUGIN_SOURCE) << QStringLiteral("-o") << library;
    const lumoratest::ToolResult compiled = lumoratest::spawnTool(QStringLiteral("gcc"), arguments);
    EXPECT_EQ(compiled.exitCode, 0) << compiled.err.toStdString();
    return library;
}

// Plug-ins built here from C (gcc -std=c99, the kit's headers alone), as an outside author writes
// them: one that dies in its RegisterPlugin ends the first start, one that dies adding its
// options the second, and each next start turns the one it died in off; one that adds two
// options under one id has the second refused (-1) and the start goes on; one whose identifier
// another holds and one whose library is missing are refused; one whose RegisterPlugin takes
// 30 s is left behind after 4 s and the start goes on. The good one loads beside them at
// every start, the bad ones are named in one message per start, and an archive given at start
// whose manifest inflates to 512 MiB is refused without the program's peak growing by anything
// like it.
TEST_F(Program, BadPluginsNeverStopTheStartTheGoodOneLoadsAndTheBadOnesAreNamedOnce)
{
    for (const char *tool : {"gcc", "python3"})
        if (!lumoratest::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is not installed";
    const QString plugins = path("user") + QStringLiteral("/Plugins");
    const auto bundle = [&](const QString &name, const QString &identifier, const QStringList &defines) {
        return lumoratest::makeFixtureBundle(plugins, lumoratest::FixtureBundle(name, name, identifier)
                                                              .withLibraryFile(buildHostilePlugin(path("home"), name, defines)));
    };
    bundle(QStringLiteral("Alpha"), QStringLiteral("org.test.alpha"), {});
    const QString crashing = bundle(QStringLiteral("Beta"), QStringLiteral("org.test.beta"), {QStringLiteral("FIXTURE_CRASH")});
    bundle(QStringLiteral("Delta"), QStringLiteral("org.test.delta"), {QStringLiteral("FIXTURE_TWICE")});
    const QString crashingLater =
            bundle(QStringLiteral("Epsilon"), QStringLiteral("org.test.epsilon"), {QStringLiteral("FIXTURE_CRASH_IN_DEFAULTS")});
    const QString twin = bundle(QStringLiteral("Gamma"), QStringLiteral("org.test.alpha"), {});
    const QString missing = bundle(QStringLiteral("Omega"), QStringLiteral("org.test.omega"), {});
    const QString slow = bundle(QStringLiteral("Zeta"), QStringLiteral("org.test.zeta"), {QStringLiteral("FIXTURE_SLEEP=30")});
    ASSERT_TRUE(QFile::remove(missing + QStringLiteral("/lib/libOmega.so")));

    const QString archive = path("home") + QStringLiteral("/bomb.lmzplug");
    const char *const makeBomb = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    with z.open("Bomb.lmplugin/Info.lmpxml", "w", force_zip64=True) as f:
        f.write(b'<!DOCTYPE PropertyScribe>\n<PropertyScribe version="1"><PluginFileData name="Bomb" ')
        for _ in range(512):
            f.write(b" " * (1 << 20))
        f.write(b'/></PropertyScribe>\n')
)PY";
    ASSERT_EQ(lumoratest::spawnTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(makeBomb), archive}).exitCode, 0);

    // The first start dies in Beta's code, the second in Epsilon's.
    for (const char *dying : {"Loading plug-in Beta", "Epsilon: registered"}) {
        SCOPED_TRACE(dying);
        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(m_first.waitForFinished(60000));
        EXPECT_FALSE(m_first.exitStatus() == QProcess::NormalExit && m_first.exitCode() == 0);
        EXPECT_FALSE(log().contains(QStringLiteral("Ready")));
        EXPECT_TRUE(log().contains(QStringLiteral("Alpha: registered"))) << log().right(3000).toStdString();
        EXPECT_TRUE(log().contains(QString::fromLatin1(dying)));
    }
    EXPECT_TRUE(log().contains(QStringLiteral("Plugin turned off since it stopped an earlier start: ") + crashing));

    const QString told = QStringLiteral("Plug-ins not loaded: ");
    const auto toldLine = [&] { return log().section(told, 1).section(u'\n', 0, 0); };
    const struct {
        const char *label;
        QStringList arguments;
        QStringList named;
    } starts[] = {
            {"the start after the crashes, with the archive", {archive}, {crashing, crashingLater, twin, missing, slow}},
            {"a later start", {}, {crashing, crashingLater, twin, missing, slow}},
    };
    qint64 peaks[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(starts[i].label);
        QFile::remove(logFile()); // the last start's log must not answer for this one
        start(m_first, starts[i].arguments);
        ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
        ASSERT_TRUE(waitForLog(told)) << log().right(4000).toStdString();
        if (!starts[i].arguments.isEmpty()) {
            EXPECT_TRUE(waitForLog(QStringLiteral("Error installing plugin: ") + archive)) << log().right(4000).toStdString();
        }
        QTest::qWait(500);
        const QString text = log();
        EXPECT_EQ(text.count(told), 1);
        EXPECT_EQ(toldLine(), starts[i].named.join(QStringLiteral(", ")));
        EXPECT_TRUE(text.contains(QStringLiteral("Alpha: registered")));
        EXPECT_TRUE(text.contains(QStringLiteral("Delta: options 0 -1"))) << "the second option under one id is refused";
        EXPECT_TRUE(text.contains(QStringLiteral("Plugin identifier (org.test.alpha) is already in use.")));
        EXPECT_FALSE(text.contains(QStringLiteral("Beta: registered")));
        EXPECT_FALSE(text.contains(QStringLiteral("Epsilon: registered")));
        // The window came while Zeta still slept in its RegisterPlugin.
        EXPECT_TRUE(text.contains(QStringLiteral("Plugin still starting after 4000 ms, not loaded: ") + slow));
        EXPECT_FALSE(text.contains(QStringLiteral("Zeta: registered")));
        peaks[i] = lumoratest::statusKilobytes("VmHWM", m_first.processId());
        ASSERT_TRUE(endWithSigterm(m_first));
        EXPECT_EQ(m_first.exitCode(), 0);
    }
    ASSERT_GT(peaks[0], 0);
    ASSERT_GT(peaks[1], 0);
    EXPECT_LT(peaks[0] - peaks[1], 200L << 10) << "peak with the archive " << peaks[0] << " KiB, without " << peaks[1] << " KiB";
}

// A plug-in whose library sleeps in its constructor function, before any of its code the loader
// calls: loading the library holds the process's library lock for as long as it sleeps, so it
// is tried first in a process of its own. The start goes on after 4 s without it, names it once,
// and the plug-ins after it load as if it were not there.
TEST_F(Program, APluginWhoseLibrarySleepsWhileLoadingIsLeftBehindAndTheOthersLoad)
{
    if (!lumoratest::haveTool(QStringLiteral("gcc")))
        GTEST_SKIP() << "gcc is not installed";
    const QString plugins = path("user") + QStringLiteral("/Plugins");
    const auto bundle = [&](const QString &name, const QStringList &defines) {
        return lumoratest::makeFixtureBundle(plugins, lumoratest::FixtureBundle(name, name, QStringLiteral("org.test.") + name.toLower())
                                                              .withLibraryFile(buildHostilePlugin(path("home"), name, defines)));
    };
    bundle(QStringLiteral("Alpha"), {});
    const QString sleeping = bundle(QStringLiteral("Eta"), {QStringLiteral("FIXTURE_CONSTRUCTOR_SLEEP=60")});
    bundle(QStringLiteral("Kappa"), {});
    bundle(QStringLiteral("Lambda"), {});

    QElapsedTimer clock;
    clock.start();
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
    const qint64 ready = clock.elapsed();
    const QString told = QStringLiteral("Plug-ins not loaded: ");
    ASSERT_TRUE(waitForLog(told)) << log().right(4000).toStdString();
    QTest::qWait(500);
    const QString text = log();
    EXPECT_EQ(text.count(told), 1);
    EXPECT_EQ(text.section(told, 1).section(u'\n', 0, 0), sleeping);
    EXPECT_TRUE(text.contains(QStringLiteral("Plugin still starting after 4000 ms, not loaded: ") + sleeping))
            << text.right(4000).toStdString();
    for (const char *name : {"Alpha", "Kappa", "Lambda"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(name) + QStringLiteral(": registered"))) << name << "\n"
                                                                                          << text.right(4000).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Eta: registered")));
    // One wait of 4 s for the sleeping library, not one for each library after it.
    EXPECT_LT(ready, 30000) << "the window came " << ready << " ms after the start";
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
}

// A first start copies the shipped default files into the user home, where the rename formats
// and the built-in queues read them: every file arrives whole, and neither reader complains.
TEST_F(Program, AFirstStartInstallsTheShippedDefaultFiles)
{
    const QString shipped = lumoratest::defaultSystemHome() + QStringLiteral("/defaults");
    QStringList files;
    for (QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(shipped).relativeFilePath(it.next());
    for (const char *name : {"locale/en/rename.txt", "locale/ja/rename.txt", "locale/en/cropsize.txt",
                             "locale/ja/cropsize.txt", "locale/en/printFixedSizes.txt",
                             "locale/ja/printFixedSizes.txt", "SaveAs.batch", "Download.batch"})
        ASSERT_TRUE(files.contains(QLatin1String(name))) << name << " is not shipped";
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << m_first.readAll().toStdString();
    for (const QString &file : std::as_const(files)) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(lumoratest::readBytes(path("user") + u'/' + file), lumoratest::readBytes(shipped + u'/' + file));
    }
    EXPECT_FALSE(log().contains(QStringLiteral("Failed to open rename formats file")));
    EXPECT_FALSE(log().contains(QStringLiteral("was not read")));
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
}

// The user's keywords file of the interface language is read once the window exists, and a
// keyword's shortcut becomes the window's action unless a menu command holds the key; a run that
// changed nothing leaves the file.
TEST_F(Program, TheKeywordsAreReadAndTheirShortcutsAreActions)
{
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Preferences/General/Language"), 0);
    }
    const QString file = path("user") + QStringLiteral("/locale/en/keywords.xml");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        CKeywordsController keywords(file);
        auto *places = new CKeyword(QStringLiteral("Places"), keywords.getRoot(), false);
        keywords.getRoot()->addChild(places, -1);
        auto *france = new CKeyword(QStringLiteral("France"), places, false);
        france->setHotkeyText(QStringLiteral("Ctrl+Alt+K"));
        places->addChild(france, -1);
        // The window's "-1 Tint" holds this one.
        auto *spain = new CKeyword(QStringLiteral("Spain"), places, false);
        spain->setHotkeyText(QStringLiteral("Ctrl+Shift+F"));
        places->addChild(spain, -1);
        ASSERT_TRUE(keywords.saveKeywords());
    }
    const QByteArray bytes = lumoratest::readBytes(file);
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << m_first.readAll().toStdString();
    EXPECT_EQ(log().section(QStringLiteral("Keywords: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("3 from %1; actions: KW: France=Ctrl+Alt+K").arg(file))
            << log().right(4000).toStdString();
    EXPECT_TRUE(log().contains(
            QStringLiteral("The shortcut Ctrl+Shift+F of the keyword ;Places;Spain is held by -1 Tint; the keyword keeps it unbound")))
            << log().right(4000).toStdString();
    // The keyword manager reads the keyword sets the user home got from the shipped defaults.
    EXPECT_EQ(log().section(QStringLiteral("Keyword sets: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("1 from %1/locale/en/keywordSets.xml").arg(path("user")))
            << log().right(4000).toStdString();
    // And the metadata sets, whose shipped file holds one set of common fields.
    EXPECT_EQ(log().section(QStringLiteral("Metadata sets: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("1 from %1/locale/en/metaDataSets.xml").arg(path("user")))
            << log().right(4000).toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
    EXPECT_EQ(lumoratest::readBytes(file), bytes);
}

// The tools dock's forms of the tabs that do not show first wait until the window is up and are
// all made after it, whichever tab the last run left current: of the shipped layout's 17 forms,
// Standard holds 3 and Tone 1. So do the organize box's two queue panels while its Output tab
// does not show first; when it does, they are made with the box.
TEST_F(Program, TheToolsDocksHiddenTabsAreMadeAfterTheWindowShows)
{
    struct Case {
        int currentTab;
        int waiting;
        int organizeTab;
    };
    for (const Case &c : {Case{0, 14, 1}, Case{2, 16, 2}}) {
        SCOPED_TRACE(c.currentTab);
        {
            QSettings settings(settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("LastRun/Tools/currentTab"), c.currentTab);
            settings.setValue(QStringLiteral("LastRun/QueueToolBox/currentTab"), c.organizeTab);
        }
        start(m_first, {});
        const QString made = QStringLiteral("Tools dock: %1 forms of its hidden tabs made").arg(c.waiting);
        ASSERT_TRUE(waitForLog(made)) << log().right(4000).toStdString();
        const QString text = log();
        const qsizetype waits = text.indexOf(QStringLiteral("Tools dock: %1 forms of its hidden tabs wait").arg(c.waiting));
        const qsizetype ready = text.indexOf(QStringLiteral(": Ready"));
        EXPECT_GE(waits, 0) << text.right(4000).toStdString();
        EXPECT_LT(waits, ready);
        EXPECT_GT(text.indexOf(made), ready);
        const qsizetype panelsWait = text.indexOf(QStringLiteral("Organize box: 2 panels of its hidden tabs wait"));
        const qsizetype panelsMade = text.indexOf(QStringLiteral("Organize box: 2 panels of its hidden tabs made"));
        if (c.organizeTab == 2) {
            EXPECT_EQ(panelsWait, -1) << text.right(4000).toStdString();
            EXPECT_EQ(panelsMade, -1);
        } else {
            EXPECT_GE(panelsWait, 0) << text.right(4000).toStdString();
            EXPECT_LT(panelsWait, ready);
            EXPECT_GT(panelsMade, ready);
        }
        ASSERT_TRUE(endWithSigterm(m_first));
        EXPECT_EQ(m_first.exitCode(), 0);
    }
}

// A signal while handed-over files are being imported ends the program without a question
// nobody would answer; the recorded job resumes at the next start.
TEST_F(Program, ASignalDuringAnImportEndsTheProgramWithoutAsking)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    const QString copy = m_dir.filePath(QStringLiteral("c.jpg"));
    ASSERT_TRUE(picture.save(copy, "JPG"));
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    start(m_second, {copy});
    ASSERT_TRUE(m_second.waitForFinished(30000));
    ASSERT_TRUE(waitForLog(QStringLiteral("Activate\t") + copy, 10000));
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
    EXPECT_FALSE(log().contains(QStringLiteral("Confirm Quit")));
}

// Beside sound pictures, files from elsewhere that would hang a read or fill the memory: FIFOs as
// one picture's sidecars, a link to /dev/zero as another's, a sidecar of 200,000 properties; a
// FIFO, a socket and a link to /dev/zero as pictures, and a picture followed by 10 GiB of holes.
// The sound pictures (the one with holes among them) are catalogued, each refused file is named
// with its reason, and the program ends on SIGTERM within 5 s.
TEST_F(Program, FilesFromElsewhereThatWouldHangOrFillTheMemoryStopNeitherTheImportNorTheEnd)
{
    const QString folder = path("home") + QStringLiteral("/outside");
    const QStringList sound = plainPictures(folder, 3, QSize(64, 48));
    ASSERT_EQ(sound.size(), 3);
    const QByteArray jpeg = lumoratest::readBytes(sound[0]);
    const auto make = [](lumoratest::Hostile kind, const QString &where, const QByteArray &head = QByteArray()) {
        const QString why = lumoratest::makeHostile(kind, where, head);
        return why.isEmpty() ? ::testing::AssertionSuccess()
                             : ::testing::AssertionFailure() << lumoratest::hostileName(kind) << ": " << why.toStdString();
    };
    ASSERT_TRUE(make(lumoratest::Hostile::Fifo, sound[0] + QStringLiteral(".xmp")));
    ASSERT_TRUE(make(lumoratest::Hostile::Fifo, folder + QStringLiteral("/IMG_0000.xmp")));
    ASSERT_TRUE(make(lumoratest::Hostile::LinkToDevZero, folder + QStringLiteral("/IMG_0002.xmp")));
    QByteArray attributes;
    for (int i = 0; i < 200000; ++i)
        attributes += " x:p" + QByteArray::number(i) + "='v'";
    const QByteArray crowded = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                               "xmlns:x='http://ns.example/x/'"
                               + attributes + "/></rdf:RDF></x:xmpmeta>";
    for (const QString &name : {sound[1] + QStringLiteral(".xmp"), folder + QStringLiteral("/IMG_0001.xmp")}) {
        QFile sidecar(name);
        ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly) && sidecar.write(crowded) == crowded.size());
    }
    const QString holes = folder + QStringLiteral("/holes.jpg");
    ASSERT_TRUE(make(lumoratest::Hostile::JpegThenHoles, holes, jpeg));
    QStringList hostile;
    const struct {
        lumoratest::Hostile kind;
        const char *name;
    } masters[] = {{lumoratest::Hostile::Fifo, "fifo.jpg"},
                   {lumoratest::Hostile::Socket, "socket.jpg"},
                   {lumoratest::Hostile::LinkToDevZero, "zero.jpg"}};
    for (const auto &master : masters) {
        hostile << folder + u'/' + QLatin1String(master.name);
        ASSERT_TRUE(make(master.kind, hostile.last()));
    }

    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    const QStringList pictures = QStringList(sound) << holes;
    start(m_second, QStringList(pictures) << hostile);
    ASSERT_TRUE(m_second.waitForFinished(30000));
    for (const QString &picture : pictures) {
        const QString name = QFileInfo(picture).fileName();
        EXPECT_TRUE(waitForLog(QStringLiteral("Done waiting on ") + name)) << name.toStdString() << "\n"
                                                                           << log().right(4000).toStdString();
    }
    EXPECT_TRUE(waitForLog(QStringLiteral("The sidecar %1.xmp is not read: not a regular file").arg(sound[0]), 10000));
    EXPECT_TRUE(waitForLog(QStringLiteral("too many properties to read in time"), 10000));
    if (lumoratest::haveTool(QStringLiteral("sqlite3"))) {
        const QString catalogued = QString::fromUtf8(lumoratest::runTool(
            QStringLiteral("sqlite3"),
            {path("user") + QStringLiteral("/cache/base"), QStringLiteral("SELECT filename FROM MasterFile;")}));
        for (const QString &picture : pictures)
            EXPECT_TRUE(catalogued.split(u'\n').contains(QFileInfo(picture).fileName())) << catalogued.toStdString();
    }

    const bool ended = endsWithinFiveSecondsOfSigterm(m_first);
    ASSERT_TRUE(ended) << "the program did not end within 5 s of SIGTERM\n" << log().right(4000).toStdString();
    EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_first.exitCode(), 0);
}

// A worker that never comes back from a read (a file system that does not answer): a shim put
// before the C library makes every open of a name holding "stuck-reader" wait for good, whatever
// signal comes. The sound picture beside it is catalogued, and SIGTERM still ends the program
// within 5 s, with its catalog as last committed and the work named as not stopped.
TEST_F(Program, AReaderThatNeverComesBackDoesNotHoldTheEnd)
{
    if (!lumoratest::haveTool(QStringLiteral("gcc")))
        GTEST_SKIP() << "gcc not installed";
    const QString shim = m_dir.filePath(QStringLiteral("libstuck.so"));
    {
        QFile source(m_dir.filePath(QStringLiteral("stuck.c")));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <string.h>
#include <unistd.h>
static void holdIfStuck(const char *path)
{
    if (path && strstr(path, "stuck-reader"))
        for (;;)
            pause();
}
#define FORWARD(name, ...)                                                                        \
    holdIfStuck(path);                                                                            \
    va_list list;                                                                                 \
    va_start(list, flags);                                                                        \
    int mode = va_arg(list, int);                                                                 \
    va_end(list);                                                                                 \
    static int (*real)() = 0;                                                                     \
    if (!real)                                                                                    \
        real = (int (*)())dlsym(RTLD_NEXT, name);                                                 \
    return real(__VA_ARGS__, mode);
int open(const char *path, int flags, ...) { FORWARD("open", path, flags) }
int open64(const char *path, int flags, ...) { FORWARD("open64", path, flags) }
int openat(int dir, const char *path, int flags, ...) { FORWARD("openat", dir, path, flags) }
int openat64(int dir, const char *path, int flags, ...) { FORWARD("openat64", dir, path, flags) }
)");
    }
    const lumoratest::ToolResult compiled = lumoratest::spawnTool(
        QStringLiteral("gcc"), {QStringLiteral("-shared"), QStringLiteral("-fPIC"), m_dir.filePath(QStringLiteral("stuck.c")),
                                QStringLiteral("-o"), shim, QStringLiteral("-ldl")});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err.toStdString();

    const QString folder = path("home") + QStringLiteral("/stuck");
    const QStringList sound = plainPictures(folder, 1, QSize(64, 48));
    ASSERT_EQ(sound.size(), 1);
    const QString stuck = folder + QStringLiteral("/stuck-reader.jpg");
    ASSERT_TRUE(QFile::copy(sound[0], stuck));

    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    // The shim only in the second start's files' reader: the first program is restarted with it.
    ASSERT_TRUE(endWithSigterm(m_first));
    QProcessEnvironment withShim = environment();
    withShim.insert(QStringLiteral("LD_PRELOAD"), shim);
    m_first.setProcessEnvironment(withShim);
    m_first.setProcessChannelMode(QProcess::MergedChannels);
    m_first.start(QStringLiteral(LUMORA_PROGRAM), {sound[0]});
    ASSERT_TRUE(m_first.waitForStarted(10000));
    ASSERT_TRUE(waitForLog(QStringLiteral("Done waiting on ") + QFileInfo(sound[0]).fileName()))
        << log().right(4000).toStdString();
    // Handed over by a second start (without the shim), as a file opened from a file manager.
    start(m_second, {stuck});
    ASSERT_TRUE(m_second.waitForFinished(30000));
    ASSERT_TRUE(waitForLog(QStringLiteral("FileOpener waiting on stuck-reader.jpg")));
    // Long enough for the import's worker to reach the file's open.
    QTest::qWait(1500);

    const bool ended = endsWithinFiveSecondsOfSigterm(m_first);
    ASSERT_TRUE(ended) << "the program did not end within 5 s of SIGTERM\n" << log().right(4000).toStdString();
    EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_first.exitCode(), 0) << log().right(4000).toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("The work did not stop: the program ends without waiting for it")))
        << log().right(4000).toStdString();
    if (lumoratest::haveTool(QStringLiteral("sqlite3"))) {
        const QString catalogued = QString::fromUtf8(lumoratest::runTool(
            QStringLiteral("sqlite3"),
            {path("user") + QStringLiteral("/cache/base"), QStringLiteral("SELECT filename FROM MasterFile;")}));
        EXPECT_TRUE(catalogued.split(u'\n').contains(QFileInfo(sound[0]).fileName())) << catalogued.toStdString();
    }
}

// Previews of a few hundred opened pictures: a signal at any moment while they are made ends the
// program soon and cleanly, and the next start asks nothing and goes on with them until every
// version has its preview, within a modest peak of memory. (bench/browse_scale.sh does this with
// 20,000 pictures browsed under Xvfb.)
TEST_F(Program, SignalsWhilePreviewsAreMadeEndTheProgramAndTheNextStartGoesOn)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the previews cannot be counted";
    constexpr int kPictures = 300;
    const QString folder = m_dir.filePath(QStringLiteral("pictures"));
    QStringList files = plainPictures(folder, kPictures, QSize(160, 120));
    ASSERT_FALSE(HasFailure()) << "the pictures could not be made";
    const QString cache = cacheFolder();
    const auto endOnASignal = [&](int round) {
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(m_first.processId()), SIGTERM);
        const bool ended = m_first.waitForFinished(10000);
        if (!ended)
            m_first.kill();
        ASSERT_TRUE(ended) << "round " << round << ": the program did not end within 10 s of SIGTERM";
        EXPECT_EQ(m_first.exitCode(), 0) << "round " << round;
        EXPECT_LT(clock.elapsed(), 5000) << "round " << round;
        EXPECT_TRUE(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("CleanExit"), false).toBool());
        EXPECT_FALSE(log().contains(QStringLiteral("A problem occurred"))) << "round " << round << " asked";
        for (const QString &file : sqliteFiles())
            EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"), {file, QStringLiteral("PRAGMA integrity_check;")}).trimmed(),
                      QByteArray("ok"))
                << file.toStdString();
    };

    std::mt19937 random(std::random_device{}());
    qint64 peak = 0;
    int made = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // On a quiet machine the earlier rounds may have made every preview: no signal can come
        // after a new one then, and the last start below still checks the end.
        if (made >= kPictures)
            break;
        start(m_first, round == 0 ? files : QStringList());
        // The signal comes at some moment after the first new preview.
        const int before = made;
        QElapsedTimer clock;
        clock.start();
        while (previewFiles() <= before && clock.elapsed() < 120000 && m_first.state() == QProcess::Running)
            QTest::qWait(20);
        ASSERT_GT(previewFiles(), before) << log().right(3000).toStdString();
        QTest::qWait(int(random() % 800));
        peak = std::max(peak, lumoratest::statusKilobytes("VmHWM", m_first.processId()));
        endOnASignal(round);
        made = previewFiles();
    }

    // The last start may find every preview made already: its signal waits until the program is up.
    ASSERT_TRUE(QFile::remove(logFile()));
    start(m_first, {});
    ASSERT_TRUE(waitForPreviews(kPictures, 180000)) << previewFiles() << " previews of " << kPictures;
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    peak = std::max(peak, lumoratest::statusKilobytes("VmHWM", m_first.processId()));
    EXPECT_EQ(count(cache + QStringLiteral("/base"), "SELECT count(*) FROM Version;"), kPictures);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory and its quarantine of freed blocks are resident too (1.3 GB
    // under AddressSanitizer): the bound says nothing of the program there.
    qInfo("peak resident memory %lld kB, not bounded in a sanitizer build", static_cast<long long>(peak));
#else
    EXPECT_LT(peak, 400 * 1024) << "peak resident memory " << peak << " kB";
#endif
    endOnASignal(3);
}

// A kill while previews are made (SIGKILL, at some moment after the first new preview) leaves no
// torn preview: every preview file there decodes whole (djpeg), every catalog file's integrity
// holds, and the next start makes the rest until every version has its preview and a thumbnail
// row of its own. The next start's crash question is set aside (the settings say the last run
// ended cleanly): the data is what is asked here.
TEST_F(Program, AKillWhilePreviewsAreMadeLeavesNoTornPreviewAndTheNextStartMakesTheRest)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "sqlite3 and djpeg are needed to read the catalog and the previews";
    constexpr int kPictures = 200;
    const QString folder = m_dir.filePath(QStringLiteral("pictures"));
    QStringList files = plainPictures(folder, kPictures, QSize(640, 480));
    ASSERT_FALSE(HasFailure()) << "the pictures could not be made";
    const auto previewsDecodeWhole = [&] {
        QDirIterator it(cacheFolder() + QStringLiteral("/assets"), {QStringLiteral("*.prv.noindex")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        int checked = 0;
        while (it.hasNext()) {
            const QString preview = it.next();
            QProcess djpeg;
            djpeg.start(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), preview});
            EXPECT_TRUE(djpeg.waitForFinished(30000));
            // djpeg ends with 2 on a warning, a short file's "premature end" among them.
            EXPECT_EQ(djpeg.exitCode(), 0) << preview.toStdString() << ": " << djpeg.readAllStandardError().toStdString();
            ++checked;
        }
        return checked;
    };
    const auto catalogsHold = [&] {
        for (const QString &file : sqliteFiles())
            EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"), {file, QStringLiteral("PRAGMA integrity_check;")}).trimmed(),
                      QByteArray("ok"))
                << file.toStdString();
    };

    start(m_first, files);
    QElapsedTimer clock;
    clock.start();
    while (previewFiles() == 0 && clock.elapsed() < 120000 && m_first.state() == QProcess::Running)
        QTest::qWait(10);
    ASSERT_GT(previewFiles(), 0) << log().right(3000).toStdString();
    std::mt19937 random(std::random_device{}());
    QTest::qWait(int(random() % 400));
    m_first.kill();
    ASSERT_TRUE(m_first.waitForFinished(10000));
    const int made = previewsDecodeWhole();
    std::cout << made << " of " << kPictures << " previews made before the kill\n";
    catalogsHold();

    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("CleanExit"), true);
    start(m_first, {});
    ASSERT_TRUE(waitForPreviews(kPictures, 180000)) << previewFiles() << " previews of " << kPictures;
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(previewsDecodeWhole(), kPictures);
    catalogsHold();
    const QString cache = cacheFolder();
    EXPECT_EQ(count(cache + QStringLiteral("/base"), "SELECT count(*) FROM Version;"), kPictures);
    const QString ownThumbs = QStringLiteral("ATTACH '%1' AS t; SELECT count(*) FROM Version V JOIN t.Thumb T ON T.id = V.thumbID;")
                                  .arg(cache + QStringLiteral("/thumbs"));
    EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"), {cache + QStringLiteral("/base"), ownThumbs}).trimmed().toInt(), kPictures);
}

// A cache over its limit: the start shows the window and trims the cache behind it, the least
// recently viewed folder first, until it is under the limit; the folder it keeps is untouched
// (its versions' rows and settings read back with sqlite3).
// A cache catalog of the older form (turned back by sqlite3 after a first start: schema version 20,
// 3,000 whole settings sets) is upgraded at the next start behind the upgrade window, before the
// main window shows; the start goes on to the window, and every live set reads, by sqlite3, as it
// did before.
TEST_F(Program, AnOlderCacheCatalogIsUpgradedAtTheStartBehindItsProgressWindow)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the catalog cannot be read";
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral(": Ready"))) << log().right(3000).toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));
    lumoratest::turnToOldForm(cacheFolder(), 1500);
    // The sets flagged removed may go at the cleaning after the window shows.
    const auto liveRows = [this](bool upgraded) {
        QStringList rows = lumoratest::settingsRowsOf(cacheFolder(), upgraded);
        rows.removeIf([](const QString &row) { return row.endsWith(QLatin1String("|1")); });
        return rows;
    };
    const QStringList before = liveRows(false);
    ASSERT_GT(before.size(), 300000);

    ASSERT_TRUE(QFile::remove(logFile()));
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral(": Ready"))) << log().right(3000).toStdString();
    const QString text = log();
    const qsizetype shown = text.indexOf(QStringLiteral("The catalog's upgrade runs behind its progress window: "
                                                        "Upgrading the program's cache catalog (%1)")
                                             .arg(cacheFolder()));
    const qsizetype upgraded = text.indexOf(QStringLiteral("SUCCESSFUL upgrade to schema  %1").arg(CatalogSchema::kVersion));
    EXPECT_GE(shown, 0) << text.left(6000).toStdString();
    EXPECT_GT(upgraded, shown);
    EXPECT_LT(upgraded, text.indexOf(QStringLiteral(": Ready")));
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(lumoratest::cli(cacheFolder() + QStringLiteral("/base"),
                              QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
              QString::number(CatalogSchema::kVersion));
    EXPECT_EQ(liveRows(true), before);
}

TEST_F(Program, ACacheOverItsLimitIsTrimmedAfterTheWindowShows)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the cache cannot be measured";
    const QStringList old = makePictures("old", 30, QSize(640, 480));
    const QStringList kept = makePictures("kept", 6, QSize(160, 120));
    ASSERT_FALSE(old.isEmpty());
    ASSERT_FALSE(kept.isEmpty());
    start(m_first, old + kept);
    ASSERT_TRUE(waitForPreviews(36, 120000)) << log().right(3000).toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));

    const QString cache = cacheFolder();
    const QString base = cache + QStringLiteral("/base");
    // "old" was last viewed yesterday; "kept" and the opened files' folder (which holds every
    // opened picture) just now.
    lumoratest::runTool(QStringLiteral("sqlite3"),
                        {base, QStringLiteral("UPDATE ContainerInfo SET viewed = strftime('%Y-%m-%d %H:%M:%f', 'now', "
                                              "'localtime', '-1 day') WHERE pathID IN (SELECT id FROM Paths WHERE "
                                              "nodeName = 'old');")});
    // The cache as the cleaning measures it: its files, the catalog's four by their pages in use.
    const auto measured = [&] {
        const QStringList catalogFiles = {QStringLiteral("base"), QStringLiteral("thumbs"), QStringLiteral("settings"),
                                          QStringLiteral("meta")};
        qint64 bytes = 0;
        QDirIterator it(cache, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.path() == cache && catalogFiles.contains(file.fileName().section(u'-', 0, 0)))
                continue;
            bytes += file.size();
        }
        for (const QString &file : catalogFiles) {
            bytes += qint64(count(cache + u'/' + file, "SELECT (page_count - freelist_count) * page_size FROM "
                                                       "pragma_page_count(), pragma_freelist_count(), pragma_page_size();"));
        }
        return bytes;
    };
    const auto rowsOf = [&](const char *folder) {
        return lumoratest::runTool(
            QStringLiteral("sqlite3"),
            {base, QStringLiteral("ATTACH '%1/settings' AS s;"
                                  "CREATE TEMP TABLE vs AS SELECT C.childID AS id FROM Container C JOIN ContainerInfo CI "
                                  "ON CI.id = C.id JOIN Paths P ON P.id = CI.pathID WHERE C.type = 2 AND P.nodeName = '%2';"
                                  "SELECT count(*) FROM vs; SELECT * FROM Version WHERE id IN (SELECT id FROM vs) ORDER BY id;"
                                  "SELECT * FROM s.NewSettings WHERE settingsID IN (SELECT settingID FROM Version WHERE id IN "
                                  "(SELECT id FROM vs)) ORDER BY settingsID, name, layer;")
                       .arg(cache, QString::fromLatin1(folder))});
    };
    const QByteArray keptRows = rowsOf("kept");
    ASSERT_TRUE(keptRows.startsWith("6\n")) << keptRows.left(200).toStdString();
    ASSERT_TRUE(rowsOf("old").startsWith("30\n"));
    const qint64 before = measured();
    // A limit that the "kept" folder alone fits under, and that "old" at 30 pictures of random
    // pixels is well over.
    const int limitMB = int(before / (1024 * 1024)) - 1;
    ASSERT_GT(limitMB, 0);
    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("Preferences/Cache/sizeLimit"), limitMB);

    // The first run's log has a cleaning of its own, under the limit.
    ASSERT_TRUE(QFile::remove(logFile()));
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("The cache cleaning took"))) << log().right(3000).toStdString();
    const QString text = log();
    EXPECT_LT(text.indexOf(QStringLiteral(": Ready")), text.indexOf(QStringLiteral("Scheduled Cache Cleaning")))
        << "the cleaning ran before the window showed";
    EXPECT_TRUE(text.contains(QStringLiteral("CacheReducer removed 30 versions due to cache size"))) << text.right(3000).toStdString();
    EXPECT_TRUE(rowsOf("old").startsWith("0\n"));
    EXPECT_EQ(rowsOf("kept"), keptRows);
    EXPECT_LE(measured(), qint64(limitMB) * 1024 * 1024) << "measured before the trim: " << before;
    ASSERT_TRUE(endWithSigterm(m_first));
}

// A cache built by the program, its previews' files dated 40 days back: a folder viewed today,
// one viewed last month and one removed (its rows gone, its previews left). The next start's
// cleaning reclaims the removed folder's previews first, which brings the cache under its limit,
// so the size step takes no folder; the age step then takes last month's versions with their
// previews, and today's folder keeps every version and preview (sqlite3 and the file listing
// before and after).
TEST_F(Program, TheCacheCleaningKeepsThePreviewsOfVersionsInUse)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the cache cannot be read";
    const QStringList today = makePictures("today", 4, QSize(160, 120));
    const QStringList lastMonth = makePictures("lastmonth", 4, QSize(160, 120));
    const QStringList removed = makePictures("removed", 30, QSize(640, 480));
    ASSERT_FALSE(today.isEmpty() || lastMonth.isEmpty() || removed.isEmpty());
    start(m_first, today + lastMonth + removed);
    ASSERT_TRUE(waitForPreviews(38, 120000)) << log().right(3000).toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));

    const QString cache = cacheFolder();
    const QString base = cache + QStringLiteral("/base");
    const auto sql = [&](const QString &statements) {
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("sqlite3"), {base, statements}).trimmed());
    };
    // The preview files of a folder of the home, by name, with their sizes.
    const auto previewsOf = [&](const char *folder) {
        QMap<QString, qint64> files;
        const QString previews = cache + QStringLiteral("/assets") + path("home") + u'/' + QLatin1String(folder)
                               + QStringLiteral("/.cache.noindex");
        for (QDirIterator it(previews, {QStringLiteral("*.prv.noindex")}, QDir::Files | QDir::Hidden); it.hasNext();) {
            const QFileInfo file(it.next());
            files.insert(file.fileName(), file.size());
        }
        return files;
    };
    const auto versionsOf = [&](const char *folder) {
        return sql(QStringLiteral("SELECT count(*) FROM Container C JOIN ContainerInfo CI ON CI.id = C.id JOIN Paths P "
                                  "ON P.id = CI.pathID WHERE C.type = 2 AND P.nodeName = '%1';")
                       .arg(QLatin1String(folder)));
    };
    const QMap<QString, qint64> todayPreviews = previewsOf("today");
    ASSERT_EQ(todayPreviews.size(), 4);
    ASSERT_EQ(previewsOf("lastmonth").size(), 4);
    const QMap<QString, qint64> orphans = previewsOf("removed");
    ASSERT_EQ(orphans.size(), 30);
    qint64 orphanBytes = 0;
    for (const qint64 size : orphans)
        orphanBytes += size;
    ASSERT_GT(orphanBytes, 3 * 1024 * 1024) << "the removed folder's previews are too small to show the order";

    // Every preview file dates from 40 days ago: the cleaning must not judge them by that.
    const QDateTime old = QDateTime::currentDateTime().addDays(-40);
    for (QDirIterator it(cache + QStringLiteral("/assets"), {QStringLiteral("*.prv.noindex")}, QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // "today" was viewed just now, every other folder (the opened files' among them) last month;
    // "removed" is gone from the disk and from the catalog.
    for (const QString &file : removed)
        ASSERT_TRUE(QFile::remove(file));
    sql(QStringLiteral("UPDATE ContainerInfo SET viewed = strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-30 days');"
                       "UPDATE ContainerInfo SET viewed = strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') WHERE pathID IN "
                       "(SELECT id FROM Paths WHERE nodeName = 'today');"
                       "CREATE TEMP TABLE gone AS SELECT C.childID AS id FROM Container C JOIN ContainerInfo CI ON "
                       "CI.id = C.id JOIN Paths P ON P.id = CI.pathID WHERE C.type = 2 AND P.nodeName = 'removed';"
                       "DELETE FROM Container WHERE childID IN (SELECT id FROM gone);"
                       "DELETE FROM Version WHERE id IN (SELECT id FROM gone);"
                       "DELETE FROM ContainerInfo WHERE pathID IN (SELECT id FROM Paths WHERE nodeName = 'removed');"
                       "DELETE FROM Paths WHERE nodeName = 'removed';"));
    ASSERT_EQ(versionsOf("today"), QStringLiteral("4"));
    ASSERT_EQ(versionsOf("lastmonth"), QStringLiteral("4"));
    ASSERT_EQ(versionsOf("removed"), QStringLiteral("0"));

    // A limit that the orphans alone bring the cache under, with a few MB to spare for what the
    // start itself writes after the cleaning (the shown folder's thumbnails); and an age of two
    // weeks. The catalogs' write-ahead logs are left out of the measures: the program that ended
    // deleted them, and the running one folds its logs back behind the writers while they keep
    // their length (up to thousands of pages; 8.6 MB of "thumbs-wal" seen on a loaded machine).
    const auto isLog = [](const QString &name) {
        return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"));
    };
    qint64 before = 0;
    for (QDirIterator it(cache, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QFileInfo file(it.next());
        if (!isLog(file.fileName()))
            before += file.size();
    }
    const int limitMB = int((before - orphanBytes) / (1024 * 1024)) + 4;
    ASSERT_LT(qint64(limitMB) * 1024 * 1024, before);
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Preferences/Cache/sizeLimit"), limitMB);
        settings.setValue(QStringLiteral("Preferences/Cache/time"), 14);
        settings.setValue(QStringLiteral("Preferences/Cache/timeUnits"), 0);
    }
    showAtStart(path("home") + QStringLiteral("/today"));

    ASSERT_TRUE(QFile::remove(logFile()));
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("The cache cleaning took"))) << log().right(3000).toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("CacheReducer reclaimed 30 previews of no version"))) << text.right(3000).toStdString();
    // The orphans alone brought the cache under its limit: the size step found nothing to do.
    EXPECT_FALSE(text.contains(QStringLiteral("due to cache size"))) << text.right(3000).toStdString();
    EXPECT_EQ(versionsOf("today"), QStringLiteral("4"));
    EXPECT_EQ(previewsOf("today"), todayPreviews);
    EXPECT_EQ(versionsOf("lastmonth"), QStringLiteral("0"));
    EXPECT_TRUE(previewsOf("lastmonth").isEmpty());
    EXPECT_TRUE(previewsOf("removed").isEmpty());
    qint64 after = 0;
    QMap<qint64, QString> largest;
    for (QDirIterator it(cache, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QFileInfo file(it.next());
        if (!isLog(file.fileName()))
            after += file.size();
        largest.insert(file.size(), file.filePath().mid(cache.size()));
    }
    QString listed;
    const QList<qint64> sizes = largest.keys();
    for (qsizetype i = sizes.size() - 1; i >= 0 && i >= sizes.size() - 8; --i)
        listed += QStringLiteral("%1 %2\n").arg(sizes[i]).arg(largest.value(sizes[i]));
    EXPECT_LE(after, qint64(limitMB) * 1024 * 1024) << "files before: " << before << "; the largest now:\n" << listed.toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));
}

// The view modes' layouts are read at the start and written back at the end: a layout of its
// own comes back as it was, one that does not read is replaced by its mode's factory layout, and
// the first show records that the window opened in its turned browse layout.
TEST_F(Program, TheViewModesLayoutsAreReadAtTheStartAndWrittenAtTheEnd)
{
    const QStringList own{"1", "3", "1", "900", "600", "0", "1", "1", "0", "2", "0", "150", "750", "200", "400"};
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("UberWindow/layout3"), own);
        settings.setValue(QStringLiteral("UberWindow/layout6"),
                          QStringList{"2", "3", "1", "900", "600", "0", "1", "1", "0", "2", "0", "150", "750"});
    }
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << m_first.readAll().toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));
    QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("UberWindow/layout3")).toStringList(), own);
    QStringList factory = settings.value(QStringLiteral("UberWindow/layout6")).toStringList();
    ASSERT_EQ(factory.size(), 15) << factory.join(u' ').toStdString();
    // The size is the screen's; the rest is the turned standard layout.
    factory[3] = factory[4] = QStringLiteral("-");
    EXPECT_EQ(factory, (QStringList{"1", "3", "1", "-", "-", "0", "0", "1", "0", "2", "0", "260", "1100", "300", "700"}));
    EXPECT_TRUE(log().contains(QStringLiteral("The stored layout of view mode 6 is not one")));
    EXPECT_TRUE(settings.value(QStringLiteral("UberWindow/alt1"), false).toBool());
    EXPECT_EQ(settings.value(QStringLiteral("UberWindow/layout5")).toStringList().value(0), QStringLiteral("1"));
}

// The program's end closes none of its connections, so no last close folds the logs back: the
// end does it, and the catalog list and the catalogs' files, each copied without its log (as a
// backup that leaves out the "-wal" files copies them), hold what sqlite3 reads with them. The
// logs are cut to nothing too, so the files on disk are what the catalogs hold rather than the
// logs' longest length of the run.
TEST_F(Program, TheEndFoldsTheLogsSoThatEachFileAloneHoldsItsCatalog)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed";
    const QString root = catalogList();
    // A folder shown at the start, so that the temporary catalog holds versions, thumbnails and
    // settings the end must fold back.
    const QString folder = path("home") + QStringLiteral("/shown");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 100, 200, 160));
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/IMG_%1.jpg").arg(i), "JPG"));
    }
    showAtStart(folder);
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
    const QString cacheBase = QStringLiteral("file:") + cacheFolder() + QStringLiteral("/base?mode=ro");
    QElapsedTimer clock;
    clock.start();
    while (count(cacheBase, "SELECT count(*) FROM Version;") < 3 && clock.elapsed() < 60000)
        QTest::qWait(100);
    ASSERT_EQ(count(cacheBase, "SELECT count(*) FROM Version;"), 3) << log().right(4000).toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));

    const QString catalog = defaultCatalog();
    ASSERT_TRUE(QFileInfo(catalog).isDir()) << catalog.toStdString();
    QStringList files{root};
    for (const QString &folderOfFiles : {catalog, cacheFolder()}) {
        for (const char *name : {"base", "thumbs", "settings", "meta"})
            files << folderOfFiles + u'/' + QLatin1String(name);
    }
    QTemporaryDir copies;
    int copied = 0;
    for (const QString &file : std::as_const(files)) {
        SCOPED_TRACE(file.toStdString());
        const QFileInfo log(file + QStringLiteral("-wal"));
        EXPECT_TRUE(!log.exists() || log.size() == 0) << log.size() << " bytes left in the log";
        // Read-only, so that reading it folds nothing back itself.
        const QByteArray withLog = lumoratest::runTool(
                QStringLiteral("sqlite3"), {QStringLiteral("file:") + file + QStringLiteral("?mode=ro"), QStringLiteral(".dump")});
        const QString alone = copies.filePath(QString::number(copied++));
        ASSERT_TRUE(QFile::copy(file, alone));
        const QByteArray withoutLog = lumoratest::runTool(QStringLiteral("sqlite3"), {alone, QStringLiteral(".dump")});
        EXPECT_TRUE(withLog.contains("CREATE TABLE"));
        EXPECT_EQ(withoutLog, withLog);
    }
}

// A catalog list that is no database, or one cut short, stopped every start at its first write.
// It is set aside with its bytes, a new list is started and the user told; this year's catalog is
// listed again, and the next start goes on without a word.
TEST_F(Program, ADamagedCatalogListIsSetAsideAndEveryStartGoesOn)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the catalog list cannot be read";
    const QString root = catalogList();
    ASSERT_TRUE(runOnce());
    const QByteArray whole = lumoratest::readBytes(root);
    ASSERT_GT(whole.size(), 8192);
    const QString catalog = defaultCatalog();
    ASSERT_TRUE(QFileInfo(catalog).isDir()) << catalog.toStdString();

    const QByteArray noise = noiseBytes(7);
    const struct {
        const char *label;
        QByteArray bytes;
    } cases[] = {
            {"random bytes", noise},
            {"the first half of the list", whole.left(whole.size() / 2)},
            {"a text file", QByteArray("catalogs: see the notes\n")},
    };
    const QStringList asideNames{QStringLiteral("rootdb damaged *")};
    for (const auto &damage : cases) {
        SCOPED_TRACE(damage.label);
        for (const QString &old : QDir(path("user")).entryList(asideNames, QDir::Files))
            QFile::remove(path("user") + u'/' + old);
        lumoratest::writeBytes(root, damage.bytes);
        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QStringLiteral("could not be read: the file is damaged"))) << log().right(4000).toStdString();
        ASSERT_TRUE(endWithSigterm(m_first));
        EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(log().contains(QStringLiteral("Closing the open box Catalog List Damaged"))) << log().right(3000).toStdString();
        const QStringList asides = QDir(path("user")).entryList(asideNames, QDir::Files);
        ASSERT_EQ(asides.size(), 1) << asides.join(u' ').toStdString();
        EXPECT_EQ(lumoratest::readBytes(path("user") + u'/' + asides.first()), damage.bytes);

        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("damaged")));
        ASSERT_TRUE(endWithSigterm(m_first));
        EXPECT_EQ(m_first.exitCode(), 0);
        EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"), {root, QStringLiteral("PRAGMA integrity_check;")}).trimmed(),
                  QByteArray("ok"));
        EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"),
                                      {root, QStringLiteral("SELECT count(*) FROM DB WHERE url = '%1' AND mounted = 'true';").arg(catalog)})
                          .trimmed(),
                  QByteArray("1"));
    }
}

// A catalog one of whose files is damaged or emptied was left out of the start without a word, and
// every later start showed no catalog. The user is told which file it is, once, and not that the
// catalog is missing; its files stay as they are, and the next start goes on.
TEST_F(Program, ACatalogWithADamagedFileIsNamedAndLeftAsItIs)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the catalog's files cannot be folded";
    const QString root = catalogList();
    ASSERT_TRUE(runOnce());
    const QString catalog = defaultCatalog();
    ASSERT_TRUE(QFileInfo(catalog).isDir()) << catalog.toStdString();
    // Each file whole in itself, its log folded in, so that the damage is all a start can read.
    QMap<QString, QByteArray> whole;
    for (const char *name : {"base", "thumbs", "settings", "meta"}) {
        const QString file = catalog + u'/' + QLatin1String(name);
        lumoratest::runTool(QStringLiteral("sqlite3"), {file, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")});
        whole.insert(file, lumoratest::readBytes(file));
        ASSERT_GT(whole.value(file).size(), 0) << name;
    }
    const QByteArray wholeRoot = lumoratest::readBytes(root);

    const QByteArray noise = noiseBytes(11);
    const struct {
        const char *file;
        QByteArray bytes;
    } cases[] = {
            {"base", noise},
            {"base", {}},
            {"settings", {}},
            {"meta", noise},
            {"meta", {}},
            {"thumbs", {}},
    };
    for (const auto &damage : cases) {
        SCOPED_TRACE(std::string(damage.file) + (damage.bytes.isEmpty() ? " emptied" : " of random bytes"));
        for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
            for (const char *suffix : {"-wal", "-shm"})
                QFile::remove(it.key() + QLatin1String(suffix));
            lumoratest::writeBytes(it.key(), it.value());
        }
        lumoratest::writeBytes(root, wholeRoot);
        const QString damaged = catalog + u'/' + QLatin1String(damage.file);
        lumoratest::writeBytes(damaged, damage.bytes);
        // A damaged file keeps its bytes; an emptied one may get the header of an empty database
        // as the catalog's connection sets its journal mode, but never a table.
        const auto leftAsItWas = [&] {
            if (!damage.bytes.isEmpty())
                EXPECT_EQ(lumoratest::readBytes(damaged), damage.bytes);
            else
                EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"), {damaged, QStringLiteral("SELECT count(*) FROM sqlite_master;")})
                                  .trimmed(),
                          QByteArray("0"));
        };

        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QStringLiteral("its file %1 is damaged or empty").arg(damaged), 30000))
                << log().right(4000).toStdString();
        ASSERT_TRUE(endWithSigterm(m_first));
        const QString text = log();
        EXPECT_EQ(text.count(QStringLiteral("Closing the open box Catalog Damaged")), 1) << text.right(3000).toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Closing the open box Catalog Missing")));
        leftAsItWas();

        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
        ASSERT_TRUE(endWithSigterm(m_first));
        EXPECT_EQ(m_first.exitCode(), 0);
        leftAsItWas();
    }
}

// A temporary catalog one of whose files is damaged was removed whole, with the edits of browsed
// folders its other files hold, behind a box that called it missing. It is set aside with them,
// the user is told where, and a new one is started; the next start goes on without a word.
TEST_F(Program, ATemporaryCatalogWithADamagedFileIsSetAsideWithItsEdits)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the temporary catalog cannot be read";
    const QByteArray noise = noiseBytes(5);
    const struct {
        const char *file;
        QByteArray bytes;
    } cases[] = {{"thumbs", noise}, {"base", {}}};
    const QStringList asideNames{QStringLiteral("cache damaged *")};
    for (const auto &damage : cases) {
        SCOPED_TRACE(std::string(damage.file) + (damage.bytes.isEmpty() ? " emptied" : " of random bytes"));
        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
        ASSERT_TRUE(endWithSigterm(m_first));
        // A table of its own in the settings file stands for the edits.
        for (const char *name : {"base", "thumbs", "settings", "meta"})
            lumoratest::runTool(QStringLiteral("sqlite3"),
                                {cacheFolder() + u'/' + QLatin1String(name), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")});
        lumoratest::runTool(QStringLiteral("sqlite3"), {cacheFolder() + QStringLiteral("/settings"),
                                                        QStringLiteral("CREATE TABLE Kept (x); INSERT INTO Kept VALUES (42);")});
        lumoratest::writeBytes(cacheFolder() + u'/' + QLatin1String(damage.file), damage.bytes);

        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QStringLiteral("The temporary catalog could not be opened"), 30000)) << log().right(4000).toStdString();
        ASSERT_TRUE(endWithSigterm(m_first));
        const QString text = log();
        EXPECT_EQ(text.count(QStringLiteral("Closing the open box Temporary Catalog Damaged")), 1) << text.right(3000).toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Closing the open box Catalog")));
        const QStringList asides = QDir(path("user")).entryList(asideNames, QDir::Dirs);
        ASSERT_EQ(asides.size(), 1) << asides.join(u' ').toStdString();
        const QString aside = path("user") + u'/' + asides.first();
        EXPECT_TRUE(text.contains(QStringLiteral("It was set aside as \"%1\"").arg(aside)));
        EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"), {aside + QStringLiteral("/settings"), QStringLiteral("SELECT x FROM Kept;")})
                          .trimmed(),
                  QByteArray("42"));

        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("could not be opened")));
        ASSERT_TRUE(endWithSigterm(m_first));
        EXPECT_EQ(m_first.exitCode(), 0);
        ASSERT_TRUE(QDir(aside).removeRecursively());
    }
}

// A temporary catalog that cannot be opened for a reason other than damage (its base file made
// immutable, which stops root too) holds the browsed folders' edits as a damaged one does: the
// start sets it aside with every file, says where, and starts a new one; nothing is removed.
TEST_F(Program, ATemporaryCatalogThatCannotBeOpenedIsSetAsideWithEveryFile)
{
    if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "sqlite3 is not installed: the temporary catalog cannot be read";
    ASSERT_TRUE(runOnce());
    // A table of its own in the settings file stands for the edits; the logs are folded in, as
    // SQLite folds them when a connection to the file closes.
    for (const char *name : {"base", "thumbs", "settings", "meta"})
        lumoratest::runTool(QStringLiteral("sqlite3"),
                            {cacheFolder() + u'/' + QLatin1String(name), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")});
    lumoratest::runTool(QStringLiteral("sqlite3"), {cacheFolder() + QStringLiteral("/settings"),
                                                    QStringLiteral("CREATE TABLE Kept (x); INSERT INTO Kept VALUES (42);")});
    const QString base = cacheFolder() + QStringLiteral("/base");
    QMap<QString, QByteArray> before;
    QDirIterator files(cacheFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (!file.endsWith(QLatin1String("-wal")) && !file.endsWith(QLatin1String("-shm")))
            before.insert(file.mid(cacheFolder().size()), lumoratest::sha256Of(file));
    }
    ASSERT_TRUE(before.contains(QStringLiteral("/base")));
    if (lumoratest::spawnTool(QStringLiteral("chattr"), {QStringLiteral("+i"), base}).exitCode != 0)
        GTEST_SKIP() << "chattr cannot make the catalog's file immutable here (needs root and a file system that keeps the flag)";
    QString immutable = base;
    const auto release = qScopeGuard([&immutable] {
        lumoratest::spawnTool(QStringLiteral("chattr"), {QStringLiteral("-i"), immutable});
    });

    QFile::remove(logFile());
    start(m_first, {});
    const bool told = waitForLog(QStringLiteral("The temporary catalog in"), 30000);
    if (m_first.state() != QProcess::NotRunning) {
        ASSERT_TRUE(endWithSigterm(m_first));
    }
    const QString text = log();
    EXPECT_TRUE(told) << text.right(4000).toStdString();
    const QStringList asides = QDir(path("user")).entryList({QStringLiteral("cache not opened *")}, QDir::Dirs);
    ASSERT_EQ(asides.size(), 1) << text.right(4000).toStdString();
    const QString aside = path("user") + u'/' + asides.first();
    immutable = aside + QStringLiteral("/base");
    EXPECT_TRUE(text.contains(QStringLiteral("It was set aside as \"%1\"").arg(aside))) << text.right(3000).toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Closing the open box Temporary Catalog Set Aside")), 1) << text.right(3000).toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(QFileInfo::exists(aside + it.key()));
    }
    EXPECT_EQ(lumoratest::sha256Of(immutable), before.value(QStringLiteral("/base")));
    EXPECT_EQ(lumoratest::runTool(QStringLiteral("sqlite3"), {aside + QStringLiteral("/settings"), QStringLiteral("SELECT x FROM Kept;")})
                      .trimmed(),
              QByteArray("42"));
    EXPECT_TRUE(QFileInfo::exists(cacheFolder() + QStringLiteral("/base"))) << "a new temporary catalog was started";
}

// A folder where the catalog list belongs, or a file where the temporary catalog's folder does,
// stopped every start with a box that did not say how to go on. It says what to move; once that
// is done, the next start goes on.
TEST_F(Program, WhatIsInTheWayOfTheStartsOwnFilesIsNamedWithTheWayOn)
{
    const struct {
        const char *label;
        QString path;
        bool folder;
        const char *told;
    } cases[] = {
            {"a folder as the catalog list", path("user") + QStringLiteral("/rootdb"), true,
             "A folder of that name is in its way: move that folder out of %1 and start Lumora Pro again."},
            {"a file as the temporary catalog", cacheFolder(), false,
             "A file of that name is in its way: move that file out of %1 and start Lumora Pro again."},
    };
    for (const auto &obstacle : cases) {
        SCOPED_TRACE(obstacle.label);
        if (obstacle.folder) {
            ASSERT_TRUE(QDir().mkpath(obstacle.path + QStringLiteral("/inside")));
        } else {
            ASSERT_TRUE(QDir(obstacle.path).removeRecursively());
            lumoratest::writeBytes(obstacle.path, QByteArray("not a folder\n"));
        }
        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QString::fromLatin1(obstacle.told).arg(path("user")), 30000)) << log().right(4000).toStdString();
        ASSERT_TRUE(endWithSigterm(m_first));
        EXPECT_TRUE(log().contains(QStringLiteral("Closing the open box Lumora Pro cannot start")));

        const QString moved = path("home") + QStringLiteral("/moved");
        QDir(moved).removeRecursively();
        ASSERT_TRUE(QDir().rename(obstacle.path, moved));
        QFile::remove(logFile());
        start(m_first, {});
        ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
        ASSERT_TRUE(endWithSigterm(m_first));
        EXPECT_EQ(m_first.exitCode(), 0);
    }
}

// A monitor profile of the user's own that does not load gave way to sRGB on the screen without a
// word, start after start; one that loads is used as it is.
TEST_F(Program, AMonitorProfileThatDoesNotLoadIsNamedAtTheStart)
{
    const QByteArray noise = noiseBytes(3);
    const QString own = path("home") + QStringLiteral("/My Display.icc");
    const QString shipped = lumoratest::defaultSystemHome() + QStringLiteral("/Profiles/srgb.icm");
    ASSERT_TRUE(QFileInfo(shipped).isFile()) << shipped.toStdString();
    const struct {
        const char *label;
        QByteArray bytes;
        bool told;
    } cases[] = {
            {"random bytes", noise, true},
            {"an emptied file", {}, true},
            {"the shipped sRGB profile", lumoratest::readBytes(shipped), false},
    };
    const QString told = QStringLiteral("The monitor profile %1 could not be read as an ICC profile").arg(own);
    for (const auto &profile : cases) {
        SCOPED_TRACE(profile.label);
        lumoratest::writeBytes(own, profile.bytes);
        {
            QSettings settings(settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Preferences/Display/useSystemProfile"), false);
            settings.setValue(QStringLiteral("Preferences/Display/monitorProfile"), own);
        }
        QFile::remove(logFile());
        start(m_first, {});
        if (profile.told) {
            ASSERT_TRUE(waitForLog(told, 30000)) << log().right(4000).toStdString();
            ASSERT_TRUE(endWithSigterm(m_first));
            EXPECT_TRUE(log().contains(QStringLiteral("Closing the open box Monitor Profile Not Used")));
        } else {
            ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << log().right(4000).toStdString();
            EXPECT_FALSE(log().contains(told));
            ASSERT_TRUE(endWithSigterm(m_first));
        }
        EXPECT_EQ(m_first.exitCode(), 0);
    }
}

// An instance lock emptied (a copy killed between making the file and writing it) named no
// owner, so every later start said the program was running and ended.
TEST_F(Program, AnInstanceLockLeftWithoutAnOwnerDoesNotStopTheStart)
{
    QFile lock(path("runtime") + QStringLiteral("/lumora-pro.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    lock.close();
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"), 30000)) << log().right(4000).toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("already running")));
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
}

TEST_F(Program, AKilledRunIsSeenAsACrashByTheNext)
{
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    m_first.kill();
    m_first.waitForFinished(10000);
    QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_FALSE(settings.value(QStringLiteral("CleanExit"), true).toBool());
}

TEST_F(Program, ARestartWaitsForTheRunningCopyToEnd)
{
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    start(m_second, {QStringLiteral("-restart")});
    ASSERT_TRUE(waitForLog(QStringLiteral("Lumora beginning restart..."), 30000));
    QTest::qWait(1500);
    EXPECT_EQ(m_second.state(), QProcess::Running);
    ::kill(pid_t(m_first.processId()), SIGTERM);
    ASSERT_TRUE(m_first.waitForFinished(60000));
    // The restarted copy goes on as the only one once the old one has ended.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && !log().section(QStringLiteral("Lumora restarting."), 1).contains(QStringLiteral("Ready")))
        QTest::qWait(100);
    EXPECT_TRUE(log().section(QStringLiteral("Lumora restarting."), 1).contains(QStringLiteral("Ready")));
    ::kill(pid_t(m_second.processId()), SIGTERM);
    ASSERT_TRUE(m_second.waitForFinished(60000));
    EXPECT_EQ(m_second.exitCode(), 0);
}

// The LibRaw helpers the program runs, as the system lists its children.
std::set<pid_t> rawHelpersOf(qint64 program)
{
    std::set<pid_t> pids;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(program);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray children = lumoratest::readBytes(tasks + u'/' + task + QStringLiteral("/children"));
        for (const QByteArray &child : children.split(' ')) {
            const pid_t pid = pid_t(child.trimmed().toInt());
            if (pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QStringLiteral("/lumora-libraw-helper")))
                pids.insert(pid);
        }
    }
    return pids;
}

// Whether the process is gone (or a zombie its new parent has still to reap).
bool processGone(pid_t pid)
{
    const QByteArray stat = lumoratest::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// A folder of raws browsed with every LibRaw helper of the program stopped from outside (SIGSTOP,
// each new one as it comes): their structure and preview requests wait on helpers that read
// nothing, and SIGTERM still ends the program within 5 s, leaving no helper behind.
TEST_F(Program, ASignalEndsTheProgramWithEveryRawHelperStopped)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString folder = m_dir.filePath(QStringLiteral("raws"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QFile::copy(lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2"),
                                QDir(folder).filePath(QStringLiteral("IMG_%1.CR2").arg(i))));
    showAtStart(folder);
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready")));
    std::set<pid_t> stopped;
    const auto stopEveryHelper = [&] {
        for (pid_t pid : rawHelpersOf(m_first.processId()))
            if (stopped.insert(pid).second)
                ::kill(pid, SIGSTOP);
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 && m_first.state() == QProcess::Running) {
        stopEveryHelper();
        QTest::qWait(20);
    }
    ASSERT_FALSE(stopped.empty()) << "the program ran no LibRaw helper for the folder's raws";
    clock.restart();
    ::kill(pid_t(m_first.processId()), SIGTERM);
    bool ended = false;
    while (!ended && clock.elapsed() < 30000) {
        stopEveryHelper();
        ended = m_first.waitForFinished(20);
    }
    const qint64 endedAfter = clock.elapsed();
    if (!ended)
        m_first.kill();
    ASSERT_TRUE(ended) << "the program did not end within 30 s of SIGTERM\n" << log().right(3000).toStdString();
    EXPECT_LT(endedAfter, 5000) << log().right(3000).toStdString();
    EXPECT_EQ(m_first.exitCode(), 0);
    for (pid_t pid : stopped) {
        SCOPED_TRACE(pid);
        QElapsedTimer waited;
        waited.start();
        while (!processGone(pid) && waited.elapsed() < 5000)
            QTest::qWait(50);
        EXPECT_TRUE(processGone(pid));
    }
}

TEST_F(Program, ASignalDuringTheStartUpEndsItCleanly)
{
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Initializing")));
    ::kill(pid_t(m_first.processId()), SIGTERM);
    ASSERT_TRUE(m_first.waitForFinished(60000));
    EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_first.exitCode(), 0);
    EXPECT_TRUE(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("CleanExit"), false).toBool());
    EXPECT_TRUE(lockFiles().isEmpty()) << lockFiles().join(u' ').toStdString();
}

// --- The program seen from inside: its seams and its menus ------------------------------------

// The program probe's report: its lines split at tabs.
QList<QStringList> reportLines(const QString &file)
{
    QList<QStringList> lines;
    for (const QString &line : QString::fromUtf8(lumoratest::readBytes(file)).split(u'\n', Qt::SkipEmptyParts))
        lines << line.split(u'\t');
    return lines;
}

class ProgramProbe : public Program
{
protected:
    void SetUp() override
    {
        Program::SetUp();
        if (HasFatalFailure())
            return;
        // A folder of three pictures, large enough that fitting them differs from showing them
        // at 1:1, shown at start-up as the folder the user had chosen last.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("pictures")));
        const QColor colours[] = {QColor(200, 120, 40), QColor(40, 120, 200), QColor(90, 160, 60)};
        for (int i = 0; i < 3; ++i) {
            QImage picture(1800, 1200, QImage::Format_RGB32);
            picture.fill(colours[i]);
            for (int y = 0; y < picture.height(); y += 100)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(x, y, qRgb(255, 255, 255));
            ASSERT_TRUE(picture.save(pictures() + QStringLiteral("/picture%1.jpg").arg(i), "JPG"));
        }
        showAtStart(pictures());
    }

    QString pictures() const { return path("pictures"); }
    QString reportFile() const { return path("report.txt"); }

    // Runs the probe as the program, to its end; the lines it reported. The probe may take as
    // long as a loaded machine makes it, as long as it gets on: it is given up only when neither
    // its report nor the program's log has grown for the time given.
    // With a wrapper (strace and its arguments), the probe runs under it.
    QList<QStringList> probe(const char *what, int stalledMs, const QMap<QString, QString> &more = {},
                             const QStringList &wrapper = {})
    {
        QProcessEnvironment probing = environment();
        probing.insert(QStringLiteral("LUMORA_PROBE"), QString::fromLatin1(what));
        probing.insert(QStringLiteral("LUMORA_PROBE_REPORT"), reportFile());
        probing.insert(QStringLiteral("LUMORA_PROBE_FOLDER"), pictures());
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            probing.insert(it.key(), it.value());
        m_first.setProcessEnvironment(probing);
        m_first.setProcessChannelMode(QProcess::MergedChannels);
        if (wrapper.isEmpty())
            m_first.start(QStringLiteral(LUMORA_PROGRAM_PROBE), {});
        else
            m_first.start(wrapper.first(), wrapper.mid(1) << QStringLiteral(LUMORA_PROGRAM_PROBE));
        EXPECT_TRUE(m_first.waitForStarted(10000));
        QElapsedTimer stalled;
        stalled.start();
        qint64 grown = -1;
        bool ended = false;
        while (!(ended = m_first.waitForFinished(500)) && stalled.elapsed() < stalledMs) {
            const qint64 size = QFileInfo(reportFile()).size() + QFileInfo(logFile()).size();
            if (size != grown) {
                grown = size;
                stalled.restart();
            }
        }
        // Where it is stuck, read before the fixture kills it: the GUI thread's stack comes last.
        const QString stacks = ended ? QString() : lumoratest::threadStacks(m_first.processId());
        EXPECT_TRUE(ended) << "the probe got no further for " << stalledMs / 1000 << " s; log:\n"
                           << log().right(4000).toStdString() << "\nits threads:\n" << stacks.toStdString();
        if (ended) {
            EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(m_first.exitCode(), 0);
        }
        EXPECT_FALSE(log().contains(QStringLiteral("ASSERT:"))) << log().right(4000).toStdString();
        return reportLines(reportFile());
    }

    // Polls the condition every pollMs while the process runs, for as long as a loaded machine
    // makes it take, as long as the program gets on: given up once neither its report nor its log
    // has grown for a minute. True when the condition held.
    bool waitWhileGettingOn(const std::function<bool()> &done, const QProcess &process, int pollMs)
    {
        QElapsedTimer stalled;
        stalled.start();
        qint64 grown = -1;
        while (!done()) {
            if (process.state() != QProcess::Running || stalled.elapsed() > 60000)
                return done();
            QTest::qWait(pollMs);
            const qint64 size = QFileInfo(reportFile()).size() + QFileInfo(logFile()).size();
            if (size != grown) {
                grown = size;
                stalled.restart();
            }
        }
        return true;
    }
};

// Seam by seam, what the start-up of the real program fills (a part that installs a seam turns
// its row in ProgramSeams.h); and the last folder the user chose is shown again.
TEST_F(ProgramProbe, TheStartUpFillsTheSeamsWhoseProducersExist)
{
    QMap<QString, QString> reported;
    QString shown;
    for (const QStringList &line : probe("seams", 120000)) {
        if (line.value(0) == QLatin1String("seam"))
            reported.insert(line.value(1), line.value(2));
        else if (line.value(0) == QLatin1String("shown"))
            shown = line.value(1);
    }
    EXPECT_EQ(QDir::cleanPath(shown), pictures());
    ASSERT_EQ(reported.size(), qsizetype(programseams::seams().size()));
    for (const programseams::Seam &seam : programseams::seams()) {
        SCOPED_TRACE(seam.name);
        EXPECT_EQ(reported.value(QString::fromLatin1(seam.name)),
                  seam.filledByTheProgram ? QStringLiteral("filled") : QStringLiteral("empty"));
    }
}

// SIGTERM while the slideshow plays full screen ends the program, cleanly: the full-screen view
// has no parent, and must not keep the program alive once every other window closed.
TEST_F(ProgramProbe, ASignalDuringAFullScreenSlideshowEndsTheProgram)
{
    QProcessEnvironment probing = environment();
    probing.insert(QStringLiteral("LUMORA_PROBE"), QStringLiteral("slideshow"));
    probing.insert(QStringLiteral("LUMORA_PROBE_REPORT"), reportFile());
    m_first.setProcessEnvironment(probing);
    m_first.setProcessChannelMode(QProcess::MergedChannels);
    m_first.start(QStringLiteral(LUMORA_PROGRAM_PROBE), {});
    ASSERT_TRUE(m_first.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (reportLines(reportFile()).isEmpty() && clock.elapsed() < 120000 && m_first.state() == QProcess::Running)
        QTest::qWait(200);
    ASSERT_EQ(reportLines(reportFile()), QList<QStringList>({{QStringLiteral("fullscreen"), QStringLiteral("shown")}}))
            << log().right(4000).toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_first.exitCode(), 0);
    EXPECT_TRUE(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("CleanExit"), false).toBool());
}

// A rating given a moment before the program is ended, by SIGTERM and by SIGKILL, while its
// sidecar write still waits in the queue: the next start writes it (exiftool reads it from the
// program's own sidecar of the picture, where the version's settings hold it), for the browsed
// folder the pictures are shown from and for a folder of camera files imported into the catalog.
// In the rounds where another program holds the catalog list's write lock as the rating is given,
// the kill comes after the catalog committed the rating and before its sidecar write could be
// queued there.
TEST_F(ProgramProbe, ARatingGivenJustBeforeTheEndReachesItsSidecarAtTheNextStart)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")) || !lumoratest::haveTool(QStringLiteral("sqlite3")))
        GTEST_SKIP() << "exiftool or sqlite3 is not installed: the sidecars and the catalogs cannot be read";
    const auto ratingOf = [](const QString &sidecar) {
        if (!QFileInfo::exists(sidecar))
            return QString();
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"),
                                                     {QStringLiteral("-s3"), QStringLiteral("-XMP-dmf:VersionsSettingsLayersOptionsRating"), sidecar})
                                         .trimmed());
    };
    // Copies of camera files, in a folder of their own for each round, which the catalog
    // references where it lies.
    const QString camera = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/");
    const QStringList cameraFiles = {QStringLiteral("Canon_PowerShot_G2_IMG_0308.JPG"),
                                     QStringLiteral("Olympus_C-3000_PA250004.JPG"),
                                     QStringLiteral("Kodak_DC210_DCIMAGES_DCP15614.JPG")};
    const bool haveCameraFiles = !lumoratest::testImagesDir().isEmpty();
    struct Round {
        bool catalog;
        int signal;
        bool listHeld;
        const char *pick;
    };
    const Round rounds[] = {
            {false, SIGTERM, false, "picture0"},
            {false, SIGKILL, false, "picture2"},
            {false, SIGKILL, true, "picture1"},
            {true, SIGTERM, false, "r4_Canon"},
            {true, SIGKILL, false, "r5_Olympus"},
            {true, SIGKILL, true, "r6_Kodak"},
    };
    for (const Round &round : rounds) {
        const std::string what = std::string(round.catalog ? "catalog folder, " : "browsed folder, ")
                                 + (round.signal == SIGTERM ? "SIGTERM" : "SIGKILL")
                                 + (round.listHeld ? ", the catalog list held" : "");
        SCOPED_TRACE(what);
        if (round.catalog && !haveCameraFiles) {
            std::cout << what << ": skipped, the shared test images are not there (../shared/testimages)\n";
            continue;
        }
        // Each catalog round's copies carry its tag, so that no other folder's picture is taken
        // for them while the browser still shows the folder before.
        const QString tag = QString::fromLatin1(round.pick).section(u'_', 0, 0);
        const QString imported = path("imported-") + tag;
        if (round.catalog) {
            ASSERT_TRUE(QDir().mkpath(imported));
            for (const QString &name : cameraFiles) {
                const QString copy = imported + u'/' + tag + u'_' + name;
                ASSERT_TRUE(QFile::copy(camera + name, copy)) << name.toStdString();
                QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            }
        }
        QFile::remove(reportFile());
        const QString go = path("go");
        QFile::remove(go);
        QProcessEnvironment probing = environment();
        probing.insert(QStringLiteral("LUMORA_PROBE"), QStringLiteral("rate"));
        probing.insert(QStringLiteral("LUMORA_PROBE_REPORT"), reportFile());
        probing.insert(QStringLiteral("LUMORA_PROBE_PICK"), QString::fromLatin1(round.pick));
        if (round.catalog)
            probing.insert(QStringLiteral("LUMORA_PROBE_CATALOG_FOLDER"), imported);
        if (round.listHeld)
            probing.insert(QStringLiteral("LUMORA_PROBE_GO"), go);
        m_first.setProcessEnvironment(probing);
        m_first.setProcessChannelMode(QProcess::MergedChannels);
        m_first.start(QStringLiteral(LUMORA_PROGRAM_PROBE), {});
        ASSERT_TRUE(m_first.waitForStarted(10000));
        const auto reported = [this](const char *kind) {
            for (const QStringList &line : reportLines(reportFile()))
                if (line.value(0) == QLatin1String(kind))
                    return line;
            return QStringList();
        };
        const char *awaited = round.listHeld ? "ready" : "rated";
        // Polled often: the end must come while the write still waits for its writer.
        waitWhileGettingOn([&] { return !reported(awaited).isEmpty() || !reported("rated").isEmpty(); }, m_first, 5);
        QStringList line = reported(awaited);
        ASSERT_FALSE(line.isEmpty()) << reportLines(reportFile()).value(0).join(u' ').toStdString() << "\nlog:\n"
                                     << log().right(4000).toStdString();
        const QString picture = line.value(1);
        ASSERT_TRUE(picture.contains(QLatin1String(round.pick))) << line.join(u' ').toStdString() << "\nlog:\n"
                                                                << log().right(3000).toStdString();
        QProcess holder;
        if (round.listHeld) {
            // Another program writing to the catalog list: the rating's catalog commits, and its
            // sidecar write waits for the list. The kill comes once the catalog holds the rating.
            const QString base = (round.catalog ? defaultCatalog() : cacheFolder()) + QStringLiteral("/base");
            const char *dirty = "SELECT count(*) FROM Master WHERE dirty != 0;";
            const int dirtyBefore = count(base, dirty);
            holder.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), catalogList()});
            ASSERT_TRUE(holder.waitForStarted(10000));
            holder.write("BEGIN IMMEDIATE;\n.print locked\n");
            QByteArray said;
            while (!said.contains("locked") && holder.state() == QProcess::Running && holder.waitForReadyRead(10000))
                said += holder.readAllStandardOutput();
            ASSERT_TRUE(said.contains("locked")) << holder.readAllStandardError().toStdString();
            lumoratest::writeBytes(go, "go");
            waitWhileGettingOn([&] { return count(base, dirty) > dirtyBefore; }, m_first, 5);
            ASSERT_GT(count(base, dirty), dirtyBefore) << log().right(3000).toStdString();
        }
        ::kill(pid_t(m_first.processId()), round.signal);
        ASSERT_TRUE(m_first.waitForFinished(60000));
        if (round.listHeld) {
            holder.write("ROLLBACK;\n.quit\n");
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(10000));
        }
        const QString sidecar = (round.catalog ? imported : pictures()) + u'/' + picture + QStringLiteral(".xmp");
        const QString before = ratingOf(sidecar);
        if (before == QLatin1String("3"))
            std::cout << what << ": the sidecar was written before the end; this round shows nothing\n";

        // The next start as a user makes it, who answers the question a killed run brings with
        // Resume, its default.
        QProcessEnvironment resuming = environment();
        resuming.insert(QStringLiteral("LUMORA_PROBE"), QStringLiteral("resume"));
        resuming.insert(QStringLiteral("LUMORA_PROBE_REPORT"), reportFile());
        m_second.setProcessEnvironment(resuming);
        m_second.setProcessChannelMode(QProcess::MergedChannels);
        m_second.start(QStringLiteral(LUMORA_PROGRAM_PROBE), {});
        ASSERT_TRUE(m_second.waitForStarted(10000));
        waitWhileGettingOn([&] { return ratingOf(sidecar) == QLatin1String("3"); }, m_second, 250);
        EXPECT_EQ(ratingOf(sidecar), QStringLiteral("3")) << "log:\n" << log().right(3000).toStdString();
        ASSERT_TRUE(endWithSigterm(m_second));
    }
}

// Hostile "slideshow.xmp" files in the user home, each read by the real program as the show
// opens: the show comes up (it took tens of milliseconds; the bound only tells a hang), runs at
// the slide time brought into the settings panel's range (0 to 30 s; a time that is not a number
// takes the default 1 s), with pads in the panel's range (0 to 300), and the program's peak
// memory stays near that of a show with the default settings. A loaded machine can only make
// advances late, never early: the checks that can fail under load are the ones a wrong pace
// breaks by far (none at 30 s, one at least at 1 s, advancing on at 0 s).
TEST_F(ProgramProbe, HostileSlideshowSettingsFilesOpenTheShowAtTheirClampedPace)
{
    const auto packetWith = [](const QByteArray &attributes) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:Slideshow=\"http://ns.lumora-pro.org/SlideshowSettings/1.0/\" "
               + attributes + "/></rdf:RDF></x:xmpmeta>";
    };
    constexpr int kWatchMs = 3500;
    const struct {
        const char *label;
        QByteArray file; // empty: none
        const char *slideTime;
        const char *pads;
        int minSlides; // advances seen while kWatchMs pass
        int maxSlides;
    } kCases[] = {
            {"the default settings", {}, "1", "50 50 50 50", 1, 4},
            {"a negative slide time", packetWith("Slideshow:slideTime=\"-5\""), "0", "50 50 50 50", 2, 1 << 30},
            {"a slide time that is not a number", packetWith("Slideshow:slideTime=\"NaN\""), "1", "50 50 50 50", 1, 4},
            {"an endless slide time", packetWith("Slideshow:slideTime=\"1e300\""), "30", "50 50 50 50", 0, 0},
            {"pads of -100000 and a huge frame",
             packetWith("Slideshow:slideTime=\"1\" Slideshow:topPad=\"-100000\" Slideshow:bottomPad=\"-100000\" "
                        "Slideshow:leftPad=\"-100000\" Slideshow:rightPad=\"-100000\" Slideshow:frameWidth=\"100000\" "
                        "Slideshow:frameHeight=\"-100000\""),
             "1", "0 0 0 0", 1, 4},
            {"pads of 100000", packetWith("Slideshow:topPad=\"100000\" Slideshow:leftPad=\"2147483647\""), "1", "300 50 300 50", 1, 4},
            {"a huge transition, transition -1 and no placement",
             packetWith("Slideshow:transitionTime=\"1e9\" Slideshow:transitionEffect=\"-1\" Slideshow:doTransitions=\"True\" "
                        "Slideshow:titlePosition=\"999\" Slideshow:exifPosition=\"-1\""),
             "1", "50 50 50 50", 1, 4},
    };
    const QString file = path("user") + QStringLiteral("/slideshow.xmp");
    long defaultPeak = -1;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.label);
        QFile::remove(file);
        if (!c.file.isEmpty())
            lumoratest::writeBytes(file, c.file);
        QFile::remove(logFile());
        QMap<QString, QStringList> reported;
        QList<int> slides;
        for (const QStringList &line : probe("slideshowpace", 120000, {{QStringLiteral("LUMORA_PROBE_WATCH_MS"), QString::number(kWatchMs)}})) {
            if (line.value(0) == QLatin1String("slide"))
                slides << line.value(2).toInt();
            else
                reported.insert(line.value(0), line.mid(1));
        }
        ASSERT_TRUE(reported.contains(QStringLiteral("opened"))) << log().right(4000).toStdString();
        EXPECT_LT(reported.value(QStringLiteral("opened")).value(0).toInt(), 20000);
        const QStringList settings = reported.value(QStringLiteral("settings"));
        EXPECT_EQ(settings.value(0), QLatin1String(c.slideTime));
        EXPECT_EQ(settings.value(2), QLatin1String(c.pads));
        QStringList times;
        for (int at : std::as_const(slides))
            times << QString::number(at);
        EXPECT_GE(slides.size(), c.minSlides) << "advances at " << times.join(u' ').toStdString() << " ms";
        EXPECT_LE(slides.size(), c.maxSlides) << "advances at " << times.join(u' ').toStdString() << " ms";
        // The first advance comes after the slide time from the show's start (a coarse timer may
        // fire 5 % early). Later ones are not held to it: a repeating timer that fired late keeps
        // its beat.
        if (!slides.isEmpty() && QLatin1String(c.slideTime) == QLatin1String("1")) {
            EXPECT_GE(slides.first(), 900);
        }
        const long peak = reported.value(QStringLiteral("peak")).value(0).toLong();
        ASSERT_GT(peak, 0);
        if (defaultPeak < 0)
            defaultPeak = peak;
        EXPECT_LT(peak - defaultPeak, 200L << 10) << "peak " << peak << " KiB, with the default settings " << defaultPeak << " KiB";
    }
}

// The user's hot-key file is in force once the browser window is built: the slideshow's key is
// the file's, not its built-in "V"; a change on the Keyboard page is written again at the quit.
TEST_F(ProgramProbe, TheHotkeyFileIsReadAtStartAndWrittenAtQuit)
{
    const QString hotkeys = path("user") + QStringLiteral("/hotkeys.xml");
    lumoratest::writeBytes(hotkeys, "<!DOCTYPE Hotkeys>\n<Hotkeys>\n    <Action name=\"Slideshow...\" keysequence=\"Ctrl+Alt+S\"/>\n</Hotkeys>\n");
    QMap<QString, QString> reported;
    for (const QStringList &line : probe("hotkeys", 120000))
        reported.insert(line.value(0), line.value(1));
    EXPECT_EQ(reported.value(QStringLiteral("slideshow")), QStringLiteral("Ctrl+Alt+S"));
    EXPECT_EQ(reported.value(QStringLiteral("changed")), QStringLiteral("yes"));
    ASSERT_EQ(reported.value(QStringLiteral("removed")), QStringLiteral("hotkeys.xml"));
    const QString written = QString::fromUtf8(lumoratest::readBytes(hotkeys));
    EXPECT_TRUE(written.contains(QStringLiteral("<Action name=\"Exit\" keysequence=\"Ctrl+Alt+X\"/>"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("<Action name=\"Slideshow...\" keysequence=\"Ctrl+Alt+S\"/>"))) << written.toStdString();
    EXPECT_FALSE(QFile::exists(path("user") + QStringLiteral("/.hotkeys_backup.xml")));
}

// The user's key for Exit is in force at the start; the Keyboard page's "Default" then OK gives
// every action its built-in key at once: each key the window's table shows is its action's.
TEST_F(ProgramProbe, KeyboardDefaultThenOkLeavesTheShownKeysInForce)
{
    lumoratest::writeBytes(path("user") + QStringLiteral("/hotkeys.xml"),
                           "<!DOCTYPE Hotkeys>\n<Hotkeys>\n    <Action name=\"Exit\" keysequence=\"Ctrl+Alt+X\"/>\n</Hotkeys>\n");
    QStringList differs;
    QMap<QString, QString> reported;
    for (const QStringList &line : probe("keydefaults", 120000)) {
        if (line.value(0) == QLatin1String("differs"))
            differs << line.mid(1).join(u' ');
        else
            reported.insert(line.value(0), line.value(1));
    }
    EXPECT_FALSE(reported.contains(QStringLiteral("error"))) << reported.value(QStringLiteral("error")).toStdString();
    EXPECT_GT(reported.value(QStringLiteral("rows")).toInt(), 50);
    EXPECT_TRUE(differs.isEmpty()) << differs.join(u'\n').toStdString();
    EXPECT_EQ(reported.value(QStringLiteral("exit")), QStringLiteral("Ctrl+Q"));
}

// On a fresh home: "Save as rendered default..." writes its file even with no defaults folder
// left, and the Default Settings page's "Reset Current" brings back the shipped generic copy.
TEST_F(ProgramProbe, OnAFreshHomeTheRenderedDefaultIsSavedAndReset)
{
    const QString factory = lumoratest::defaultSystemHome() + QStringLiteral("/defaults/defaults/DefaultRendered.xmp");
    ASSERT_TRUE(QFileInfo::exists(factory)) << "the generic rendered defaults are not shipped";
    QMap<QString, QString> reported;
    QStringList lines;
    for (const QStringList &line : probe("defaults", 120000)) {
        reported.insert(line.value(0), line.value(1));
        lines << line.join(u' ');
    }
    EXPECT_EQ(reported.value(QStringLiteral("saved")), QStringLiteral("yes")) << lines.join(u'\n').toStdString();
    EXPECT_EQ(reported.value(QStringLiteral("button")), QStringLiteral("Reset Current")) << lines.join(u'\n').toStdString();
    EXPECT_EQ(reported.value(QStringLiteral("reset")), QStringLiteral("done"));
    EXPECT_FALSE(reported.contains(QStringLiteral("error"))) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("saveDefaultSettings() wasn't successful")));
    EXPECT_EQ(lumoratest::readBytes(path("user") + QStringLiteral("/defaults/DefaultRendered.xmp")),
              lumoratest::readBytes(factory));
}

// Ctrl+E in the main window, outside any menu, is the external editor's command: with no editor
// set up it asks whether to set one up.
TEST_F(ProgramProbe, CtrlEInTheWindowEditsInTheExternalEditor)
{
    QStringList asked;
    for (const QStringList &line : probe("editkey", 120000))
        if (line.value(0) == QLatin1String("asked"))
            asked = line.mid(1);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_NE(asked.value(0), QStringLiteral("none")) << "Ctrl+E did nothing";
    EXPECT_TRUE(asked.join(u' ').contains(QStringLiteral("The editor is not configured."))) << asked.join(u' ').toStdString();
}

// With no service address set, the whole run (the start with its update check, an asked check,
// the help and the Learning Center, the end) opens no internet connection and sends nothing
// anywhere, as strace sees it: the check tells it cannot connect, and both help entries open the
// local help pages.
TEST_F(ProgramProbe, WithNoServiceSetNothingGoesOut)
{
    if (!lumoratest::haveTool(QStringLiteral("strace")))
        GTEST_SKIP() << "strace is not installed";
    const QString trace = path("strace.txt");
    lumoratest::runTool(QStringLiteral("strace"), {QStringLiteral("-qq"), QStringLiteral("-o"), trace, QStringLiteral("true")});
    if (!QFileInfo::exists(trace))
        GTEST_SKIP() << "strace cannot trace here (no ptrace)";
    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("Preferences/General/DoCheckForUpdatesOnStartup"), true);
    QStringList checks;
    QStringList opened;
    QStringList reported;
    for (const QStringList &line : probe("network", 120000, {},
                                         {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
                                          QStringLiteral("-e"), QStringLiteral("trace=connect,sendto,sendmsg,sendmmsg"),
                                          QStringLiteral("-o"), trace})) {
        reported << line.join(u' ');
        if (line.value(0) == QLatin1String("check"))
            checks << line.value(1);
        else if (line.value(0) == QLatin1String("opened"))
            opened << line.value(1);
    }
    EXPECT_EQ(checks, QStringList{QStringLiteral("Unable to connect to the server. Please try again later.")})
        << reported.join(u'\n').toStdString();
    ASSERT_EQ(opened.size(), 2) << reported.join(u'\n').toStdString();
    for (const QString &url : std::as_const(opened))
        EXPECT_TRUE(QUrl(url).isLocalFile() && url.endsWith(QStringLiteral("/webhelp/en/index.html"))) << url.toStdString();
    // Every call with an internet address in it: a connection, a datagram sent (a name looked
    // up), on any thread of the program.
    QStringList internet;
    for (const QString &line : QString::fromUtf8(lumoratest::readBytes(trace)).split(u'\n'))
        if (line.contains(QStringLiteral("AF_INET")))
            internet << line;
    EXPECT_TRUE(internet.isEmpty()) << internet.join(u'\n').toStdString();
}

// The tools dock's Presets tab holds the presets panel, which lists the user's presets folder.
TEST_F(ProgramProbe, ThePresetsPanelListsThePresetsFolder)
{
    ASSERT_TRUE(QDir().mkpath(path("user") + QStringLiteral("/Presets/Portraits")));
    lumoratest::writeBytes(path("user") + QStringLiteral("/Presets/Warm.xmp"), "x");
    QList<QStringList> panels;
    for (const QStringList &line : probe("presets", 120000))
        if (line.value(0) == QLatin1String("presets"))
            panels << line.mid(1);
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels.first(), (QStringList{QStringLiteral("Portraits"), QStringLiteral("Warm")}));
}

// Every entry of the menu bar, chosen in the running program through its menus (each menu popped
// up, so that what its aboutToShow enables is what the user finds, and the entry chosen with
// Return) on the shown folder with its middle picture selected, has the effect its row below
// names, or is disabled there, or is greyed with a tooltip that says its part has not come. One
// program a share of the menus, about a dozen entries, so that the shares are walked side by side
// and none takes long; each run ends with Exit.
struct MenuShare
{
    const char *name;
    // The entries' paths it walks.
    const char *only;
};

void PrintTo(const MenuShare &share, std::ostream *out)
{
    *out << share.name;
}

// What an entry must do where the walk starts (the folder of three pictures in the standard view,
// the middle one selected and fitted, the pan tool, the docks and panels shown): a regular
// expression the probe's effect must match (see effectBetween in the probe: "undo "text"",
// "dialog "title"", "window "title"", "check "entry" on", "file name", "<state> a -> b"...), or
// kDisabled for an entry that cannot act there. before names entries chosen first, so that the
// entry finds what it acts on; such an entry must then be disabled where the walk starts
// (disabledAlone) when it could not act there. A new entry adds its row here.
constexpr const char *kDisabled = "disabled";

struct MenuEffect
{
    const char *entry;
    const char *effect;
    QStringList before = {};
    bool disabledAlone = false;
};

const QList<MenuEffect> &menuEffects()
{
    static const QList<MenuEffect> effects = {
            {"File > New Catalog...", R"re(dialog "Create and Choose new Catalog Folder")re"},
            {"File > Open Catalog...", R"re(dialog "Open existing Catalog Folder")re"},
            // It closes the catalogue selected in the tree, and none is (the tree's own menu
            // closes one).
            {"File > Close Catalog", kDisabled},
            {"File > Open File...", R"re(dialog "Select files to open")re"},
            {"File > Save File As...", R"re(dialog "Batch Output Settings")re"},
            {"File > Recent Files", R"re(folder .* -> )re"},
            {"File > Download...", R"re(dialog "Select a directory to download from")re"},
            {"File > Import Photos from Folder...", R"re(dialog "Select a folder containing photos)re"},
            {"File > Import Selected Files...", R"re(dialog "Import Photos")re"},
            {"File > Quick Import of Selected Files", R"re(dialog "Import Photos")re"},
            {"File > Import Keywords...", R"re(dialog "Import Keywords")re"},
            {"File > Batch Convert...", R"re(dialog "Batch Convert")re"},
            {"File > Install Plugin...", R"re(dialog "Install Plugin")re"},
            {"File > Print...", R"re(window "Print Settings".*status "1 versions sent to Print print batch")re"},
            {"File > Preferences...", R"re(dialog "Preferences")re"},

            // %1 is the step the entry names when it is chosen: it must be the step undone.
            {"Edit > Undo", R"re(undone "%1")re"},
            {"Edit > Redo", R"re(undo "%1")re", {"Edit > Undo"}, true},
            {"Edit > Copy Image Settings", R"re(clipboard)re"},
            {"Edit > Copy Selective Image Settings", R"re(dialog "Select Settings")re"},
            {"Edit > Paste Image Settings", R"re(undo "Paste Image Settings")re", {"Edit > Copy Image Settings"}},
            {"Edit > Paste to Active Version", R"re(undo "Paste Image Settings")re", {"Edit > Copy Image Settings"}},
            {"Edit > Select All", R"re(selected 1 -> 3)re"},
            {"Edit > Deselect All", R"re(selected 3 -> 0)re", {"Edit > Select All"}},
            {"Edit > Rebuild Previews", R"re(status "Rebuilding 1 preview\(s\)")re"},

            {"Edit > Cursor Mode > Pan", R"re(check "Pan" on.*tool \d+ -> \d+)re", {"Edit > Cursor Mode > Crop"}},
            {"Edit > Cursor Mode > Click White", R"re(check "Click White" on.*tool \d+ -> \d+)re"},
            {"Edit > Cursor Mode > Crop", R"re(window "Cropping".*check "Crop" on)re"},
            {"Edit > Cursor Mode > Straightening", R"re(check "Straightening" on.*tool \d+ -> \d+)re"},
            // A region needs a layer, and the walk's picture has none.
            {"Edit > Cursor Mode > Circle Region", kDisabled},
            {"Edit > Cursor Mode > Polygon Region", kDisabled},
            {"Edit > Cursor Mode > Curve Region", kDisabled},
            {"Edit > Cursor Mode > Brush Region", kDisabled},

            {"Edit > Exposure > +1/10 Stop EV", R"re(undo "\+1/10 Stop EV")re"},
            {"Edit > Exposure > +1/2 Stop EV", R"re(undo "\+1/2 Stop EV")re"},
            {"Edit > Exposure > +1/3 Stop EV", R"re(undo "\+1/3 Stop EV")re"},
            {"Edit > Exposure > -1/10 Stop EV", R"re(undo "-1/10 Stop EV")re"},
            {"Edit > Exposure > -1/2 Stop EV", R"re(undo "-1/2 Stop EV")re"},
            {"Edit > Exposure > -1/3 Stop EV", R"re(undo "-1/3 Stop EV")re"},
            {"Edit > Exposure > Reset to 0 EV", R"re(undo "Reset to 0 EV")re", {"Edit > Exposure > +1/2 Stop EV"}},

            {"Edit > White Balance > +1 Tint", R"re(undo "\+1 Tint")re"},
            {"Edit > White Balance > -1 Tint", R"re(undo "-1 Tint")re"},
            {"Edit > White Balance > +50 Temp", R"re(undo "\+50 Temp")re"},
            {"Edit > White Balance > -50 Temp", R"re(undo "-50 Temp")re"},
            {"Edit > White Balance > Reset White Balance", R"re(undo "Reset White Balance")re", {"Edit > White Balance > +50 Temp"}},

            {"Edit > Rotation > Rotate 0°", R"re(undo "Rotate 0°")re", {"Edit > Rotation > Rotate 180°"}},
            {"Edit > Rotation > Rotate Left 90°", R"re(undo "Rotate Left 90°")re"},
            {"Edit > Rotation > Rotate 180°", R"re(undo "Rotate 180°")re"},
            {"Edit > Rotation > Rotate Right 90°", R"re(undo "Rotate Right 90°")re"},
            {"Edit > Rotation > Rotate CCW", R"re(undo ")re"},
            {"Edit > Rotation > Rotate CW", R"re(undo ")re"},
            {"Edit > Flags > Flag as Pick", R"re(undo "Flag as Pick")re"},
            {"Edit > Flags > Flag as Reject", R"re(undo "Flag as Reject")re"},
            {"Edit > Flags > Clear Flag", R"re(undo "Clear Flag")re", {"Edit > Flags > Flag as Pick"}},

            {"Edit > Rating > 0 Stars", R"re(undo "Rating = 0 Star\(s\)")re", {"Edit > Rating > 3 Stars"}},
            {"Edit > Rating > 1 Star", R"re(undo "Rating = 1 Star\(s\)")re"},
            {"Edit > Rating > 2 Stars", R"re(undo "Rating = 2 Star\(s\)")re"},
            {"Edit > Rating > 3 Stars", R"re(undo "Rating = 3 Star\(s\)")re"},
            {"Edit > Rating > 4 Stars", R"re(undo "Rating = 4 Star\(s\)")re"},
            {"Edit > Rating > 5 Stars", R"re(undo "Rating = 5 Star\(s\)")re"},

            {"Edit > Labels > No Label", R"re(undo "Label = None")re", {"Edit > Labels > Red Label"}},
            {"Edit > Labels > Red Label", R"re(undo "Label = Red")re"},
            {"Edit > Labels > Yellow Label", R"re(undo "Label = Yellow")re"},
            {"Edit > Labels > Green Label", R"re(undo "Label = Green")re"},
            {"Edit > Labels > Blue Label", R"re(undo "Label = Blue")re"},
            {"Edit > Labels > Purple Label", R"re(undo "Label = Purple")re"},

            {"Edit > Settings > Apply Initial Settings", R"re(undo "Apply initial settings")re"},
            {"Edit > Settings > Apply Default Settings", R"re(undo "Apply default settings")re"},
            {"Edit > Settings > Merge External Metadata", R"re(undo "Reload Metadata")re"},
            // The walk's pictures are JPEGs: only the rendered default applies.
            {"Edit > Settings > Save as RAW default...", kDisabled},
            {"Edit > Settings > Save as rendered default...", R"re(dialog "Select Settings")re"},
            {"Edit > Settings > Save as camera default...", kDisabled},
            {"Edit > Version > New Version from Current", R"re(undo "New Version)re"},
            {"Edit > Version > New Version from Master", R"re(undo "New Version)re"},
            {"Edit > Version > New Version from Import", R"re(undo "New Version)re"},
            {"Edit > Version > New Version from Defaults", R"re(undo "New Version)re"},
            {"Edit > Version > Remove Version", R"re(dialog "Lumora Pro")re"},
            {"Edit > Version > Rename Version", R"re(dialog "Rename 1 Version")re"},
            {"Edit > Version > Show Master File Location", R"re(opened file://.*/pictures)re"},

            // A stack takes two pictures; unstacking and rolling take a stack.
            {"Edit > Stacking > Stack", R"re(undo "Stack versions")re", {"Edit > Select All"}, true},
            {"Edit > Stacking > Unstack", R"re(undo "Unstack versions")re", {"Edit > Select All", "Edit > Stacking > Stack"}},
            // Rolled closed first and open again by the entry, so that the entries after it find the
            // three thumbnails.
            {"Edit > Stacking > Roll/Unroll Stack", R"re(undo "Toggle stacks")re",
             {"Edit > Select All", "Edit > Stacking > Stack", "Edit > Stacking > Roll/Unroll Stack"}},
            {"Edit > XMP > Write standard XMP files", R"re(file picture1\.(jpg\.)?xmp)re"},
            {"Edit > XMP > Write Lumora XMP files", R"re(file picture1\.)re"},

            {"View > Image View", R"re(view \d+/\d+ -> \d+/\d+)re"},
            {"View > Standard View", R"re(view \d+/\d+ -> \d+/\d+)re", {"View > Image View"}},
            {"View > Thumbnail View", R"re(view \d+/\d+ -> \d+/\d+)re"},
            {"View > Toggle Left Panel", R"re(panels 0 1 2 -> - 1 2)re"},
            // On the walk's small window the tools box has given way to the pictures: the key
            // opens it (on a larger one it hides the dock).
            {"View > Toggle Right Panel", R"re(docks [^,]* -> [^,]*hidden|boxes [^,]*Tools gave way -> [^,]*Tools open)re"},
            {"View > Toggle Both Left and Right Panel", R"re((docks [^,]* -> [^,]*hidden|boxes [^,]*Tools gave way -> [^,]*Tools open).*panels 0 1 2 -> - 1 2)re"},
            {"View > Toggle Multi-Image View", R"re(check "Toggle Multi-Image View" on)re"},
            {"View > Lock Position and Zoom", R"re(check "Lock Position and Zoom" (on|off))re"},
            {"View > Full Screen", R"re(full screen off -> on)re"},
            {"View > Toggle Orientation", R"re(view \d+/5 -> \d+/1)re"},
            // A folder made behind the program's back shows once the disk is read again.
            {"View > Refresh File System", R"re(subfolders .*-> .*made outside)re", {"mkdir:made outside"}},
            {"View > Filter Panel", R"re(window "Filter")re"},
            {"View > Next Image", R"re(hot \d+ -> \d+)re"},
            {"View > Previous Image", R"re(hot \d+ -> \d+)re"},
            {"View > Magnifier", R"re(window "Magnifier")re"},
            {"View > History", R"re(window "History")re"},
            {"View > EXIF Viewer", R"re(window "picture1.jpg")re"},
            {"View > Slideshow...", R"re(window "Lumora Pro Slideshow Settings")re"},
            {"View > Toggle Clipping Warning", R"re(check "Toggle Clipping Warning" on)re"},
            {"View > Toggle Soft Proofing", R"re(check "Toggle Soft Proofing" on)re"},

            {"View > Zoom > Zoom 1:1", R"re(zoom [0-9.]+ fit -> 1$)re"},
            {"View > Zoom > Toggle 1:1", R"re(zoom [0-9.]+ fit -> 1$)re"},
            {"View > Zoom > Zoom to Fit", R"re(zoom 1 -> [0-9.]+ fit)re", {"View > Zoom > Zoom 1:1"}},
            {"View > Zoom > Toggle Fit", R"re(zoom [0-9.]+ fit -> 1$)re"},
            {"View > Zoom > Increase Zoom", R"re(zoom [0-9.]+ fit -> [0-9.]+$)re"},
            {"View > Zoom > Decrease Zoom", R"re(zoom 1 -> 0\.7)re", {"View > Zoom > Zoom 1:1"}},

            {"View > Magnifier Sizing > Increase Magnifier Zoom", R"re(magnifier \d+ zoom (\d+) -> \d+ zoom (?!\1$)\d+)re", {"View > Magnifier"}},
            {"View > Magnifier Sizing > Decrease Magnifier Zoom", R"re(magnifier \d+ zoom (\d+) -> \d+ zoom (?!\1$)\d+)re", {"View > Magnifier"}},
            {"View > Magnifier Sizing > Increase Magnifier Size", R"re(magnifier (\d+) zoom \d+ -> (?!\1 )\d+ zoom)re", {"View > Magnifier"}},
            {"View > Magnifier Sizing > Decrease Magnifier Size", R"re(magnifier (\d+) zoom \d+ -> (?!\1 )\d+ zoom)re", {"View > Magnifier"}},
            {"View > Toolbars > Thumb Zoom Toolbar", R"re(check "Thumb Zoom Toolbar" off.*toolbars)re"},
            {"View > Toolbars > Lumora Pro Toolbar", R"re(check "Lumora Pro Toolbar" off.*toolbars)re"},
            {"View > Toolbars > Float Tools Panel", R"re(window "SettingsWindow")re"},
            {"View > Toolbars > Dock Tools Panel", R"re(docks .*floating.* -> )re", {"View > Toolbars > Float Tools Panel"}},

            {"Help > Lumora Pro Help", R"re(opened file://.*/webhelp/en/index\.html)re"},
            // Without the service's address it opens the local help and sends nothing.
            {"Help > Lumora Pro Learning Center", R"re(opened file://.*/webhelp/en/index\.html)re"},
            {"Help > Check For Updates...", R"re(window "Check For Updates")re"},
            {"Help > System Info...", R"re(dialog "System Info")re"},
            {"Help > About Lumora Pro...", R"re(window "MSplashScreen")re"},

            // The pop-up menu of the middle thumbnail: the commands act on it.
            // No external editor is set up: the user is told so.
            {"Thumbnail menu > Edit with External Editor...", R"re(dialog "Lumora Pro")re"},
            {"Thumbnail menu > Settings > Apply Initial Settings", R"re(undo "Apply initial settings")re"},
            {"Thumbnail menu > Settings > Apply Default Settings", R"re(undo "Apply default settings")re"},
            {"Thumbnail menu > Settings > Merge External Metadata", R"re(undo "Reload Metadata")re"},
            {"Thumbnail menu > Settings > Save as RAW default...", kDisabled},
            {"Thumbnail menu > Settings > Save as rendered default...", R"re(dialog "Select Settings")re"},
            {"Thumbnail menu > Settings > Save as camera default...", kDisabled},
            {"Thumbnail menu > Stacking > Stack", kDisabled},
            {"Thumbnail menu > Stacking > Unstack", R"re(undo "Unstack versions")re", {"Edit > Select All", "Edit > Stacking > Stack"}},
            {"Thumbnail menu > Stacking > Roll/Unroll Stack", R"re(undo "Toggle stacks")re", {"Edit > Select All", "Edit > Stacking > Stack"}},
            {"Thumbnail menu > Version > New Version from Current", R"re(undo "New Version)re"},
            {"Thumbnail menu > Version > New Version from Master", R"re(undo "New Version)re"},
            {"Thumbnail menu > Version > New Version from Import", R"re(undo "New Version)re"},
            {"Thumbnail menu > Version > New Version from Defaults", R"re(undo "New Version)re"},
            {"Thumbnail menu > Version > Remove Version", R"re(dialog "Lumora Pro")re"},
            {"Thumbnail menu > Version > Rename Version", R"re(dialog "Rename 1 Version")re"},
            {"Thumbnail menu > Version > Show Master File Location", R"re(opened file://.*/pictures)re"},
            {"Thumbnail menu > XMP > Write standard XMP files", R"re(file picture1\.(jpg\.)?xmp)re"},
            {"Thumbnail menu > XMP > Write Lumora XMP files", R"re(file picture1\.)re"},

            // The pop-up menu of the first catalogue's row.
            {"Catalog tree menu > Remove Empty Folder", kDisabled},
            {"Catalog tree menu > Set Movable Paths...", R"re(dialog "Set Movable Catalog Paths")re"},
            {"Catalog tree menu > Catalog > New Catalog...", R"re(dialog "Create and Choose new Catalog Folder")re"},
            {"Catalog tree menu > Catalog > Open Catalog...", R"re(dialog "Open existing Catalog Folder")re"},
            {"Catalog tree menu > Catalog > Close Catalog", R"re(catalogues .* -> )re"},
            {"Catalog tree menu > Catalog > Write standard XMP for entire catalog", R"re(status "Write Standard XMP Files")re"},
            {"Catalog tree menu > Catalog > Write Lumora XMP for entire catalog", R"re(status "Write Lumora XMP File")re"},

            // The pop-up menu of the shown folder's row.
            {"Folder tree menu > Bookmark this folder", R"re(undo "New Favorite '.*/pictures'")re"},
            {"Folder tree menu > Create shortcut...", R"re(dialog "Set shortcut")re"},
            {"Folder tree menu > Import Folder...", R"re(dialog "Import Photos")re"},
            {"Folder tree menu > New folder...", R"re(dialog "Create new folder")re"},
            {"Folder tree menu > Refresh", R"re(subfolders .*-> .*made outside)re", {"mkdir:made outside"}},
            {"Folder tree menu > Remove empty folder", kDisabled},
            {"Folder tree menu > Rename folder...", R"re(dialog "Rename folder")re"},
    };
    return effects;
}

// What is wrong with a walk's report for the entries of its share, each naming its entry.
QStringList menuWalkProblems(const QList<QStringList> &lines, const QRegularExpression &share)
{
    QMap<QString, MenuEffect> expected;
    for (const MenuEffect &row : menuEffects())
        expected.insert(QString::fromUtf8(row.entry), row);
    const QStringList greyedByDesign = programseams::notAvailableCommands();
    QStringList problems;
    QMap<QString, QString> alone;
    for (const QStringList &line : lines) {
        if (line.value(0) == QLatin1String("error"))
            problems << line.value(1);
        if (line.value(0) == QLatin1String("alone"))
            alone.insert(line.value(1), line.value(2));
        if (line.value(0) != QLatin1String("entry") || line.value(1) == QLatin1String("File > Exit"))
            continue;
        const QString &entry = line.value(1);
        const QString &state = line.value(2);
        const QString &effect = line.value(3);
        const QString said = QStringLiteral("\"%1\" (%2, %3)").arg(entry, state, effect);
        if (greyedByDesign.contains(entry)) {
            if (state != QLatin1String("greyed") || line.value(4) != QLatin1String("Not available yet"))
                problems << said + QStringLiteral(": should be greyed \"Not available yet\"");
            continue;
        }
        if (state == QLatin1String("greyed")) {
            problems << said + QStringLiteral(": greyed, but not listed as not available");
            continue;
        }
        if (!expected.contains(entry)) {
            problems << said + QStringLiteral(": no expected effect; add its row to menuEffects() in tests/app/test_Program.cpp");
            continue;
        }
        const MenuEffect &row = expected.value(entry);
        if (QLatin1String(row.effect) == QLatin1String(kDisabled)) {
            if (state != QLatin1String("disabled"))
                problems << said + QStringLiteral(": must be disabled where the walk starts, as it cannot act there");
            continue;
        }
        if (row.disabledAlone && alone.value(entry) != QLatin1String("disabled"))
            problems << said + QStringLiteral(": must be disabled before ") + row.before.join(QStringLiteral(", "))
                     + QStringLiteral(" (it was ") + alone.value(entry, QStringLiteral("not read")) + u')';
        if (state != QLatin1String("enabled")) {
            problems << said + QStringLiteral(": disabled, but it must act there");
            continue;
        }
        QString pattern = QString::fromUtf8(row.effect);
        if (pattern.contains(QLatin1String("%1")))
            pattern = pattern.arg(QRegularExpression::escape(line.value(5).mid(entry.section(QStringLiteral(" > "), -1).size()).trimmed()));
        const QRegularExpression must(pattern);
        if (!must.match(effect).hasMatch())
            problems << said + QStringLiteral(": did not do what it must: ") + QString::fromUtf8(row.effect);
    }
    // A row for an entry this share walks but the menus no longer hold.
    QStringList walked;
    for (const QStringList &line : lines)
        if (line.value(0) == QLatin1String("seen"))
            walked << line.value(1);
    for (const MenuEffect &row : menuEffects())
        if (share.match(QString::fromUtf8(row.entry)).hasMatch() && !walked.contains(QString::fromUtf8(row.entry)))
            problems << QStringLiteral("\"%1\": a row for an entry the menus do not hold").arg(QString::fromUtf8(row.entry));
    return problems;
}

class ProgramMenuProbe : public ProgramProbe, public testing::WithParamInterface<MenuShare>
{
protected:
    // The walk of the entries the expression matches, with each entry's preparation; noop names
    // an entry whose slots are cut off first.
    QList<QStringList> walkMenus(const QString &only, const QString &noop = {})
    {
        QStringList before;
        for (const MenuEffect &row : menuEffects())
            if (!row.before.isEmpty())
                before << QString::fromUtf8(row.entry) + u'\t' + row.before.join(u'\t');
        QMap<QString, QString> more{{QStringLiteral("LUMORA_PROBE_ONLY"), only},
                                    {QStringLiteral("LUMORA_PROBE_BEFORE"), before.join(u'\n')}};
        if (!noop.isEmpty())
            more.insert(QStringLiteral("LUMORA_PROBE_NOOP"), noop);
        return probe("menus", 180000, more);
    }
};

const char *const kMenus[] = {"File", "Edit", "View", "Help"};
// Between them the shares take every entry once (checked by each run).
const MenuShare kMenuShares[] = {
        {"File", "^File > "},
        {"Edit", "^Edit > [^>]*$"},
        {"EditCursorMode", "^Edit > Cursor Mode > "},
        {"EditExposure", "^Edit > Exposure > "},
        {"EditWhiteBalance", "^Edit > White Balance > "},
        {"EditRotationFlags", "^Edit > (Rotation|Flags) > "},
        {"EditRating", "^Edit > Rating > "},
        {"EditLabels", "^Edit > Labels > "},
        {"EditSettingsVersion", "^Edit > (Settings|Version) > "},
        {"EditStackingXmp", "^Edit > (Stacking|XMP) > "},
        {"ViewModes", "^View > (Image View|Standard View|Thumbnail View|Toggle (Left|Right|Both|Multi)|Lock Position|Full Screen)"},
        {"View", "^View > (?!Image View|Standard View|Thumbnail View|Toggle (Left|Right|Both|Multi)|Lock Position|Full Screen)[^>]*$"},
        {"ViewZoom", "^View > Zoom > "},
        {"ViewSubmenus", "^View > (?!Zoom > )[^>]* > "},
        {"Help", "^Help > "},
        {"ThumbnailMenu", "^Thumbnail menu > (?!Stacking > )"},
        // A rolled stack leaves one thumbnail where the others are walked on three.
        {"ThumbnailMenuStacking", "^Thumbnail menu > Stacking > "},
        {"CatalogTreeMenu", "^Catalog tree menu > (?!Catalog > Close Catalog$)"},
        // Closing the catalogue changes the tree the others are read on.
        {"CatalogTreeClose", "^Catalog tree menu > Catalog > Close Catalog$"},
        {"FolderTreeMenu", "^Folder tree menu > "},
};

TEST_P(ProgramMenuProbe, EveryMenuEntryWorksOrIsGreyed)
{
    const QRegularExpression share(QString::fromLatin1(GetParam().only));
    ASSERT_TRUE(share.isValid());
    const QList<QStringList> lines = walkMenus(share.pattern());
    QStringList menus;
    QStringList contexts;
    QStringList seen;
    QStringList walked;
    int entries = 0;
    for (const QStringList &line : lines) {
        if (line.value(0) == QLatin1String("menu"))
            menus << line.value(1);
        if (line.value(0) == QLatin1String("context"))
            contexts << line.value(1);
        if (line.value(0) == QLatin1String("seen")) {
            ++entries;
            if (share.match(line.value(1)).hasMatch())
                seen << line.value(1);
            int shares = 0;
            for (const MenuShare &other : kMenuShares)
                shares += QRegularExpression(QString::fromLatin1(other.only)).match(line.value(1)).hasMatch() ? 1 : 0;
            EXPECT_EQ(shares, 1) << "an entry every run must walk once: " << line.value(1).toStdString();
        }
        if (line.value(0) == QLatin1String("entry"))
            walked << line.value(1);
    }
    for (const QString &problem : menuWalkProblems(lines, share))
        ADD_FAILURE() << problem.toStdString();
    // The menus these runs share out are the menu bar's, and every entry of this one was walked
    // (Exit last, by every run).
    EXPECT_EQ(menus, QStringList(std::begin(kMenus), std::end(kMenus)));
    EXPECT_EQ(contexts, (QStringList{QStringLiteral("Thumbnail menu"), QStringLiteral("Catalog tree menu"), QStringLiteral("Folder tree menu")}));
    const QString exit = QStringLiteral("File > Exit");
    ASSERT_FALSE(walked.isEmpty());
    EXPECT_EQ(walked.takeLast(), exit);
    seen.removeAll(exit);
    EXPECT_EQ(walked, seen);
    EXPECT_GE(entries, 80);
    for (const QString &command : programseams::notAvailableCommands())
        EXPECT_TRUE(menus.contains(command.section(QStringLiteral(" > "), 0, 0))) << command.toStdString();
    // The walk's last entry, Exit, ended the program (the probe's exit code is checked above).
    EXPECT_TRUE(log().contains(QStringLiteral("Shutting down")));
}

// The walk is only worth its table if an entry that does nothing fails it: the entry's slots are
// cut off (its place, text and enabling stay), and the walk names it.
TEST_F(ProgramProbe, TheMenuWalkNamesAnEntryThatDoesNothing)
{
    const QString entry = QStringLiteral("Edit > Version > Rename Version");
    const QString only = QStringLiteral("^Edit > Version > Rename");
    const QList<QStringList> lines =
        probe("menus", 180000, {{QStringLiteral("LUMORA_PROBE_ONLY"), only}, {QStringLiteral("LUMORA_PROBE_NOOP"), entry}});
    bool cut = false;
    for (const QStringList &line : lines)
        cut = cut || (line.value(0) == QLatin1String("noop") && line.value(1) == entry);
    ASSERT_TRUE(cut) << "the probe found no entry " << entry.toStdString();
    const QStringList problems = menuWalkProblems(lines, QRegularExpression(only));
    ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.first().startsWith(u'"' + entry + QStringLiteral("\" (enabled, "))) << problems.first().toStdString();
    EXPECT_TRUE(problems.first().endsWith(QStringLiteral("did not do what it must: dialog \"Rename 1 Version\""))) << problems.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Menus, ProgramMenuProbe, testing::ValuesIn(kMenuShares),
                         [](const testing::TestParamInfo<MenuShare> &info) { return std::string(info.param.name); });

// --- every dialog on a small screen ---------------------------------------------------------

// The real program on a screen of 800 x 500 logical pixels (a 1600 x 1000 screen at scale 2, and
// the same at scale 1): no menu entry is greyed as not available yet; every dialog a menu entry
// opens, every box and chooser of the prompter, reads at a contrast of 4.5:1 at least (WCAG 2's
// formula over a grab of it) and has every button on the screen. Their pictures are kept among
// the screenshots ("Dialog-*"), to be looked at.
struct SmallScreen
{
    const char *name;
    int width;
    int height;
    const char *scale;
};

void PrintTo(const SmallScreen &screen, std::ostream *out)
{
    *out << screen.name;
}

class ProgramDialogs : public ProgramProbe, public testing::WithParamInterface<SmallScreen>
{
protected:
    // The offscreen platform's configuration of one screen of the size, at 96 dpi.
    QString screenConfig(const SmallScreen &screen)
    {
        const QString config = path("screen.json");
        lumoratest::writeBytes(config, QStringLiteral("{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, "
                                                      "\"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                                               .arg(screen.width)
                                               .arg(screen.height)
                                               .toUtf8());
        return config;
    }
};

TEST_P(ProgramDialogs, EveryDialogReadsAndFitsAndNothingIsNotAvailableYet)
{
    const SmallScreen &screen = GetParam();
    const QString config = screenConfig(screen);
    QMap<QString, QString> more = {
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config},
            {QStringLiteral("LUMORA_PROBE_SHOTS"), lumoratest::screenshotFolder()},
    };
    if (screen.scale)
        more.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(screen.scale));
    QStringList greyed;
    QStringList dialogs;
    int measured = 0;
    for (const QStringList &line : probe("dialogs", 180000, more)) {
        if (line.value(0) == QLatin1String("greyed"))
            greyed << line.value(1) + QStringLiteral(": ") + line.value(2);
        if (line.value(0) == QLatin1String("window")) {
            EXPECT_GE(line.value(1).toDouble(), 4.5) << "the main window: " << line.value(2).toStdString();
        }
        if (line.value(0) != QLatin1String("dialog"))
            continue;
        ++measured;
        dialogs << line.value(1);
        SCOPED_TRACE((line.value(1) + QStringLiteral(" -> ") + line.value(2) + u' ' + line.value(9)).toStdString());
        EXPECT_GE(line.value(4).toDouble(), 4.5) << line.value(5).toStdString();
        EXPECT_EQ(line.value(6), QString()) << "buttons off the screen";
        EXPECT_EQ(line.value(7), QStringLiteral("fits")) << line.value(8).toStdString();
    }
    // --- the pictures' share of a small screen ---
    // The tools box gives way: the image panel has at least half the window's width, and the
    // organize box stays open beside it.
    bool pictured = false;
    for (const QStringList &line : reportLines(reportFile())) {
        if (line.value(0) != QLatin1String("picture"))
            continue;
        pictured = true;
        EXPECT_GE(2 * line.value(1).toInt(), line.value(2).toInt()) << "the picture " << line.value(1).toStdString() << " of "
                                                                   << line.value(2).toStdString() << " (" << line.value(3).toStdString() << ")";
        EXPECT_EQ(line.value(3), QStringLiteral("QueueToolBox open; Tools gave way"));
    }
    EXPECT_TRUE(pictured) << "the probe measured no picture";
    // --- end of the pictures' share ---
    EXPECT_EQ(greyed, QStringList());
    // A fresh home has no soft-proofing list yet, which is no error.
    EXPECT_FALSE(log().contains(QStringLiteral("Error loading softProofing")));
    // The menus' dialogs and the prompter's boxes all came.
    for (const char *expected : {"File > Preferences...", "File > Print...", "File > Import Photos from Folder...", "View > Slideshow...",
                                 "Batch Output Settings", "prompter critical",
                                 "prompter folder chooser", "prompter catalog folder", "prompter detailed warning"})
        EXPECT_TRUE(dialogs.contains(QString::fromLatin1(expected))) << expected << " opened nothing: " << dialogs.join(u',').toStdString();
}

// The status bar of the real program on the small screen, a camera file of a long-named folder
// selected: every label it shows reads whole or elided around "…" to at least a few characters,
// drawn uncut within the bar; the image count reads whole; the bar does not hold the window wider
// than the screen. Its picture is kept among the screenshots ("Program-StatusBar"). Before the
// click, the thumbnail grid shows the first picture whole.
TEST_P(ProgramDialogs, TheStatusBarShowsEachLabelWholeOrElidedReadably)
{
    const SmallScreen &screen = GetParam();
    const QString config = screenConfig(screen);
    const QString folder = path("2024-06-12 Harbour at dusk, from the lighthouse");
    const QString file = QStringLiteral("Apple_iPhone_13_Pro_IMG_8568.JPG");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(pictures() + QStringLiteral("/picture0.jpg"), folder + u'/' + file));
    showAtStart(folder);
    QMap<QString, QString> more = {
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config},
            {QStringLiteral("LUMORA_PROBE_SHOTS"), lumoratest::screenshotFolder()},
            {QStringLiteral("LUMORA_PROBE_FOLDER"), folder},
            {QStringLiteral("LUMORA_PROBE_PICK"), file},
    };
    if (screen.scale)
        more.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(screen.scale));
    QStringList bar;
    QList<QStringList> labels;
    QStringList thumb;
    for (const QStringList &line : probe("statusbar", 120000, more)) {
        if (line.value(0) == QLatin1String("bar"))
            bar = line.mid(1);
        else if (line.value(0) == QLatin1String("label"))
            labels << line.mid(1);
        else if (line.value(0) == QLatin1String("thumb"))
            thumb = line.mid(1);
    }
    // The grid of the small window, lower than a cell of the smallest zoom, shows the first
    // thumbnail's picture whole above its zoom bar before any click scrolls to it.
    {
        const auto rect = [](const QString &text) {
            const QStringList parts = text.split(u',');
            return parts.size() == 4 ? QRectF(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()) : QRectF();
        };
        ASSERT_EQ(thumb.size(), 4) << "the probe measured no thumbnail: " << log().right(4000).toStdString();
        const std::string measured = ("picture, cell, seen, grid height: " + thumb.join(u' ')).toStdString();
        RecordProperty("thumb", measured);
        SCOPED_TRACE(measured);
        const QRectF seen = rect(thumb.value(2));
        EXPECT_FALSE(rect(thumb.value(0)).isEmpty());
        EXPECT_TRUE(seen.contains(rect(thumb.value(0)))) << "the picture is not whole in the grid";
        EXPECT_TRUE(seen.contains(rect(thumb.value(1)))) << "the cell is not whole in the grid";
        EXPECT_LT(thumb.value(3).toInt(), 250) << "the grid is not short here: the test shows nothing";
    }
    ASSERT_EQ(bar.size(), 4) << log().right(4000).toStdString();
    const std::string widths = ("the bar's least width, the window's least width, its width, the screen's: " + bar.join(u' ')).toStdString();
    RecordProperty("widths", widths);
    SCOPED_TRACE(widths);
    const int screenWidth = bar.value(3).toInt();
    EXPECT_EQ(screenWidth, 800);
    EXPECT_LE(bar.value(0).toInt(), screenWidth) << "the status bar asks more than the screen";
    EXPECT_LE(bar.value(1).toInt(), screenWidth) << "the window cannot be made as narrow as the screen";
    EXPECT_LE(bar.value(2).toInt(), screenWidth) << "the window is wider than the screen";
    constexpr int kLeast = 4;
    int shownOfFile = 0;
    QStringList name;
    bool counted = false;
    for (const QStringList &label : std::as_const(labels)) {
        // name, visible|hidden, shown, whole, its text's width, its room, inside|outside
        SCOPED_TRACE(label.join(u'|').toStdString());
        if (label.value(0) == QLatin1String("lblName"))
            name = label;
        if (label.value(1) != QLatin1String("visible") || label.value(2).isEmpty())
            continue;
        const QString shown = label.value(2);
        const QString whole = label.value(3);
        counted = counted || shown == QLatin1String("1 selected of 1 image(s)");
        EXPECT_EQ(label.value(6), QStringLiteral("inside")) << "drawn past the bar";
        EXPECT_LE(label.value(4).toInt(), label.value(5).toInt()) << "drawn cut";
        if (label.value(0) == QLatin1String("lblName") || label.value(0) == QLatin1String("lblFolder"))
            ++shownOfFile;
        if (shown == whole)
            continue;
        const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
        ASSERT_GE(ellipsis, 0) << "cut without an ellipsis";
        EXPECT_TRUE(whole.startsWith(shown.left(ellipsis)));
        EXPECT_TRUE(whole.endsWith(shown.mid(ellipsis + 1)));
        EXPECT_GE(shown.size() - 1, kLeast) << "too few letters to read";
    }
    EXPECT_EQ(name.value(3), file) << "the selected picture's name is the label's";
    EXPECT_GE(shownOfFile, 1) << "an 800 pixels wide window has room for the picture's name";
    EXPECT_TRUE(counted) << "the image count is not shown whole";
}

const SmallScreen kSmallScreens[] = {
        {"At800x500", 800, 500, nullptr},
        {"At1600x1000Scale2", 1600, 1000, "2"},
};

INSTANTIATE_TEST_SUITE_P(SmallScreens, ProgramDialogs, testing::ValuesIn(kSmallScreens),
                         [](const testing::TestParamInfo<SmallScreen> &info) { return std::string(info.param.name); });

// --- the side tool boxes across starts ---

// The user's widths of the two side boxes survive a run on a small screen: set on a large screen
// (1600 x 1000), then a run at 800 x 500 where the tools box gives way (and the organize panel
// is narrowed), then the large screen again, where the window, restored at the small run's size,
// is made large: both boxes are back open at the widths the user gave them.
TEST_F(ProgramProbe, TheSideBoxesComeBackAsTheUserLeftThem)
{
    const auto screen = [this](int width, int height) {
        const QString config = path(width > 1000 ? "screen-large.json" : "screen-small.json");
        lumoratest::writeBytes(config, QStringLiteral("{\"screens\": [{\"name\": \"one\", \"x\": 0, \"y\": 0, "
                                                      "\"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                                               .arg(width)
                                               .arg(height)
                                               .toUtf8());
        return QStringLiteral("offscreen:configfile=") + config;
    };
    const auto sides = [](const QList<QStringList> &lines) {
        QMap<QString, QStringList> found;
        for (const QStringList &line : lines)
            if (line.value(0) == QLatin1String("side") || line.value(0) == QLatin1String("set") || line.value(0) == QLatin1String("picture"))
                found.insert(line.value(0) == QLatin1String("side") ? line.value(1) : line.value(0), line.mid(line.value(0) == QLatin1String("side") ? 2 : 1));
        return found;
    };
    const QString large = screen(1600, 1000);
    const QString small = screen(800, 500);
    QMap<QString, QStringList> run = sides(probe("sides", 120000, {{QStringLiteral("QT_QPA_PLATFORM"), large},
                                                                   {QStringLiteral("LUMORA_PROBE_SIZE"), QStringLiteral("1540x940")},
                                                                   {QStringLiteral("LUMORA_PROBE_WIDTHS"), QStringLiteral("330,420")}}));
    ASSERT_EQ(run.value(QStringLiteral("left")).value(0), QStringLiteral("open"));
    ASSERT_EQ(run.value(QStringLiteral("right")).value(0), QStringLiteral("open"));
    // Each box's disclose button carries its own side's key: L for the organize box at the left.
    EXPECT_EQ(run.value(QStringLiteral("left")).value(2), QStringLiteral("Toggle Left Panel"));
    EXPECT_EQ(run.value(QStringLiteral("right")).value(2), QStringLiteral("Toggle Right Panel"));
    ASSERT_EQ(run.value(QStringLiteral("set")), (QStringList{QStringLiteral("330"), QStringLiteral("420")}));

    run = sides(probe("sides", 120000, {{QStringLiteral("QT_QPA_PLATFORM"), small}}));
    EXPECT_EQ(run.value(QStringLiteral("right")).value(0), QStringLiteral("gave way"));
    EXPECT_EQ(run.value(QStringLiteral("left")).value(0), QStringLiteral("open"));
    EXPECT_LT(run.value(QStringLiteral("left")).value(1).toInt(), 330) << "the small window narrows the organize panel";
    const QStringList picture = run.value(QStringLiteral("picture"));
    EXPECT_GE(2 * picture.value(0).toInt(), picture.value(1).toInt()) << picture.join(u' ').toStdString();

    run = sides(probe("sides", 120000, {{QStringLiteral("QT_QPA_PLATFORM"), large}, {QStringLiteral("LUMORA_PROBE_SIZE"), QStringLiteral("1540x940")}}));
    EXPECT_EQ(run.value(QStringLiteral("left")).mid(0, 2), (QStringList{QStringLiteral("open"), QStringLiteral("330")}));
    EXPECT_EQ(run.value(QStringLiteral("right")).mid(0, 2), (QStringList{QStringLiteral("open"), QStringLiteral("420")}));
}

// --- end of the side tool boxes across starts ---

// --- printing from the program on a display ------------------------------------------------

// The program on an X display of its own (Xvfb), driven with xdotool as a user's keys drive it,
// showing at start a folder of the corpus's camera JPEGs (the smallest first). Its built-in
// "Print" queue is given its file before the start.
class ProgramOnDisplay : public Program
{
protected:
    void SetUp() override
    {
        Program::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *tool : {"Xvfb", "xdotool", "pdfinfo", "import", "sqlite3"})
            if (!lumoratest::haveTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed";
        const QString camera = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera");
        m_corpus = QDir(camera).entryInfoList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Size | QDir::Reversed);
        if (m_corpus.size() < 6)
            GTEST_SKIP() << "the corpus's camera JPEGs are not in " << camera.toStdString();
        m_displayName = lumoratest::startVirtualDisplay(m_display);
        ASSERT_FALSE(m_displayName.isEmpty()) << "Xvfb named no display: " << m_display.readAllStandardError().toStdString();
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("pictures")));
        showAtStart(path("pictures"));
    }

    void TearDown() override
    {
        Program::TearDown();
        if (m_display.state() != QProcess::NotRunning) {
            m_display.terminate();
            if (!m_display.waitForFinished(10000)) {
                m_display.kill();
                m_display.waitForFinished(5000);
            }
        }
    }

    // The first pictures of the corpus, copied writable into the folder shown at start.
    void addPictures(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString copy = path("pictures") + u'/' + m_corpus[i].fileName();
            ASSERT_TRUE(QFile::copy(m_corpus[i].filePath(), copy));
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // The built-in queue's file, in the user folder.
    void writePrintQueue(const QString &text) const { lumoratest::writeBytes(path("user") + QStringLiteral("/Print.queue"), text.toUtf8()); }

    void startOnDisplay(const QStringList &arguments = {})
    {
        QProcessEnvironment shown = environment();
        shown.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        shown.insert(QStringLiteral("DISPLAY"), m_displayName);
        m_first.setProcessEnvironment(shown);
        m_first.setProcessChannelMode(QProcess::MergedChannels);
        m_first.start(QStringLiteral(LUMORA_PROGRAM), arguments);
        ASSERT_TRUE(m_first.waitForStarted(10000));
    }

    // A tool run on the display.
    lumoratest::ToolResult onDisplay(const QString &tool, const QStringList &arguments) const
    {
        return lumoratest::spawnTool(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + m_displayName, tool} + arguments, {},
                                     60000);
    }

    // The first shown window whose name matches, waited for; empty when none came in time.
    QString waitForWindow(const QString &name, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && m_first.state() == QProcess::Running) {
            const QByteArray found = onDisplay(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                           QStringLiteral("--name"), name})
                                             .out.trimmed();
            if (!found.isEmpty())
                return QString::fromLatin1(found.split('\n').first());
            QTest::qWait(200);
        }
        return QString();
    }

    // Keys typed into the window, as the keyboard types them.
    void typeKeys(const QString &window, const QStringList &keys)
    {
        ASSERT_EQ(onDisplay(QStringLiteral("xdotool"), QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                                                   QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys)
                          .exitCode,
                  0);
    }

    // The browser window with its pictures taken in (each a version of the cache catalogue) and
    // shown, and all of them selected.
    QString mainWindowWithAllSelected(int pictures)
    {
        const QString window = waitForWindow(QStringLiteral("^Lumora Pro$"), 120000);
        EXPECT_FALSE(window.isEmpty()) << log().right(4000).toStdString();
        EXPECT_TRUE(waitForLog(QStringLiteral("Ready"), 120000));
        const QString cache = path("user") + QStringLiteral("/cache/base");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000 && (!QFile::exists(cache) || count(cache, "SELECT count(*) FROM Version;") < pictures))
            QTest::qWait(200);
        EXPECT_EQ(count(cache, "SELECT count(*) FROM Version;"), pictures);
        // The previews are made after the thumbnail view has listed the versions.
        EXPECT_TRUE(waitForPreviews(pictures, 120000));
        QTest::qWait(1000);
        if (!window.isEmpty())
            typeKeys(window, {QStringLiteral("ctrl+a")});
        return window;
    }

    // Ctrl+P in the window: the "Print" queue's settings dialog, once it shows with the
    // selection queued; empty when it did not come.
    QString printSelection(const QString &window, int pictures)
    {
        typeKeys(window, {QStringLiteral("ctrl+p")});
        const QString dialog = waitForWindow(QStringLiteral("^Print Settings$"), 60000);
        EXPECT_FALSE(dialog.isEmpty()) << log().right(4000).toStdString();
        EXPECT_TRUE(waitForLog(QStringLiteral("UberWindow::printSelected() %1 items for Print").arg(pictures)))
                << log().right(4000).toStdString();
        // The rows and the preview's first page come on the next passes of the event loop.
        QTest::qWait(1000);
        return dialog;
    }

    // The pages pdfinfo counts in the file, waited for until there are that many; 0 while it
    // reads none.
    int waitForPdfPages(const QString &file, int pages, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        int counted = 0;
        do {
            if (QFile::exists(file)) {
                const lumoratest::ToolResult info = lumoratest::spawnTool(QStringLiteral("pdfinfo"), {file});
                const QRegularExpressionMatch match =
                        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.out));
                counted = info.exitCode == 0 && match.hasMatch() ? match.captured(1).toInt() : 0;
                if (counted == pages)
                    return counted;
            }
            QTest::qWait(300);
        } while (clock.elapsed() < timeoutMs);
        return counted;
    }

    // The window as the display shows it, kept among the screenshots.
    void screenshot(const QString &window, const QString &name) const
    {
        QDir().mkpath(lumoratest::screenshotFolder());
        const QString file = lumoratest::screenshotFolder() + u'/' + name + QStringLiteral(".png");
        EXPECT_EQ(onDisplay(QStringLiteral("import"), {QStringLiteral("-window"), window, file}).exitCode, 0) << file.toStdString();
    }

    QFileInfoList m_corpus;
    QProcess m_display;
    QString m_displayName;
};

// Hostile keyword, set and soft-proofing files in the user home stop nothing: the program tells of
// each (Return answers every box), keeps it aside and comes up; the message box is kept as a
// screenshot.
TEST_F(ProgramOnDisplay, HostileKeywordAndSetFilesAreKeptAsideAndTheProgramStarts)
{
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Preferences/General/Language"), 0);
    }
    const auto pick = [](const QByteArray &root, const char *what) {
        for (const lumoratest::HostileXml &text : lumoratest::hostileXmlTexts(root))
            if (qstrcmp(text.what, what) == 0)
                return text.bytes;
        ADD_FAILURE() << what;
        return QByteArray();
    };
    const QString locale = path("user") + QStringLiteral("/locale/en/");
    ASSERT_TRUE(QDir().mkpath(locale));
    const QList<std::pair<QString, QByteArray>> files = {
        {locale + QStringLiteral("keywords.xml"), pick("CKeyword", "an entity of 4,000 characters referenced 200,000 times")},
        {locale + QStringLiteral("keywordSets.xml"), pick("CKeywordSet", "billion laughs")},
        {locale + QStringLiteral("metaDataSets.xml"), pick("CIptcDataSet", "an external entity")},
        {path("user") + QStringLiteral("/softProofProfiles.xml"), pick("SoftProofingData", "billion laughs through parameter entities")},
    };
    // A first start installs the shipped sets over whatever it finds; the user's files are read
    // at the starts after it.
    start(m_first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral("Ready"))) << m_first.readAll().toStdString();
    ASSERT_TRUE(endWithSigterm(m_first));
    for (const auto &[file, bytes] : files)
        lumoratest::writeBytes(file, bytes);
    // The log of this run alone.
    QFile::remove(logFile());
    const auto thisRun = [&] { return log(); };
    startOnDisplay();
    const QString box = waitForWindow(QStringLiteral("^(Keywords|Keyword Sets|Metadata Sets|Soft Proofing)$"), 120000);
    ASSERT_FALSE(box.isEmpty()) << log().right(4000).toStdString();
    screenshot(box, QStringLiteral("ProgramHostileFileKeptAside"));
    QString window;
    QElapsedTimer clock;
    clock.start();
    while (window.isEmpty() && clock.elapsed() < 120000 && m_first.state() == QProcess::Running) {
        onDisplay(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTest::qWait(1000);
        if (thisRun().contains(QStringLiteral("Ready")))
            window = waitForWindow(QStringLiteral("^Lumora Pro$"), 1000);
    }
    EXPECT_FALSE(window.isEmpty()) << thisRun().right(4000).toStdString();
    EXPECT_EQ(thisRun().count(QStringLiteral("Error reading: declarations are not read")), int(files.size()))
        << thisRun().right(4000).toStdString();
    for (const auto &[file, bytes] : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(lumoratest::readBytes(file + QStringLiteral(".unreadable")), bytes);
    }
    EXPECT_TRUE(endWithSigterm(m_first));
}

// One picture a page: an N x M layout of one row and one column.
const char kOneAPage[] = "[queue]\nformattype=nxm\ndpi=100\n[nxm]\nrows=1\ncols=1\n";

// The dialog's focus starts on Close; the print button is the one before it.
const QStringList kPressPrint = {QStringLiteral("shift+Tab"), QStringLiteral("space")};

// File > Print... (Ctrl+P) with three pictures selected opens the "Print" queue's settings
// dialog with them queued; its print button, reached by the keyboard, prints them into the PDF
// file the queue names, one page each.
TEST_F(ProgramOnDisplay, FilePrintPrintsTheSelectionIntoAPdfFile)
{
    addPictures(3);
    const QString pdf = path("home") + QStringLiteral("/prints.pdf");
    writePrintQueue(QString::fromLatin1(kOneAPage) + QStringLiteral("[printer]\nfileoutput=true\nfilename=%1\n").arg(pdf));
    startOnDisplay();
    const QString window = mainWindowWithAllSelected(3);
    ASSERT_FALSE(window.isEmpty());
    const QString dialog = printSelection(window, 3);
    ASSERT_FALSE(dialog.isEmpty());
    screenshot(dialog, QStringLiteral("ProgramPrinting-Pdf"));
    typeKeys(dialog, kPressPrint);
    EXPECT_EQ(waitForPdfPages(pdf, 3, 180000), 3) << log().right(4000).toStdString();
    EXPECT_TRUE(endWithSigterm(m_first));
}

// The same onto the test's own CUPS printer: one print job a page, each named after the queue.
TEST_F(ProgramOnDisplay, FilePrintPrintsTheSelectionOntoACupsPrinter)
{
    lumoratest::CupsServer *cups = lumoratest::CupsServer::start();
    if (!cups)
        GTEST_SKIP() << lumoratest::CupsServer::failure().toStdString();
    addPictures(3);
    writePrintQueue(QString::fromLatin1(kOneAPage) +
                    QStringLiteral("[printer]\nname=%1\nfileoutput=false\n").arg(QLatin1String(lumoratest::CupsServer::kPrinter)));
    startOnDisplay();
    const QString window = mainWindowWithAllSelected(3);
    ASSERT_FALSE(window.isEmpty());
    const QString dialog = printSelection(window, 3);
    ASSERT_FALSE(dialog.isEmpty());
    typeKeys(dialog, kPressPrint);
    // The system print dialog comes first; Return prints on the printer it offers.
    const QString system = waitForWindow(QStringLiteral("^Print$"), 60000);
    ASSERT_FALSE(system.isEmpty()) << log().right(4000).toStdString();
    QTest::qWait(500);
    screenshot(system, QStringLiteral("ProgramPrinting-SystemDialog"));
    typeKeys(system, {QStringLiteral("Return")});
    const QList<lumoratest::CupsServer::Job> jobs = cups->waitForJobs(QStringLiteral("Print"), 3, 180000);
    EXPECT_EQ(jobs.size(), 3) << log().right(4000).toStdString();
    EXPECT_TRUE(endWithSigterm(m_first));
}

// Twenty pictures, one a page at 600 dpi into a PDF: Stop (Alt+S) pressed while the first page
// prints ends the run after the page being printed. The file holds the pages printed, and the
// others stay queued, as the log's message says. A page takes about 0.1 s: on a busy machine the
// keys may come while a later page prints, so the test counts the pages rather than expect one.
TEST_F(ProgramOnDisplay, StopEndsAPrintAfterThePageBeingPrinted)
{
    addPictures(20);
    const QString pdf = path("home") + QStringLiteral("/stopped.pdf");
    writePrintQueue(QStringLiteral("[queue]\nformattype=nxm\ndpi=600\n[nxm]\nrows=1\ncols=1\n"
                                   "[printer]\nfileoutput=true\nfilename=%1\n")
                            .arg(pdf));
    startOnDisplay();
    const QString window = mainWindowWithAllSelected(20);
    ASSERT_FALSE(window.isEmpty());
    const QString dialog = printSelection(window, 20);
    ASSERT_FALSE(dialog.isEmpty());
    const qsizetype before = log().size();
    typeKeys(dialog, kPressPrint);
    QElapsedTimer clock;
    clock.start();
    while (log().indexOf(QStringLiteral("PrintPageAsset: printing at"), before) < 0 && clock.elapsed() < 60000)
        QTest::qWait(5);
    typeKeys(dialog, {QStringLiteral("alt+s")});
    const QRegularExpression stopped(QStringLiteral("Print batch \"Print\" stopped; (\\d+) item\\(s\\) stay queued\\."));
    ASSERT_TRUE(waitForLog(QStringLiteral("Print batch \"Print\" stopped; "), 180000)) << log().right(4000).toStdString();
    const QRegularExpressionMatch told = stopped.match(log(), before);
    ASSERT_TRUE(told.hasMatch()) << log().right(4000).toStdString();
    const int queued = told.captured(1).toInt();
    EXPECT_GT(queued, 0) << "the run went on to its end";
    EXPECT_EQ(waitForPdfPages(pdf, 20 - queued, 30000), 20 - queued) << "the file holds other pages than those printed";
    QTest::qWait(500);
    screenshot(dialog, QStringLiteral("ProgramPrinting-Stopped"));
    EXPECT_TRUE(endWithSigterm(m_first));
}

// Six pictures on a contact sheet: the dialog's preview draws the sheet (kept as a screenshot).
TEST_F(ProgramOnDisplay, TheDialogPreviewsAContactSheet)
{
    addPictures(6);
    writePrintQueue(QStringLiteral("[queue]\nformattype=contact\ndpi=100\n[contact]\nrows=3\ncols=2\n"
                                   "[printer]\nfileoutput=true\nfilename=%1\n")
                            .arg(path("home") + QStringLiteral("/contact.pdf")));
    startOnDisplay();
    const QString window = mainWindowWithAllSelected(6);
    ASSERT_FALSE(window.isEmpty());
    const QString dialog = printSelection(window, 6);
    ASSERT_FALSE(dialog.isEmpty());
    // The six cells develop on the GUI resource's slices: the page asset of the preview that
    // holds them has ended.
    QElapsedTimer clock;
    clock.start();
    const auto drawn = [this] {
        const QString text = log();
        const qsizetype setUp = text.lastIndexOf(QStringLiteral(" 6 versions"));
        return setUp >= 0 && text.indexOf(QStringLiteral("#### Done"), setUp) > setUp;
    };
    while (!drawn() && clock.elapsed() < 120000)
        QTest::qWait(200);
    EXPECT_TRUE(drawn()) << log().right(4000).toStdString();
    QTest::qWait(500);
    screenshot(dialog, QStringLiteral("ProgramPrinting-ContactSheet"));
    EXPECT_TRUE(endWithSigterm(m_first));
}

} // namespace

// A plug-in archive given at start is installed as the window first shows: Return answers its
// two questions (Install, then Restart Later), and the window comes and stays, the bundle in
// the user's plug-in folder.
TEST_F(ProgramOnDisplay, APluginArchiveGivenAtStartIsInstalledAndTheWindowStays)
{
    const QString archive = path("home") + QStringLiteral("/fixture.lmzplug");
    const char *makeArchive = R"(
import sys, zipfile
library, archive = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, "w") as z:
    z.writestr("Fixture.lmplugin/Info.lmpxml", '<!DOCTYPE PropertyScribe>\n<PropertyScribe version="1"><PluginFileData '
               'name="Fixture" identifier="org.lumora.fixture" author="Lumora tests" website="https://example.org" '
               'linuxLibFile="lib/libfixture.so" minorVersion="2"/></PropertyScribe>\n')
    z.write(library, "Fixture.lmplugin/lib/libfixture.so")
    z.writestr("Fixture.lmplugin/lib/fixture.ini", "name=Fixture\n")
)";
    ASSERT_EQ(lumoratest::spawnTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(makeArchive),
                                                                QStringLiteral(LUMORA_FIXTURE_PLUGIN), archive})
                      .exitCode,
              0);
    startOnDisplay({archive});
    const QString bundle = path("user") + QStringLiteral("/Plugins/Fixture.lmplugin");
    // Return goes to the question shown, whichever it is, until the window has come.
    QString window;
    QElapsedTimer clock;
    clock.start();
    while (window.isEmpty() && clock.elapsed() < 120000 && m_first.state() == QProcess::Running) {
        QTest::qWait(1500);
        onDisplay(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        const QByteArray found = onDisplay(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                       QStringLiteral("--name"), QStringLiteral("^Lumora Pro$")})
                                         .out.trimmed();
        if (!found.isEmpty() && QFileInfo(bundle).isDir())
            window = QString::fromLatin1(found.split('\n').first());
    }
    EXPECT_FALSE(window.isEmpty()) << log().right(4000).toStdString();
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/Info.lmpxml")).isFile());
    EXPECT_TRUE(waitForLog(QStringLiteral("Ready"), 60000));
    QTest::qWait(3000);
    EXPECT_EQ(m_first.state(), QProcess::Running) << log().right(4000).toStdString();
    if (!window.isEmpty())
        screenshot(window, QStringLiteral("ProgramPluginAtStart"));
    EXPECT_TRUE(endWithSigterm(m_first));
}

// The start that refused a plug-in says so once, over the main window, naming the bundle and
// why; the message is kept as a screenshot.
TEST_F(ProgramOnDisplay, ARefusedPluginIsNamedInOneMessageOverTheWindow)
{
    const QString bundle = lumoratest::makeFixtureBundle(
            path("user") + QStringLiteral("/Plugins"),
            lumoratest::FixtureBundle(QStringLiteral("Broken"), QStringLiteral("Broken"), QStringLiteral("org.test.broken"))
                    .withLibraryFile(QString::fromUtf8(LUMORA_C_ROUTINE_A)));
    ASSERT_TRUE(QFile::remove(bundle + QStringLiteral("/lib/") + QFileInfo(QString::fromUtf8(LUMORA_C_ROUTINE_A)).fileName()));
    startOnDisplay();
    const QString message = waitForWindow(QStringLiteral("^Plug-ins Not Loaded$"), 120000);
    ASSERT_FALSE(message.isEmpty()) << log().right(4000).toStdString();
    EXPECT_EQ(log().count(QStringLiteral("Plug-ins not loaded: ")), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Plug-ins not loaded: ") + bundle));
    QTest::qWait(500);
    screenshot(message, QStringLiteral("ProgramPluginsNotLoaded"));
    EXPECT_TRUE(endWithSigterm(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
}

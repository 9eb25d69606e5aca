// The built program, started as a user starts it: a fresh home, the offscreen platform, the
// first-run folders already chosen. Each test reads the program's log file.
#include "GlobalsTestSupport.h"
#include "PrintQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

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
    QString settingsFile() const { return path("config") + QStringLiteral("/Lumora/Lumora Pro.conf"); }
    QString logFile() const { return path("user") + QStringLiteral("/LumoraPro.log"); }
    QString log() const { return QString::fromUtf8(lumoratest::readBytes(logFile())); }

    void start(QProcess &process, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path("home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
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
        QByteArray stacks;
        if (lumoratest::haveTool(QStringLiteral("gdb")))
            stacks = lumoratest::runTool(QStringLiteral("gdb"),
                                         {QStringLiteral("-p"), QString::number(process.processId()), QStringLiteral("-batch"),
                                          QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
        return ::testing::AssertionFailure() << "the program did not end within 60 s of SIGTERM\n"
                                             << stacks.toStdString() << "\nlog:\n" << log().right(4000).toStdString();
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
            QStringLiteral("ThumbViewActionHooks::versions"), QStringLiteral("CatalogHooks"),
            QStringLiteral("MetaDataPathCache::install"), QStringLiteral("ImageItem::setToolItemMakers"),
            QStringLiteral("printrun::install"),
            QStringLiteral("DbManager::instance"),
            QStringLiteral("TMMangler::serveOnThisThread"), QStringLiteral("installFolderImportJobMaker"),
            QStringLiteral("ImportManager::instance"),
            QStringLiteral("PresetsNeighbours"), QStringLiteral("ImportPresetTree"),
            QStringLiteral("SoftProofingMenuNeighbours"), QStringLiteral("SoftProofingDataController"),
            QStringLiteral("FileWatcher::instance"), QStringLiteral("CFileOpener::setHooks"),
            QStringLiteral("MToolBoxTabBar::setPanelToggleActions"),
    };
    EXPECT_EQ(steps(log()), expected);
    // The command stack's neighbours that the commands of the selection need.
    const QString neighbours = log().section(QStringLiteral("Command stack neighbours: "), 1).section(u'\n', 0, 0);
    for (const char *member : {"thumbnailSelection", "makeBulkSettingsChange", "makeLensPaste", "makeProgress", "makeStepProgress"})
        EXPECT_TRUE(neighbours.split(u' ').contains(QLatin1String(member))) << member << " in: " << neighbours.toStdString();
    // The tool bar's rotation and the thumbnail menu's Set to Default.
    const QString composites = log().section(QStringLiteral("Composite settings commands: "), 1).section(u'\n', 0, 0);
    EXPECT_EQ(composites, QStringLiteral("makeIncrementalChange setToDefaults"));

    // The print controller's page asset and notices, and the printing dialogs.
    EXPECT_EQ(log().section(QStringLiteral("Print seams: "), 1).section(u'\n', 0, 0).trimmed(),
              QStringLiteral("pageMaker notices dialogs"));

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

} // namespace

// The built program meeting a catalog disk that fills up or a catalog list it may not write, started
// as a user starts it on a fresh home. The program's log lies on the disk that fills, so these
// tests read what the program writes to its console.
#include "FullDisk.h"
#include "SpawnedTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <random>

#include <sys/mount.h>
#include <unistd.h>

namespace diskerrorprogram {

const QString kDiskErrorText = QStringLiteral("Lumora encountered an error writing to the disk and will now close");

class ProgramDiskErrors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveTool(QStringLiteral("sqlite3")))
            GTEST_SKIP() << "sqlite3 is not installed: the catalogs cannot be checked";
        ASSERT_TRUE(m_dir.isValid());
        for (const char *folder : {"home", "config", "data", "runtime", "user", "pictures"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
        if (m_display.state() != QProcess::NotRunning) {
            m_display.terminate();
            m_display.waitForFinished(10000);
        }
    }

    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // The user folder and the catalogs in it, the folder of pictures shown at start.
    void writeSettings(const QString &catalogs) const
    {
        QSettings settings(path("config") + QStringLiteral("/Lumora/Lumora Pro.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Preferences/General/UserFolder"), path("user"));
        settings.setValue(QStringLiteral("Preferences/General/CatalogFolder"), catalogs);
        settings.setValue(QStringLiteral("Preferences/General/DoCheckForUpdatesOnStartup"), false);
        settings.setValue(QStringLiteral("Browser/dir"), path("pictures"));
        settings.setValue(QStringLiteral("LastSelection/active"), QStringLiteral("FileSystem"));
    }

    // Pictures of random pixels, so that neither their previews nor their thumbnails pack small.
    void addPictures(int first, int count) const
    {
        std::mt19937 random(first + 1);
        for (int i = first; i < first + count; ++i) {
            QImage picture(480, 320, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    line[x] = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
            }
            ASSERT_TRUE(picture.save(path("pictures") + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "JPG"));
        }
    }

    void start(const QString &display = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path("home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        m_output.clear();
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(LUMORA_PROGRAM), {});
        ASSERT_TRUE(m_program.waitForStarted(10000));
    }

    // What the program wrote to its console so far.
    const QString &output()
    {
        m_output += QString::fromUtf8(m_program.readAll());
        return m_output;
    }

    // Waits while the program runs until the condition holds.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (condition())
                return true;
            if (m_program.state() == QProcess::NotRunning)
                return condition();
            QTest::qWait(100);
        }
        return false;
    }
    bool waitForOutput(const QString &text, int timeoutMs = 120000)
    {
        return waitFor([&] { return output().contains(text); }, timeoutMs);
    }

    // How long the program took to end, at most the time given (-1: it did not end).
    qint64 timeToEnd(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        if (!m_program.waitForFinished(timeoutMs))
            return -1;
        output();
        return clock.elapsed();
    }

    // What sqlite3 answers; empty where it fails (a file the program has not made yet).
    static QString sql(const QString &file, const char *statement)
    {
        int exitCode = 0;
        const QByteArray answer = lumoratest::runTool(QStringLiteral("sqlite3"), {file, QString::fromLatin1(statement)}, {}, &exitCode);
        return exitCode == 0 ? QString::fromUtf8(answer.trimmed()) : QString();
    }

    // Every SQLite file the run left in the user folder: the catalog list and the catalogs' files.
    QStringList sqliteFiles() const
    {
        QStringList found;
        QDirIterator it(path("user"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!file.endsWith(QLatin1String(".noindex")) && lumoratest::readBytes(file).startsWith(QByteArray("SQLite format 3", 15)))
                found << file;
        }
        return found;
    }

    // An X display of its own, for the box's OK; empty when Xvfb or xdotool is missing.
    QString startDisplay()
    {
        if (!lumoratest::haveTool(QStringLiteral("Xvfb")) || !lumoratest::haveTool(QStringLiteral("xdotool")))
            return {};
        return lumoratest::startVirtualDisplay(m_display);
    }

    lumoratest::ToolResult onDisplay(const QString &display, const QStringList &arguments) const
    {
        return lumoratest::spawnTool(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + display, QStringLiteral("xdotool")} + arguments,
                                     {}, 60000);
    }

    QTemporaryDir m_dir;
    QProcess m_program;
    QProcess m_display;
    QString m_output;
};

// The catalog disk filled while the program browsed: it died inside the "Disk error" box (a later
// catalog-list write threw through the box's event loop) or froze in it (a preview worker held the
// catalog list while it waited for the end, and the GUI thread waited for the list), and neither OK
// nor SIGTERM ended it. Now it says once what it could not write, ends on OK and on SIGTERM within
// 5 s, and its catalogs pass sqlite3's integrity check holding every version committed before the
// disk filled.
TEST_F(ProgramDiskErrors, AFullCatalogDiskIsToldOnceAndTheProgramEndsOnOkOrSigterm)
{
    for (const char *ending : {"sigterm", "ok"}) {
        SCOPED_TRACE(ending);
        const bool byOk = qstrcmp(ending, "ok") == 0;
        QString display;
        if (byOk) {
            display = startDisplay();
            if (display.isEmpty()) {
                std::printf("[  SKIPPED ] the box's OK: Xvfb or xdotool is not installed\n");
                continue;
            }
        }
        // Larger than what the browsing takes, small enough for the filler to take the rest.
        lumoratest::FullDisk disk(path("user"), 48 * 1024);
        LUMORA_REQUIRE_FULL_DISK(disk);
        const QString catalogs = path("user") + QStringLiteral("/catalogs");
        ASSERT_TRUE(QDir().mkpath(catalogs));
        // A fresh home for each ending.
        for (const char *folder : {"home", "config", "data", "pictures"}) {
            QDir(path(folder)).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        }
        writeSettings(catalogs);
        // More than the disk takes the previews of.
        addPictures(0, 120);

        start(display);
        const QString cache = path("user") + QStringLiteral("/cache/base");
        // The browsing under way: the first versions committed.
        ASSERT_TRUE(waitFor([&] { return sql(cache, "SELECT count(*) FROM Version;").toInt() >= 10; }))
                << output().right(3000).toStdString();
        const QString committed = sql(cache, "SELECT group_concat(id) FROM (SELECT id FROM Version ORDER BY id);");
        ASSERT_FALSE(committed.isEmpty());

        // The disk fills while the browsing goes on.
        disk.fill();
        ASSERT_TRUE(waitForOutput(kDiskErrorText, 60000)) << output().right(4000).toStdString();
        QTest::qWait(1500); // what else fails meanwhile is not told again
        ASSERT_EQ(m_program.state(), QProcess::Running) << output().right(4000).toStdString();

        if (byOk) {
            const QByteArray box = onDisplay(display, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), QStringLiteral("^Disk error$")})
                                           .out.trimmed();
            ASSERT_FALSE(box.isEmpty());
            EXPECT_EQ(onDisplay(display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(box.split('\n').first()),
                                          QStringLiteral("key"), QStringLiteral("Return")})
                              .exitCode,
                      0);
        } else {
            ::kill(pid_t(m_program.processId()), SIGTERM);
        }
        const qint64 took = timeToEnd(5000);
        EXPECT_GE(took, 0) << "the program did not end within 5 s\n" << output().right(4000).toStdString();
        if (took < 0) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << output().right(4000).toStdString();
        EXPECT_EQ(output().count(kDiskErrorText), 1) << "told once";
        EXPECT_TRUE(output().contains(QStringLiteral("Cannot write to ") + path("user"))) << "the box names what was not written";

        // Room again, so that sqlite3 can read the logs the full disk kept.
        disk.empty();
        const QStringList files = sqliteFiles();
        EXPECT_GE(files.size(), 9) << files.join(u' ').toStdString();
        for (const QString &file : files)
            EXPECT_EQ(sql(file, "PRAGMA integrity_check;"), QStringLiteral("ok")) << file.toStdString();
        const QString kept = sql(cache, "SELECT group_concat(id) FROM (SELECT id FROM Version ORDER BY id);");
        EXPECT_TRUE(kept.startsWith(committed)) << "committed " << committed.toStdString() << ", kept " << kept.toStdString();
        if (byOk && m_display.state() != QProcess::NotRunning) {
            m_display.terminate();
            m_display.waitForFinished(10000);
        }
    }
}

// A catalog write that failed on the GUI thread threw through Qt's event dispatch: the program
// aborted, or died inside the disk error box's own loop when another write failed there. The
// delivery of events now stops what a handler throws: the user is told once what was not written,
// a second failure from inside the box's loop is caught too, and OK ends the program.
TEST_F(ProgramDiskErrors, AFailedCatalogWriteOnTheGuiThreadIsCaughtAndToldOnce)
{
    writeSettings(path("user") + QStringLiteral("/catalogs"));
    addPictures(0, 3);
    const QString report = path("report.txt");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path("home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LUMORA_PROBE"), QStringLiteral("catalogwrite"));
    environment.insert(QStringLiteral("LUMORA_PROBE_REPORT"), report);
    environment.insert(QStringLiteral("LUMORA_PROBE_FOLDER"), path("pictures"));
    m_program.setProcessEnvironment(environment);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.start(QStringLiteral(LUMORA_PROGRAM_PROBE), {});
    ASSERT_TRUE(m_program.waitForStarted(10000));
    ASSERT_GE(timeToEnd(120000), 0) << output().right(4000).toStdString();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << output().right(4000).toStdString();
    EXPECT_EQ(m_program.exitCode(), 1) << "closed after the disk error";

    const QStringList lines = QString::fromUtf8(lumoratest::readBytes(report)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString() << output().right(4000).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("write\t1"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("box\tDisk error\t") + kDiskErrorText)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("catalog 987654"))) << "the box names what was not written";
    EXPECT_EQ(lines[2], QStringLiteral("write\t2"));
    EXPECT_EQ(output().count(kDiskErrorText), 1) << "told once";
    EXPECT_EQ(output().count(QStringLiteral("An event ended in an error")), 2) << output().right(4000).toStdString();
}

// The catalog list on a disk the program may only read: the start aborted at the first write the
// browsing made, after "Ready", with no word. The start now names the file in a box saying what to
// do and ends on its answer. (Root ignores file modes: the list is made read-only by a read-only
// bind mount of the file.)
TEST_F(ProgramDiskErrors, AReadOnlyCatalogListIsNamedAtTheStart)
{
    writeSettings(path("user") + QStringLiteral("/catalogs"));
    addPictures(0, 3);
    start();
    ASSERT_TRUE(waitForOutput(QStringLiteral("Ready"))) << output().right(3000).toStdString();
    ::kill(pid_t(m_program.processId()), SIGTERM);
    ASSERT_GE(timeToEnd(60000), 0);
    const QString root = path("user") + QStringLiteral("/rootdb");
    const QByteArray file = QFile::encodeName(root);
    if (::geteuid() != 0 || ::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no read-only bind mount can be made here (needs root)";
    const bool readOnly = ::mount(nullptr, file.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    struct Unmount
    {
        QByteArray file;
        ~Unmount() { ::umount2(file.constData(), MNT_DETACH); }
    } unmount{file};
    if (!readOnly)
        GTEST_SKIP() << "the bind mount cannot be made read-only here";

    start();
    ASSERT_TRUE(waitForOutput(QStringLiteral("cannot be written"), 60000)) << output().right(3000).toStdString();
    EXPECT_TRUE(output().contains(QStringLiteral("The catalog list %1 cannot be written").arg(root)));
    // The box waits for its answer; a signal gives it as Escape would.
    QTest::qWait(500);
    ASSERT_EQ(m_program.state(), QProcess::Running) << output().right(3000).toStdString();
    ::kill(pid_t(m_program.processId()), SIGTERM);
    ASSERT_GE(timeToEnd(10000), 0) << output().right(3000).toStdString();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << output().right(3000).toStdString();
    EXPECT_TRUE(output().contains(QStringLiteral("Closing the open box Lumora Pro cannot start"))) << output().right(3000).toStdString();
    EXPECT_FALSE(output().contains(QStringLiteral("Ready")));
    EXPECT_FALSE(output().contains(QStringLiteral("terminate called")));
}

} // namespace diskerrorprogram

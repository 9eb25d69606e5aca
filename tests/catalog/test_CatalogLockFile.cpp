#include "CatalogTestSupport.h"

#include "CatalogLockFile.h"
#include "CatalogTables.h"
#include "ChildProcess.h"
#include "DbManager.h"
#include "InfoTable.h"
#include "LockedFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using lumoratest::cli;
using lumoratest::lockFileIn;

namespace {

// The station id of the test process, as the root database holds it (read by sqlite3).
QString stationText()
{
    return cli(DbManager::rootDb().path(), QStringLiteral("SELECT value FROM Info WHERE key = 'StationID';"));
}

// The file's bytes as cat prints them.
QString catFile(const QString &path)
{
    QProcess cat;
    cat.start(QStringLiteral("cat"), {path});
    cat.waitForFinished(10000);
    return QString::fromUtf8(cat.readAllStandardOutput());
}

DbSpec folderSpec(const QString &url)
{
    return DbSpec(0, 0, "local", "name", QUuid(), url);
}

class CatalogLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LUMORA_REQUIRE_SQLITE3();
        m_folder = m_dir.path();
    }
    // A test that stopped early lets go of what it held.
    void TearDown() override { CatalogLockFile::release(CatalogLockFile::lockPathFor(m_folder), false); }

    QTemporaryDir m_dir;
    QString m_folder;
    lumoratest::ScriptedPrompter m_prompter;
};

// Arguments: a home folder and, optionally, a station id to take on. Starts the catalog manager
// there and prints "ready"; then, for each line "lock <folder>" of its input, locks that folder
// and prints "locked 1" or "locked 0", and for "unlock <folder>" removes its lock, until the input
// ends. "arm <folder>" prints "armed" and locks once "<folder>.go" exists, spinning meanwhile, so
// that two children lock at the same moment.
LUMORA_TEST_CHILD(catalogLocker)
{
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    DbManager *manager = DbManager::instance();
    if (arguments.size() > 1)
        CatalogTables::instance().infoTable()->setProperty(DbManager::rootDb(), QStringLiteral("StationID"),
                                                           arguments.value(1));
    const QUuid station = QUuid::fromString(
        CatalogTables::instance().infoTable()->property(DbManager::rootDb(), QStringLiteral("StationID")).toString());
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        const QString line = QString::fromUtf8(buffer).trimmed();
        const QString folder = line.section(QLatin1Char(' '), 1);
        if (line.startsWith(QLatin1String("arm "))) {
            std::printf("armed\n");
            std::fflush(stdout);
            const QByteArray go = QFile::encodeName(folder + QStringLiteral(".go"));
            QElapsedTimer waited;
            waited.start();
            while (::access(go.constData(), F_OK) != 0 && waited.elapsed() < 10000) {
            }
        }
        if (line.startsWith(QLatin1String("lock ")) || line.startsWith(QLatin1String("arm "))) {
            std::printf("locked %d\n", manager->lockCatalog(folderSpec(folder)) ? 1 : 0);
            std::fflush(stdout);
        } else if (line.startsWith(QLatin1String("unlock "))) {
            CatalogLockFile::unlock(folder, station);
            std::printf("unlocked\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

// The child's next reply to a command, passing over the warnings it printed on the way.
QByteArray replyOf(QProcess &child)
{
    for (;;) {
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(200);
        if (!child.canReadLine())
            return QByteArray();
        const QByteArray line = child.readLine().trimmed();
        if (!line.startsWith("warning: "))
            return line;
    }
}

// Sends a command to the child and answers its reply.
QByteArray ask(QProcess &child, const QString &command)
{
    child.write(command.toUtf8() + "\n");
    return replyOf(child);
}

void waitForLine(QProcess &child, const QByteArray &prefix)
{
    ASSERT_TRUE(child.waitForStarted());
    QByteArray seen;
    while (!seen.contains(prefix) && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        while (child.canReadLine())
            seen += child.readLine();
    }
    ASSERT_TRUE(seen.contains(prefix)) << seen.toStdString() << child.readAllStandardError().toStdString();
}

} // namespace

// A folder without a lock gets one holding exactly this station's braced id; locking it again
// changes nothing; a location naming a file is locked in the file's folder.
TEST_F(CatalogLockTest, LockFileHoldsExactlyThisStation)
{
    DbManager *manager = DbManager::instance();
    const QString station = stationText();
    ASSERT_EQ(station.size(), 38);
    ASSERT_TRUE(manager->lockCatalog(folderSpec(m_folder)));
    EXPECT_EQ(catFile(lockFileIn(m_folder)), station);
    const QDateTime written = QFileInfo(lockFileIn(m_folder)).lastModified();
    EXPECT_TRUE(manager->lockCatalog(folderSpec(m_folder + QStringLiteral("/"))));
    EXPECT_EQ(catFile(lockFileIn(m_folder)), station);
    EXPECT_EQ(QFileInfo(lockFileIn(m_folder)).lastModified(), written);

    const QString inner = m_folder + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkdir(inner));
    lumoratest::writeBytes(inner + QStringLiteral("/inner"), "old main file");
    EXPECT_TRUE(manager->lockCatalog(folderSpec(inner + QStringLiteral("/inner"))));
    EXPECT_EQ(catFile(lockFileIn(inner)), station);
    EXPECT_TRUE(m_prompter.warnings().isEmpty());
    CatalogLockFile::unlock(inner, QUuid::fromString(station));
}

// What is already in the folder decides: another station's id refuses with a warning naming the id
// and the file (an empty one is waited for, below); this station's own lock left by a crashed
// run, extra lines and all, is taken over; a folder that cannot be written refuses as well.
TEST_F(CatalogLockTest, WhatTheFolderHolds)
{
    DbManager *manager = DbManager::instance();
    const QString station = stationText();
    const QString foreign = QUuid::createUuid().toString();
    const struct {
        const char *what;
        QByteArray content;
        bool locked;
        QString warning;
    } cases[] = {
        {"another station", foreign.toLatin1(), false,
         QStringLiteral("Catalog in Use: The catalog: local (name:%1) is currently being used by another copy of "
                        "Lumora Pro %2 and cannot be opened.  If you know that the other station no longer requires "
                        "this catalog, you can manually remove the following lock file:\n%3.")
             .arg(m_folder, foreign, lockFileIn(m_folder))},
        {"this station, left by a crash, more lines", station.toLatin1() + "\nleft over\n", true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lumoratest::writeBytes(lockFileIn(m_folder), c.content);
        lumoratest::ScriptedPrompter prompter;
        EXPECT_EQ(manager->lockCatalog(folderSpec(m_folder)), c.locked);
        EXPECT_EQ(lumoratest::readBytes(lockFileIn(m_folder)), c.content) << "the file stays as it was";
        EXPECT_EQ(prompter.warnings(), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        // The taken-over lock goes with the unlock: only its first line counts.
        EXPECT_EQ(CatalogLockFile::unlock(m_folder, QUuid::fromString(station)), c.locked);
        EXPECT_EQ(QFileInfo::exists(lockFileIn(m_folder)), !c.locked);
        QFile::remove(lockFileIn(m_folder));
    }

    EXPECT_FALSE(manager->lockCatalog(folderSpec(m_folder + QStringLiteral("/missing"))));
    {
        lumoratest::LockedFolder readOnly(m_folder);
        LUMORA_REQUIRE_LOCKED(readOnly);
        lumoratest::ScriptedPrompter prompter;
        EXPECT_FALSE(manager->lockCatalog(folderSpec(m_folder)));
        EXPECT_EQ(prompter.warnings(),
                  QStringList{QStringLiteral("Catalog Unavailable: The catalog: local (name:%1) cannot be locked and "
                                             "will not be opened.")
                                  .arg(m_folder)});
    }
}

// A lock file naming no station that nobody holds and that was written some seconds ago (a power
// cut lost its text) is stale: it is taken over and then names this station. While another open
// file holds its flock it still refuses. One made a moment ago is taken over once its maker had the
// time to write.
TEST_F(CatalogLockTest, StaleUnheldLockIsTakenOver)
{
    DbManager *manager = DbManager::instance();
    const QString station = stationText();
    const QString path = lockFileIn(m_folder);
    const auto leaveLongAgo = [&path](const QByteArray &content) {
        lumoratest::writeBytes(path, content);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    };
    for (const QByteArray &content : {QByteArray(), QByteArray("\0\0\0\0"), QByteArray("garbled{0000")}) {
        SCOPED_TRACE(content.toHex().toStdString());
        leaveLongAgo(content);
        {
            const int other = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(other, 0);
            ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
            lumoratest::ScriptedPrompter prompter;
            EXPECT_FALSE(manager->lockCatalog(folderSpec(m_folder))) << "a held lock refuses";
            EXPECT_EQ(prompter.warnings().size(), 1);
            ::close(other);
        }
        lumoratest::ScriptedPrompter prompter;
        EXPECT_TRUE(manager->lockCatalog(folderSpec(m_folder)));
        EXPECT_TRUE(prompter.warnings().isEmpty()) << prompter.warnings().join(u'\n').toStdString();
        EXPECT_EQ(catFile(path), station);
        EXPECT_TRUE(CatalogLockFile::unlock(m_folder, QUuid::fromString(station)));
        EXPECT_FALSE(QFileInfo::exists(path));
    }

    // Made a moment ago by a start killed before it wrote its id: waited out rather than refused.
    lumoratest::writeBytes(path, QByteArray());
    lumoratest::ScriptedPrompter prompter;
    EXPECT_TRUE(manager->lockCatalog(folderSpec(m_folder)));
    EXPECT_TRUE(prompter.warnings().isEmpty()) << prompter.warnings().join(u'\n').toStdString();
    EXPECT_EQ(catFile(path), station);
    EXPECT_TRUE(CatalogLockFile::unlock(m_folder, QUuid::fromString(station)));
}

// Of two stations locking one folder at the same moment, exactly one wins, round after round.
TEST_F(CatalogLockTest, TwoStationsRacingOneWins)
{
    QTemporaryDir homes[2];
    QProcess children[2];
    for (int i = 0; i < 2; ++i) {
        lumoratest::startChild(children[i], "catalogLocker", {homes[i].path()});
        waitForLine(children[i], "ready");
    }
    int split = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const QString folder = m_folder + QStringLiteral("/race%1").arg(round);
        ASSERT_TRUE(QDir().mkdir(folder));
        // Both spin until the go file appears, then lock.
        for (QProcess &child : children)
            ASSERT_EQ(ask(child, QStringLiteral("arm ") + folder), QByteArray("armed"));
        lumoratest::writeBytes(folder + QStringLiteral(".go"), "");
        const QByteArray answers[2] = {replyOf(children[0]), replyOf(children[1])};
        EXPECT_TRUE(answers[0].startsWith("locked ") && answers[1].startsWith("locked "));
        EXPECT_EQ(int(answers[0] == "locked 1") + int(answers[1] == "locked 1"), 1)
            << answers[0].toStdString() << " / " << answers[1].toStdString();
        split += answers[0] == "locked 1" ? 1 : 0;
        for (QProcess &child : children)
            EXPECT_EQ(ask(child, QStringLiteral("unlock ") + folder), QByteArray("unlocked"));
        EXPECT_FALSE(QFileInfo::exists(lockFileIn(folder))) << "the winner removed its lock";
    }
    for (QProcess &child : children) {
        child.closeWriteChannel();
        EXPECT_TRUE(child.waitForFinished(60000));
    }
    std::printf("the first station won %d of 40 rounds\n", split);
}

// A second copy of the program on this station finds the lock held and is refused; once the copy
// holding it is killed, the lock is taken over.
TEST_F(CatalogLockTest, SecondCopyRefusedUntilTheHolderIsKilled)
{
    DbManager *manager = DbManager::instance();
    const QString station = stationText();
    QTemporaryDir home;
    QProcess holder;
    lumoratest::startChild(holder, "catalogLocker", {home.path(), station});
    waitForLine(holder, "ready");
    ASSERT_EQ(ask(holder, QStringLiteral("lock ") + m_folder), QByteArray("locked 1"));

    EXPECT_FALSE(manager->lockCatalog(folderSpec(m_folder)));
    ASSERT_EQ(m_prompter.warnings().size(), 1);
    EXPECT_TRUE(m_prompter.warnings().first().startsWith(QStringLiteral("Catalog in Use: ")));
    EXPECT_TRUE(m_prompter.warnings().first().contains(station));

    holder.kill();
    holder.waitForFinished(60000);
    EXPECT_TRUE(manager->lockCatalog(folderSpec(m_folder)));
    EXPECT_EQ(catFile(lockFileIn(m_folder)), station);
    EXPECT_TRUE(CatalogLockFile::unlock(m_folder, QUuid::fromString(station)));
}

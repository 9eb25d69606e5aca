// The counters behind the sequence tokens: one number per session, advances at its end, sessions
// that only read, "sequences.txt" as a table, a crash right after a session, many threads, and
// the session's owner.

#include "RenameTestSupport.h"

#include "ChildProcess.h"
#include "DiskPresence.h"
#include "FullDisk.h"
#include "LockedFolder.h"
#include "MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <sys/mount.h>

using renametest::RenameTest;

namespace {

class RenameSequencesTest : public RenameTest
{
protected:
    QString file() const { return m_home.filePath(QStringLiteral("sequences.txt")); }

    // The counters of the file, read as a table: one line each, the later line winning.
    QMap<QString, qint64> fileCounters() const
    {
        QMap<QString, qint64> counters;
        const QStringList lines = QString::fromUtf8(lumoratest::readBytes(file())).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines)
            counters.insert(line.section(QStringLiteral("|||"), 0, 0), line.section(QStringLiteral("|||"), 1).toLongLong());
        return counters;
    }

    // A renamer made anew over the same user home, as at the next start, with the file holding
    // the text when one is given.
    void restart(const std::optional<QByteArray> &text = std::nullopt)
    {
        m_renamer.reset();
        if (text)
            lumoratest::writeBytes(file(), *text);
        m_renamer = std::make_unique<Rename>(m_home.path());
    }

    QString advancing(const QString &pattern, RenameInputs inputs = example())
    {
        return expand(pattern, std::move(inputs), false);
    }
};

} // namespace

// However often a session uses a counter it gives one number, and the session's end moves each
// used counter by one, and writes them.
TEST_F(RenameSequencesTest, OneNumberPerSessionOneAdvancePerUsedCounter)
{
    setCounter(QStringLiteral("seq"), 7);
    m_renamer->setJobname(QStringLiteral("Wedding"));
    EXPECT_EQ(advancing(QStringLiteral("[seq]_[seq]_[cseq]_[4seq]_[jobseq]_[jobseq]")), QStringLiteral("7_7_1_0007_1_1"));
    EXPECT_EQ(counter(QStringLiteral("seq")), 8);
    EXPECT_EQ(counter(QStringLiteral("cseq")), 2);
    EXPECT_EQ(counter(QStringLiteral("rseq")), 1);
    EXPECT_EQ(counter(QStringLiteral("job:Wedding")), 2);
    EXPECT_EQ(fileCounters(), (QMap<QString, qint64>{{QStringLiteral("seq"), 8}, {QStringLiteral("cseq"), 2},
                                                  {QStringLiteral("rseq"), 1}, {QStringLiteral("job:Wedding"), 2}}));

    EXPECT_EQ(advancing(QStringLiteral("[seq]_[rseq]_[jobseq]")), QStringLiteral("8_1_2"));
    EXPECT_EQ(counter(QStringLiteral("seq")), 9);
    EXPECT_EQ(counter(QStringLiteral("cseq")), 2);
    EXPECT_EQ(counter(QStringLiteral("rseq")), 2);

    // A session that used no counter leaves the file alone.
    QFile::remove(file());
    EXPECT_EQ(advancing(QStringLiteral("[oname]")), QStringLiteral("IMG_0012"));
    EXPECT_FALSE(QFile::exists(file()));

    // Job and queue counters are names as they come: letter case counts.
    BatchItem item;
    item.m_jobName = MString(QStringLiteral("wedding"));
    item.m_queueName = MString(QStringLiteral("Web"));
    RenameInputs batch = example();
    batch.batchItem = &item;
    batch.pattern = QStringLiteral("[jobseq]_[queseq]_[queueseq]");
    EXPECT_EQ(advancing(*batch.pattern, batch), QStringLiteral("1_1_1"));
    EXPECT_EQ(counter(QStringLiteral("job:wedding")), 2);
    EXPECT_EQ(counter(QStringLiteral("job:Wedding")), 3);
    EXPECT_EQ(counter(QStringLiteral("queue:Web")), 2);
}

// Counters kept on a disk that is pulled (lazily unmounted, its mount point left empty) are not
// written where it was: the session that moved them says the file was not written and why, and
// the mount point stays empty.
TEST_F(RenameSequencesTest, CountersAreNotWrittenWhereAPulledDiskWas)
{
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    lumoratest::FullDisk disk(mountPoint.path(), 1024);
    LUMORA_REQUIRE_FULL_DISK(disk);
    diskpresence::forgetAll();
    Rename renamer(mountPoint.path());
    RenameInputs inputs = example();
    inputs.pattern = QStringLiteral("[4seq]");
    renamer.sessionStart(false);
    EXPECT_EQ(renamer.tokenize(inputs), QStringLiteral("0001"));
    EXPECT_TRUE(renamer.sessionEnd());
    ASSERT_TRUE(QFile::exists(mountPoint.filePath(QStringLiteral("sequences.txt"))));

    ASSERT_EQ(::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH), 0);
    const lumoratest::MessageCapture quiet;
    renamer.sessionStart(false);
    EXPECT_EQ(renamer.tokenize(inputs), QStringLiteral("0002"));
    QString failure;
    EXPECT_FALSE(renamer.sessionEnd(&failure));
    EXPECT_TRUE(failure.endsWith(QStringLiteral(": the disk that was at %1 is no longer there")
                                         .arg(QDir::toNativeSeparators(mountPoint.path()))))
        << failure.toStdString();
    EXPECT_TRUE(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    diskpresence::forgetAll();
}

// A set of files named one after the other: the first session's names take the counters, and a
// session repeating what it took gives the same numbers and advances none of them; the next
// session goes on from where the first left them.
TEST_F(RenameSequencesTest, RepeatedCountersGiveTheSameNumbersAndAdvanceNothing)
{
    setCounter(QStringLiteral("seq"), 7);
    m_renamer->setJobname(QStringLiteral("Wedding"));
    const QString pattern = QStringLiteral("[4seq]_[cseq]_[jobseq]");
    QHash<QString, qint64> taken;
    RenameInputs inputs = example();
    inputs.pattern = pattern;
    {
        RenameSession session(*m_renamer, false);
        EXPECT_EQ(m_renamer->tokenize(inputs), QStringLiteral("0007_1_1"));
        taken = m_renamer->countersTaken();
    }
    EXPECT_EQ(taken, (QHash<QString, qint64>{{QStringLiteral("seq"), 7}, {QStringLiteral("cseq"), 1},
                                            {QStringLiteral("job:Wedding"), 1}}));
    {
        RenameSession session(*m_renamer, false);
        m_renamer->repeatCounters(taken);
        EXPECT_EQ(m_renamer->tokenize(inputs), QStringLiteral("0007_1_1"));
        EXPECT_TRUE(m_renamer->countersTaken().isEmpty());
    }
    EXPECT_EQ(counter(QStringLiteral("seq")), 8);
    EXPECT_EQ(counter(QStringLiteral("cseq")), 2);
    EXPECT_EQ(counter(QStringLiteral("job:Wedding")), 2);
    // A counter the repeat does not name is taken as ever.
    {
        RenameSession session(*m_renamer, false);
        m_renamer->repeatCounters({{QStringLiteral("seq"), 7}});
        EXPECT_EQ(m_renamer->tokenize(inputs), QStringLiteral("0007_2_2"));
    }
    EXPECT_EQ(counter(QStringLiteral("seq")), 8);
    EXPECT_EQ(counter(QStringLiteral("cseq")), 3);
    EXPECT_EQ(advancing(pattern), QStringLiteral("0008_3_3"));
}

// A session that only reads advances nothing, takes back the job counters it made and leaves the
// job counters that were there as they were, whatever else it created.
TEST_F(RenameSequencesTest, ReadingSessionsAdvanceNothingAndKeepExistingJobCounters)
{
    setCounter(QStringLiteral("seq"), 7);
    setCounter(QStringLiteral("job:Wedding"), 5);
    const QHash<QString, qint64> before = [&] {
        RenameSession session(*m_renamer, false);
        return m_renamer->hash();
    }();
    QFile::remove(file());

    EXPECT_EQ(expand(QStringLiteral("[seq]_[cseq]")), QStringLiteral("7_1"));

    // A new job: the preview shows 1 and leaves no counter behind.
    m_renamer->setJobname(QStringLiteral("Party"));
    EXPECT_EQ(expand(QStringLiteral("[jobseq]_[jobseq]")), QStringLiteral("1_1"));

    // An existing job after a counter was created in the same session: kept as it is.
    BatchItem item;
    item.m_jobName = MString(QStringLiteral("Wedding"));
    item.m_queueName = MString(QStringLiteral("Web"));
    RenameInputs batch = example();
    batch.batchItem = &item;
    EXPECT_EQ(expand(QStringLiteral("[queseq]_[jobseq]_[jobseq]"), batch), QStringLiteral("1_5_5"));

    QHash<QString, qint64> expected = before;
    // A queue counter a preview created stays at 1.
    expected.insert(QStringLiteral("queue:Web"), 1);
    {
        RenameSession session(*m_renamer, true);
        EXPECT_EQ(m_renamer->hash(), expected);
    }
    EXPECT_FALSE(QFile::exists(file()));
}

// The counter operations: a missing counter counts as 0; a job counter that falls below 1 goes,
// any other stays (and is not written).
TEST_F(RenameSequencesTest, IncreaseInitAndDecrease)
{
    RenameSession session(*m_renamer, false);
    EXPECT_EQ(m_renamer->increaseSequence(QStringLiteral("queue:A")), 1);
    EXPECT_EQ(m_renamer->decreaseSequence(QStringLiteral("queue:A")), 0);
    EXPECT_TRUE(m_renamer->hash().contains(QStringLiteral("queue:A")));
    EXPECT_EQ(m_renamer->decreaseSequence(QStringLiteral("job:Gone")), -1);
    EXPECT_FALSE(m_renamer->hash().contains(QStringLiteral("job:Gone")));
    m_renamer->hash()[QStringLiteral("job:Kept")] = 4;
    m_renamer->initSequence(QStringLiteral("job:Kept"));
    m_renamer->initSequence(QStringLiteral("job:New"));
    EXPECT_EQ(m_renamer->hash().value(QStringLiteral("job:Kept")), 4);
    EXPECT_EQ(m_renamer->hash().value(QStringLiteral("job:New")), 1);
    ASSERT_TRUE(m_renamer->saveHash());
    EXPECT_FALSE(fileCounters().contains(QStringLiteral("queue:A")));
    EXPECT_EQ(fileCounters().value(QStringLiteral("job:Kept")), 4);
}

// "sequences.txt" read and written as a table.
TEST_F(RenameSequencesTest, FileReadAndWrittenAsATable)
{
    const struct
    {
        const char *text;
        QMap<QString, qint64> read;
    } cases[] = {
        {"", {{"seq", 1}, {"cseq", 1}, {"rseq", 1}}},
        {"a|||b|||3\n", {{"a", 0}, {"seq", 1}, {"cseq", 1}, {"rseq", 1}}},
        {"seq|||12\njob:Wedding|||3\nseq|||20\n", {{"seq", 20}, {"job:Wedding", 3}, {"cseq", 1}, {"rseq", 1}}},
        {"no separator\n\n cseq|||4\nrseq|||-2\nq|||0", {{" cseq", 4}, {"rseq", -2}, {"q", 0}, {"seq", 1}, {"cseq", 1}}},
        // Past 32 bits, and past the counters' end, which a number too large is kept at.
        {"seq|||2147483648\ncseq|||99999999999999999999\n",
         {{"seq", 2147483648LL}, {"cseq", std::numeric_limits<qint64>::max()}, {"rseq", 1}}},
        {"job:Hochzeit Müller|||4\r\nseq|||x\n", {{"job:Hochzeit Müller", 4}, {"seq", 0}, {"cseq", 1}, {"rseq", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        restart(QByteArray(c.text));
        QMap<QString, qint64> read;
        {
            RenameSession session(*m_renamer, true);
            for (auto it = m_renamer->hash().begin(); it != m_renamer->hash().end(); ++it)
                read.insert(it.key(), it.value());
            ASSERT_TRUE(m_renamer->saveHash());
        }
        EXPECT_EQ(read, c.read);
        // Only the counters above 0 are written.
        QMap<QString, qint64> written;
        for (auto it = read.begin(); it != read.end(); ++it)
            if (it.value() > 0)
                written.insert(it.key(), it.value());
        EXPECT_EQ(fileCounters(), written);
    }
    // A missing file gives the three counters at 1.
    QFile::remove(file());
    restart();
    EXPECT_EQ(counter(QStringLiteral("seq")), 1);
    EXPECT_EQ(counter(QStringLiteral("cseq")), 1);
    EXPECT_EQ(counter(QStringLiteral("rseq")), 1);
}

// A counter goes on past 2^31 - 1 (it went negative, dropped out of the file and came back at 1,
// naming files anew with used numbers) and survives a restart; one at the counters' end stays.
TEST_F(RenameSequencesTest, CountersGoPastThirtyTwoBits)
{
    setCounter(QStringLiteral("seq"), 2147483647);
    EXPECT_EQ(advancing(QStringLiteral("[seq]")), QStringLiteral("2147483647"));
    EXPECT_EQ(advancing(QStringLiteral("[seq]")), QStringLiteral("2147483648"));
    EXPECT_EQ(fileCounters().value(QStringLiteral("seq")), 2147483649LL);
    restart();
    EXPECT_EQ(advancing(QStringLiteral("[seq]")), QStringLiteral("2147483649"));

    const qint64 last = std::numeric_limits<qint64>::max();
    setCounter(QStringLiteral("seq"), last);
    lumoratest::MessageCapture log;
    EXPECT_EQ(advancing(QStringLiteral("[seq]")), QString::number(last));
    EXPECT_EQ(counter(QStringLiteral("seq")), last);
    EXPECT_EQ(log.lines().filter(QStringLiteral("largest value")).size(), 1);
}

// A file that cannot be written is logged and leaves the file as it was.
TEST_F(RenameSequencesTest, FailedWriteKeepsTheOldFile)
{
    restart(QByteArray("seq|||9\n"));
    lumoratest::LockedFolder locked(m_home.path());
    if (!locked.locked())
        GTEST_SKIP() << "the folder cannot be locked here";
    lumoratest::MessageCapture log;
    EXPECT_EQ(advancing(QStringLiteral("[seq]")), QStringLiteral("9"));
    EXPECT_TRUE(log.contains(QStringLiteral("Rename: cannot write")));
    EXPECT_EQ(fileCounters().value(QStringLiteral("seq")), 9);
    EXPECT_EQ(counter(QStringLiteral("seq")), 10);
}

// On a full disk the counters' file keeps its bytes and the session's end says so, naming the
// file: the numbers it used are not in the file, so its caller does not name files with them.
TEST_F(RenameSequencesTest, AFullDiskKeepsTheCountersFileAndTheSessionSaysSo)
{
    lumoratest::FullDisk disk(64);
    LUMORA_REQUIRE_FULL_DISK(disk);
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("sequences.txt"), QByteArray("seq|||9\njob:Wedding|||4\n"),
                                      [](const QString &path, QString &error) {
                                          Rename renamer(QFileInfo(path).path());
                                          renamer.sessionStart(false);
                                          RenameInputs inputs;
                                          inputs.masterPath = QStringLiteral("/p/a.jpg");
                                          inputs.pattern = QStringLiteral("[seq]");
                                          EXPECT_EQ(renamer.tokenize(inputs), QStringLiteral("9"));
                                          const bool stored = renamer.sessionEnd(&error);
                                          EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << error.toStdString();
                                          return stored;
                                      });
}

LUMORA_TEST_CHILD(renameThenWait)
{
    Rename renamer(arguments.at(0));
    renamer.sessionStart(false);
    RenameInputs inputs;
    inputs.masterPath = QStringLiteral("/p/a.jpg");
    inputs.pattern = QStringLiteral("[seq]");
    const QString name = renamer.tokenize(inputs);
    renamer.sessionEnd();
    printf("named %s\n", qPrintable(name));
    fflush(stdout);
    // Killed here: the renamer's own save at its end never runs.
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// A process killed right after a session that used [seq]: the next start goes on after that
// number, so no later output takes the name of a file already written.
TEST_F(RenameSequencesTest, CounterSurvivesAKillAfterTheSession)
{
    setCounter(QStringLiteral("seq"), 41);
    m_renamer.reset(); // written at its end, as at a normal shut-down
    QProcess child;
    lumoratest::startChild(child, "renameThenWait", {m_home.path()});
    QByteArray output;
    while (!output.contains('\n') && child.waitForReadyRead(20000))
        output += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished();
    EXPECT_EQ(output.trimmed(), QByteArray("named 41"));
    restart();
    EXPECT_EQ(advancing(QStringLiteral("[seq]")), QStringLiteral("42"));
}

// Eight threads each naming files from [seq]_[jobseq] in sessions of their own: no name twice, no
// number skipped, and the file ends at the last number plus one.
TEST_F(RenameSequencesTest, ConcurrentSessionsGiveConsecutiveDistinctNames)
{
    constexpr int kThreads = 8;
    constexpr int kSessions = 40;
    setCounter(QStringLiteral("seq"), 100);
    m_renamer->setJobname(QStringLiteral("Run"));
    std::vector<QStringList> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            RenameInputs inputs = example();
            inputs.pattern = QStringLiteral("[seq]_[jobseq]");
            for (int s = 0; s < kSessions; ++s) {
                RenameSession session(*m_renamer, false);
                names[t].append(m_renamer->tokenize(inputs));
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    QSet<QString> all;
    for (const QStringList &list : names)
        for (const QString &name : list)
            all.insert(name);
    ASSERT_EQ(all.size(), kThreads * kSessions);
    // Both counters move once per session, so each name is the n-th pair.
    for (int n = 0; n < kThreads * kSessions; ++n)
        EXPECT_TRUE(all.contains(QStringLiteral("%1_%2").arg(100 + n).arg(1 + n))) << n;
    EXPECT_EQ(fileCounters().value(QStringLiteral("seq")), 100 + kThreads * kSessions);
    EXPECT_EQ(fileCounters().value(QStringLiteral("job:Run")), 1 + kThreads * kSessions);
}

// The session belongs to the thread that opened it.
using RenameSessionDeathTest = RenameSequencesTest;
TEST_F(RenameSessionDeathTest, SessionBelongsToTheThreadThatOpenedIt)
{
    RenameInputs inputs = example();
    inputs.pattern = QStringLiteral("[seq]");
    // No session at all.
    EXPECT_DEATH(m_renamer->tokenize(inputs), "Renamer must be locked");
    EXPECT_DEATH(m_renamer->increaseSequence(QStringLiteral("seq")), "Renamer must be locked");
    // Another thread's session does not let this thread in.
    EXPECT_DEATH(
        {
            std::mutex mutex;
            std::condition_variable opened;
            bool isOpen = false;
            std::thread holder([&] {
                m_renamer->sessionStart(false);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    isOpen = true;
                }
                opened.notify_all();
                std::this_thread::sleep_for(std::chrono::seconds(30));
            });
            {
                std::unique_lock<std::mutex> lock(mutex);
                opened.wait(lock, [&] { return isOpen; });
            }
            QString token = QStringLiteral("seq");
            m_renamer->replaceToken(token, inputs);
            holder.join();
        },
        "Renamer must be locked");
    // A second session of the same thread stops rather than waiting for itself.
    EXPECT_DEATH(
        {
            m_renamer->sessionStart(true);
            m_renamer->sessionStart(true);
        },
        "second rename session");
    RenameSession session(*m_renamer, true);
    EXPECT_TRUE(m_renamer->sessionHeldByCaller());
    EXPECT_EQ(m_renamer->tokenize(inputs), QStringLiteral("1"));
}

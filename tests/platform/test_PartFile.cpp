// The hidden temporaries of the outputs and copies: one naming, recognised exactly, and a sweep
// that removes those of runs that have ended and nothing else.

#include "PartFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The id of a process that has ended (a child that was reaped).
long long endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(PartFile, TheNamingAndWhatCountsAsOne)
{
    const QString target = QStringLiteral("/out/IMG 1.b.jpg");
    const QString made = partfile::temporaryFor(target);
    EXPECT_EQ(QFileInfo(made).absolutePath(), QStringLiteral("/out"));
    long long pid = 0;
    EXPECT_TRUE(partfile::isTemporaryOf(QFileInfo(made).fileName(), QStringLiteral("IMG 1.b.jpg"), &pid));
    EXPECT_EQ(pid, static_cast<long long>(::getpid()));
    EXPECT_NE(partfile::temporaryFor(target), made);
    // A target name as long as a folder entry takes: its temporaries' names fit too, and count.
    // (Names alike up to the cut share their temporaries' names; a sweep takes only stale ones.)
    const QString longest = QString(125, QChar(0x00C4)) + QStringLiteral(".JPG");
    const QString longMade = QFileInfo(partfile::temporaryFor(QStringLiteral("/out/") + longest)).fileName();
    EXPECT_LE(longMade.toUtf8().size(), 255);
    EXPECT_TRUE(partfile::isTemporaryOf(longMade, longest));
    EXPECT_FALSE(partfile::isTemporaryOf(longMade, QString(100, QChar(0x00C4)) + QStringLiteral(".JPG")));

    const struct {
        const char *file;
        const char *target;
        bool ours;
        long long pid;
        // A temporary of this program for whatever target (partfile::isTemporary).
        bool any;
    } cases[] = {
        {".a.jpg.4242-0123456789ab.part", "a.jpg", true, 4242, true},
        // The namings used before: 12 hex digits, or a UUID.
        {".a.jpg.0123456789ab.part", "a.jpg", true, 0, true},
        {".a.jpg.0f8fad5b-d9cb-469f-a165-70867728950e.part", "a.jpg", true, 0, true},
        // Another target (still a temporary of its own), another program's download, a name that
        // is no temporary.
        {".a.jpg.4242-0123456789ab.part", "b.jpg", false, 0, true},
        {".ab.jpg.4242-0123456789ab.part", "b.jpg", false, 0, true},
        {"a.jpg.part", "a.jpg", false, 0, false},
        {".a.jpg.part", "a.jpg", false, 0, false},
        {".a.jpg.download.part", "a.jpg", false, 0, false},
        {".a.jpg.4242-0123456789AB.part", "a.jpg", false, 0, false},
        {".a.jpg.4242-0123456789a.part", "a.jpg", false, 0, false},
        {".a.jpg.x4242-0123456789ab.part", "a.jpg", false, 0, false},
        {".a.jpg.0123456789ab.partial", "a.jpg", false, 0, false},
        {".a.jpg.0123456789ab.part", "", false, 0, true},
        // No target name before the process part.
        {"..4242-0123456789ab.part", "", false, 0, false},
        {".4242-0123456789ab.part", "", false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        long long found = -1;
        EXPECT_EQ(partfile::isTemporaryOf(QString::fromLatin1(c.file), QString::fromLatin1(c.target), &found), c.ours);
        if (c.ours) {
            EXPECT_EQ(found, c.pid);
        }
        EXPECT_EQ(partfile::isTemporary(QString::fromLatin1(c.file)), c.any);
    }
    EXPECT_TRUE(partfile::isTemporary(QFileInfo(made).fileName()));
    EXPECT_TRUE(partfile::isTemporary(longMade));
}

TEST(PartFile, TheSweepTakesOnlyWhatEndedRunsLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("out.tif"));
    const long long ended = endedProcess();
    const QString stale = QStringLiteral(".out.tif.%1-00000000000a.part").arg(ended);
    const QString older = QStringLiteral(".out.tif.00000000000b.part");
    const QString olderUuid = QStringLiteral(".out.tif.0f8fad5b-d9cb-469f-a165-70867728950e.part");
    // This process's own, one of a process that runs (init), another target's, another
    // program's, and a folder of the naming are kept.
    const QString own = QFileInfo(partfile::temporaryFor(target)).fileName();
    const QString running = QStringLiteral(".out.tif.1-00000000000c.part");
    const QString otherTarget = QStringLiteral(".out.jpg.%1-00000000000d.part").arg(ended);
    const QString download = QStringLiteral("out.tif.part");
    const QString folder = QStringLiteral(".out.tif.%1-00000000000e.part").arg(ended);
    for (const QString &name : {stale, older, olderUuid, own, running, otherTarget, download})
        touch(dir.filePath(name));
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    // A link of the naming is left alone, and so is what it points to.
    const QString pointed = dir.filePath(QStringLiteral("precious"));
    touch(pointed);
    const QString link = QStringLiteral(".out.tif.%1-00000000000f.part").arg(ended);
    ASSERT_EQ(::symlink(QFile::encodeName(pointed).constData(), QFile::encodeName(dir.filePath(link)).constData()), 0);

    EXPECT_EQ(partfile::sweepStale(target), 3);
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected{own, running, otherTarget, download, folder, QStringLiteral("precious"), link};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(partfile::sweepStale(dir.filePath(QStringLiteral("missing/out.tif"))), 0);
}

// The folder's sweep, before a batch's first write there: every target's temporaries of ended
// runs in the process naming go, whatever target they were for; the older namings (which only
// their own target's write takes), a running process's and this one's, files of other programs
// that look alike, folders and links stay. A folder is swept once per process.
TEST(PartFile, TheFolderSweepTakesEveryTargetsTemporariesOfEndedRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const long long ended = endedProcess();
    const QStringList stale{QStringLiteral(".a.tif.%1-00000000000a.part").arg(ended),
                            QStringLiteral(".b.c.jpg.%1-0123456789ab.part").arg(ended),
                            QStringLiteral(".no extension.%1-00000000000c.part").arg(ended)};
    const QStringList kept{QStringLiteral(".d.tif.00000000000b.part"),
                           QFileInfo(partfile::temporaryFor(dir.filePath(QStringLiteral("e.tif")))).fileName(),
                           QStringLiteral(".f.tif.1-00000000000c.part"),
                           QStringLiteral("g.tif.%1-00000000000d.part").arg(ended),
                           QStringLiteral(".g.tif.%1-00000000000D.part").arg(ended),
                           QStringLiteral(".g.tif.%1-0000000000d.part").arg(ended),
                           QStringLiteral(".%1-00000000000d.part").arg(ended),
                           QStringLiteral(".h.tif.%1-00000000000d.part.jpg").arg(ended),
                           QStringLiteral("film.part")};
    for (const QString &name : stale + kept)
        touch(dir.filePath(name));
    const QString folder = QStringLiteral(".i.tif.%1-00000000000e.part").arg(ended);
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));

    EXPECT_EQ(partfile::sweepStaleInFolderOnce(dir.path()), 3);
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected = kept;
    expected << folder;
    expected.sort();
    EXPECT_EQ(left, expected);

    touch(dir.filePath(stale.first()));
    EXPECT_EQ(partfile::sweepStaleInFolderOnce(dir.path()), 0) << "once per process";
    EXPECT_EQ(partfile::sweepStaleInFolder(dir.path()), 1);
}

} // namespace

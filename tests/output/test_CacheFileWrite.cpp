#include "CacheFileWrite.h"

#include "DiskPresence.h"
#include "FullDisk.h"
#include "LockedFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

using lumoratest::FullDisk;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// As strace sees this thread: a new file is written unnamed and linked under its name, with no
// sync; a file that replaces one is synced before it is renamed over it (the checked save). The
// folder holds the two files and nothing else, each with its bytes.
TEST(CacheFileWrite, ANewFileIsLinkedWithoutASyncAndAReplacementIsSynced)
{
    if (!lumoratest::haveTool(QStringLiteral("strace")))
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.prv.noindex"));
    const QString replaced = dir.filePath(QStringLiteral("replaced.prv.noindex"));
    QString error;
    ASSERT_TRUE(cachefile::write(replaced, "old preview", error)) << error.toStdString();

    const QString trace = dir.filePath(QStringLiteral("strace.txt"));
    QProcess strace;
    strace.setReadChannel(QProcess::StandardError);
    strace.start(QStringLiteral("strace"),
                 {QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync,linkat,rename,renameat,renameat2,faccessat,access"),
                  QStringLiteral("-o"), trace, QStringLiteral("-p"), QString::number(::syscall(SYS_gettid))});
    ASSERT_TRUE(strace.waitForStarted());
    // strace names the thread on its error channel once it traces it.
    QByteArray said;
    while (!said.contains("attached") && strace.state() == QProcess::Running && strace.waitForReadyRead(10000))
        said += strace.readAllStandardError();
    if (!said.contains("attached")) {
        strace.kill();
        strace.waitForFinished();
        GTEST_SKIP() << "strace cannot trace here: " << said.toStdString();
    }
    const QByteArray bytes(300000, 'p');
    const bool wroteFresh = cachefile::write(fresh, bytes, error);
    // A mark in the trace between the two writes.
    ::access("/cache-file-write-mark", F_OK);
    const bool wroteReplacement = cachefile::write(replaced, "new preview", error);
    strace.terminate();
    ASSERT_TRUE(strace.waitForFinished(10000));
    ASSERT_TRUE(wroteFresh);
    ASSERT_TRUE(wroteReplacement) << error.toStdString();

    const QList<QByteArray> lines = readAll(trace).split('\n');
    qsizetype mark = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains("/cache-file-write-mark"))
            mark = i;
    }
    ASSERT_GE(mark, 0) << readAll(trace).toStdString();
    const auto count = [&](qsizetype from, qsizetype to, const char *call) {
        int found = 0;
        for (qsizetype i = from; i < to; ++i)
            found += lines[i].startsWith(call) ? 1 : 0;
        return found;
    };
    EXPECT_EQ(count(0, mark, "fsync(") + count(0, mark, "fdatasync("), 0) << readAll(trace).toStdString();
    EXPECT_EQ(count(0, mark, "linkat("), 1) << readAll(trace).toStdString();
    EXPECT_GE(count(mark, lines.size(), "fsync(") + count(mark, lines.size(), "fdatasync("), 1) << readAll(trace).toStdString();

    QFile::remove(trace);
    EXPECT_EQ(readAll(fresh), bytes);
    EXPECT_EQ(readAll(replaced), QByteArray("new preview"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("fresh.prv.noindex"), QStringLiteral("replaced.prv.noindex")}));
}

// A write that cannot be made fails with the system's reason and leaves the path as it was: no
// file where there was none (a full disk, a read-only folder, a missing folder), the old bytes
// where there were (a full disk), and nothing else in the folder.
TEST(CacheFileWrite, AFailedWriteLeavesThePathAsItWas)
{
    {
        SCOPED_TRACE("a new file on a full disk");
        FullDisk disk;
        LUMORA_REQUIRE_FULL_DISK(disk);
        disk.fill();
        QString error;
        EXPECT_FALSE(cachefile::write(disk.filePath(QStringLiteral("new.prv.noindex")), QByteArray(20000, 'n'), error));
        EXPECT_TRUE(error.contains(QStringLiteral("space"), Qt::CaseInsensitive)) << error.toStdString();
        EXPECT_EQ(disk.entries(), QStringList());
        disk.empty();
    }
    {
        SCOPED_TRACE("a replacement on a full disk");
        FullDisk disk;
        LUMORA_REQUIRE_FULL_DISK(disk);
        lumoratest::expectRefusedWhenFull(disk, QStringLiteral("old.prv.noindex"), "old preview",
                                          [](const QString &path, QString &error) {
                                              return cachefile::write(path, QByteArray(20000, 'n'), error);
                                          });
    }
    {
        SCOPED_TRACE("a read-only folder");
        QTemporaryDir dir;
        lumoratest::LockedFolder locked(dir.path());
        if (locked.locked()) {
            QString error;
            EXPECT_FALSE(cachefile::write(dir.filePath(QStringLiteral("new.prv.noindex")), "bytes", error));
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }
    {
        SCOPED_TRACE("a missing folder");
        QTemporaryDir dir;
        QString error;
        EXPECT_FALSE(cachefile::write(dir.filePath(QStringLiteral("missing/new.prv.noindex")), "bytes", error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    }
}

// A preview for a folder whose disk was pulled (lazily unmounted, the mount point left empty) is
// not made where the disk was: the write fails saying so, and the mount point stays empty.
TEST(CacheFileWrite, NoPreviewWhereAPulledDiskWas)
{
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    lumoratest::FullDisk disk(mountPoint.path(), 1024);
    LUMORA_REQUIRE_FULL_DISK(disk);
    diskpresence::forgetAll();
    diskpresence::remember(mountPoint.path());
    const QString preview = mountPoint.filePath(QStringLiteral("a.prv.noindex"));
    QString error;
    ASSERT_TRUE(cachefile::write(preview, QByteArray(3000, 'p'), error)) << error.toStdString();
    ASSERT_EQ(::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH), 0);
    EXPECT_FALSE(cachefile::write(preview, QByteArray(3000, 'p'), error));
    EXPECT_EQ(error, QStringLiteral("the disk that was at %1 is no longer there").arg(QDir::toNativeSeparators(mountPoint.path())));
    EXPECT_TRUE(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    diskpresence::forgetAll();
}

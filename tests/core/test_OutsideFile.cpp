#include "OutsideFile.h"

#include "HostileFiles.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

constexpr qint64 kSixteenMiB = 16 * 1024 * 1024;

} // namespace

// Each thing at a file's name that is no regular file of a readable size is refused, opened or
// read whole, at once and with its reason, within an address space of 1.5 GiB: none waits for a
// writer (FIFO), reads an endless device or takes memory for holes.
TEST(OutsideFile, WhatIsNoSmallRegularFileIsRefusedAtOnceWithItsReason)
{
    const qint64 before = lumoratest::addressSpaceBytes();
    if (before < 0 || before > qint64(lumoratest::kHostileAddressLimit) / 2)
        GTEST_SKIP() << "the address space cannot be limited to 1.5 GiB here (" << before << " bytes in use)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const lumoratest::HostileRefusal &c : lumoratest::kRefusalsUnder16MiB) {
        SCOPED_TRACE(lumoratest::hostileName(c.kind));
        const QString path = dir.filePath(QStringLiteral("f%1").arg(int(c.kind)));
        const QString made = lumoratest::makeHostile(c.kind, path, QByteArray("\xFF\xD8\xFF\xD9", 4));
        if (!made.isEmpty())
            GTEST_SKIP() << "cannot make " << lumoratest::hostileName(c.kind) << ": " << made.toStdString();
        lumoratest::readWithinLimits(20, [&] {
            QByteArray bytes("left over");
            QString reason;
            outsidefile::Failure failure = outsidefile::Failure::None;
            EXPECT_FALSE(outsidefile::readWhole(path, kSixteenMiB, bytes, reason, &failure));
            EXPECT_EQ(reason.toStdString(), c.reason);
            EXPECT_EQ(failure, outsidefile::Failure::File);
            EXPECT_TRUE(bytes.isEmpty());
            QFile file;
            EXPECT_FALSE(outsidefile::open(path, file, reason, kSixteenMiB));
            EXPECT_EQ(reason.toStdString(), c.reason);
            EXPECT_FALSE(file.isOpen());
        });
    }
}

// Without a size limit a sparse file is opened (its reader reads only what its format says it
// holds) and has its whole size; a device, a FIFO and a socket are still refused.
TEST(OutsideFile, WithoutALimitOnlyRegularFilesOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const lumoratest::Hostile kind : lumoratest::kHostileKinds) {
        SCOPED_TRACE(lumoratest::hostileName(kind));
        const QString path = dir.filePath(QStringLiteral("f%1").arg(int(kind)));
        const QByteArray jpeg("\xFF\xD8\xFF\xD9", 4);
        const QString made = lumoratest::makeHostile(kind, path, jpeg);
        if (!made.isEmpty())
            GTEST_SKIP() << "cannot make " << lumoratest::hostileName(kind) << ": " << made.toStdString();
        const bool regular = kind == lumoratest::Hostile::SparseSixGiB || kind == lumoratest::Hostile::JpegThenHoles;
        lumoratest::expectEnds(20, [&] {
            QFile file;
            QString reason;
            outsidefile::Failure failure = outsidefile::Failure::Process;
            ASSERT_EQ(outsidefile::open(path, file, reason, outsidefile::kAnySize, &failure), regular)
                << reason.toStdString();
            if (!regular) {
                EXPECT_EQ(reason.toStdString(), "not a regular file");
                EXPECT_EQ(failure, outsidefile::Failure::File);
                return;
            }
            EXPECT_EQ(failure, outsidefile::Failure::None);
            const qint64 holes = kind == lumoratest::Hostile::SparseSixGiB ? qint64(6) << 30 : qint64(10) << 30;
            EXPECT_EQ(file.size(), (kind == lumoratest::Hostile::JpegThenHoles ? jpeg.size() : 0) + holes);
            EXPECT_EQ(file.read(4), kind == lumoratest::Hostile::JpegThenHoles ? jpeg : QByteArray(4, '\0'));
        });
    }
}

// A regular file reads whole up to the limit, byte for byte; one byte more is refused, and so is a
// missing file, with the system's reason; none of them is the process's failure.
TEST(OutsideFile, ARegularFileReadsWholeUpToItsLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr qint64 kLimit = 3 * 1024;
    struct Case {
        qint64 size;
        bool read;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{kLimit - 1, true}, Case{kLimit, true}, Case{kLimit + 1, false},
                         Case{5 * kLimit, false}}) {
        SCOPED_TRACE(c.size);
        QByteArray content(qsizetype(c.size), '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 7 + 3) % 251);
        const QString path = dir.filePath(QStringLiteral("file%1").arg(c.size));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(content), content.size());
        out.close();
        QByteArray bytes;
        QString reason;
        outsidefile::Failure failure = outsidefile::Failure::Process;
        EXPECT_EQ(outsidefile::readWhole(path, kLimit, bytes, reason, &failure), c.read);
        EXPECT_EQ(bytes, c.read ? content : QByteArray());
        EXPECT_EQ(reason.toStdString(), c.read ? "" : "larger than 3 KiB");
        EXPECT_EQ(failure, c.read ? outsidefile::Failure::None : outsidefile::Failure::File);
    }
    QByteArray bytes;
    QString reason;
    outsidefile::Failure failure = outsidefile::Failure::None;
    EXPECT_FALSE(outsidefile::readWhole(dir.filePath(QStringLiteral("missing")), kLimit, bytes, reason, &failure));
    EXPECT_EQ(reason.toStdString(), "No such file or directory");
    EXPECT_EQ(failure, outsidefile::Failure::File);
}

// With no descriptor left the open fails as the process's failure, which says nothing of the file.
TEST(OutsideFile, NoDescriptorLeftIsTheProcesssFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("small"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write("bytes"), 5);
    out.close();
    lumoratest::expectEnds(20, [&] {
        // Every descriptor under a small limit is taken, so that no open can succeed.
        const rlimit few{64, 64};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
        while (::dup(0) >= 0) {
        }
        ASSERT_EQ(errno, EMFILE);
        QFile file;
        QString reason;
        outsidefile::Failure failure = outsidefile::Failure::None;
        EXPECT_FALSE(outsidefile::open(path, file, reason, outsidefile::kAnySize, &failure));
        EXPECT_EQ(failure, outsidefile::Failure::Process);
        EXPECT_EQ(reason.toStdString(), "Too many open files");
    });
}

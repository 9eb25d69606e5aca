// Durable copies and moves: complete files under their names, never over another, nothing left
// behind on a full disk or a locked folder, and a move onto another file system that is never in
// two places.

#include "DurableFiles.h"
#include "FullDisk.h"
#include "LockedFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

namespace {

using lumoratest::readBytes;
using lumoratest::writeBytes;

QStringList everything(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 7));
    return bytes;
}

bool sameDevice(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0
           && first.st_dev == second.st_dev;
}

} // namespace

// A copy and a move on one file system give the whole file under the name and leave no hidden
// temporary; neither goes over a file that is there (EEXIST, that file unchanged).
TEST(DurableFiles, CopiesAndMovesNeverReplace)
{
    QTemporaryDir dir;
    const QByteArray content = pattern(3 << 20);
    const QString source = dir.filePath("src/IMG_1.JPG");
    QDir().mkpath(dir.filePath("src"));
    QDir().mkpath(dir.filePath("lib"));
    writeBytes(source, content);
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

    ASSERT_TRUE(marlet::copyFileDurably(source, dir.filePath("lib/copy.JPG")));
    EXPECT_EQ(readBytes(dir.filePath("lib/copy.JPG")), content);
    EXPECT_EQ(QFileInfo(dir.filePath("lib/copy.JPG")).permissions(), QFileInfo(source).permissions());

    writeBytes(dir.filePath("lib/taken.JPG"), "taken");
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        errno = 0;
        EXPECT_FALSE(move ? marlet::moveFileDurably(source, dir.filePath("lib/taken.JPG"))
                          : marlet::copyFileDurably(source, dir.filePath("lib/taken.JPG")));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(readBytes(dir.filePath("lib/taken.JPG")), QByteArray("taken"));
        EXPECT_EQ(readBytes(source), content);
    }
    // A name as long as a folder entry takes: the temporary's name fits too.
    const QString longest = dir.filePath("lib/" + QString(125, QChar(0x00C4)) + ".JPG");
    ASSERT_EQ(QFileInfo(longest).fileName().toUtf8().size(), 254);
    ASSERT_TRUE(marlet::copyFileDurably(source, longest));
    EXPECT_EQ(readBytes(longest), content);
    ASSERT_TRUE(QFile::remove(longest));

    ASSERT_TRUE(marlet::moveFileDurably(source, dir.filePath("lib/moved.JPG")));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(readBytes(dir.filePath("lib/moved.JPG")), content);
    EXPECT_EQ(everything(dir.filePath("lib")), (QStringList{"copy.JPG", "moved.JPG", "taken.JPG"}));

    errno = 0;
    EXPECT_FALSE(marlet::copyFileDurably(dir.filePath("src/missing.JPG"), dir.filePath("lib/missing.JPG")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(marlet::moveFileDurably(dir.filePath("lib/moved.JPG"), dir.filePath("no/such/folder/x.JPG")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("lib/moved.JPG")));
}

// Onto a full disk (another file system) neither a copy nor a move leaves anything in the
// destination, and the source stays whole; once there is room the move is a copy whose source is
// gone. A move whose source cannot be removed takes its copy back.
TEST(DurableFiles, AnotherFileSystemFullOrLocked)
{
    lumoratest::FullDisk disk(256);
    LUMORA_REQUIRE_FULL_DISK(disk);
    QTemporaryDir dir;
    const QString source = dir.filePath("IMG_2.JPG");
    const QByteArray content = pattern(200 * 1024);
    writeBytes(source, content);
    ASSERT_FALSE(sameDevice(source, disk.path()));

    disk.fill();
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        errno = 0;
        EXPECT_FALSE(move ? marlet::moveFileDurably(source, disk.filePath("IMG_2.JPG"))
                          : marlet::copyFileDurably(source, disk.filePath("IMG_2.JPG")));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(disk.entries(), QStringList());
        EXPECT_EQ(readBytes(source), content);
    }
    disk.empty();
    ASSERT_TRUE(marlet::moveFileDurably(source, disk.filePath("IMG_2.JPG")));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(readBytes(disk.filePath("IMG_2.JPG")), content);

    // Back to a folder this process may not change: the copy would be a second place.
    QDir().mkpath(dir.filePath("locked"));
    const QString kept = dir.filePath("locked/IMG_3.JPG");
    writeBytes(kept, content);
    lumoratest::LockedFolder locked(dir.filePath("locked"));
    LUMORA_REQUIRE_LOCKED(locked);
    EXPECT_FALSE(marlet::moveFileDurably(kept, disk.filePath("IMG_3.JPG")));
    EXPECT_EQ(readBytes(kept), content);
    EXPECT_EQ(disk.entries(), QStringList{"IMG_2.JPG"});
}

// A batch of copies and of moves gives each file what its own call would: done, or its error with
// nothing left of it (a taken name untouched, a missing source), and onto a full disk of another
// file system the files that fit, each whole, the others still in their sources.
TEST(DurableFiles, BatchesGiveEachFileItsOwnOutcome)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("src"));
    QDir().mkpath(dir.filePath("lib"));
    QList<QByteArray> contents;
    for (int i = 0; i < 12; ++i) {
        contents << pattern(20000 + i * 977);
        writeBytes(dir.filePath(QString("src/%1.JPG").arg(i)), contents.last());
    }
    writeBytes(dir.filePath("lib/taken.JPG"), "taken");
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        QList<marlet::DurableTransfer> batch;
        for (int i = 0; i < 10; ++i)
            batch.append({dir.filePath(QString("src/%1.JPG").arg(i)), dir.filePath(QString("lib/%1-%2.JPG").arg(move).arg(i))});
        batch[3].destination = dir.filePath("lib/taken.JPG");
        batch[7].source = dir.filePath("src/missing.JPG");
        marlet::transferDurably(batch, move);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(batch[i].done, i != 3 && i != 7);
            if (i == 3 || i == 7) {
                EXPECT_EQ(batch[i].error, i == 3 ? EEXIST : ENOENT);
                continue;
            }
            EXPECT_EQ(readBytes(batch[i].destination), contents[i]);
            EXPECT_EQ(QFileInfo::exists(batch[i].source), !move);
        }
        EXPECT_EQ(readBytes(dir.filePath("lib/taken.JPG")), QByteArray("taken"));
        EXPECT_EQ(readBytes(dir.filePath("src/3.JPG")), contents[3]);
    }
    for (const QString &name : everything(dir.filePath("lib")))
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();

    lumoratest::FullDisk disk(96);
    LUMORA_REQUIRE_FULL_DISK(disk);
    QList<marlet::DurableTransfer> batch;
    for (int i = 0; i < 12; ++i) {
        const QString source = dir.filePath(QString("src/%1.JPG").arg(i));
        if (!QFileInfo::exists(source))
            writeBytes(source, contents[i]);
        batch.append({source, disk.filePath(QString("%1.JPG").arg(i))});
    }
    marlet::transferDurably(batch, true);
    int done = 0;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        if (batch[i].done) {
            ++done;
            EXPECT_EQ(readBytes(batch[i].destination), contents[i]);
            EXPECT_FALSE(QFileInfo::exists(batch[i].source));
        } else {
            EXPECT_EQ(batch[i].error, ENOSPC);
            EXPECT_EQ(readBytes(batch[i].source), contents[i]);
            EXPECT_FALSE(QFileInfo::exists(batch[i].destination));
        }
    }
    // How many fit depends on how the side-by-side copies shared the space.
    EXPECT_LT(done, 12);
    for (const QString &name : disk.entries())
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

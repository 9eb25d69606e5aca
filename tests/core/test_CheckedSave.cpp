#include "CheckedSave.h"

#include "FullDisk.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

using lumoratest::FullDisk;

// A whole write replaces the file and leaves nothing else in the folder; a folder that does not
// exist fails with the reason and makes nothing.
TEST(CheckedSave, WritesWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    QString error;
    ASSERT_TRUE(checkedsave::writeWhole(path, "old", error)) << error.toStdString();
    ASSERT_TRUE(checkedsave::writeWhole(path, "new text", error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new text"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.txt")});

    EXPECT_FALSE(checkedsave::writeWhole(dir.filePath(QStringLiteral("missing/file.txt")), "x", error));
    EXPECT_FALSE(error.isEmpty());
}

// On a full disk every size of file fails with the system's reason and keeps the old bytes: the
// small ones fail only at the flush that QSaveFile::commit() would have ignored, the large ones
// in the write itself. A streamed writer committing through the helper fails the same way.
TEST(CheckedSave, FullDiskKeepsTheOriginal)
{
    FullDisk disk;
    LUMORA_REQUIRE_FULL_DISK(disk);
    for (const int size : {1, 100, 16383, 16384, 40000}) {
        SCOPED_TRACE(size);
        lumoratest::expectRefusedWhenFull(disk, QStringLiteral("whole"), "original bytes",
                                          [size](const QString &path, QString &error) {
                                              const bool written =
                                                  checkedsave::writeWhole(path, QByteArray(size, 'n'), error);
                                              EXPECT_TRUE(error.contains(QStringLiteral("space"), Qt::CaseInsensitive))
                                                  << error.toStdString();
                                              return written;
                                          });
    }
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("streamed"), "original", [](const QString &path, QString &error) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QDataStream stream(&file);
        stream << QByteArray(200, 's');
        return checkedsave::commit(file, error);
    });
}

// A write the system cuts short (here the process's file size limit, as an I/O error part way
// would) fails with the system's reason, strerror's text, for a file kept in the write buffer and
// for one written past it; the target keeps its old bytes and no temporary stays.
TEST(CheckedSave, AWriteCutShortNamesTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QString error;
    ASSERT_TRUE(checkedsave::writeWhole(path, "old page", error)) << error.toStdString();
    for (const int size : {3000, 40000}) {
        SCOPED_TRACE(size);
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        auto *const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, before.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const bool written = checkedsave::writeWhole(path, QByteArray(size, 'p'), error);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(written);
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("old page"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.html")});
    }
}

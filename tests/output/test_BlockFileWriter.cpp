// The TIFF output's block writer: what it leaves in the file is what a plain model of the writes
// holds (appends across blocks, a fix-up at the start, a read-back in between), and a full disk
// is reported with the system's reason.

#include "BlockFileWriter.h"

#include "FullDisk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace {

TEST(BlockFileWriter, TheFileHoldsEveryWriteInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("out.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    QByteArray model;
    const auto put = [&model](long long offset, const QByteArray &bytes) {
        if (model.size() < offset + bytes.size())
            model.resize(offset + bytes.size(), '\0');
        model.replace(offset, bytes.size(), bytes);
    };
    QRandomGenerator random(1339);
    {
        // Small blocks and a short queue, so that the producer waits for the disk too.
        BlockFileWriter writer(file.handle(), 4096, 2);
        const QByteArray header("II*\0\0\0\0\0", 8);
        ASSERT_TRUE(writer.write(0, header.constData(), std::size_t(header.size())));
        put(0, header);
        for (int line = 0; line < 200; ++line) {
            QByteArray bytes(int(random.bounded(1, 9000)), Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random.bounded(256));
            const long long at = writer.size();
            ASSERT_TRUE(writer.write(at, bytes.constData(), std::size_t(bytes.size())));
            put(at, bytes);
            if (line == 100) {
                // A read in between sees everything written before it.
                QByteArray back(64, '\0');
                EXPECT_EQ(writer.read(at, back.data(), 64), std::min<long long>(64, bytes.size()));
                EXPECT_EQ(back.left(std::min<int>(64, int(bytes.size()))), bytes.left(64));
            }
        }
        // The directory's offset goes into the header at the end, over bytes written long before.
        const QByteArray offset("\x10\x20\x30\x40", 4);
        ASSERT_TRUE(writer.write(4, offset.constData(), 4));
        put(4, offset);
        EXPECT_EQ(writer.size(), model.size());
        QString reason;
        EXPECT_TRUE(writer.finish(reason)) << reason.toStdString();
        EXPECT_FALSE(writer.write(writer.size(), "x", 1)) << "a write after finish";
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);
}

TEST(BlockFileWriter, AFullDiskGivesItsReason)
{
    lumoratest::FullDisk disk(256);
    LUMORA_REQUIRE_FULL_DISK(disk);
    QFile file(disk.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    BlockFileWriter writer(file.handle(), 65536, 2);
    const QByteArray block(65536, 'b');
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i)
        refused = !writer.write(writer.size(), block.constData(), std::size_t(block.size()));
    QString reason;
    EXPECT_FALSE(writer.finish(reason));
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

} // namespace

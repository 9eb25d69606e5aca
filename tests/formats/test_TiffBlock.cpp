#include "TiffBlock.h"

#include "TestSupport.h"
#include "TiffTestFiles.h"
#include "Tiffer.h"
#include "tif_qt.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

using lumoratest::TiffBytes;

namespace {

QString tiffdump(const QByteArray &file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("block.tif"));
    lumoratest::writeBytes(path, file);
    return QString::fromLatin1(lumoratest::runTool(QStringLiteral("tiffdump"), {path}));
}

quint32 word32(const QByteArray &bytes, qsizetype at, bool big)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

} // namespace

TEST(TiffBlockWriter, AnEmptyDirectoryIsFourteenBytes)
{
    EXPECT_EQ(TiffBlockWriter(false).block(), QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14));
    EXPECT_EQ(TiffBlockWriter(true).block(), QByteArray("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14));
}

TEST(TiffBlockWriter, EntriesInTagOrderWithValuesAtEvenOffsetsAsTiffdumpReadsThem)
{
    if (!lumoratest::haveTool(QStringLiteral("tiffdump")))
        GTEST_SKIP() << "tiffdump not installed";
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TiffBlockWriter block(big);
        block.setAscii(36867, "2024:01:02 03:04:05");
        block.setShort(34855, 400);
        block.setAscii(271, "Make"); // 5 bytes with the NUL: an odd length before the next value
        block.setRationals(33437, {{28, 10}});
        block.setSignedRationals(37380, {{-1, 3}});
        block.setBytes(36864, TIFF_UNDEFINED, "0220");
        block.setShort(34855, 800); // set again: the later value stands
        block.setLong(40962, 70000);
        block.setShorts(258, {8, 8, 8});
        const QByteArray bytes = block.block();
        EXPECT_EQ(block.entryCount(), 8);

        const QString dump = tiffdump(bytes);
        EXPECT_TRUE(dump.contains(QStringLiteral("Directory 0: offset 8 (0x8) next 0 (0)"))) << dump.toStdString();
        const char *lines[] = {"BitsPerSample (258) SHORT (3) 3<8 8 8>",
                               "Make (271) ASCII (2) 5<Make\\0>",
                               "33437 (0x829d) RATIONAL (5) 1<2.8>",
                               "34855 (0x8827) SHORT (3) 1<800>",
                               "36864 (0x9000) UNDEFINED (7) 4<0x30 0x32 0x32 0x30>",
                               "36867 (0x9003) ASCII (2) 20<2024:01:02 03:04:05\\0>",
                               "37380 (0x9204) SRATIONAL (10) 1<-0.333333>",
                               "40962 (0xa002) LONG (4) 1<70000>"};
        for (const char *line : lines)
            EXPECT_TRUE(dump.contains(QLatin1String(line))) << line << "\n" << dump.toStdString();
        // In ascending tag order, each value offset even.
        int previous = -1;
        for (int i = 0; i < 8; ++i) {
            const qsizetype at = 10 + 12 * i;
            const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
            const int tag = big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
            EXPECT_GT(tag, previous);
            previous = tag;
        }
        EXPECT_EQ(word32(bytes, 10 + 12 * 1 + 8, big) % 2, 0u) << "Make's text";
        EXPECT_EQ(word32(bytes, 10 + 12 * 2 + 8, big) % 2, 0u) << "the rational after it";
        // The exact pair, unreduced.
        const quint32 fnumber = word32(bytes, 10 + 12 * 2 + 8, big);
        EXPECT_EQ(word32(bytes, fnumber, big), 28u);
        EXPECT_EQ(word32(bytes, fnumber + 4, big), 10u);
    }
}

TEST(TiffFixOffsets, MovesTheOffsetsOfEntriesWhoseValuesDoNotFitAndNothingElse)
{
    const struct
    {
        const char *name;
        uint16_t type;
        uint32_t count;
        bool moved;
    } cases[] = {
        {"3 characters and the NUL", TIFF_ASCII, 4, false},
        {"5 characters", TIFF_ASCII, 5, true},
        {"one SHORT", TIFF_SHORT, 1, false},
        {"two SHORTs", TIFF_SHORT, 2, false},
        {"three SHORTs", TIFF_SHORT, 3, true},
        {"one LONG", TIFF_LONG, 1, false},
        {"one RATIONAL", TIFF_RATIONAL, 1, true},
        {"one DOUBLE", TIFF_DOUBLE, 1, true},
        // count x 8 is 2^32: a product in 32 bits would wrap to 0 and leave it.
        {"2^29 RATIONALs", TIFF_RATIONAL, 0x20000000u, true},
        {"an unknown type", 99, 100, false},
    };
    for (const bool big : {false, true}) {
        const TiffBytes b(big);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            QByteArray block = QByteArray(big ? "MM" : "II", 2) + b.u16({42}) + b.u32({8}) + b.u16({1}) +
                               b.u16({700, c.type}) + b.u32({c.count, 0xFFFFFFF0u}) + b.u32({0});
            const QByteArray before = block;
            tiffFixOffsets(reinterpret_cast<uchar *>(block.data()), std::size_t(block.size()), 0x20);
            EXPECT_EQ(word32(block, 18, big), c.moved ? 0x10u : 0xFFFFFFF0u) << "moved modulo 2^32";
            EXPECT_EQ(block.left(18), before.left(18));
            EXPECT_EQ(block.right(4), before.right(4)) << "the next-directory offset";
        }
    }
}

TEST(TiffFixOffsets, ReadsOnlyWholeEntriesInsideTheBuffer)
{
    const TiffBytes b(false);
    // Two entries declared, 0x7FFF in the second case, the second entry cut off.
    for (const uint16_t declared : {uint16_t(2), uint16_t(0x7FFF), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(declared);
        QByteArray block = QByteArray("II", 2) + b.u16({42}) + b.u32({8}) + b.u16({declared}) + b.u16({270, 2}) +
                           b.u32({10, 100}) + b.u16({271, 2}) + b.u32({10});
        const QByteArray cut = block;
        tiffFixOffsets(reinterpret_cast<uchar *>(block.data()), std::size_t(block.size()), 8);
        // A count above 0x7FFF is negative and moves nothing.
        EXPECT_EQ(word32(block, 18, false), declared == 0xFFFF ? 100u : 108u);
        EXPECT_EQ(block.mid(22), cut.mid(22));
    }
    // Buffers too short for a count.
    QByteArray tiny("II*\0\x08\0\0\0\x01", 9);
    tiffFixOffsets(reinterpret_cast<uchar *>(tiny.data()), std::size_t(tiny.size()), 8);
    EXPECT_EQ(tiny, QByteArray("II*\0\x08\0\0\0\x01", 9));
    tiffFixOffsets(nullptr, 100, 8);
}

TEST(AppendTiffBlock, PutsTheDirectoryAtAnEvenEndWithItsValuesMoved)
{
    for (const int extra : {0, 1, 6}) {
        SCOPED_TRACE(extra);
        QByteArray file;
        QBuffer device(&file);
        device.open(QIODevice::ReadWrite);
        TIFF *output = TIFFQtOpenBorrowed(&device, "out", "wb");
        ASSERT_NE(output, nullptr);
        device.seek(device.size());
        device.write(QByteArray(extra, 'x'));
        TiffBlockWriter block(true);
        block.setAscii(270, "a description");
        block.setShort(274, 6);
        const uint64_t at = appendTiffBlock(output, block.block());
        const qint64 end = 8 + extra;
        EXPECT_EQ(at, uint64_t(end + end % 2));
        EXPECT_EQ(file.size(), qint64(at) + block.block().size() - 8);
        // The appended directory reads as one of the file.
        Tiffer::Ifd ifd(device, uint32_t(at), 0, false, 0);
        ifd.parse({270, 274}, false);
        QByteArray text;
        ifd.read(270, text, false);
        EXPECT_EQ(text, QByteArray("a description", 14));
        EXPECT_EQ(ifd.value(274).toInt(), 6);
        TIFFClose(output);
    }
}

TEST(TiffFixExif, RewritesTheExifPointerOfTheFirstDirectoryInPlace)
{
    for (const bool withPointer : {true, false}) {
        SCOPED_TRACE(withPointer);
        QByteArray file;
        {
            QBuffer device(&file);
            device.open(QIODevice::WriteOnly);
            TIFF *writer = TIFFQtOpenBorrowed(&device, "out", "wl");
            TIFFSetField(writer, TIFFTAG_IMAGEWIDTH, 1);
            TIFFSetField(writer, TIFFTAG_IMAGELENGTH, 1);
            TIFFSetField(writer, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(writer, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            if (withPointer)
                TIFFSetField(writer, TIFFTAG_EXIFIFD, uint64_t(12345));
            unsigned char pixel = 0;
            TIFFWriteScanline(writer, &pixel, 0, 0);
            TIFFClose(writer);
        }
        QBuffer device(&file);
        device.open(QIODevice::ReadWrite);
        TIFF *handle = TIFFQtOpenBorrowed(&device, "in", "r");
        ASSERT_NE(handle, nullptr);
        device.seek(3);
        EXPECT_EQ(tiffFixExif(handle, 777), withPointer);
        EXPECT_EQ(device.pos(), 3) << "the stream position is put back";
        TIFFClose(handle);
        Tiffer tiffer(device, 0);
        tiffer.ifd(0)->parse({34665}, false);
        EXPECT_EQ(tiffer.ifd(0)->value(34665).toUInt(), withPointer ? 777u : 0u);
    }
    EXPECT_FALSE(tiffFixExif(nullptr, 1));
}

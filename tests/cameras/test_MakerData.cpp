/*
 * Builds maker-note directories byte by byte, runs them through MakerData and compares the decoded
 * tags with the values that went in. number16() and number32() encode single fields, makerNote()
 * joins them into a directory, and the tests pass that buffer to parse() with its file position, a
 * swap flag, a path and a directory offset. A parser gets its wanted tags when constructed and
 * fills tagData() in parse(). The last test follows a real raw file down to its maker note and
 * takes exiftool's answer as the reference.
 */
#include "MakerData.h"

#include "MessageCapture.h"
#include "TestSupport.h"
#include "Tiffer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One maker-note entry: data of up to 4 bytes sits in the value field, longer data after the
// directory (or where `offset` says, when it is set).
struct Entry
{
    quint16 tag;
    quint16 type;
    // Counts elements of the type, not bytes: one rational has count 1 and 8 bytes of data.
    // makerNote() writes it as given, without comparing it with data.
    quint32 count;
    QByteArray data;
    // Negative means unset. From 0 up it is written as the entry's pointer and makerNote() leaves
    // data out, which lets an entry point at bytes that do not exist.
    qint64 offset = -1;
};

// Numbers in the directory's byte order.
QByteArray number16(quint16 v, bool big)
{
    QByteArray b(2, 0);
    big ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
    return b;
}
QByteArray number32(quint32 v, bool big)
{
    QByteArray b(4, 0);
    big ? qToBigEndian(v, b.data()) : qToLittleEndian(v, b.data());
    return b;
}

// A directory at the buffer's start, its long data after it; offsets count from filePosition.
QByteArray makerNote(const QList<Entry> &entries, bool big, quint32 filePosition)
{
    QByteArray directory = number16(quint16(entries.size()), big);
    QByteArray data;
    // The 2-byte count and 12 bytes for each entry (tag 2, type 2, count 4, value 4) come before
    // the long data. Ten entries give 2 + 120 = 122, so at file position 1000 the first long value
    // has offset 1122.
    const int dataStart = 2 + 12 * int(entries.size());
    for (const Entry &e : entries) {
        directory += number16(e.tag, big) + number16(e.type, big) + number32(e.count, big);
        if (e.offset >= 0) {
            directory += number32(quint32(e.offset), big);
        } else if (e.data.size() <= 4) {
            // Short data fills the field from its first byte and the zeros follow, in either byte
            // order: a big-endian 16-bit 5 is 00 05 00 00.
            directory += e.data + QByteArray(4 - e.data.size(), 0);
        } else {
            directory += number32(filePosition + quint32(dataStart + data.size()), big);
            data += e.data;
        }
    }
    return directory + data;
}

// parse() is told whether to swap, not which order the data has, so the data's order is compared
// with this.
const bool kHostBig = QSysInfo::ByteOrder == QSysInfo::BigEndian;

TEST(MakerData, ValuesAndArraysInBothByteOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const quint32 position = 1000;
        QByteArray shorts = number16(1, big) + number16(300, big) + number16(65535, big);
        QByteArray rational = number32(28, big) + number32(10, big);
        QByteArray doubleBytes(8, 0);
        const double one = 1.0;
        quint64 bits;
        std::memcpy(&bits, &one, 8);
        big ? qToBigEndian(bits, doubleBytes.data()) : qToLittleEndian(bits, doubleBytes.data());
        QByteArray floatBytes = number32(0x3FC00000u, big); // 1.5f
        // Tag 4's 5 bytes push tag 5's double to the odd offset 1141, so the decoding can't count
        // on aligned data. Tag 2 is -2, which is FF FE in big-endian order.
        const QList<Entry> entries = {
            {1, MakerData::kUShort, 3, shorts},
            {2, MakerData::kSShort, 1, big ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2)},
            {3, MakerData::kURational, 1, rational},
            {4, MakerData::kUndefined, 5, QByteArray("\x01\x02\x03\x04\x05", 5)},
            {5, MakerData::kDouble, 1, doubleBytes},
            {6, MakerData::kFloat, 1, floatBytes},
            {7, MakerData::kAscii, 6, QByteArray("Hello\0", 6)},
            {8, MakerData::kUInt, 1, number32(3648, big)},
            {9, MakerData::kAscii, 1, QByteArray(1, 0)},
            {10, MakerData::kUByte, 1, QByteArray("\x07", 1)},
        };
        const QByteArray note = makerNote(entries, big, position);
        MakerData parser({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        parser.parse(reinterpret_cast<const unsigned char *>(note.constData()), unsigned(note.size()), position,
                     big != kHostBig, QString(), 0);
        const auto &tags = parser.tagData();

        ASSERT_TRUE(tags.contains(1));
        EXPECT_EQ(tags[1]->type(), MakerData::kUShort);
        EXPECT_EQ(tags[1]->size(), 3);
        // The array is read as plain quint16, so parse() must already have put its elements into
        // the host's order.
        const auto *values = reinterpret_cast<const quint16 *>(tags[1]->data());
        EXPECT_EQ(values[0], 1);
        EXPECT_EQ(values[1], 300);
        EXPECT_EQ(values[2], 65535);

        ASSERT_TRUE(tags.contains(2));
        EXPECT_EQ(tags[2]->variant().value<short>(), -2);

        ASSERT_TRUE(tags.contains(3));
        EXPECT_EQ(tags[3]->type(), MakerData::kURational);
        // size() counts single numbers here: the one rational is held as two 32-bit values,
        // numerator first.
        EXPECT_EQ(tags[3]->size(), 2);
        const auto *pair = reinterpret_cast<const quint32 *>(tags[3]->data());
        EXPECT_EQ(pair[0], 28u);
        EXPECT_EQ(pair[1], 10u);

        ASSERT_TRUE(tags.contains(4));
        EXPECT_EQ(tags[4]->type(), MakerData::kUndefined);
        EXPECT_EQ(tags[4]->bytes(), QByteArray("\x01\x02\x03\x04\x05", 5));

        ASSERT_TRUE(tags.contains(5));
        EXPECT_EQ(tags[5]->variant().toDouble(), 1.0);
        ASSERT_TRUE(tags.contains(6));
        EXPECT_EQ(tags[6]->variant().toFloat(), 1.5f);
        ASSERT_TRUE(tags.contains(7));
        EXPECT_EQ(tags[7]->bytes(), QByteArray("Hello\0", 6));
        ASSERT_TRUE(tags.contains(8));
        EXPECT_EQ(tags[8]->variant().toUInt(), 3648u);
        EXPECT_FALSE(tags.contains(9)); // a one-character text holds only its terminator
        ASSERT_TRUE(tags.contains(10));
        EXPECT_EQ(tags[10]->variant().value<unsigned char>(), 7);
    }
}

TEST(MakerData, DataOutsideTheBufferComesFromTheFileOrIsSkipped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file starts with 64 filler bytes, so the offsets in the note are true file offsets. The
    // directory takes 2 + 3 * 12 = 38 bytes: tag 1's data is at 102 and tag 3's at 110, since tag
    // 2 adds none.
    const quint32 position = 64;
    const QList<Entry> entries = {
        {1, MakerData::kUInt, 2, number32(11, false) + number32(22, false)},
        {2, MakerData::kUndefined, 8, QByteArray(), 1 << 20}, // past the buffer and the file
        {3, MakerData::kUShort, 4, number16(1, false) + number16(2, false) + number16(3, false) + number16(4, false)},
    };
    const QByteArray note = makerNote(entries, false, position);
    const QString path = dir.filePath(QStringLiteral("note.bin"));
    lumoratest::writeBytes(path, QByteArray(int(position), 'x') + note);
    // Only the directory is in memory, and its file position is not known: every entry longer
    // than its value field is read from the file.
    const QByteArray directoryOnly = note.left(2 + 12 * 3);

    lumoratest::MessageCapture messages;
    MakerData parser({1, 2, 3});
    parser.parse(reinterpret_cast<const unsigned char *>(directoryOnly.constData()), unsigned(directoryOnly.size()),
                 MakerData::kUnknownPosition, false, path, 0);
    const auto &tags = parser.tagData();
    ASSERT_TRUE(tags.contains(1));
    EXPECT_EQ(tags[1]->bytes(), number32(11, false) + number32(22, false));
    EXPECT_FALSE(tags.contains(2));
    // An unreadable entry costs only itself: a message names it, and tag 3 behind it is still
    // read.
    EXPECT_TRUE(messages.contains(QStringLiteral("tag = 2")));
    ASSERT_TRUE(tags.contains(3));
    EXPECT_EQ(tags[3]->size(), 4);

    // An empty wanted set parses nothing.
    MakerData none({});
    none.parse(reinterpret_cast<const unsigned char *>(note.constData()), unsigned(note.size()), position, false, path, 0);
    EXPECT_TRUE(none.tagData().isEmpty());
}

TEST(MakerData, ADirectoryLongerThanItsBufferEndsAtTheLastWholeEntry)
{
    const QList<Entry> entries = {
        {1, MakerData::kUShort, 1, number16(5, false)},
        {2, MakerData::kUShort, 1, number16(6, false)},
        {3, MakerData::kUShort, 1, number16(7, false)},
    };
    // The count still says 3, but 32 of the 38 bytes remain and the third entry has only 6 of its
    // 12.
    const QByteArray note = makerNote(entries, false, 0).left(2 + 12 * 2 + 6);
    MakerData parser({1, 2, 3});
    parser.parse(reinterpret_cast<const unsigned char *>(note.constData()), unsigned(note.size()), 0, false, QString(), 0);
    EXPECT_EQ(parser.tagData().keys(), (QList<unsigned short>{1, 2}));
    // A directory offset past the buffer reads nothing.
    parser.parse(reinterpret_cast<const unsigned char *>(note.constData()), unsigned(note.size()), 0, false, QString(),
                 unsigned(note.size()));
    // This parser held tags 1 and 2 after the first call, so the empty result also shows that
    // parse() drops what an earlier call found.
    EXPECT_TRUE(parser.tagData().isEmpty());
}

TEST(MakerData, ThePanasonicMakerNoteGivesTheImageSizeExiftoolShows)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QString path = lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Panasonic.rw2");
    const QStringList expected =
        QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"),
                                              {"-n", "-s3", "-PanasonicImageWidth", "-PanasonicImageHeight", path}))
            .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(expected, (QStringList{"3648", "2736"}));

    // The maker note is in the EXIF block of the embedded JPEG (tag 46), 12 bytes into it; its
    // offsets count from that block's TIFF header.
    QFile file(path);
    Tiffer raw(file, 0);
    Tiffer::Ifd &rawFirst = *raw.ifd(0);
    rawFirst.parse({46}, false);
    ASSERT_TRUE(rawFirst.contains(46));
    // The 12 bytes are the JPEG start marker (2), the APP1 marker (2), its length (2) and the six
    // bytes Exif 00 00. The TIFF header follows, and this second Tiffer counts its offsets from
    // there.
    Tiffer embedded(file, rawFirst.dataOffset(rawFirst.offset(46)) + 12);
    Tiffer::Ifd &first = *embedded.ifd(0);
    first.parse({34665}, false);
    // Tag 34665 points to the EXIF directory relative to the embedded TIFF header, so base offset
    // and byte order come from embedded and not from the outer raw file.
    Tiffer::Ifd exif(file, first.value(34665).toUInt(), embedded.baseOffset(), embedded.littleEndian(), 0);
    exif.parse({37500}, false);
    QByteArray note;
    ASSERT_GT(exif.read(37500, note, false), 12);
    ASSERT_TRUE(note.startsWith(QByteArray("Panasonic\0\0\0", 12)));
    MakerData parser({0x4B, 0x4C});
    // The position is the note's offset from the embedded TIFF header, the origin its entries
    // count from. The negation binds first, so the flag means "data is big-endian" != kHostBig.
    // The final 12 skips the name header checked above.
    parser.parse(reinterpret_cast<const unsigned char *>(note.constData()), unsigned(note.size()), exif.offset(37500),
                 !embedded.littleEndian() != kHostBig, path, 12);
    ASSERT_TRUE(parser.tagData().contains(0x4B));
    ASSERT_TRUE(parser.tagData().contains(0x4C));
    EXPECT_EQ(QString::number(parser.tagData()[0x4B]->variant().toUInt()), expected[0]);
    EXPECT_EQ(QString::number(parser.tagData()[0x4C]->variant().toUInt()), expected[1]);
}

} // namespace

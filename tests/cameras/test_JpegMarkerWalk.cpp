/*
 * Feeds JpegMarkerWalk short streams written in hex and one encoded JPEG, and checks what it
 * reports of them. Walked opens a buffer over its own copy of the bytes and builds the walk on it;
 * markersOf reduces the segments to a list that compares in one step. The encoded JPEG carries a
 * split ICC profile and an XMP packet, and one byte of it is then changed to break the profile's
 * sequence.
 */
#include "JpegMarkerWalk.h"

#include "JpegTestFiles.h"
#include "TestSupport.h"
#include "iccjpeg.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

struct Walked
{
    // The buffer reads the member, not the argument, and the walk is made only once the buffer is
    // open, hence the pointer. Members are destroyed in reverse order, so the bytes and the buffer
    // outlive the walk; keep them in this order.
    explicit Walked(const QByteArray &bytes) : data(bytes), buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        walk = std::make_unique<JpegMarkerWalk>(buffer);
    }
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<JpegMarkerWalk> walk;
};

QList<int> markersOf(const JpegMarkerWalk &walk)
{
    QList<int> markers;
    for (const JpegMarkerWalk::Segment &s : walk.segments())
        markers << s.marker;
    return markers;
}

TEST(JpegMarkerWalk, SegmentsFillBytesAndStrayBytes)
{
    struct Case
    {
        const char *what;
        const char *bytes;
        bool isJpeg, complete;
        QList<int> markers;
        int width, height;
    };
    // A segment's length counts its own two bytes: 0004 leaves two of payload, and 0001 is
    // impossible. A frame header gives the height before the width, so 0010 0020 is 32 wide and 16
    // high. Restart and end-of-image markers are not listed, and reaching a scan or the end of
    // image makes the walk complete.
    const Case cases[] = {
        {"plain", "FFD8 FFE0 0004 AAAA FFC0 000B 08 0010 0020 01 011100 FFDA 0002 1234", true, true,
         {0xE0, 0xC0, 0xDA}, 32, 16},
        {"fill bytes, stray bytes and a restart marker before a segment",
         "FFD8 FFFFFF E1 0003 00 123456 FFD0 FFC2 000B 08 0100 0200 03 000000 FFD9", true, true, {0xE1, 0xC2}, 512, 256},
        {"a segment longer than the stream", "FFD8 FFE1 0003 00 FFE2 0010 00", true, false, {0xE1}, 0, 0},
        {"a length below 2", "FFD8 FFE1 0001", true, false, {}, 0, 0},
        {"ends before a scan", "FFD8 FFE1 0003 00", true, false, {0xE1}, 0, 0},
        {"no start-of-image", "FFE1 0003 00", false, false, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Walked walked(hex(c.bytes));
        EXPECT_EQ(walked.walk->isJpeg(), c.isJpeg);
        EXPECT_EQ(walked.walk->complete(), c.complete);
        EXPECT_EQ(walked.walk->error().isEmpty(), c.complete);
        EXPECT_EQ(markersOf(*walked.walk), c.markers);
        EXPECT_EQ(walked.walk->width(), c.width);
        EXPECT_EQ(walked.walk->height(), c.height);
    }
}

TEST(JpegMarkerWalk, AnIccProfileSplitOverManySegmentsIsJoinedAsExiftoolJoinsIt)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    // 431 kB: seven segments.
    const QByteArray profile = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/icc/iccfree_ITULab.icc"));
    const QByteArray packet("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    const QByteArray jpeg = lumoratest::encodeJpeg([&](j_compress_ptr cinfo) {
        write_icc_profile(cinfo, reinterpret_cast<const JOCTET *>(profile.constData()), unsigned(profile.size()));
        write_xmp_profile(cinfo, reinterpret_cast<const JOCTET *>(packet.constData()), unsigned(packet.size()));
    });
    const Walked walked(jpeg);
    EXPECT_TRUE(walked.walk->complete());
    EXPECT_EQ(markersOf(*walked.walk).count(0xE2), 7);
    EXPECT_EQ(walked.walk->iccProfile(), profile);
    EXPECT_EQ(walked.walk->xmpPacket(), packet);
    EXPECT_EQ(walked.walk->width(), 16);
    qint64 position = 0, length = 0;
    EXPECT_FALSE(walked.walk->exifBlock(position, length));

    if (lumoratest::haveTool(QStringLiteral("exiftool"))) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("icc.jpg"));
        lumoratest::writeBytes(path, jpeg);
        EXPECT_EQ(lumoratest::runTool(QStringLiteral("exiftool"), {"-b", "-ICC_Profile", path}), profile);
    }

    // One segment of the sequence missing, or twice: no profile.
    QByteArray missing = jpeg;
    // The signature is 11 characters and a zero, then the segment's number, so byte 12 of the
    // match holds the 3. The length 13 is spelled out because a C string would end at the zero.
    // Writing 2 there repeats the second segment; 9 lies beyond the count of seven.
    const qsizetype third = missing.indexOf(QByteArray("ICC_PROFILE\0\x03", 13));
    ASSERT_GT(third, 0);
    missing[third + 12] = 2;
    EXPECT_TRUE(Walked(missing).walk->iccProfile().isEmpty());
    missing[third + 12] = 9;
    EXPECT_TRUE(Walked(missing).walk->iccProfile().isEmpty());
}

} // namespace

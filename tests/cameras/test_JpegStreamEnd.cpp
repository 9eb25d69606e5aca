#include "JpegStreamEnd.h"

#include "BufferedPointer.h"
#include "CameraTestSupport.h"
#include "GenericJpegReader.h"
#include "HostileFiles.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

#include <sys/resource.h>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out.append(char(value));
    return out;
}

// A segment with its marker, length and payload.
QByteArray segment(int marker, const QByteArray &payload)
{
    const int length = int(payload.size()) + 2;
    return bytes({0xFF, marker, length >> 8, length & 0xFF}) + payload;
}

qint64 endOf(const QByteArray &stream, qint64 from, qint64 limit)
{
    QByteArray copy = stream;
    QBuffer device(&copy);
    EXPECT_TRUE(device.open(QIODevice::ReadOnly));
    return jpegStreamEnd(device, from, limit);
}

} // namespace

// Streams laid out by hand, each with its end-of-image marker where the case puts it: the end is
// just after that marker whatever comes before it in entropy-coded data (stuffed zeros, restart
// markers, fill bytes) or in a segment's payload (0xFF 0xD9 inside a table), and whatever follows
// it; a stream without one, or whose end lies past the limit, has none.
TEST(JpegStreamEnd, TheEndIsJustAfterTheEndOfImageMarkerOfTheStream)
{
    const QByteArray entropy = bytes({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD7, 0x78});
    // A table whose bytes read as an end-of-image marker; its length says they are table bytes.
    const QByteArray table = segment(0xC4, bytes({0x10, 0xFF, 0xD9, 0x00, 0xFF, 0xD9}));
    const QByteArray scan = segment(0xDA, bytes({0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}));
    const QByteArray eoi = bytes({0xFF, 0xD9});
    const QByteArray trailer = QByteArray(5000, '\0') + bytes({0xFF, 0xD9}) + "trailer";
    struct Case {
        const char *what;
        QByteArray stream; // read from its first byte, the end of a first scan's header
        qint64 end;        // -1: none
        qint64 limit = -1; // -1: the whole stream
    };
    const QByteArray baseline = entropy + eoi;
    const QByteArray progressive = entropy + table + scan + entropy + scan + entropy + eoi;
    const QByteArray filled = entropy + bytes({0xFF, 0xFF, 0xFF}) + bytes({0xD9});
    const Case cases[] = {
        {"a baseline scan and its end", baseline + trailer, baseline.size()},
        {"a trailer of zeros and another end after it", baseline + QByteArray(1 << 20, '\0') + eoi, baseline.size()},
        {"tables and scans after the first scan, a table reading 0xFF 0xD9", progressive + trailer, progressive.size()},
        {"fill bytes before the end", filled + trailer, filled.size()},
        {"a stream that stops without its end", entropy + QByteArray(200000, '\0'), -1},
        {"a table cut short by the stream's end", entropy + table.left(5), -1},
        {"an end past the limit", baseline + trailer, -1, baseline.size() - 1},
        {"an end just at the limit", baseline + trailer, baseline.size(), baseline.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(endOf(c.stream, 0, c.limit < 0 ? c.stream.size() : c.limit), c.end);
    }
}

// A small JPEG followed by 10 GiB of holes gives as its raw data and its preview the picture's own
// bytes, in an address space of 1.5 GiB and at once; the whole-file sizes of the holes are never
// asked for.
TEST(JpegStreamEnd, AJpegFollowedByHolesGivesOnlyItsPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 90, 30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG"));
    const QString path = dir.filePath(QStringLiteral("holes.jpg"));
    const QString made = lumoratest::makeHostile(lumoratest::Hostile::JpegThenHoles, path, jpeg);
    if (!made.isEmpty())
        GTEST_SKIP() << "no sparse file here: " << made.toStdString();
    lumoratest::expectEnds(30, [&] {
        const rlimit limit{rlim_t(3) << 29, rlim_t(3) << 29};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
        GenericJpegReader reader{MString(path)};
        EXPECT_EQ(reader.streamExtent(), jpeg.size());
        TBufferedPointer<unsigned char> raw;
        ASSERT_TRUE(reader.extractRawData(raw));
        QByteArray stored(qsizetype(raw.size()), '\0');
        raw.copyTo(reinterpret_cast<unsigned char *>(stored.data()), raw.size());
        EXPECT_TRUE(stored == jpeg);
        char *data = nullptr;
        int length = 0;
        ASSERT_TRUE(reader.extractJpegPreview(&data, &length));
        const std::unique_ptr<char[]> owned(data);
        EXPECT_TRUE(QByteArray(data, length) == jpeg);
    });
}

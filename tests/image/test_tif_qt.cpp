/*
 * Tests TIFF reading and writing through a QIODevice that TIFFQtOpen attaches to libtiff. After a
 * successful open the TIFF handle owns the device and TIFFClose deletes it, so devices are made
 * with new; after a refused open the caller keeps it. The round trips use one pattern: writeRgb16
 * stores the values of sampleAt and readsBackTheSamples compares against the same function.
 * libtiff's error handler is global, so a test that replaces it must put it back, and the last
 * test depends on the installed one.
 */
#include "ImageTestHelpers.h"
#include "MessageCapture.h"
#include "tif_qt.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

constexpr int kWidth = 20, kHeight = 10;

// The largest value, at x = 19, y = 9, c = 2, is 57000 + 4500 + 154 = 61654, so nothing wraps in
// 16 bits.
uint16_t sampleAt(int x, int y, int c) { return uint16_t(x * 3000 + y * 500 + c * 77); }

bool writeRgb16(TIFF *tif)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // 10 rows in strips of 4 give two full strips and a last one of 2 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    std::vector<uint16_t> row(kWidth * 3);
    // The rows go in order from the top, as the strips are compressed while they are filled.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x * 3 + c)] = sampleAt(x, y, c);
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    return true;
}

bool readsBackTheSamples(TIFF *tif)
{
    // Starting from 0 makes a missing size tag fail the comparison below.
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (w != kWidth || h != kHeight)
        return false;
    std::vector<uint16_t> row(kWidth * 3);
    for (int y = 0; y < kHeight; ++y) {
        if (TIFFReadScanline(tif, row.data(), uint32_t(y), 0) < 0)
            return false;
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                if (row[std::size_t(x * 3 + c)] != sampleAt(x, y, c))
                    return false;
    }
    return true;
}

} // namespace

TEST(TiffQtDevice, WritesAFileThatTiffinfoAccepts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rgb16.tif"));
    auto *out = new QFile(path);
    ASSERT_TRUE(out->open(QIODevice::WriteOnly));
    // A QPointer turns null when its object is destroyed, which makes the deletion by TIFFClose
    // visible without touching the freed device.
    QPointer<QFile> watch(out);
    TIFF *tif = TIFFQtOpen(out, "rgb16.tif", "w");
    ASSERT_NE(tif, nullptr);
    ASSERT_TRUE(writeRgb16(tif));
    TIFFClose(tif);
    EXPECT_TRUE(watch.isNull()) << "closing the handle deletes the device";

    // Opened after TIFFClose: deleting the first QFile closed it, so the data has been flushed to
    // the file.
    auto *in = new QFile(path);
    ASSERT_TRUE(in->open(QIODevice::ReadOnly));
    // The m asks libtiff not to map the file into memory, so the data arrives through the read
    // procedure.
    TIFF *back = TIFFQtOpen(in, "rgb16.tif", "rm");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(readsBackTheSamples(back));
    TIFFClose(back);

    const QString tiffinfo = QStandardPaths::findExecutable(QStringLiteral("tiffinfo"));
    if (tiffinfo.isEmpty())
        GTEST_SKIP() << "tiffinfo is not installed";
    QProcess process;
    // -D makes tiffinfo read and decode the image data as well as the tags.
    process.start(tiffinfo, {QStringLiteral("-D"), path});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Errors go to the standard error channel, so both outputs are searched.
    const QString report = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Image Width: 20 Image Length: 10"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Bits/Sample: 16"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Error"))) << report.toStdString();
}

TEST(TiffQtDevice, OffsetsCountFromThePositionAtOpen)
{
    QByteArray bytes(100, 'x');
    auto *out = new QBuffer(&bytes);
    ASSERT_TRUE(out->open(QIODevice::ReadWrite));
    // This position becomes offset 0 of the TIFF. Without that shift the header would overwrite
    // the first of the 100 bytes.
    out->seek(100);
    TIFF *tif = TIFFQtOpen(out, "embedded", "w");
    ASSERT_NE(tif, nullptr);
    ASSERT_TRUE(writeRgb16(tif));
    TIFFClose(tif);
    EXPECT_EQ(bytes.left(100), QByteArray(100, 'x'));

    // The TIFF is a file of its own from byte 100 on...
    QByteArray alone = bytes.mid(100);
    auto *plain = new QBuffer(&alone);
    ASSERT_TRUE(plain->open(QIODevice::ReadOnly));
    TIFF *a = TIFFQtOpen(plain, "alone", "r");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(readsBackTheSamples(a));
    TIFFClose(a);

    // ...and reads in place from a device positioned there.
    auto *inside = new QBuffer(&bytes);
    ASSERT_TRUE(inside->open(QIODevice::ReadOnly));
    inside->seek(100);
    TIFF *b = TIFFQtOpen(inside, "inside", "r");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(readsBackTheSamples(b));
    TIFFClose(b);
}

TEST(TiffQtDevice, RefusedOpenLeavesTheDeviceToTheCaller)
{
    EXPECT_EQ(TIFFQtOpen(nullptr, "none", "r"), nullptr);
    QByteArray junk("this is no TIFF file, only text that goes on for a while");
    // This buffer was never opened. It lives on the stack, so a refused open must not delete it.
    QBuffer closed(&junk);
    EXPECT_EQ(TIFFQtOpen(&closed, "closed", "r"), nullptr);

    auto *device = new QBuffer(&junk);
    ASSERT_TRUE(device->open(QIODevice::ReadOnly));
    TIFFErrorHandler previous = TIFFSetErrorHandler(nullptr);
    EXPECT_EQ(TIFFQtOpen(device, "junk", "r"), nullptr);
    TIFFSetErrorHandler(previous);
    EXPECT_TRUE(device->isOpen());
    // The attempt has read from the device, so the position is set back before checking that it
    // still works.
    device->seek(0);
    EXPECT_EQ(device->read(4), QByteArray("this"));
    delete device;
}

namespace {

// A device whose reads fail from a given position on, as a file on a failing disk does.
class FailingDevice : public QBuffer
{
public:
    FailingDevice(QByteArray *bytes, qint64 failFrom) : QBuffer(bytes), m_failFrom(failFrom) {}

protected:
    qint64 readData(char *data, qint64 size) override
    {
        // A read that starts before m_failFrom is cut short there, and the next one fails. With 6
        // bytes left before that point, a request for 16 gives 6 and then -1.
        return pos() >= m_failFrom ? -1 : QBuffer::readData(data, std::min(size, m_failFrom - pos()));
    }

private:
    qint64 m_failFrom;
};

} // namespace

TEST(TiffQtDevice, ShortAndFailedReadsAreReportedAsTheBytesRead)
{
    // libtiff adds what the read procedure answers to its count before checking it: a -1 would
    // make it clear memory in front of its strip buffer.
    QByteArray whole = imagetest::truncatedTiff(1024);
    // The strip is the last 1024 bytes of the file, with the header and the directory in front of
    // it, so both devices open normally and fail only on pixel data.
    const qint64 stripStart = whole.size() - 1024;
    QByteArray cut = imagetest::truncatedTiff(300);
    struct Case {
        const char *what;
        QBuffer *device;
    } cases[] = {{"cut file", new QBuffer(&cut)}, {"failing device", new FailingDevice(&whole, stripStart + 10)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Unbuffered, so that each read reaches readData at the position asked for, without
        // QIODevice reading ahead over the point of failure.
        ASSERT_TRUE(c.device->open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        lumoratest::MessageCapture quiet;
        TIFF *in = TIFFQtOpen(c.device, c.what, "r");
        ASSERT_NE(in, nullptr);
        std::vector<unsigned char> row(64);
        EXPECT_EQ(TIFFReadScanline(in, row.data(), 0, 0), -1);
        TIFFSeekProc seek = TIFFGetSeekProc(in);
        seek(TIFFClientdata(in), toff_t(stripStart + 20), SEEK_SET);
        char bytes[8];
        // 20 bytes into the strip the cut file still has 280 of its 300 and gives all 8. The
        // failing device stops at 10, and its -1 has to reach libtiff as 0.
        EXPECT_EQ(TIFFGetReadProc(in)(TIFFClientdata(in), bytes, 8), c.device == cases[0].device ? 8 : 0);
        // Uses the device, so it must come before TIFFClose deletes it.
        seek(TIFFClientdata(in), toff_t(c.device->size()), SEEK_SET);
        EXPECT_EQ(TIFFGetReadProc(in)(TIFFClientdata(in), bytes, 8), 0);
        TIFFClose(in);
    }
}

TEST(TiffQtDevice, LibtiffReportsThroughTheMessageHandlerOnceTheLayerIsLoaded)
{
    // Nothing in this test program runs the start-up: the image layer installed the handlers.
    lumoratest::MessageCapture messages;
    QTemporaryDir dir;
    EXPECT_EQ(TIFFOpen(QFile::encodeName(dir.filePath(QStringLiteral("missing.tif"))).constData(), "r"), nullptr);
    TIFFWarning("test", "a warning the program does not show");
    // The failed open gives one line and the warning none, so a count of 1 checks both.
    ASSERT_EQ(messages.lines().size(), 1) << messages.lines().join('\n').toStdString();
    EXPECT_TRUE(messages.lines().first().startsWith(QStringLiteral("TIFF Error: "))) << messages.lines().first().toStdString();
    EXPECT_TRUE(messages.lines().first().contains(QStringLiteral("missing.tif")));
}

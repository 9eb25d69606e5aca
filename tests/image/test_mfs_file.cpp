/*
 * Tests files that live in memory and are addressed by small integer handles, over a buffer of the
 * caller's or one the file allocates and grows itself. A handle goes through open, close and
 * destroy in that order, and only destroy gives the slot back, so each test has to release what it
 * opened or later tests find slots taken. The mfstile functions do the same over a
 * TBufferedPointer. The last tests put libtiff on top through TIFFMemOpen, whose TIFFClose also
 * closes the memory file but leaves the destroy to the caller.
 */
#include "ImageTestHelpers.h"
#include "MessageCapture.h"
#include "mfs_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

using lumoratest::MessageCapture;

void closeAndDestroy(int fd, bool freeBuffer)
{
    // The order matters: mfs_destroy refuses a file that is still open. freeBuffer must be false
    // for a buffer on the stack or inside a container.
    ASSERT_EQ(mfs_close(fd), 0);
    ASSERT_EQ(mfs_destroy(fd, freeBuffer), 0);
}

std::vector<char> sequence(int n)
{
    std::vector<char> v(static_cast<std::size_t>(n));
    // 13 is odd, so the values repeat only after 256 elements and a read from a slightly wrong
    // place shows up. The first ones are 1, 14 and 27.
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = char(i * 13 + 1);
    return v;
}

} // namespace

TEST(MemoryFile, SlotsFreedOnlyByDestroy)
{
    char byte = 0;
    std::vector<int> handles;
    for (int i = 0; i < kMemoryFileSlots; ++i) {
        const int fd = mfs_open(&byte, 1, 1, "r");
        // Expecting handle 0 first means the table must be empty when this test starts.
        ASSERT_EQ(fd, i); // the lowest free slot
        handles.push_back(fd);
    }
    EXPECT_EQ(mfs_open(&byte, 1, 1, "r"), -1);
    EXPECT_EQ(mfs_close(17), 0);
    EXPECT_EQ(mfs_open(&byte, 1, 1, "r"), -1); // closed is not free
    EXPECT_EQ(mfs_destroy(17, false), 0);
    EXPECT_EQ(mfs_open(&byte, 1, 1, "r"), 17);
    // Slot 17 was handed out again just above, so the saved handles are all valid here.
    for (int fd : handles)
        closeAndDestroy(fd, false);
    EXPECT_EQ(byte, 0);
}

TEST(MemoryFile, OpenRules)
{
    char buffer[8] = {};
    EXPECT_EQ(mfs_open(nullptr, 0, 0, "r"), -1);       // reading needs a buffer
    EXPECT_EQ(mfs_open(buffer, 8, 4, "x"), -1);
    EXPECT_EQ(mfs_open(buffer, 8, 4, nullptr), -1);
    EXPECT_EQ(mfs_open(buffer, 8, 9, "r"), -1);        // more data than the buffer holds
    EXPECT_EQ(mfs_open(buffer, -1, 0, "w"), -1);
    // The arguments are the buffer, its capacity, the length of the data in it and the mode.
    // Append mode ignores the 5 bytes announced here.
    const int a = mfs_open(buffer, 8, 5, "a");         // append starts empty
    ASSERT_GE(a, 0);
    EXPECT_EQ(mfs_size(a), 0u);
    closeAndDestroy(a, false);
    const int w = mfs_open(buffer, 8, 5, "w");         // write keeps the data, position 0
    EXPECT_EQ(mfs_size(w), 5u);
    EXPECT_EQ(mfs_tell(w), 0);
    closeAndDestroy(w, false);
    // mfs_size returns an unsigned number, so its failure value is the largest unsigned, not
    // something below zero.
    EXPECT_EQ(mfs_size(w), static_cast<unsigned>(-1)); // a free slot
    EXPECT_EQ(mfs_read(99, buffer, 1), -1);
    EXPECT_EQ(mfs_size(-1), static_cast<unsigned>(-1));
}

TEST(MemoryFile, OwnBufferGrows)
{
    // Without a buffer the file allocates its own, which is allowed for writing and lets it grow
    // beyond the size given here.
    const int fd = mfs_open(nullptr, 0, 0, "w");
    ASSERT_GE(fd, 0);
    const std::vector<char> data = sequence(40000);
    EXPECT_EQ(mfs_write(fd, data.data(), 40000), 40000);
    EXPECT_EQ(mfs_size(fd), 40000u);
    for (int i = 0; i < 100; ++i) // small writes after a growth keep their slack
        EXPECT_EQ(mfs_write(fd, "ab", 2), 2);
    // 40000 bytes and 100 writes of 2.
    EXPECT_EQ(mfs_size(fd), 40200u);

    // A seek past the end raises the logical end, with zeros in between.
    EXPECT_EQ(mfs_lseek(fd, 2, 1), 40202);
    EXPECT_EQ(mfs_size(fd), 40202u);
    EXPECT_EQ(mfs_lseek(fd, 100000, 0), 100000);
    EXPECT_EQ(mfs_write(fd, "z", 1), 1);

    char *bytes = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(mfs_map(fd, &bytes, &length), 0);
    // The z written at offset 100000 makes the length 100001.
    EXPECT_EQ(length, 100001u);
    EXPECT_EQ(std::memcmp(bytes, data.data(), data.size()), 0);
    EXPECT_EQ(bytes[40200], 0);
    EXPECT_EQ(bytes[99999], 0);
    EXPECT_EQ(bytes[100000], 'z');

    // Read back through the file.
    EXPECT_EQ(mfs_lseek(fd, 0, 0), 0);
    char head[4];
    EXPECT_EQ(mfs_read(fd, head, 4), 4);
    EXPECT_EQ(std::memcmp(head, data.data(), 4), 0);

    ASSERT_EQ(mfs_close(fd), 0);
    EXPECT_EQ(mfs_size(fd), 100001u); // readable while closed
    // Closing ends mapping and writing, while mfs_size goes on working until the slot is
    // destroyed.
    EXPECT_EQ(mfs_map(fd, &bytes, &length), -1);
    EXPECT_EQ(mfs_write(fd, "x", 1), -1);
    // True, as the buffer belongs to the file and nobody else would free it.
    EXPECT_EQ(mfs_destroy(fd, true), 0);
}

TEST(MemoryFile, NoPartialReadsAndSeeks)
{
    std::vector<char> data = sequence(100);
    const int fd = mfs_open(data.data(), 100, 100, "r");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mfs_lseek(fd, 91, 0), 91);
    char out[10] = {};
    // 9 bytes are left from 91 to 100. A request for 10 yields nothing and leaves the position
    // alone, rather than handing over the 9.
    EXPECT_EQ(mfs_read(fd, out, 10), 0);
    EXPECT_EQ(mfs_tell(fd), 91);
    EXPECT_EQ(mfs_read(fd, out, 9), 9);
    EXPECT_EQ(out[0], data[91]);
    EXPECT_EQ(mfs_tell(fd), 100);

    struct Case { int offset, whence, result; };
    // Each case starts where the one before left the position, first at 100, so their order
    // matters. Whence 2 subtracts the offset from the end: 4 gives 96, and 101 would give -1 and
    // is refused. After the seek to 5, an offset of -6 from there is refused and -2 leads to 3. An
    // unknown whence such as 9 answers 0 without moving.
    const Case cases[] = {
        {4, 2, 96}, {0, 2, 100}, {-1, 0, -1}, {5, 0, 5}, {-6, 1, -1}, {-2, 1, 3}, {101, 2, -1}, {7, 9, 0},
    };
    for (const Case &c : cases) {
        const int before = mfs_tell(fd);
        EXPECT_EQ(mfs_lseek(fd, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
        // Covers the refusals and the 0 for an unknown whence. A valid seek to position 0 would
        // also answer 0, but it moves, so it does not fit this table.
        if (c.result <= 0) {
            EXPECT_EQ(mfs_tell(fd), before);
        }
    }

    // Reading never turns bytes past the caller's logical end into data, and never writes.
    EXPECT_EQ(mfs_lseek(fd, 150, 0), 150);
    EXPECT_EQ(mfs_size(fd), 100u);
    EXPECT_EQ(mfs_read(fd, out, 1), 0);
    EXPECT_EQ(mfs_write(fd, "x", 1), -1);

    unsigned short word = 0;
    const unsigned char be[2] = {0x12, 0x34};
    // The cast drops const from a const array, which is acceptable only because mode "r" refuses
    // writes.
    const int w = mfs_open(const_cast<unsigned char *>(be), 2, 2, "r");
    EXPECT_TRUE(mfs_readWordB(w, word));
    // High byte first, whatever the machine's own byte order: 0x12 << 8 | 0x34.
    EXPECT_EQ(word, 0x1234);
    EXPECT_FALSE(mfs_readWordB(w, word));
    closeAndDestroy(w, false);
    closeAndDestroy(fd, false);
}

TEST(MemoryFile, CallersBufferIsNeverOverrun)
{
    // The tail of the array is a sentinel that must survive.
    char storage[24];
    std::memset(storage, '#', sizeof storage);
    const int fd = mfs_open(storage, 16, 0, "a");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mfs_write(fd, "0123456789", 10), 10);
    {
        MessageCapture messages;
        // 10 + 10 = 20 exceeds the capacity of 16, so the whole write is refused. Nothing is
        // stored for the part that would fit, and the position stays at 10.
        EXPECT_EQ(mfs_write(fd, "0123456789", 10), -1);
        EXPECT_TRUE(messages.contains(QStringLiteral("mfs_write")));
        // 17 is one past the capacity. Position 16, the very end, is where the next successful
        // write arrives.
        EXPECT_EQ(mfs_lseek(fd, 17, 0), -1);
        EXPECT_TRUE(messages.contains(QStringLiteral("mfs_lseek")));
    }
    EXPECT_EQ(mfs_tell(fd), 10);
    EXPECT_EQ(mfs_write(fd, "abcdef", 6), 6); // exactly up to the capacity
    char *bytes = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(mfs_map(fd, &bytes, &length), 0);
    EXPECT_EQ(bytes, storage); // never replaced
    EXPECT_EQ(length, 16u);
    // All 24 bytes are compared, so the 8 sentinels behind the capacity count as well.
    EXPECT_EQ(std::memcmp(storage, "0123456789abcdef########", 24), 0);
    closeAndDestroy(fd, false);
}

TEST(MemoryFile, BadDestroy)
{
    char byte = 0;
    const int fd = mfs_open(&byte, 1, 1, "r");
    {
        MessageCapture messages;
        // Destroying an open file fails with a message and changes nothing, as the read below
        // shows.
        EXPECT_EQ(mfs_destroy(fd, false), -1);
        EXPECT_TRUE(messages.contains(QStringLiteral("Mfs bad destroy")));
    }
    EXPECT_EQ(mfs_read(fd, &byte, 1), 1); // left as it was: still open
    closeAndDestroy(fd, false);
    EXPECT_EQ(mfs_destroy(fd, false), -1); // free now
    EXPECT_EQ(mfs_close(fd), -1);
}

TEST(TileMemoryFile, ReadsThroughTheBufferedPointer)
{
    // Short strips make the reads below cross from one strip to the next. The setting is static,
    // so it holds for every pointer of this type until it is set again.
    TBufferedPointer<unsigned char>::setStripElementsForTesting(64);
    TBufferedPointer<unsigned char> data;
    data.allocate(3000, -1);
    std::vector<unsigned char> bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    data.copy(bytes.data(), bytes.size());
    // The position at the time of opening becomes offset 0 of the file, so file offset n is
    // element 1000 + n.
    data.seek(1000);

    const int fd = mfstile_open(data, "r");
    ASSERT_GE(fd, 0);
    unsigned char out[200];
    EXPECT_EQ(mfstile_read(fd, out, 1), 1);
    EXPECT_EQ(out[0], bytes[1000]);
    EXPECT_EQ(mfstile_lseek(fd, 5, 0), 5);
    // The file moves the caller's own pointer, not a copy of it.
    EXPECT_EQ(data.position(), 1005u);
    // 200 elements cannot fit in three strips of 64, so this one read touches at least four.
    EXPECT_EQ(mfstile_read(fd, out, 200), 200); // across strips of the pointer
    EXPECT_EQ(std::memcmp(out, &bytes[1005], 200), 0);
    // The read ended at 5 + 200 = 205, and 10 back gives 195, which is element 1195.
    EXPECT_EQ(mfstile_lseek(fd, -10, 1), 195);
    unsigned short word = 0;
    EXPECT_TRUE(mfstile_readWordB(fd, word));
    EXPECT_EQ(word, bytes[1195] << 8 | bytes[1196]);
    EXPECT_EQ(mfstile_lseek(fd, -2000, 1), -1);

    // The end: reading up to the last byte works, nothing more is read after it.
    EXPECT_EQ(mfstile_lseek(fd, 3, 2), 2996 - 1000);
    // Elements 2996 to 2999 are 4, so a request for 5 yields nothing, as with mfs_read.
    EXPECT_EQ(mfstile_read(fd, out, 5), 0);
    EXPECT_EQ(mfstile_read(fd, out, 4), 4);
    EXPECT_EQ(out[3], bytes[2999]);
    EXPECT_EQ(mfstile_read(fd, out, 1), 0);

    TBufferedPointer<unsigned char> *mapped = nullptr;
    EXPECT_EQ(mfstile_map(fd, &mapped), 0);
    EXPECT_EQ(mapped, &data);
    EXPECT_EQ(mfstile_destroy(fd, true), -1); // still open
    EXPECT_EQ(mfstile_close(fd), 0);
    EXPECT_EQ(mfstile_read(fd, out, 1), -1);
    EXPECT_EQ(mfstile_destroy(fd, true), 0); // the caller's pointer stays the caller's
    EXPECT_EQ(data.size(), 3000u);

    TBufferedPointer<unsigned char> empty;
    EXPECT_EQ(mfstile_open(empty, "r"), -1);
    EXPECT_EQ(mfstile_open(data, "q"), -1);
    // Opening for writing does not take over an empty pointer: the file makes one itself, and
    // destroy with true releases that one.
    const int own = mfstile_open(empty, "w"); // a pointer of the file's own
    ASSERT_GE(own, 0);
    ASSERT_EQ(mfstile_map(own, &mapped), 0);
    EXPECT_NE(mapped, &empty);
    EXPECT_EQ(mapped->size(), 32769u);
    EXPECT_EQ(mfstile_close(own), 0);
    EXPECT_EQ(mfstile_destroy(own, true), 0);

    std::vector<int> handles;
    for (int i = 0; i < kMemoryFileSlots; ++i)
        handles.push_back(mfstile_open(data, "r"));
    EXPECT_EQ(handles.back(), kMemoryFileSlots - 1);
    EXPECT_EQ(mfstile_open(data, "r"), -1);
    for (int h : handles) {
        mfstile_close(h);
        mfstile_destroy(h, false);
    }
    // Replaces the 64 set at the top, so that tests running later do not inherit it.
    TBufferedPointer<unsigned char>::setStripElementsForTesting(0);
}

namespace {

// A one-pixel image whose first directory points to an EXIF directory, written as the EXIF
// writer does it: into a memory file through libtiff.
QByteArray writeExifTiff(const char *mode)
{
    const int fd = mfs_open(nullptr, 0, 0, "w");
    TIFF *tif = TIFFMemOpen(fd, "Exif", mode);
    if (!tif)
        return {};
    // The place of the EXIF directory is not known yet, so the tag first holds 0. It must be a
    // 64-bit variable: TIFFSetField takes variable arguments and reads this tag's value as 64
    // bits.
    uint64_t exifOffset = 0;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
    unsigned char pixel = 128;
    TIFFWriteScanline(tif, &pixel, 0, 0);
    TIFFWriteDirectory(tif);

    TIFFCreateEXIFDirectory(tif);
    TIFFSetField(tif, EXIFTAG_EXPOSURETIME, 0.004);
    TIFFSetField(tif, EXIFTAG_FNUMBER, 5.6);
    const uint16_t iso = 400;
    // This tag takes a count and a pointer to the values, not a single number.
    TIFFSetField(tif, EXIFTAG_ISOSPEEDRATINGS, 1, &iso);
    TIFFWriteCustomDirectory(tif, &exifOffset);

    // Back to the first directory, to replace the 0 by the offset TIFFWriteCustomDirectory has
    // just reported, and to write that directory again.
    TIFFSetDirectory(tif, 0);
    TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
    TIFFRewriteDirectory(tif);
    TIFFFlush(tif);

    char *bytes = nullptr;
    unsigned long length = 0;
    // Has to happen before TIFFClose, which closes the memory file and so makes mapping fail.
    // QByteArray copies the bytes, so the result outlives the buffer freed further down.
    mfs_map(fd, &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    TIFFClose(tif);
    // The size is unchanged after closing, so TIFFClose added nothing that the copy would lack.
    EXPECT_EQ(mfs_size(fd), unsigned(length));
    mfs_destroy(fd, true);
    return result;
}

} // namespace

TEST(MemoryFile, TiffThroughMemoryFiles)
{
    for (const char *mode : {"wl", "wb"}) {
        SCOPED_TRACE(mode);
        QByteArray tiff = writeExifTiff(mode);
        ASSERT_GT(tiff.size(), 8);
        // The second letter of the mode sets the byte order, which a TIFF names in its first two
        // bytes: II for little-endian, MM for big-endian.
        EXPECT_EQ(tiff.left(2), QByteArray(mode[1] == 'l' ? "II" : "MM"));

        // Read back through a memory file over the bytes.
        const int fd = mfs_open(tiff.data(), int(tiff.size()), int(tiff.size()), "r");
        TIFF *in = TIFFMemOpen(fd, "Exif", "ru");
        ASSERT_NE(in, nullptr);
        uint64_t exifOffset = 0;
        ASSERT_TRUE(TIFFGetField(in, TIFFTAG_EXIFIFD, &exifOffset));
        // Makes the EXIF directory the current one, so the field read below comes from there. The
        // offset had to be fetched while the first directory was still current.
        ASSERT_TRUE(TIFFReadEXIFDirectory(in, exifOffset));
        float exposure = 0; // libtiff hands EXIF rationals out as float
        ASSERT_TRUE(TIFFGetField(in, EXIFTAG_EXPOSURETIME, &exposure));
        // The nearest float to 0.004 is less than 3e-10 away, so this tolerance covers the
        // rounding and little else.
        EXPECT_NEAR(exposure, 0.004, 1e-9);
        TIFFClose(in);
        EXPECT_EQ(mfs_destroy(fd, false), 0); // TIFFClose closed the file

        // exiftool, a reader that shares nothing with libtiff, sees the same values.
        const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        if (exiftool.isEmpty())
            continue;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("exif.tif"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tiff);
        file.close();
        QProcess process;
        process.start(exiftool, {QStringLiteral("-s"), QStringLiteral("-ExposureTime"), QStringLiteral("-FNumber"),
                                 QStringLiteral("-ISO"), path});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // 0.004 seconds is 1/250.
        EXPECT_TRUE(out.contains(QStringLiteral("1/250"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("5.6"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("400"))) << out.toStdString();
    }

    // Bytes that hold no TIFF structure give no client; the memory file stays open.
    char junk[64] = "not a tiff at all";
    const int fd = mfs_open(junk, 64, 64, "r");
    // The handler is global to libtiff, so the previous one is put back right after the expected
    // failure.
    TIFFErrorHandler previous = TIFFSetErrorHandler(nullptr);
    EXPECT_EQ(TIFFMemOpen(fd, "junk", "r"), nullptr);
    TIFFSetErrorHandler(previous);
    EXPECT_EQ(mfs_close(fd), 0);
    EXPECT_EQ(mfs_destroy(fd, false), 0);
}

TEST(MemoryFile, TruncatedTiffReadsWhatIsThere)
{
    // libtiff's read procedure answers the bytes read, 0 at the end: a strip that runs past the
    // end of the memory file is an error libtiff reports, not a write in front of its buffer.
    for (int present : {0, 1, 300, 1023}) {
        SCOPED_TRACE(present);
        QByteArray tiff = imagetest::truncatedTiff(present);
        const int fd = mfs_open(tiff.data(), int(tiff.size()), int(tiff.size()), "r");
        MessageCapture quiet;
        TIFF *in = TIFFMemOpen(fd, "cut", "r");
        ASSERT_NE(in, nullptr);
        std::vector<unsigned char> row(64);
        // Fails even with 1023 of the 1024 bytes there, since the strip is read as a whole before
        // a scanline comes out of it.
        EXPECT_EQ(TIFFReadScanline(in, row.data(), 0, 0), -1);

        TIFFReadWriteProc read = TIFFGetReadProc(in);
        const int end = int(tiff.size());
        char bytes[16];
        // Unlike mfs_read, the procedure given to libtiff hands over a partial amount: 5 bytes
        // before the end, a request for 16 yields 5. At the end or 10 past it the answer is 0, and
        // the position moves by the answer alone.
        struct Case {
            int at, asked, answer;
        } cases[] = {{end - 5, 16, 5}, {end, 16, 0}, {end + 10, 16, 0}, {0, 4, 4}, {0, 0, 0}};
        for (const Case &c : cases) {
            mfs_lseek(fd, c.at, 0);
            EXPECT_EQ(read(TIFFClientdata(in), bytes, c.asked), c.answer) << c.at << " " << c.asked;
            EXPECT_EQ(mfs_tell(fd), c.at + c.answer);
        }
        TIFFClose(in);
        EXPECT_EQ(mfs_destroy(fd, false), 0);
    }
    // The whole strip present reads.
    QByteArray whole = imagetest::truncatedTiff(1024);
    const int fd = mfs_open(whole.data(), int(whole.size()), int(whole.size()), "r");
    MessageCapture quiet;
    TIFF *in = TIFFMemOpen(fd, "whole", "r");
    ASSERT_NE(in, nullptr);
    std::vector<unsigned char> row(64);
    EXPECT_EQ(TIFFReadScanline(in, row.data(), 0, 0), 1);
    TIFFClose(in);
    EXPECT_EQ(mfs_destroy(fd, false), 0);
}

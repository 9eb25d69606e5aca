#include "TiffHandleDirectory.h"

#include "TiffTestFiles.h"
#include "tif_qt.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <tiffio.h>

using lumoratest::TestEntry;
using lumoratest::TestIfd;
using lumoratest::TiffBytes;

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// A header-only libtiff handle over the bytes, as a JPEG's EXIF block is opened.
struct Handle
{
    explicit Handle(const QByteArray &bytes, const char *mode = "rh") : data(bytes), device(&data)
    {
        device.open(QIODevice::ReadOnly);
        tiff = TIFFQtOpenBorrowed(&device, "test", mode);
    }
    ~Handle()
    {
        if (tiff)
            TIFFClose(tiff);
    }
    QByteArray data;
    QBuffer device;
    TIFF *tiff = nullptr;
};

} // namespace

TEST(TiffHandleDirectory, ExactPairsAndBytesInBothByteOrders)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const TiffBytes b(big);
        TestIfd first{{lumoratest::rationalEntry(b, 282, {{3000000000u, 7}}), lumoratest::rationalEntry(b, 37380, {{-2, 3}}, true),
                       lumoratest::rationalEntry(b, 2, {{47, 1}, {30, 1}, {1234, 100}}), lumoratest::shortEntry(b, 274, {6}),
                       TestEntry{33723, 4, QByteArray("\x1C\x02\x05\x00\x04Tree", 9) + QByteArray(3, '\0')}}};
        first.next = 1;
        const QByteArray file = buildTiff(b, {first, TestIfd{{lumoratest::shortEntry(b, 1, {1})}}});
        Handle handle(file);
        ASSERT_NE(handle.tiff, nullptr);
        EXPECT_EQ(TiffHandleDirectory::firstDirectoryOffset(handle.tiff), 8u);

        TiffHandleDirectory entries;
        ASSERT_TRUE(entries.read(handle.tiff, 8));
        EXPECT_EQ(entries.bigEndian(), big);
        EXPECT_EQ(entries.rationalPairs(282, 1), (Pairs{{3000000000u, 7}}));
        EXPECT_EQ(entries.rationalPairs(37380, 1), (Pairs{{uint32_t(-2), 3}}));
        EXPECT_TRUE(entries.isSignedRational(37380));
        EXPECT_FALSE(entries.isSignedRational(282));
        EXPECT_EQ(entries.rationalPairs(2, 3), (Pairs{{47, 1}, {30, 1}, {1234, 100}}));
        EXPECT_EQ(entries.rationalPairs(2, 2).size(), 2u);
        EXPECT_TRUE(entries.rationalPairs(2, 4).empty()) << "more pairs than the entry holds";
        EXPECT_TRUE(entries.rationalPairs(274, 1).empty()) << "not a rational";
        EXPECT_TRUE(entries.rationalPairs(999, 1).empty());
        // LONG words stay in file order: the IPTC bytes come back as stored.
        EXPECT_EQ(entries.bytes(33723), QByteArray("\x1C\x02\x05\x00\x04Tree", 9) + QByteArray(3, '\0'));
        EXPECT_EQ(entries.bytes(274), b.u16({6}));
        EXPECT_NE(entries.nextDirectoryOffset(), 0u);

        TiffHandleDirectory second;
        ASSERT_TRUE(second.read(handle.tiff, entries.nextDirectoryOffset()));
        EXPECT_TRUE(second.contains(1));
        EXPECT_EQ(second.nextDirectoryOffset(), 0u);
    }
}

TEST(TiffHandleDirectory, CountsAndOffsetsOutsideTheFileGiveNoData)
{
    const TiffBytes b(false);
    TestEntry far = lumoratest::rationalEntry(b, 282, {{1, 2}});
    far.rawOffset = 0x7FFFFFF0;
    TestEntry huge{33723, 4, QByteArray(8, '\0'), 0xFFFFFFFF};
    huge.rawOffset = 8;
    TestEntry manyPairs = lumoratest::rationalEntry(b, 283, {{1, 2}});
    manyPairs.count = 0x20000000;
    const QByteArray file = buildTiff(b, {TestIfd{{far, huge, manyPairs}}});
    Handle handle(file);
    TiffHandleDirectory entries;
    ASSERT_TRUE(entries.read(handle.tiff, 8));
    EXPECT_TRUE(entries.rationalPairs(282, 1).empty());
    EXPECT_TRUE(entries.bytes(33723).isEmpty());
    EXPECT_TRUE(entries.rationalPairs(283, 0x20000000).empty());
    EXPECT_FALSE(entries.rationalPairs(283, 1).empty()) << "the first pair lies inside";

    // A directory outside the file, and one whose table is cut short.
    EXPECT_FALSE(entries.read(handle.tiff, 100000));
    EXPECT_FALSE(entries.contains(282));
    Handle cut(file.left(8 + 2 + 12 + 6));
    ASSERT_TRUE(entries.read(cut.tiff, 8));
    EXPECT_TRUE(entries.contains(282));
    EXPECT_FALSE(entries.contains(283));
    EXPECT_EQ(entries.nextDirectoryOffset(), 0u);
    EXPECT_FALSE(entries.read(nullptr, 8));
}

TEST(TiffHandleDirectory, BigTiffDirectories)
{
    QByteArray file;
    {
        QBuffer device(&file);
        device.open(QIODevice::WriteOnly);
        TIFF *writer = TIFFQtOpenBorrowed(&device, "big", "w8b");
        ASSERT_NE(writer, nullptr);
        TIFFSetField(writer, TIFFTAG_IMAGEWIDTH, 1);
        TIFFSetField(writer, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(writer, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(writer, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(writer, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(writer, TIFFTAG_YRESOLUTION, 0.5);
        unsigned char pixel = 0;
        TIFFWriteScanline(writer, &pixel, 0, 0);
        TIFFClose(writer);
    }
    Handle handle(file, "r");
    ASSERT_NE(handle.tiff, nullptr);
    ASSERT_TRUE(TIFFIsBigTIFF(handle.tiff));
    const uint64_t first = TiffHandleDirectory::firstDirectoryOffset(handle.tiff);
    EXPECT_EQ(first, TIFFCurrentDirOffset(handle.tiff));
    TiffHandleDirectory entries;
    ASSERT_TRUE(entries.read(handle.tiff, first));
    EXPECT_EQ(entries.rationalPairs(282, 1), (Pairs{{300, 1}}));
    EXPECT_EQ(entries.rationalPairs(283, 1), (Pairs{{1, 2}}));
    EXPECT_EQ(entries.entry(256)->count, 1u);
}

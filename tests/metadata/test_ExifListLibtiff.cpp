// The libtiff reader's own rules, on small files in both byte orders.
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifTestFiles.h"
#include "MString.h"
#include "MessageCapture.h"
#include "MetadataTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using lumoratest::TestEntry;
using lumoratest::TestIfd;
using lumoratest::TiffBytes;
using lumoratest::holds;
using lumoratest::number;
using lumoratest::text;

namespace {

// The helper builds a small TIFF in memory and loads it into a list owned by the caller. A test
// can therefore fill the list before the read and see how old and new values meet.
class LibtiffReader : public ::testing::Test
{
protected:
    // Reads a structure of directory 0 and, when given, an EXIF and a GPS directory.
    void read(ExifList &list, const TiffBytes &b, std::vector<TestEntry> first, std::vector<TestEntry> exif = {},
              std::vector<TestEntry> gps = {})
    {
        // A pointer entry names its target by index in this vector, and the size is taken before
        // the target is appended. With both directories EXIF becomes 1 and GPS 2; with GPS alone
        // it becomes 1.
        std::vector<TestIfd> ifds{TestIfd{first}};
        if (!exif.empty()) {
            ifds[0].entries.push_back(lumoratest::pointerEntry(34665, int(ifds.size())));
            ifds.push_back(TestIfd{exif});
        }
        if (!gps.empty()) {
            ifds[0].entries.push_back(lumoratest::pointerEntry(34853, int(ifds.size())));
            ifds.push_back(TestIfd{gps});
        }
        // The handle is not kept, so nothing here can close it after the call; tests that call
        // loadExifGPS() or fromTifRat() keep theirs and close it. A failed assertion leaves this
        // helper but not the calling test.
        ASSERT_EQ(list.loadExifCommon(lumoratest::openTiffBytes(buildTiff(b, ifds))), 0);
    }

    // Both members are built anew for each test, before its body runs, and destroyed after it in
    // reverse order.
    lumoratest::ExifTables tables;
    lumoratest::ModulatorGlobals globals;
};

} // namespace

TEST_F(LibtiffReader, DatesOfTheFirstDirectoryStandForTheOthersUntilTheExifDirectoryHasThem)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        const TiffBytes b(big);
        ExifList plain;
        read(plain, b, {lumoratest::asciiEntry(306, "2020:01:02 03:04:05")});
        for (const char *key : {"TIFFTAG_DATETIME", "TIFFTAG_ORIGINALDATETIME", "TIFFTAG_DIGITZEDDATETIME"})
            EXPECT_EQ(text(plain, key), QStringLiteral("2020:01:02 03:04:05")) << key;
        // The EXIF directory brings the original date (36867) and no digitized one. The first must
        // replace the copy made from DateTime (306), while the second keeps that copy.
        ExifList withExif;
        read(withExif, b, {lumoratest::asciiEntry(306, "2020:01:02 03:04:05")},
             {lumoratest::asciiEntry(36867, "2019:12:31 23:59:59")});
        EXPECT_EQ(text(withExif, "TIFFTAG_ORIGINALDATETIME"), QStringLiteral("2019:12:31 23:59:59"));
        EXPECT_EQ(text(withExif, "TIFFTAG_DIGITZEDDATETIME"), QStringLiteral("2020:01:02 03:04:05"));
    }
}

TEST_F(LibtiffReader, RationalsPassThroughSinglePrecisionAndKeepTheirPairs)
{
    const TiffBytes b(true);
    ExifList derived;
    read(derived, b, {lumoratest::rationalEntry(b, 33434, {{1, 250}}), lumoratest::rationalEntry(b, 33437, {{28, 10}})});
    // The comparison is exact on purpose: 1/250 has to go through a float, and double(0.004f)
    // differs from the double 0.004. The text beside it keeps the stored pair, and 28/10 is not
    // reduced to 14/5.
    EXPECT_EQ(number(derived, "TIFFTAG_EXPOSEURETIME"), double(0.004f));
    EXPECT_EQ(text(derived, "TIFFTAG_EXPOSEURETIMERAT"), QStringLiteral("1/250"));
    // With no APEX values in the file, they are derived: -log2(0.004) is about 7.966 and 2 *
    // log2(2.8) about 2.971. The logarithm is taken in double of the single-precision value, then
    // cut to float again.
    EXPECT_EQ(number(derived, "TIFFTAG_SHUTTER"), double(float(-std::log2(double(0.004f)))));
    EXPECT_NEAR(number(derived, "TIFFTAG_SHUTTER"), 7.966, 1e-3);
    // A derived value has no stored pair behind it, so no text goes with it.
    EXPECT_FALSE(holds(derived, "TIFFTAG_SHUTTERRAT"));
    EXPECT_EQ(text(derived, "TIFFTAG_FNUMBERRAT"), QStringLiteral("28/10"));
    EXPECT_EQ(number(derived, "TIFFTAG_APERTURE"), double(float(2 * std::log2(double(2.8f)))));
    EXPECT_NEAR(number(derived, "TIFFTAG_APERTURE"), 2.971, 1e-3);

    // A ShutterSpeedValue replaces the derived value and sets its text; one of 0 does not.
    for (const auto &[speed, expected] : {std::pair<std::pair<int64_t, int64_t>, double>{{6, 1}, 6.0}, {{0, 1}, 7.966}}) {
        SCOPED_TRACE(speed.first);
        ExifList list;
        // The exposure time of 1/250 stays in directory 0, so a derived 7.966 is there to fall
        // back on when the speed is 0/1. The last argument stores the pair as signed.
        read(list, b, {lumoratest::rationalEntry(b, 33434, {{1, 250}})},
             {lumoratest::rationalEntry(b, 37377, {speed}, true)});
        EXPECT_NEAR(number(list, "TIFFTAG_SHUTTER"), expected, 1e-3);
        EXPECT_EQ(holds(list, "TIFFTAG_SHUTTERRAT"), speed.first != 0);
    }
}

// Zero and one are recognised by value, not by the stored pair: a focal length of 10/10 counts as
// 1 and is dropped just like an aperture of 1/1. Which values mean "none" depends on the tag, and
// for the exposure bias on the directory as well.
TEST_F(LibtiffReader, ZeroAndOneStandForNoValue)
{
    const TiffBytes b(false);
    const struct
    {
        const char *name;
        std::vector<TestEntry> first;
        std::vector<TestEntry> exif;
        const char *key;
        bool stored;
    } cases[] = {
        {"ExposureTime 0", {lumoratest::rationalEntry(b, 33434, {{0, 1}})}, {}, "TIFFTAG_EXPOSEURETIME", false},
        {"FNumber 0", {lumoratest::rationalEntry(b, 33437, {{0, 10}})}, {}, "TIFFTAG_FNUMBER", false},
        {"MaxAperture 1", {lumoratest::rationalEntry(b, 37381, {{1, 1}})}, {}, "TIFFTAG_MAXAPERTURE", false},
        {"MaxAperture 0", {}, {lumoratest::rationalEntry(b, 37381, {{0, 1}})}, "TIFFTAG_MAXAPERTURE", false},
        {"FocalLength 1", {}, {lumoratest::rationalEntry(b, 37386, {{10, 10}})}, "TIFFTAG_FOCALLENGTH", false},
        {"FocalLength 0", {lumoratest::rationalEntry(b, 37386, {{0, 10}})}, {}, "TIFFTAG_FOCALLENGTH", false},
        {"FocalLength 35", {lumoratest::rationalEntry(b, 37386, {{35, 1}})}, {}, "TIFFTAG_FOCALLENGTH", true},
        {"ApertureValue 1", {}, {lumoratest::rationalEntry(b, 37378, {{1, 1}})}, "TIFFTAG_APERTURE", false},
        // The bias of 0 is no value in the first directory only.
        {"bias 0 first", {lumoratest::rationalEntry(b, 37380, {{0, 3}}, true)}, {}, "TIFFTAG_EXPOSUREBIAS", false},
        {"bias 0 EXIF", {}, {lumoratest::rationalEntry(b, 37380, {{0, 3}}, true)}, "TIFFTAG_EXPOSUREBIAS", true},
        {"brightness 0", {}, {lumoratest::rationalEntry(b, 37379, {{0, 1}}, true)}, "TIFFTAG_BRIGHTNESS", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExifList list;
        // Cases that put their tag in the EXIF directory leave the first list empty; directory 0
        // then gets a Make (271), which has no bearing on the key checked.
        read(list, b, c.first.empty() ? std::vector<TestEntry>{lumoratest::asciiEntry(271, "x")} : c.first, c.exif);
        EXPECT_EQ(holds(list, c.key), c.stored);
    }
}

// The file holds an aperture of 5 and a maximum aperture of 1, which on its own is not stored. If
// the list already has a maximum of 1.0, that number becomes 5.0; if it has none, none is made
// from the aperture.
TEST_F(LibtiffReader, AMaximumApertureOfOneHeldBeforeTakesTheAperture)
{
    const TiffBytes b(false);
    for (const bool heldOne : {true, false}) {
        SCOPED_TRACE(heldOne);
        ExifList list;
        if (heldOne) {
            list.setDouble(QStringLiteral("TIFFTAG_MAXAPERTURE"), 0, 1.0);
            list.setString(QStringLiteral("TIFFTAG_MAXAPERTURERAT"), 0, QStringLiteral("1/1"));
        }
        read(list, b, {lumoratest::asciiEntry(271, "x")},
             {lumoratest::rationalEntry(b, 37378, {{5, 1}}), lumoratest::rationalEntry(b, 37381, {{1, 1}})});
        EXPECT_EQ(holds(list, "TIFFTAG_MAXAPERTURE"), heldOne);
        if (heldOne) {
            EXPECT_EQ(number(list, "TIFFTAG_MAXAPERTURE"), 5.0);
            // Just the number is replaced; the text set before the read stays.
            EXPECT_EQ(text(list, "TIFFTAG_MAXAPERTURERAT"), QStringLiteral("1/1"));
        }
    }
}

TEST_F(LibtiffReader, IntegersAreCutToTheirWidths)
{
    // Big-endian data stores 0x1234 as 12 34, so the low byte expected below is the second one.
    // Taking the first byte of the field would give 0x12.
    const TiffBytes b(true);
    ExifList list;
    read(list, b,
         {lumoratest::shortEntry(b, 258, {16, 16, 16}), lumoratest::rationalEntry(b, 37397, {{2007, 10}}),
          lumoratest::shortEntry(b, 34855, {800, 1600})},
         {TestEntry{41495, 3, b.u16({0x1234})}, lumoratest::shortEntry(b, 34850, {0xFFFF})});
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_BITSPERSAMPLE")), 16) << "the first of three";
    // 2007/10 is 200.7, and the fraction is cut off, not rounded to 201.
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_EXPOSUREINDEX")), 200);
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_ISO")), 800) << "the first of two";
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_SENSEMETHOD")), 0x34) << "its low 8 bits";
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_EXPOSUREPROGRAM")), -1) << "signed 16 bits";
}

// The data are two 16-bit counts followed by one byte per cell, and the pattern is stored only if
// columns times rows cells are present. 3x3 needs 9 and has 4, so it is dropped; 0x5 needs none
// and is stored.
TEST_F(LibtiffReader, ColourFilterPatternsNeedAllTheirCells)
{
    for (const bool big : {false, true}) {
        const TiffBytes b(big);
        const struct
        {
            uint16_t columns, rows;
            // Number of cell bytes really written, which may be fewer than the two counts promise.
            int cells;
            bool stored;
        } cases[] = {{2, 2, 4, true}, {3, 3, 4, false}, {2, 2, 3, false}, {0, 5, 0, true}};
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " cells " + std::to_string(c.cells) +
                         (big ? " MM" : " II"));
            ExifList list;
            // Type 7 is UNDEFINED, which libtiff hands out as raw bytes, so the counts arrive in
            // the file's own order: the 2 of an MM file would be 512 if taken as little-endian.
            // The explicit length is needed because the cells begin with a zero byte.
            read(list, b, {lumoratest::asciiEntry(271, "x")},
                 {TestEntry{41730, 7, b.u16({c.columns, c.rows}) + QByteArray("\x00\x01\x01\x02", c.cells)}});
            EXPECT_EQ(holds(list, "CFAPattern"), c.stored);
            if (c.stored && c.cells == 4) {
                // Each number is followed by a blank, the last one too. CFAPattern puts the two
                // counts in front of the cells.
                EXPECT_EQ(text(list, "CFAPatternValues"), QStringLiteral("0 1 1 2 "));
                EXPECT_EQ(text(list, "CFAPattern"), QStringLiteral("2 2 0 1 1 2 "));
            }
        }
        // Fewer bytes than the two counts.
        ExifList shortList;
        // Three bytes cannot hold the four that the counts take, so the reader has to check the
        // length before it looks at them.
        read(shortList, b, {lumoratest::asciiEntry(271, "x")}, {TestEntry{41730, 7, QByteArray("\x02\x00\x02", 3)}});
        EXPECT_FALSE(holds(shortList, "CFAPattern"));
    }
}

TEST_F(LibtiffReader, GpsValuesNeedTheirCountsAndAPointerOfZeroIsNone)
{
    const TiffBytes b(false);
    ExifList twoValues;
    // A latitude needs degrees, minutes and seconds. With two values neither the numbers nor their
    // text are stored, yet the reference and the time beside it still are.
    read(twoValues, b, {lumoratest::asciiEntry(271, "x")}, {},
         {lumoratest::rationalEntry(b, 2, {{47, 1}, {30, 1}}), lumoratest::asciiEntry(1, "N"),
          lumoratest::rationalEntry(b, 7, {{7, 1}, {5, 1}, {9, 1}})});
    EXPECT_FALSE(holds(twoValues, "GPSLatitude"));
    EXPECT_FALSE(holds(twoValues, "GPSLatitudeRAT"));
    EXPECT_EQ(text(twoValues, "GPSLatitudeRef"), QStringLiteral("N"));
    EXPECT_EQ(text(twoValues, "GPSTimeStamp"), QStringLiteral("07:05:09"));

    // Offset 0 is where the TIFF header lies, so it cannot be a directory. The reader takes it as
    // "no GPS": the load succeeds and no message is written, unlike a pointer to a bad offset.
    TestEntry zero = lumoratest::longEntry(b, 34853, {0});
    // The capture has to exist before the load, or a message from it would go unseen.
    lumoratest::MessageCapture messages;
    ExifList none;
    ASSERT_EQ(none.loadExifCommon(lumoratest::openTiffBytes(buildTiff(b, {TestIfd{{zero}}}))), 0);
    EXPECT_FALSE(holds(none, "GPSVersionID"));
    EXPECT_TRUE(messages.lines().isEmpty());
}

// Whole seconds are written without a fraction, others with three digits: 4500/100 gives 45 and
// 565/10 gives 56.500. 59.99 must not round up to 60, and hours above two digits are kept whole.
TEST_F(LibtiffReader, GpsTimeTexts)
{
    const TiffBytes b(true);
    const struct
    {
        std::pair<int64_t, int64_t> hours, minutes, seconds;
        const char *text;
    } cases[] = {
        {{12, 1}, {30, 1}, {4500, 100}, "12:30:45"},
        {{12, 1}, {34, 1}, {565, 10}, "12:34:56.500"},
        {{7, 1}, {5, 1}, {925, 100}, "07:05:09.250"},
        {{0, 1}, {0, 1}, {5999, 100}, "00:00:59.990"},
        {{123, 1}, {0, 1}, {0, 1}, "123:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ExifList list;
        read(list, b, {lumoratest::asciiEntry(271, "x")}, {},
             {lumoratest::rationalEntry(b, 7, {c.hours, c.minutes, c.seconds})});
        EXPECT_EQ(text(list, "GPSTimeStamp"), QLatin1String(c.text));
    }
}

// The same bytes come as LONG, UNDEFINED and BYTE. libtiff swaps LONG values when file and machine
// differ in byte order, which would reverse the text in groups of four, so the stored order has to
// be restored before the block is parsed.
TEST_F(LibtiffReader, TheIptcBlockOfABigEndianFileIsReadAsStored)
{
    const TiffBytes b(true);
    for (const uint16_t type : {uint16_t(4), uint16_t(7), uint16_t(1)}) {
        SCOPED_TRACE(type);
        ExifList list;
        // A LONG holds four bytes. With three zeros added, cutting the length down to a multiple
        // of 4 cannot lose part of the record: 10 bytes become 13, of which 12 are still enough.
        QByteArray block = lumoratest::iptcRecord();
        if (type == 4)
            block += QByteArray(3, '\0');
        read(list, b, {TestEntry{33723, type, block}});
        EXPECT_EQ(text(list, "title"), QStringLiteral("Tree"));
        EXPECT_EQ(text(list, "subject"), QStringLiteral("x,y"));
    }
}

// A null handle gives -1, and a file that cannot be opened or is no TIFF gives 1. One list goes
// through all the steps, so the check that it is empty must come before the load that succeeds.
TEST_F(LibtiffReader, FailuresAndTheirMessages)
{
    lumoratest::MessageCapture messages;
    ExifList list;
    EXPECT_EQ(list.loadExifCommon(nullptr), -1);
    EXPECT_TRUE(messages.hasLine(QStringLiteral("ExifList::loadExifCommon() NULL TIFF pointer")));

    EXPECT_EQ(list.loadExif(MString(QStringLiteral("/no/such/file.tif"))), 1);
    EXPECT_TRUE(messages.hasLine(QStringLiteral("Failed to open file in loadexif: No such file or directory")));
    QTemporaryDir dir;
    const QString notTiff = dir.filePath(QStringLiteral("text.tif"));
    lumoratest::writeBytes(notTiff, "not a TIFF at all");
    EXPECT_EQ(list.loadExif(MString(notTiff)), 1);
    EXPECT_TRUE(messages.hasLine(QStringLiteral("Failed to open tiff in loadexif for ") + notTiff));
    EXPECT_TRUE(lumoratest::heldFields(list).empty());

    // An EXIF pointer to something that is no directory: the rest is read.
    const TiffBytes b(false);
    // 0x7FFFFFF0 is 2147483632, the number in the message below, and lies far beyond the end of
    // this small file.
    TestEntry badExif = lumoratest::longEntry(b, 34665, {0x7FFFFFF0});
    TestIfd gps{{lumoratest::asciiEntry(1, "S")}};
    const QByteArray file = buildTiff(b, {TestIfd{{lumoratest::asciiEntry(271, "Make"), badExif,
                                                   lumoratest::pointerEntry(34853, 1)}},
                                          gps});
    const QString path = dir.filePath(QStringLiteral("bad.tif"));
    lumoratest::writeBytes(path, file);
    // A bad EXIF directory is reported but does not fail the load. The GPS pointer has the higher
    // tag number, and its directory must still be reached afterwards.
    EXPECT_EQ(list.loadExif(MString(path)), 0);
    EXPECT_TRUE(messages.hasLine(QStringLiteral("TIFFSetSubDirectory returned an error for offset 2147483632")));
    EXPECT_EQ(text(list, "TIFFTAG_MAKE"), QStringLiteral("Make"));
    EXPECT_EQ(text(list, "GPSLatitudeRef"), QStringLiteral("S"));
}

// Reading GPS makes another directory current. The reader must return to the one it started from,
// or the caller's next field request would be answered from the GPS directory.
TEST_F(LibtiffReader, GpsOfTheCurrentDirectoryAndBack)
{
    const TiffBytes b(false);
    std::vector<lumoratest::TestEntry> first = lumoratest::imageEntries(b);
    first.push_back(lumoratest::pointerEntry(34853, 1));
    first.push_back(lumoratest::rationalEntry(b, 282, {{72, 1}}));
    TIFF *tiff = lumoratest::openTiffBytes(buildTiff(b, {TestIfd{first}, TestIfd{{lumoratest::asciiEntry(1, "N")}}}), "r");
    ASSERT_NE(tiff, nullptr);
    ExifList list;
    EXPECT_EQ(list.loadExifGPS(tiff), 0);
    EXPECT_EQ(text(list, "GPSLatitudeRef"), QStringLiteral("N"));
    // The first directory starts right behind the 8-byte header.
    EXPECT_EQ(TIFFCurrentDirOffset(tiff), 8u);
    uint32_t width = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width)) << "back on the image directory";
    // fromTifRat() reads the current directory, and the GPS directory here has no tag 282, so this
    // text also shows that the image directory is back.
    EXPECT_EQ(ExifList::fromTifRat(tiff, 282), QStringLiteral("72/1"));
    TIFFClose(tiff);
}

TEST_F(LibtiffReader, RationalTextsOfTheCurrentDirectory)
{
    const TiffBytes b(true);
    TIFF *tiff = lumoratest::openTiffBytes(
        buildTiff(b, {TestIfd{{lumoratest::rationalEntry(b, 2, {{47, 1}, {30, 1}, {1234, 100}}),
                               lumoratest::rationalEntry(b, 37380, {{-1, 3}}, true), lumoratest::shortEntry(b, 274, {1})}}}));
    ASSERT_NE(tiff, nullptr);
    // Directory 0, at offset 8, is read as an EXIF directory to make its entries the current ones.
    TIFFCreateDirectory(tiff);
    ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, 8));
    // The calls run while this table is initialised, so the handle must be open here. Asking for 4
    // of 3 stored values gives an empty text, not a partial one, as do a SHORT, a tag beyond 16
    // bits and a null handle. Read as unsigned, -1 becomes 4294967295.
    const struct
    {
        QString text;
        const char *expected;
    } cases[] = {
        {ExifList::fromTifRat(tiff, 2), "47/1"},
        {ExifList::fromTifRat(tiff, 2, 3), "47/1,30/1,1234/100"},
        {ExifList::fromTifRat(tiff, 2, 4), ""},
        {ExifList::fromTifRatS(tiff, 37380), "-1/3"},
        {ExifList::fromTifRat(tiff, 37380), "4294967295/3"},
        {ExifList::fromTifRat(tiff, 274), ""},
        {ExifList::fromTifRat(tiff, 70000), ""},
        {ExifList::fromTifRat(nullptr, 2), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, QLatin1String(c.expected));
    TIFFClose(tiff);

    // The count passed to ratString() is in pairs, so 2 covers four integers. Signs stay where
    // they are: 5/-7 is not turned into -5/7.
    const unsigned int unsignedPairs[] = {47, 1, 30, 1};
    const int signedPairs[] = {-2, 3, 5, -7};
    EXPECT_EQ(ExifList::ratString(unsignedPairs, 2), QStringLiteral("47/1,30/1"));
    EXPECT_EQ(ExifList::ratString(signedPairs, 2), QStringLiteral("-2/3,5/-7"));
    EXPECT_EQ(ExifList::ratString(4294967295u, 1u), QStringLiteral("4294967295/1"));
    EXPECT_EQ(ExifList::ratString(-1, 1), QStringLiteral("-1/1"));
}

// An empty or non-numeric part becomes 0 and still takes a row, so "1..3" has three rows and an
// empty text has one. Numbers are cut to 16 bits: 70000 - 65536 is 4464. With "," as separator
// "2.2" is a single part and no integer.
TEST(MakeIntArrayFromString, OneRowPerPart)
{
    const struct
    {
        const char *text;
        const char *separator;
        std::vector<int> rows;
    } cases[] = {
        {"2.2.0.0", ".", {2, 2, 0, 0}}, {"", ".", {0}},          {"1..3", ".", {1, 0, 3}},
        {"a.7", ".", {0, 7}},           {"70000", ".", {4464}},   {"1,2", ",", {1, 2}},
        {"2.2", ",", {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const int2Array array = ExifList::makeIntArrayFromString(QLatin1String(c.text), c.separator).value<int2Array>();
        // The size is asserted first because the loop below reads as many rows as are expected.
        // The values stand in one column, and get() takes the column before the row.
        ASSERT_EQ(array.rows(), c.rows.size());
        EXPECT_EQ(array.cols(), 1);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(array.get(0, int(i)), c.rows[i]);
    }
}

// The reader over the program's own TIFF directory reader: its own rules, on small files in both
// byte orders.
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifTestFiles.h"
#include "MError.h"
#include "MetadataTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>

using lumoratest::TestEntry;
using lumoratest::TestIfd;
using lumoratest::TiffBytes;
using lumoratest::holds;
using lumoratest::number;
using lumoratest::text;

namespace {

// Each test builds a small TIFF in memory, runs it through Tiffer and ExifList::loadExif, and
// checks the fields that result. GoogleTest makes a new fixture for each test, so the tables and
// globals below are set up afresh and no test sees another's.
class TifferReader : public ::testing::Test
{
protected:
    // Reads directory 0 and, when given, the EXIF directory it points to and a GPS directory
    // that the EXIF directory points to.
    void read(ExifList &list, const TiffBytes &b, std::vector<TestEntry> first, std::vector<TestEntry> exif = {},
              std::vector<TestEntry> gps = {})
    {
        std::vector<TestIfd> ifds{TestIfd{first}};
        if (!exif.empty()) {
            // The second argument is the index in ifds of the directory pointed to, so the pointer
            // goes in just before its target is appended. With an EXIF directory the GPS directory
            // gets index 2 and its pointer sits in the EXIF directory; without one it gets index 1
            // and directory 0 holds the pointer.
            ifds[0].entries.push_back(lumoratest::pointerEntry(34665, 1));
            ifds.push_back(TestIfd{exif});
        }
        if (!gps.empty()) {
            ifds.back().entries.push_back(lumoratest::pointerEntry(34853, int(ifds.size())));
            ifds.push_back(TestIfd{gps});
        }
        QBuffer device;
        device.setData(buildTiff(b, ifds));
        // The device and the structure end with this function, while the tests look at the list
        // afterwards, so the list must not depend on either of them.
        Tiffer structure(device, 0);
        list.loadExif(structure);
    }

    lumoratest::ExifTables tables;
    lumoratest::ModulatorGlobals globals;
};

// Gives column 0 of an array field, one element per row; get takes the column first. QVariant
// yields a default-constructed array when the field holds some other type, so a wrong type shows
// up as a failed comparison.
std::vector<int> intRows(const ExifList &list, const char *key)
{
    const int2Array array = list.getVariant(QLatin1String(key)).value<int2Array>();
    std::vector<int> rows;
    for (int row = 0; row < array.rows(); ++row)
        rows.push_back(array.get(0, row));
    return rows;
}

} // namespace

TEST_F(TifferReader, HigherTagsAndTheExifDirectoryWin)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        const TiffBytes b(big);
        ExifList list;
        // Tag 34855 stands in both directories, and the EXIF directory's 200 replaces the 100 of
        // directory 0. Tag 36867 supplies the original time over the lower tag 306, whose text
        // still fills the digitized time, as no entry of its own is given for that.
        read(list, b, {lumoratest::asciiEntry(306, "2020:01:02 03:04:05"), lumoratest::shortEntry(b, 34855, {100})},
             {lumoratest::asciiEntry(36867, "2019:12:31 23:59:59"), lumoratest::shortEntry(b, 34855, {200})});
        EXPECT_EQ(text(list, "TIFFTAG_ORIGINALDATETIME"), QStringLiteral("2019:12:31 23:59:59"));
        EXPECT_EQ(text(list, "TIFFTAG_DIGITZEDDATETIME"), QStringLiteral("2020:01:02 03:04:05"));
        EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_ISO")), 200);
    }
}

TEST_F(TifferReader, ApexValuesAndRationals)
{
    const TiffBytes b(true);
    ExifList derived;
    // The exposure of 1/250 s also gives a shutter value of log2(250), about 7.97, and the
    // f-number 2.8 an aperture of 2 * log2(2.8), about 2.97. The RAT fields keep the pair as
    // stored: 28/10 is not reduced to 14/5.
    read(derived, b, {lumoratest::rationalEntry(b, 33434, {{1, 250}}), lumoratest::rationalEntry(b, 33437, {{28, 10}}),
                      lumoratest::rationalEntry(b, 37380, {{-2, 3}}, true)});
    EXPECT_DOUBLE_EQ(number(derived, "TIFFTAG_SHUTTER"), std::log2(250.0));
    EXPECT_DOUBLE_EQ(number(derived, "TIFFTAG_FNUMBER"), 2.8);
    EXPECT_EQ(text(derived, "TIFFTAG_FNUMBERRAT"), QStringLiteral("28/10"));
    EXPECT_DOUBLE_EQ(number(derived, "TIFFTAG_APERTURE"), 2 * std::log2(2.8));
    EXPECT_DOUBLE_EQ(number(derived, "TIFFTAG_EXPOSUREBIAS"), -2.0 / 3);
    EXPECT_EQ(text(derived, "TIFFTAG_EXPOSUREBIASRAT"), QStringLiteral("-2/3"));

    ExifList replaced;
    // A stored shutter value of 6/1 takes the place of the 7.97 derived from the exposure time,
    // although both entries are present.
    read(replaced, b, {lumoratest::rationalEntry(b, 33434, {{1, 250}}), lumoratest::rationalEntry(b, 37377, {{6, 1}}, true)});
    EXPECT_EQ(number(replaced, "TIFFTAG_SHUTTER"), 6.0);
    EXPECT_EQ(text(replaced, "TIFFTAG_SHUTTERRAT"), QStringLiteral("6/1"));

    // Zero and one are values here; a zero denominator or a short entry stores nothing.
    ExifList edges;
    // An exposure of 0/1 is kept as 0, but log2(1/0) is not finite, so no shutter value follows
    // from it. The entry for 37378 claims type 5, a rational of eight bytes, and carries four.
    read(edges, b, {lumoratest::rationalEntry(b, 37386, {{1, 1}}), lumoratest::rationalEntry(b, 33434, {{0, 1}}),
                    lumoratest::rationalEntry(b, 37379, {{5, 0}}, true), TestEntry{37378, 5, b.u32({5})}});
    EXPECT_EQ(number(edges, "TIFFTAG_FOCALLENGTH"), 1.0);
    EXPECT_EQ(number(edges, "TIFFTAG_EXPOSEURETIME"), 0.0);
    EXPECT_FALSE(holds(edges, "TIFFTAG_SHUTTER")) << "no APEX value of a zero exposure";
    EXPECT_FALSE(holds(edges, "TIFFTAG_BRIGHTNESS"));
    EXPECT_FALSE(holds(edges, "TIFFTAG_BRIGHTNESSRAT"));
    EXPECT_FALSE(holds(edges, "TIFFTAG_APERTURE"));
}

TEST_F(TifferReader, AMaximumApertureOfOneTakesTheAperture)
{
    const TiffBytes b(false);
    ExifList list;
    // With 37378 at 5/1 and 37381 at 1/1 the value becomes 5 while the text stays 1/1, so here the
    // value and its RAT field differ on purpose. Without an aperture to take, the 1 stands.
    read(list, b, {lumoratest::asciiEntry(271, "x")},
         {lumoratest::rationalEntry(b, 37378, {{5, 1}}), lumoratest::rationalEntry(b, 37381, {{1, 1}})});
    EXPECT_EQ(number(list, "TIFFTAG_MAXAPERTURE"), 5.0);
    EXPECT_EQ(text(list, "TIFFTAG_MAXAPERTURERAT"), QStringLiteral("1/1"));
    ExifList alone;
    read(alone, b, {lumoratest::rationalEntry(b, 37381, {{1, 1}})});
    EXPECT_EQ(number(alone, "TIFFTAG_MAXAPERTURE"), 1.0);
}

TEST_F(TifferReader, IntegersAreSingleInlineValues)
{
    const TiffBytes b(true);
    ExifList list;
    // Three shorts need six bytes and two shorts fill the four inline bytes, yet both read as 0
    // because the count is not 1. The signed long keeps its sign. A rational is not inline either,
    // so 34850 reads as 0, but 37397 is taken from one: 2007/10 is cut to 200.
    read(list, b,
         {lumoratest::shortEntry(b, 258, {8, 8, 8}), lumoratest::shortEntry(b, 34855, {100, 200}),
          lumoratest::longEntry(b, 256, {70000}), TestEntry{274, 9, b.u32({uint32_t(-3)})},
          lumoratest::rationalEntry(b, 37397, {{2007, 10}}), lumoratest::rationalEntry(b, 34850, {{3, 1}})});
    const struct
    {
        const char *key;
        int value;
    } cases[] = {{"TIFFTAG_BITSPERSAMPLE", 0}, {"TIFFTAG_ISO", 0},          {"TIFFTAG_IMAGEWIDTH", 70000},
                 {"TIFFTAG_ORIENTATION", -3},  {"TIFFTAG_EXPOSUREINDEX", 200}, {"TIFFTAG_EXPOSUREPROGRAM", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(list.getInt(QLatin1String(c.key)), c.value) << c.key;
}

TEST_F(TifferReader, ColourFilterPatternsOfBothForms)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        const TiffBytes b(big);
        ExifList exif;
        // The EXIF form is two 16-bit numbers in the file's byte order, columns then rows,
        // followed by one byte per cell. The explicit length is needed because the cells start
        // with a zero byte, which would end a C string.
        read(exif, b, {TestEntry{41730, 7, b.u16({2, 2}) + QByteArray("\x00\x01\x01\x02", 4)}});
        EXPECT_EQ(exif.getInt(QStringLiteral("CFAPatternColumns")), 2);
        EXPECT_EQ(text(exif, "CFAPatternValues"), QStringLiteral("0 1 1 2 "));
        EXPECT_EQ(text(exif, "CFAPattern"), QStringLiteral("2 2 0 1 1 2 "));
        ExifList cut;
        // Three cells where 2 x 2 asks for four: the whole pattern is dropped, not stored in part.
        read(cut, b, {TestEntry{41730, 7, b.u16({2, 2}) + QByteArray("\x00\x01\x01", 3)}});
        EXPECT_FALSE(holds(cut, "CFAPattern"));

        // TIFF/EP: rows, then columns.
        QBuffer device;
        // The counts 2 and 4 are rows and columns here, so the combined text, which puts columns
        // first, starts with "4 2".
        device.setData(buildTiff(b, {TestIfd{{lumoratest::shortEntry(b, 33421, {2, 4}),
                                              TestEntry{33422, 1, QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07", 8)}}}}));
        Tiffer structure(device, 0);
        Tiffer::Ifd &raw = *structure.ifd(0);
        raw.parse({33421, 33422}, false);
        ExifList ep;
        ep.parseTiffCfaPattern(raw);
        EXPECT_EQ(ep.getInt(QStringLiteral("CFAPatternRows")), 2);
        EXPECT_EQ(ep.getInt(QStringLiteral("CFAPatternColumns")), 4);
        EXPECT_EQ(text(ep, "CFAPattern"), QStringLiteral("4 2 0 1 2 3 4 5 6 7 "));
        // Parsing again for 33421 alone leaves the directory without the cells of 33422, and the
        // dimensions by themselves store no pattern.
        raw.parse({33421}, false);
        ExifList half;
        half.parseTiffCfaPattern(raw);
        EXPECT_FALSE(holds(half, "CFAPattern"));
    }
}

TEST_F(TifferReader, GpsDirectoriesByTheirOwnRules)
{
    const TiffBytes b(false);
    ExifList list;
    // The one-letter texts only make directory 0 and the EXIF directory non-empty, so that read()
    // hangs the GPS pointer on the EXIF directory. The seconds of 4500/100 come out as 45.
    read(list, b, {lumoratest::asciiEntry(271, "x")}, {lumoratest::asciiEntry(272, "y")},
         {lumoratest::asciiEntry(10, "2"), TestEntry{5, 1, QByteArray("\x01\x01", 2)},
          lumoratest::rationalEntry(b, 7, {{12, 1}, {30, 1}, {4500, 100}}),
          lumoratest::rationalEntry(b, 2, {{47, 1}, {30, 1}}), lumoratest::rationalEntry(b, 4, {{1, 1}, {2, 0}, {3, 1}}),
          TestEntry{0, 1, QByteArray("\x02\x02\x00", 3)}, lumoratest::asciiEntry(27, "GPS")});
    // The measure mode is kept as character codes with the text's closing zero, hence two rows.
    EXPECT_EQ(intRows(list, "GPSMeasureMode"), (std::vector<int>{'2', 0}));
    EXPECT_EQ(list.getInt(QStringLiteral("GPSAltitudeRef")), 0) << "a count other than 1";
    EXPECT_EQ(text(list, "GPSTimeStamp"), QStringLiteral("12:30:45"));
    EXPECT_FALSE(holds(list, "GPSLatitude")) << "two values";
    EXPECT_FALSE(holds(list, "GPSLongitude")) << "a zero denominator";
    EXPECT_FALSE(holds(list, "GPSVersionID")) << "three bytes";
    EXPECT_FALSE(holds(list, "GPSProcessingMethod"));

    ExifList zero;
    // The EXIF directory is left out, so directory 0 points to the GPS directory. One zero
    // denominator, in the minutes, discards the whole time.
    read(zero, b, {lumoratest::asciiEntry(271, "x")}, {},
         {lumoratest::rationalEntry(b, 7, {{12, 1}, {30, 0}, {45, 1}})});
    EXPECT_FALSE(holds(zero, "GPSTimeStamp"));
}

TEST_F(TifferReader, PointersOfZeroAreNoneAndPointersOutsideTheFileAreReadErrors)
{
    const TiffBytes b(true);
    ExifList zeros;
    read(zeros, b, {lumoratest::asciiEntry(271, "Make"), lumoratest::longEntry(b, 34665, {0}), lumoratest::longEntry(b, 34853, {0})});
    EXPECT_EQ(text(zeros, "TIFFTAG_MAKE"), QStringLiteral("Make"));

    QBuffer device;
    // The offset 100000 lies far beyond the end of this small file, so following the pointer has
    // to throw.
    device.setData(buildTiff(b, {TestIfd{{lumoratest::asciiEntry(271, "Make"), lumoratest::longEntry(b, 34665, {100000})}}}));
    Tiffer structure(device, 0);
    ExifList list;
    try {
        list.loadExif(structure);
        ADD_FAILURE() << "no error";
    } catch (const MError &error) {
        EXPECT_EQ(error.type(), MError::eFileRead);
    }
    // Directory 0 is stored before its pointer is followed, so a caller that catches the error
    // still has those fields.
    EXPECT_EQ(text(list, "TIFFTAG_MAKE"), QStringLiteral("Make")) << "fields stored before the error stay";

    // A structure without directories reads nothing.
    QBuffer empty;
    // A big-endian header alone: the mark, the number 42 as '*', and a first directory offset of
    // 0. The length is given because of the zero bytes inside.
    empty.setData(QByteArray("MM\0*\0\0\0\0", 8));
    Tiffer none(empty, 0);
    ExifList nothing;
    nothing.loadExif(none);
    EXPECT_TRUE(lumoratest::heldFields(nothing).empty());
}

TEST_F(TifferReader, TheIptcBlockIsReadOverItsWholeLength)
{
    const TiffBytes b(true);
    for (const uint16_t type : {uint16_t(4), uint16_t(7)}) {
        SCOPED_TRACE(type);
        ExifList list;
        // A LONG is four bytes, so a count taken as bytes would cover a quarter of the block. With
        // three zero bytes added, cutting to whole LONGs can lose padding but no part of the
        // record.
        read(list, b, {TestEntry{33723, type, lumoratest::iptcRecord() + QByteArray(3, '\0')}});
        EXPECT_EQ(text(list, "title"), QStringLiteral("Tree"));
        EXPECT_EQ(text(list, "subject"), QStringLiteral("x,y"));
    }
}

TEST_F(TifferReader, ADirectoryHoldsOnlyTheStoredTagsAfterwards)
{
    const TiffBytes b(false);
    QBuffer device;
    device.setData(buildTiff(b, {TestIfd{{lumoratest::asciiEntry(271, "Make"), lumoratest::shortEntry(b, 262, {2}),
                                          lumoratest::shortEntry(b, 37500, {1})}}}));
    Tiffer structure(device, 0);
    ExifList list;
    // Loading parses the directory down to the tags the list stores, so 262 and 37500 are gone
    // from it afterwards. Code that needs such a tag has to parse the directory again.
    list.loadExif(*structure.ifd(0));
    EXPECT_EQ(structure.ifd(0)->tagData().keys(), (QList<unsigned short>{271}));
}

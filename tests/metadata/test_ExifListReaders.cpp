// Both EXIF readers, through libtiff and through the program's own directory reader, on the same
// camera structure in both byte orders: they store the same fields but for their known
// differences.
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifTestFiles.h"
#include "MetadataTestSupport.h"
#include "QtPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

using lumoratest::TiffBytes;

namespace {

// The values are bits, so a field's readers can be tested with &; kBoth is 1 | 2.
enum Reader { kLibtiff = 1, kTiffer = 2, kBoth = 3 };

using Value = std::variant<int, double, const char *, std::vector<double>>;

// One expected field of the camera structure, with the readers that must deliver it.
struct Field
{
    const char *key;
    // The type of the literal selects the getter in expectField(), so 300.0 and 300 are not
    // interchangeable: the first is asked for as a double, the second as an int.
    Value value;
    // Rows that name no reader apply to both. A row for one reader is skipped for the other, whose
    // lack of the field has to be checked separately in the test.
    int readers = kBoth;
};

// Expected content of cameraStructure(), the same for both byte orders and with or without an
// image; fields that depend on the image are checked in the test itself. The numerator 3000000000
// of the vertical resolution does not fit a signed 32-bit integer, so that pair shows whether
// rationals are kept unsigned.
const Field kCameraFields[] = {
    {"TIFFTAG_MAKE", "Camera Maker"},
    {"TIFFTAG_MODEL", "Model 7"},
    {"TIFFTAG_DATETIME", "2021:03:04 05:06:07"},
    {"TIFFTAG_ORIGINALDATETIME", "2021:03:04 05:06:08"},
    {"TIFFTAG_DIGITZEDDATETIME", "2021:03:04 05:06:09"},
    {"TIFFTAG_SOFTWARE", "Firmware 1.2"},
    {"TIFFTAG_IMAGEDESCRIPTION", "A description"},
    {"TIFFTAG_COPYRIGHT", "Copyright holder"},
    {"TIFFTAG_ORIENTATION", 6},
    {"TIFFTAG_XRESOLUTION", 300.0},
    {"TIFFTAG_XRESOLUTIONRAT", "300/1"},
    {"TIFFTAG_YRESOLUTION", 300.0},
    {"TIFFTAG_YRESOLUTIONRAT", "3000000000/10000000"},
    {"TIFFTAG_RESOLUTIONUNIT", 2},
    {"title", "Tree"},
    {"subject", "x,y"},
    {"TIFFTAG_EXPOSEURETIME", 0.004},
    {"TIFFTAG_EXPOSEURETIMERAT", "1/250"},
    {"TIFFTAG_FNUMBER", 2.8},
    {"TIFFTAG_FNUMBERRAT", "28/10"},
    {"TIFFTAG_EXPOSUREPROGRAM", 3},
    {"TIFFTAG_ISO", 400},
    // The APEX values of the file replace those derived from the exposure time and f-number.
    {"TIFFTAG_SHUTTER", 7.965784},
    {"TIFFTAG_SHUTTERRAT", "7965784/1000000"},
    {"TIFFTAG_APERTURE", 2.97},
    {"TIFFTAG_APERTURERAT", "297/100"},
    {"TIFFTAG_BRIGHTNESS", -2.5},
    {"TIFFTAG_BRIGHTNESSRAT", "-250/100"},
    {"TIFFTAG_EXPOSUREBIAS", -2.0 / 3},
    {"TIFFTAG_EXPOSUREBIASRAT", "-2/3"},
    {"TIFFTAG_MAXAPERTURE", 3.0},
    {"TIFFTAG_MAXAPERTURERAT", "3/1"},
    {"TIFFTAG_METERINGMODE", 5},
    {"TIFFTAG_LIGHT", 4},
    {"TIFFTAG_FLASH", 16},
    {"TIFFTAG_FOCALLENGTH", 50.0},
    {"TIFFTAG_FOCALLENGTHRAT", "500/10"},
    {"TIFFTAG_SUBSECTIME", "12"},
    {"TIFFTAG_SUBSECTIMEORIGINAL", "34"},
    {"TIFFTAG_SUBSECTIMEDIGITIZED", "56"},
    {"TIFFTAG_SENSEMETHOD", 2},
    {"TIFFTAG_SCENETYPE", 1},
    {"TIFFTAG_SCENECAPTURETYPE", 2},
    {"TIFFTAG_CAPT", 2, kLibtiff},
    {"TIFFTAG_EXPMODE", 1},
    {"TIFFTAG_WBMODE", 1},
    {"TIFFTAG_FL35", 75},
    {"TIFFTAG_CONT", 1},
    {"TIFFTAG_SAT", 2},
    {"TIFFTAG_SHARP", 1},
    {"TIFFTAG_DIST", 3},
    {"CFAPatternColumns", 2},
    {"CFAPatternRows", 2},
    {"CFAPatternValues", "0 1 1 2 "},
    {"CFAPattern", "2 2 0 1 1 2 "},
    {"GPSVersionID", std::vector<double>{2, 3, 0, 0}},
    {"GPSLatitudeRef", "N"},
    {"GPSLatitude", std::vector<double>{47, 30, 12.34}},
    {"GPSLatitudeRAT", "47/1,30/1,1234/100"},
    {"GPSLongitudeRef", "W"},
    {"GPSLongitude", std::vector<double>{122, 15, 3}},
    {"GPSLongitudeRAT", "122/1,15/1,3000/1000"},
    {"GPSAltitudeRef", 1},
    {"GPSAltitude", std::vector<double>{1234.5}},
    {"GPSAltitudeRAT", "12345/10"},
    {"GPSTimeStamp", "12:30:45.500"},
    {"GPSSatellites", "05"},
    {"GPSStatus", "A"},
    {"GPSMapDatum", "WGS-84"},
    {"GPSDateStamp", "2021:03:04"},
    // The measure mode as the codes of its two characters; libtiff hands out a text of two
    // characters, which the libtiff reader does not take.
    {"GPSMeasureMode", std::vector<double>{'3', 0}, kTiffer},
    // The thumbnail's position in the second directory.
    {"TIFFTAG_JPEGIFOFFSET", 4000, kLibtiff},
    {"TIFFTAG_JPEGIFBYTECOUNT", 1234, kLibtiff},
};

// Looks the field up by the type held in the variant and compares it at index 0. Doubles get a
// relative tolerance of one millionth, so 300 may be off by 0.0003.
void expectField(const ExifList &list, const Field &field)
{
    SCOPED_TRACE(field.key);
    const QString key = QLatin1String(field.key);
    // Set by the getter and checked at the end, so a missing field fails even if the value
    // returned for it happens to equal the expected one.
    bool found = false;
    if (const int *i = std::get_if<int>(&field.value)) {
        EXPECT_EQ(list.getInt(key, 0, found), *i);
    } else if (const double *d = std::get_if<double>(&field.value)) {
        // Single precision at least.
        EXPECT_NEAR(list.getDouble(key, 0, found), *d, std::fabs(*d) * 1e-6);
    } else if (const char *const *text = std::get_if<const char *>(&field.value)) {
        EXPECT_EQ(list.getString(key, 0, found).qstring(), QString::fromUtf8(*text));
    } else {
        const auto &cells = std::get<std::vector<double>>(field.value);
        const QVariant value = list.getVariant(key, 0, found);
        std::vector<double> actual;
        // canConvert() may also accept types that merely convert, so the exact type is compared as
        // well. Anything else is taken as an integer array, as for an expected {2, 3, 0, 0}, and
        // both kinds end up as doubles in one vector.
        if (value.canConvert<float2Array>() && value.userType() == qMetaTypeId<float2Array>()) {
            const float2Array array = value.value<float2Array>();
            // Arrays hold one column with a row per value, so a latitude is three rows: 47, 30 and
            // 12.34.
            EXPECT_EQ(array.cols(), 1);
            for (int row = 0; row < array.rows(); ++row)
                actual.push_back(array.get(0, row));
        } else {
            const int2Array array = value.value<int2Array>();
            EXPECT_EQ(array.cols(), 1);
            for (int row = 0; row < array.rows(); ++row)
                actual.push_back(array.get(0, row));
        }
        // A wrong size leaves the function here, before the loop could read past the end of the
        // shorter vector.
        ASSERT_EQ(actual.size(), cells.size());
        // This tolerance is absolute. It is wide enough for 12.34 in single precision, while
        // 1234.5 is exact there.
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_NEAR(actual[i], cells[i], 1e-5);
    }
    EXPECT_TRUE(found);
}

class ExifReaders : public ::testing::Test
{
protected:
    lumoratest::ExifTables tables;
    lumoratest::ModulatorGlobals globals;
};

} // namespace

// Four structures are read: both byte orders, each with and without an image. Both readers get the
// same bytes and are held to one table, so a difference between them shows up as a failure of the
// reader that strays from it.
TEST_F(ExifReaders, BothReadersReadTheCameraStructureInBothByteOrders)
{
    for (const bool big : {false, true}) {
        const TiffBytes b(big);
        for (const bool withImage : {false, true}) {
            SCOPED_TRACE(std::string(big ? "MM" : "II") + (withImage ? " with an image" : " without"));
            const QByteArray file = lumoratest::cameraStructure(b, withImage);

            // libtiff: header-only, and as an image file where there is an image.
            for (const char *mode : withImage ? std::vector<const char *>{"rh", "r"} : std::vector<const char *>{"rh"}) {
                // "rh" opens the file without reading its first directory, while "r" reads it at
                // once and so is used just where there is an image. The fields must not depend on
                // how the handle was opened.
                SCOPED_TRACE(mode);
                ExifList list;
                ASSERT_EQ(list.loadExifCommon(lumoratest::openTiffBytes(file, mode)), 0);
                for (const Field &field : kCameraFields)
                    if (field.readers & kLibtiff)
                        expectField(list, field);
                EXPECT_FALSE(list.contains(QStringLiteral("GPSMeasureMode"), 0));
                // The width is the sign of an image directory and must not be made up for a
                // structure that has none.
                EXPECT_EQ(list.contains(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0), withImage);
            }

            QBuffer device;
            // setData() has no effect on an open QBuffer, so the bytes go in before the structure
            // is built on the device.
            device.setData(file);
            Tiffer structure(device, 0);
            // A new list, so that nothing stored through libtiff can hide a field this reader
            // misses.
            ExifList list;
            list.loadExif(structure);
            for (const Field &field : kCameraFields)
                if (field.readers & kTiffer)
                    expectField(list, field);
            // The table loop passes over rows marked for libtiff alone; these checks make sure
            // such fields are really absent here.
            EXPECT_FALSE(list.contains(QStringLiteral("TIFFTAG_CAPT"), 0));
            EXPECT_FALSE(list.contains(QStringLiteral("TIFFTAG_JPEGIFOFFSET"), 0));
            if (withImage) {
                // These values exist just with an image, which is why they are not in the shared
                // table. The image is one pixel of 8 bits, with compression 1.
                for (const Field &field : {Field{"TIFFTAG_IMAGEWIDTH", 1}, Field{"TIFFTAG_IMAGELENGTH", 1},
                                           Field{"TIFFTAG_BITSPERSAMPLE", 8}, Field{"TIFFTAG_COMPRESSION", 1}})
                    expectField(list, field);
            }
        }
    }
}

// A second load into the same list must replace values, not add to them. Keywords are the
// likeliest to pile up: "x,y" would grow to "x,y,x,y".
TEST_F(ExifReaders, ReadingAFileTwiceGivesTheSameList)
{
    const QByteArray file = lumoratest::cameraStructure(TiffBytes(true), false);
    ExifList once;
    once.loadExifCommon(lumoratest::openTiffBytes(file));
    ExifList twice;
    // Each libtiff load gets a handle of its own, whereas the Tiffer below is used three times, so
    // reading must not use it up.
    twice.loadExifCommon(lumoratest::openTiffBytes(file));
    twice.loadExifCommon(lumoratest::openTiffBytes(file));
    QBuffer device;
    device.setData(file);
    Tiffer structure(device, 0);
    ExifList tifferTwice;
    tifferTwice.loadExif(structure);
    tifferTwice.loadExif(structure);
    EXPECT_EQ(lumoratest::heldFields(twice), lumoratest::heldFields(once));
    ExifList tifferOnce;
    tifferOnce.loadExif(structure);
    EXPECT_EQ(lumoratest::heldFields(tifferTwice), lumoratest::heldFields(tifferOnce));
    // Comparing the lists shows just that they are equal; the text itself is checked as well.
    EXPECT_EQ(twice.getString(QStringLiteral("subject")).qstring(), QStringLiteral("x,y"));
    EXPECT_EQ(tifferTwice.getString(QStringLiteral("subject")).qstring(), QStringLiteral("x,y"));
}

// The lens model the EXIF directory names is the lens field, as both readers read it: outside
// text, so its control characters are blanks, its runs of blanks one, and it is cut to 127
// characters (LibRaw's own length for it); a name of blanks is no lens, and the field is left out.
TEST_F(ExifReaders, BothReadersTakeTheLensModelAsAName)
{
    const struct {
        const char *name;
        // Bytes as they stand in the file. In the second case the tab becomes a blank, the two
        // control characters and two blanks after "50mm" shrink to one, and both ends are trimmed.
        // The byte FC followed by "r" is not valid UTF-8 and is read as Latin-1, giving U+00FC.
        QByteArray stored;
        QString expected; // empty: no field
    } kCases[] = {
        {"a plain name", "EF-S18-55mm f/3.5-5.6", QStringLiteral("EF-S18-55mm f/3.5-5.6")},
        {"control characters and blanks", QByteArray("  EF\t50mm\x01\x7F  f/1.8\r\n "), QStringLiteral("EF 50mm f/1.8")},
        {"Latin-1", QByteArray("Objektiv f\xFC" "r Nahaufnahmen"), QStringLiteral("Objektiv f\u00FCr Nahaufnahmen")},
        {"too long", QByteArray(300, 'L'), QString(127, u'L')},
        {"blanks alone", QByteArray(" \t "), QString()},
        {"empty", QByteArray(), QString()},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const TiffBytes b(false);
        // Tag 42036 is the EXIF LensModel, placed in directory 1, which the pointer of directory 0
        // names by its index.
        const QByteArray file = lumoratest::buildTiff(
            b, {lumoratest::TestIfd{{lumoratest::asciiEntry(271, "Canon"), lumoratest::pointerEntry(34665, 1)}},
                lumoratest::TestIfd{{lumoratest::asciiEntry(42036, c.stored)}}});
        ExifList viaLibtiff;
        ASSERT_EQ(viaLibtiff.loadExifCommon(lumoratest::openTiffBytes(file)), 0);
        QBuffer device;
        device.setData(file);
        Tiffer structure(device, 0);
        ExifList viaTiffer;
        viaTiffer.loadExif(structure);
        for (const ExifList *list : {&viaLibtiff, &viaTiffer}) {
            SCOPED_TRACE(list == &viaLibtiff ? "libtiff" : "own reader");
            EXPECT_EQ(lumoratest::text(*list, "TIFFTAG_MAKE"), QStringLiteral("Canon"));
            // The text alone cannot tell a field left out from one stored empty, since both
            // compare equal to an empty QString; holds() makes that difference visible.
            EXPECT_EQ(lumoratest::holds(*list, "TIFFTAG_LENS"), !c.expected.isEmpty());
            EXPECT_EQ(lumoratest::text(*list, "TIFFTAG_LENS"), c.expected);
        }
    }
}

/*
 * Writes the EXIF and GPS directories of an ExifList into TIFFs and JPEG blocks held in memory,
 * then reads them back by independent means. writeOutput is the common path: outputExifIFD runs on
 * an open libtiff handle before the main directory is written, and the bytes are complete once the
 * handle is closed. Some tests save the result and ask exiftool, and skip when that tool is not
 * installed. Others use libtiff and the program's two readers, or WrittenDirectory, which exposes
 * the raw entries, their types and offsets.
 */
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifTestFiles.h"
#include "JpegTestFiles.h"
#include "MString.h"
#include "MetadataTestSupport.h"
#include "QtPrinters.h"
#include "TiffBlock.h"
#include "iccjpeg.h"
#include "tif_qt.h"

#include <QBuffer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

using lumoratest::holds;
using lumoratest::text;
using lumoratest::TiffBytes;

namespace {

// The list's methods run against these tables and globals, which are built anew for every test.
// The globals are declared second, so they go away before the tables do.
class ExifWriter : public ::testing::Test
{
protected:
    lumoratest::ExifTables tables;
    lumoratest::ModulatorGlobals globals;
};

// Tiff gives a complete image file. JpegBlock gives a TIFF structure without pixels, which becomes
// part of a JPEG only through jpegWithExif.
enum class Output { Tiff, JpegBlock };

// A 16 x 16 RGB TIFF whose EXIF and GPS directories come from the list, or a JPEG's EXIF block
// (a first directory without an image) when the output is a block.
QByteArray writeOutput(const ExifList &list, bool bigEndian, Output output, bool *written = nullptr)
{
    // The buffer writes into this array and libtiff writes through the buffer, so both have to
    // live until TIFFClose.
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadWrite);
    // The mode letters b and l make libtiff write big-endian or little-endian whatever the host's
    // own order is.
    TIFF *tiff = TIFFQtOpenBorrowed(&device, "out", bigEndian ? "wb" : "wl");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Called before any directory has been written, so the EXIF directory lands right behind the
    // file header and the main directory comes after it. The flag tells the writer that the
    // directories are for a JPEG.
    const bool ok = list.outputExifIFD(tiff, output == Output::JpegBlock);
    if (written)
        *written = ok;
    if (output == Output::JpegBlock) {
        TIFFSetField(tiff, TIFFTAG_YCBCRPOSITIONING, YCBCRPOSITION_CENTERED);
        // libtiff's default, which a JPEG's EXIF block must not have.
        TIFFUnsetField(tiff, TIFFTAG_COMPRESSION);
        // No scanline is written for a block, so the directory is written explicitly. In the other
        // branch closing the handle writes it.
        TIFFWriteDirectory(tiff);
    } else {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        // One row of 16 pixels with three bytes each; the same black row serves all 16 lines.
        unsigned char row[48] = {};
        for (uint32_t y = 0; y < 16; ++y)
            TIFFWriteScanline(tiff, row, y, 0);
    }
    // Closing flushes what libtiff still holds, the image directory included, so the bytes may be
    // returned only after it.
    TIFFClose(tiff);
    return bytes;
}

// A JPEG whose APP1 marker holds the block.
QByteArray jpegWithExif(const QByteArray &block)
{
    // The six-byte prefix marks the APP1 segment as EXIF, and offsets inside the block count from
    // the block's own start, after this prefix. A marker's length field has 16 bits, so prefix and
    // block together may take at most 65533 bytes.
    const QByteArray marker = QByteArray("Exif\0\0", 6) + block;
    return lumoratest::encodeJpeg([&](j_compress_ptr cinfo) {
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(marker.constData()),
                          unsigned(marker.size()));
    });
}

// A list as a camera file's reading leaves it, with a position and a processing method.
void fillCameraList(ExifList &list)
{
    // The base comes from a little-endian structure read by loadExif, and the calls below set or
    // replace further fields. What the output's byte order is does not depend on this one.
    QBuffer device;
    device.setData(lumoratest::cameraStructure(TiffBytes(false), false));
    Tiffer structure(device, 0);
    list.loadExif(structure);
    list.setString(QStringLiteral("GPSProcessingMethod"), 0, QStringLiteral("GPS"));
    list.setString(QStringLiteral("GPSAreaInformation"), 0, QStringLiteral("Vancouver"));
    // The same size as the 16 x 16 image that writeOutput draws.
    list.setInt(QStringLiteral("TIFFTAG_EWIDTH"), 0, 16);
    list.setInt(QStringLiteral("TIFFTAG_EHEIGHT"), 0, 16);
    list.setInt(QStringLiteral("TIFFTAG_FOCALUNIT"), 0, 3);
    list.setDouble(QStringLiteral("TIFFTAG_FOCALX"), 0, 4000);
    // The numerator is beyond a signed 32-bit integer but fits an unsigned one, and the pair
    // equals the 4000 set above. The Y resolution gets no text, so its fraction must come from the
    // value.
    list.setString(QStringLiteral("TIFFTAG_FOCALXRAT"), 0, QStringLiteral("3000000000/750000"));
    list.setDouble(QStringLiteral("TIFFTAG_FOCALY"), 0, 4000);
}

// The file lives as long as dir, whose destructor removes the directory, so the path must not be
// used after that.
QString savedFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    lumoratest::writeBytes(path, bytes);
    return path;
}

// The values exiftool -v2 shows with their stored pairs: "Name = value (n/d ...)" by name.
std::map<QString, QString> exiftoolPairs(const QString &path)
{
    std::map<QString, QString> pairs;
    // From a line such as "| 3)  FNumber = 2.8 (28/10)" it captures FNumber and 28/10. The last
    // parentheses may hold just digits, signs, slashes and spaces, so lines ending in other
    // remarks are passed over.
    static const QRegularExpression line(QStringLiteral("^[\\s|]*(?:\\d+\\)\\s+)?(\\w+) = .*\\(([-0-9/ ]+)\\)$"));
    for (const QString &l : QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {"-v2", path})).split(u'\n'))
        if (const auto m = line.match(l); m.hasMatch())
            pairs[m.captured(1)] = m.captured(2);
    return pairs;
}

} // namespace

TEST_F(ExifWriter, OutputsPassExiftoolsValidation)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    ExifList list;
    fillCameraList(list);
    QTemporaryDir dir;
    QStringList paths;
    for (const bool big : {false, true}) {
        paths << savedFile(dir, big ? "mm.tif" : "ii.tif", writeOutput(list, big, Output::Tiff));
        paths << savedFile(dir, big ? "mm.jpg" : "ii.jpg", jpegWithExif(writeOutput(list, big, Output::JpegBlock)));
    }
    int exitCode = 0;
    const QString report = QString::fromUtf8(lumoratest::runTool(
        QStringLiteral("exiftool"), QStringList{"-validate", "-warning", "-a", "-G1"} + paths, {}, &exitCode));
    // Two byte orders times two kinds of output make four files, each with its own line. The
    // search text includes the padding of exiftool's aligned columns.
    EXPECT_EQ(report.count(QStringLiteral("Validate                        : OK")), 4) << report.toStdString();
    EXPECT_FALSE(report.contains(QLatin1String("Warning"))) << report.toStdString();
}

TEST_F(ExifWriter, PairsAsExiftoolShowsThem)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    ExifList list;
    // With both a value and its text given, the pair is written as the text has it: 28/10 here,
    // while the same 2.8 set below for the focal length, without a text, becomes 14/5.
    list.setDouble(QStringLiteral("TIFFTAG_FNUMBER"), 0, 2.8);
    list.setString(QStringLiteral("TIFFTAG_FNUMBERRAT"), 0, QStringLiteral("28/10"));
    list.setDouble(QStringLiteral("TIFFTAG_EXPOSUREBIAS"), 0, -1.0 / 3);
    list.setString(QStringLiteral("TIFFTAG_EXPOSUREBIASRAT"), 0, QStringLiteral("-1/3"));
    list.setDouble(QStringLiteral("TIFFTAG_BRIGHTNESS"), 0, -2.5);
    list.setString(QStringLiteral("TIFFTAG_BRIGHTNESSRAT"), 0, QStringLiteral("-250/100"));
    // Without its text a rational is the simplest fraction of its value.
    list.setDouble(QStringLiteral("TIFFTAG_EXPOSEURETIME"), 0, 0.004);
    list.setDouble(QStringLiteral("TIFFTAG_FOCALLENGTH"), 0, 2.8);
    // A text that is no pair gives way to the value.
    list.setDouble(QStringLiteral("TIFFTAG_APERTURE"), 0, 1.5);
    // Not a pair of two numbers, so the value 1.5 is written, as 3/2. The same goes for "a/b"
    // below, where 3 gives 3/1.
    list.setString(QStringLiteral("TIFFTAG_APERTURERAT"), 0, QStringLiteral("1/2/3"));
    list.setDouble(QStringLiteral("TIFFTAG_MAXAPERTURE"), 0, 3);
    list.setString(QStringLiteral("TIFFTAG_MAXAPERTURERAT"), 0, QStringLiteral("a/b"));
    // Whole numbers beyond single precision stay exact.
    list.setDouble(QStringLiteral("TIFFTAG_FOCALX"), 0, 4000);
    // The pair is slightly more than the value 4000, so finding it unchanged in the file shows
    // that the text was used and that no float came in between.
    list.setString(QStringLiteral("TIFFTAG_FOCALXRAT"), 0, QStringLiteral("3000000001/750000"));
    list.setString(QStringLiteral("GPSLatitudeRAT"), 0, QStringLiteral("47/1,30/1,1234/100"));
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. In an array a zero
    // denominator turns into 0/1 and a numerator with decimals is cut, 12.7 to 12, so the three
    // positions are kept.
    list.setString(QStringLiteral("GPSLongitudeRAT"), 0, QStringLiteral("16777217/1,5/0,12.7/1"));
    // A fraction of a second is written in thousandths, 9.5 as 9500/1000, while hours and minutes
    // stay over 1.
    list.setString(QStringLiteral("GPSTimeStamp"), 0, QStringLiteral("07:05:09.500"));
    list.setString(QStringLiteral("GPSAltitudeRAT"), 0, QStringLiteral("12345/10"));
    QTemporaryDir dir;
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        // The same file name serves both byte orders, so the file is read before the next turn
        // replaces it.
        const auto pairs = exiftoolPairs(savedFile(dir, QStringLiteral("pairs.tif"), writeOutput(list, big, Output::Tiff)));
        const std::map<QString, QString> expected = {
            {"FNumber", "28/10"},           {"ExposureCompensation", "-1/3"},     {"BrightnessValue", "-250/100"},
            {"ExposureTime", "1/250"},      {"FocalLength", "14/5"},              {"ApertureValue", "3/2"},
            {"MaxApertureValue", "3/1"},    {"FocalPlaneXResolution", "3000000001/750000"},
            {"GPSLatitude", "47/1 30/1 1234/100"},                                {"GPSLongitude", "16777217/1 0/1 12/1"},
            {"GPSTimeStamp", "7/1 5/1 9500/1000"},                                {"GPSAltitude", "12345/10"},
            {"XResolution", "300/1"},       {"YResolution", "300/1"}};
        // The whole maps are compared, so a rational that was written without being expected fails
        // too. The two 300/1 pairs come from writeOutput, not from the list.
        EXPECT_EQ(pairs, expected);
    }
}

TEST_F(ExifWriter, LibtiffAndTheReaderReadTheDirectoriesBack)
{
    ExifList list;
    fillCameraList(list);
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        const QByteArray file = writeOutput(list, big, Output::Tiff);
        // The first two bytes of a TIFF name its byte order.
        EXPECT_EQ(file.left(2), QByteArray(big ? "MM" : "II"));

        TIFF *tiff = lumoratest::openTiffBytes(file, "r");
        ASSERT_NE(tiff, nullptr);
        // libtiff stores directory offsets through these pointers as 64-bit values, even for a
        // classic TIFF, so a narrower variable would be overrun.
        uint64_t exif = 0, gps = 0;
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif));
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_GPSIFD, &gps));
        const char *make = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_MAKE, &make));
        EXPECT_STREQ(make, "Camera Maker");
        const char *dateTime = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_DATETIME, &dateTime));
        const QDateTime written = QDateTime::fromString(QString::fromLatin1(dateTime), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        // The time is taken while writing, so the check allows a minute between that moment and
        // this line.
        EXPECT_LE(std::abs(written.secsTo(QDateTime::currentDateTime())), 60) << "the time of writing";

        // This makes the EXIF directory the handle's current one. The main directory's fields, and
        // both offsets, must therefore be fetched before it.
        ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, exif));
        uint16_t count = 0;
        uint16_t *iso = nullptr;
        // This tag has a variable count, so libtiff returns the count and a pointer to its own
        // storage, not a single number.
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_ISOSPEEDRATINGS, &count, &iso));
        EXPECT_EQ(iso[0], 400);
        float exposure = 0;
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure));
        EXPECT_FLOAT_EQ(exposure, 0.004f);
        const char *original = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_DATETIMEORIGINAL, &original));
        EXPECT_STREQ(original, "2021:03:04 05:06:08");
        const char *subSeconds = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_SUBSECTIME, &subSeconds));
        // Three digits are required, so a small fraction needs leading zeros.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3}$")).match(QLatin1String(subSeconds)).hasMatch());
        EXPECT_FALSE(TIFFGetField(tiff, TIFFTAG_MAKE, &make)) << "Make belongs to the first directory";

        ASSERT_TRUE(TIFFReadGPSDirectory(tiff, gps));
        uint8_t *version = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, GPSTAG_VERSIONID, &version));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(version), 4), QByteArray("\x02\x03\x00\x00", 4));
        double *latitude = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, GPSTAG_LATITUDE, &latitude));
        // The position is degrees, minutes and seconds, so index 2 is the seconds.
        EXPECT_DOUBLE_EQ(latitude[2], 12.34);
        TIFFClose(tiff);

        // Every field written reads back, its real values through single precision.
        ExifList back;
        ASSERT_EQ(back.loadExifCommon(lumoratest::openTiffBytes(file)), 0);
        const auto actual = lumoratest::heldFields(back);
        // Fields the writer does not write, or the readers do not read.
        const QStringList notReadBack = {"title", "subject", "TIFFTAG_EWIDTH", "TIFFTAG_EHEIGHT", "GPSMeasureMode",
                                        "TIFFTAG_SOFTWARE", "TIFFTAG_ORIENTATION", "TIFFTAG_XRESOLUTION",
                                        "TIFFTAG_XRESOLUTIONRAT", "TIFFTAG_YRESOLUTION", "TIFFTAG_YRESOLUTIONRAT",
                                        "TIFFTAG_RESOLUTIONUNIT", "TIFFTAG_DATETIME", "TIFFTAG_SUBSECTIME",
                                        "GPSProcessingMethod", "GPSAreaInformation", "CFAPattern", "CFAPatternColumns",
                                        "CFAPatternRows", "CFAPatternValues", "TIFFTAG_FOCALUNIT", "TIFFTAG_FOCALX",
                                        "TIFFTAG_FOCALXRAT", "TIFFTAG_FOCALY"};
        int compared = 0;
        // The loop goes over the source list, so a field that turns up only in the list read back
        // is not noticed here.
        for (const auto &[key, value] : lumoratest::heldFields(list)) {
            if (notReadBack.contains(key))
                continue;
            SCOPED_TRACE(key.toStdString());
            ++compared;
            // It has to be fatal, as at() in the lines below throws for a key that is missing.
            ASSERT_EQ(actual.count(key), 1u);
            if (list.getType(key) == OptionTable::eDouble) {
                // Both sides are rounded to float because the value read back has passed through
                // one: 0.004 as a double would differ from its float copy.
                EXPECT_EQ(float(actual.at(key).toDouble()), float(value.toDouble()));
            } else {
                EXPECT_EQ(actual.at(key), value);
            }
        }
        // Guards against a loop that compares next to nothing, for example when the camera list
        // was not filled.
        EXPECT_GT(compared, 50);
    }
}

namespace {

// The entries of the EXIF (34665) or GPS (34853) directory of a written file, parsed whole.
struct WrittenDirectory
{
    // The buffer is bound to the bytes member first; the member is then filled, and the device
    // opened after that. As the buffer points into the object itself, the object has to stay where
    // it was built.
    WrittenDirectory(const QByteArray &file, unsigned short pointer) : device(&bytes)
    {
        bytes = file;
        device.open(QIODevice::ReadOnly);
        structure = std::make_unique<Tiffer>(device, 0);
        Tiffer::Ifd &first = *structure->ifd(0);
        first.parse({}, true);
        firstTags = first.tagData().keys();
        // Without the pointer, directory stays null and offset 0. Tests check directory before
        // they call data, words or type, which all use it.
        if (!first.contains(pointer))
            return;
        offset = first.value(pointer).toUInt();
        // The directory is read from the same device in the byte order found in the header, since
        // a directory does not state its own.
        directory = std::make_unique<Tiffer::Ifd>(device, offset, 0, structure->littleEndian(), 0);
        directory->parse({}, true);
    }
    QByteArray data(unsigned short tag, bool fix = true) const
    {
        QByteArray out;
        directory->read(tag, out, fix);
        return out;
    }
    // Splits a field into 32-bit numbers, so a rational gives numerator and denominator in turn: a
    // time stamp of three rationals makes six words. Bytes past the last full four are left out,
    // and copying avoids reading the array through a misaligned pointer.
    std::vector<uint32_t> words(unsigned short tag) const
    {
        const QByteArray d = data(tag);
        std::vector<uint32_t> out(size_t(d.size()) / 4);
        std::memcpy(out.data(), d.constData(), out.size() * 4);
        return out;
    }
    // The tag must be in the directory, because a missing key has no entry to ask for its type.
    int type(unsigned short tag) const { return directory->tagData().value(tag)->type(); }

    // The order of these members matters. They are destroyed in reverse, so the directory and the
    // structure go before the device they read from, and the device before its bytes.
    QByteArray bytes;
    QBuffer device;
    std::unique_ptr<Tiffer> structure;
    QList<unsigned short> firstTags;
    uint32_t offset = 0;
    std::unique_ptr<Tiffer::Ifd> directory;
};

} // namespace

TEST_F(ExifWriter, GpsTimeTextsAndPositions)
{
    // Seconds without a fraction are written over 1, others in thousandths: .5 becomes 56500/1000,
    // and .1239 is cut to 56123/1000, not rounded up. A text without all three parts gives no time
    // stamp at all.
    const struct
    {
        const char *time;
        std::vector<uint32_t> words; // empty: no time stamp
    } cases[] = {
        {"7:5:9", {7, 1, 5, 1, 9, 1}},
        {"07:05:09.500", {7, 1, 5, 1, 9500, 1000}},
        {"12:34:56.5", {12, 1, 34, 1, 56500, 1000}},
        {"12:34:56.25", {12, 1, 34, 1, 56250, 1000}},
        {"12:34:56.1239", {12, 1, 34, 1, 56123, 1000}},
        {"12:34", {}},
        {" ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        ExifList list;
        // The position is there because no GPS directory is written without both latitude and
        // longitude, and then there would be nothing to look for the time in.
        list.setString(QStringLiteral("GPSLatitudeRAT"), 0, QStringLiteral("1/1,2/1,3/1"));
        list.setString(QStringLiteral("GPSLongitudeRAT"), 0, QStringLiteral("4/1,5/1,6/1"));
        list.setString(QStringLiteral("GPSTimeStamp"), 0, QLatin1String(c.time));
        const WrittenDirectory gps(writeOutput(list, false, Output::Tiff), 34853);
        ASSERT_TRUE(gps.directory);
        // A text that is no time costs the tag alone; the directory with the position is written
        // all the same.
        EXPECT_EQ(gps.directory->contains(7), !c.words.empty());
        if (!c.words.empty()) {
            EXPECT_EQ(gps.words(7), c.words);
        }
        // A version always, 2.2.0.0 when the list holds none.
        EXPECT_EQ(gps.data(0), QByteArray("\x02\x02\x00\x00", 4));
    }

    // A latitude without a longitude makes no GPS directory.
    ExifList half;
    half.setString(QStringLiteral("GPSLatitudeRAT"), 0, QStringLiteral("1/1,2/1,3/1"));
    bool written = false;
    const WrittenDirectory none(writeOutput(half, true, Output::Tiff, &written), 34853);
    // Leaving out the GPS directory is not a failure: the call still returns true.
    EXPECT_TRUE(written);
    EXPECT_FALSE(none.directory);
}

TEST_F(ExifWriter, TheDirectoriesFollowTheOutputsEndAndHoldTheirOwnTags)
{
    ExifList list;
    // Both fields are written as tag 41990, which a directory can hold once. The 3 of the scene
    // capture type has to win over this 1.
    list.setInt(QStringLiteral("TIFFTAG_CAPT"), 0, 1);
    list.setInt(QStringLiteral("TIFFTAG_SCENECAPTURETYPE"), 0, 3);
    list.setInt(QStringLiteral("TIFFTAG_SENSEMETHOD"), 0, 2);
    list.setInt(QStringLiteral("TIFFTAG_SCENETYPE"), 0, 1);
    list.setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral("Maker"));
    list.setString(QStringLiteral("TIFFTAG_MODEL"), 0, QString());
    // 70000 does not fit in 16 bits and must be written as a 32-bit number, while the height of
    // 400 stays a short.
    list.setInt(QStringLiteral("TIFFTAG_EWIDTH"), 0, 70000);
    list.setInt(QStringLiteral("TIFFTAG_EHEIGHT"), 0, 400);
    list.setString(QStringLiteral("GPSLatitudeRAT"), 0, QStringLiteral("1/1,2/1,3/1"));
    list.setString(QStringLiteral("GPSLongitudeRAT"), 0, QStringLiteral("4/1,5/1,6/1"));
    list.setString(QStringLiteral("GPSProcessingMethod"), 0, QStringLiteral("GPS"));
    // The text is split at the dot into 51 and 0, the character '3' and a closing zero, which is
    // how the tag's two bytes are stored.
    list.setVariant(QStringLiteral("GPSMeasureMode"), 0, ExifList::makeIntArrayFromString(QStringLiteral("51.0"), "."));
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg);
        const QByteArray file = writeOutput(list, true, jpeg ? Output::JpegBlock : Output::Tiff);
        const WrittenDirectory exif(file, 34665);
        const WrittenDirectory gps(file, 34853);
        ASSERT_TRUE(exif.directory && gps.directory);
        // Before the output's own directory, which the caller writes after them: the EXIF
        // directory at the stream's end when it was called (its header only), the GPS directory
        // right after the EXIF directory's values.
        EXPECT_EQ(exif.offset, 8u);
        EXPECT_GT(gps.offset, exif.offset);
        EXPECT_LT(gps.offset, exif.structure->firstIfdOffset());
        // TIFF requires a directory to begin on a word boundary, so values of odd length before it
        // need a padding byte.
        EXPECT_EQ(gps.offset % 2, 0u);

        // The texts of the first directory and the time of writing are there, not here.
        EXPECT_TRUE(exif.firstTags.contains(271));
        EXPECT_FALSE(exif.firstTags.contains(272)) << "an empty text is not written";
        EXPECT_TRUE(exif.firstTags.contains(306));
        EXPECT_FALSE(exif.directory->contains(271));
        EXPECT_FALSE(exif.directory->contains(306));
        // The fraction of the time of writing belongs to the EXIF directory, although the time
        // itself, 306, is in the first directory.
        EXPECT_TRUE(exif.directory->contains(37520));

        EXPECT_EQ(exif.directory->value(41990).toInt(), 3) << "SceneCaptureType over CAPT";
        EXPECT_EQ(exif.type(41495), Tiffer::kUShort);
        EXPECT_EQ(exif.directory->value(41495).toInt(), 2);
        EXPECT_EQ(exif.directory->value(41729).toInt(), 1);
        EXPECT_EQ(exif.directory->tagData().value(41729)->type(), Tiffer::kUByte) << "an undefined byte";
        // Four characters without a closing zero: the comparison covers the length too, so a fifth
        // byte would fail.
        EXPECT_EQ(exif.data(36864), QByteArray("0220"));
        EXPECT_EQ(exif.data(40960), QByteArray("0100"));
        EXPECT_EQ(exif.directory->value(40961).toInt(), 65535);
        // Component configuration and pixel size are written for a JPEG's block and left out of a
        // TIFF.
        EXPECT_EQ(exif.directory->contains(37121), jpeg);
        EXPECT_EQ(exif.directory->contains(40962), jpeg);
        if (jpeg) {
            EXPECT_EQ(exif.data(37121), QByteArray("\x01\x02\x03\x00", 4));
            EXPECT_EQ(exif.type(40962), Tiffer::kUInt);
            EXPECT_EQ(exif.directory->value(40962).toUInt(), 70000u);
            EXPECT_EQ(exif.type(40963), Tiffer::kUShort);
            EXPECT_EQ(exif.directory->value(40963).toUInt(), 400u);
        }
        // The text follows an eight-byte character code, "ASCII" filled up with zeros, and has no
        // closing zero: 8 + 3 = 11 bytes.
        EXPECT_EQ(gps.data(27), QByteArray("ASCII\0\0\0GPS", 11));
        EXPECT_EQ(gps.data(10), QByteArray("3\0", 2));
    }
}

TEST_F(ExifWriter, TagWritersOnFieldsTheListDoesNotHold)
{
    ExifList list;
    TiffBlockWriter block(false);
    // Each writer returns false for a field the list does not hold and adds no entry, so a caller
    // can tell a missing field from one dealt with.
    EXPECT_FALSE(list.writeTiffUShortTag(block, 34855, "TIFFTAG_ISO"));
    EXPECT_FALSE(list.writeTiffStringTag(block, 271, "TIFFTAG_MAKE"));
    EXPECT_FALSE(list.writeTiffRationalTag(block, 33437, "TIFFTAG_FNUMBER", "TIFFTAG_FNUMBERRAT", false));
    EXPECT_FALSE(list.writeTiffRationalArrayTag(block, 2, "GPSLatitudeRAT"));
    EXPECT_FALSE(list.writeExifGPSTimeStamp(block, 7, "GPSTimeStamp"));
    EXPECT_FALSE(list.writeTiffUCharArrayTag(block, 0, "GPSVersionID"));
    // A null field name counts as a missing field.
    EXPECT_FALSE(list.writeTiffUShortTag(block, 34855, nullptr));
    list.setString(QStringLiteral("TIFFTAG_MAKE"), 0, QString());
    EXPECT_TRUE(list.writeTiffStringTag(block, 271, "TIFFTAG_MAKE")) << "an empty text writes nothing";
    list.setString(QStringLiteral("GPSLatitudeRAT"), 0, QStringLiteral("  "));
    // A text of blanks holds no pair and is refused, unlike the empty text above, which counts as
    // done although it writes nothing.
    EXPECT_FALSE(list.writeTiffRationalArrayTag(block, 2, "GPSLatitudeRAT"));
    // A negative value cannot be an unsigned rational.
    list.setDouble(QStringLiteral("TIFFTAG_FNUMBER"), 0, -2);
    EXPECT_FALSE(list.writeTiffRationalTag(block, 33437, "TIFFTAG_FNUMBER", nullptr, false));
    // Checked after all the calls, so it also covers the one that returned true: neither it nor
    // the failed ones left an entry behind.
    EXPECT_EQ(block.entryCount(), 0);

    // A BigTIFF output gets nothing.
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadWrite);
    // The 8 in the mode asks libtiff for a BigTIFF. The list does hold fields by now, so the
    // refusal is due to the output and not to an empty list; a null handle is refused in the same
    // way.
    TIFF *big = TIFFQtOpenBorrowed(&device, "big", "w8");
    EXPECT_FALSE(list.outputExifIFD(big, false));
    EXPECT_FALSE(list.outputExifIFD(nullptr, false));
    TIFFClose(big);
}

namespace {

// exiftool's reading of the file's texts, as UTF-8 (its default for EXIF "ASCII" texts).
QJsonObject exiftoolTexts(const QString &path)
{
    const QByteArray json = lumoratest::runTool(
        QStringLiteral("exiftool"), {"-j", "-ImageDescription", "-Copyright", "-GPSAreaInformation", "-GPSProcessingMethod", path});
    // exiftool gives an array with one object per file. If the output cannot be parsed, the result
    // is an empty object and the comparisons fail on empty texts.
    return QJsonDocument::fromJson(json).array().at(0).toObject();
}

} // namespace

// Texts of every script are written as UTF-8 (the GPS texts of UNDEFINED type as UNICODE when
// they are not ASCII), in either byte order, in a TIFF and in a JPEG's EXIF block: exiftool reads
// them as they were, and so do the program's two EXIF readers.
TEST_F(ExifWriter, TextsOfEveryScriptReadBackWhole)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    // The texts go from ASCII over Latin-1 characters and Greek to Japanese. The sunrise sign lies
    // outside the 16-bit range: two units in a QString and four bytes in UTF-8, so code that
    // converts unit by unit would break it.
    const QString texts[] = {QStringLiteral("Plain ASCII"), QStringLiteral("© café crème"),
                             QStringLiteral("Αθήνα at dawn"), QStringLiteral("東京 夜明け"),
                             QStringLiteral("Sunrise 🌅 ☕")};
    QTemporaryDir dir;
    for (const QString &text : texts)
        for (const bool big : {false, true})
            for (const Output output : {Output::Tiff, Output::JpegBlock}) {
                SCOPED_TRACE(text.toStdString() + (big ? " big-endian" : " little-endian") +
                             (output == Output::Tiff ? " TIFF" : " JPEG"));
                ExifList list;
                fillCameraList(list);
                list.setString(QStringLiteral("TIFFTAG_IMAGEDESCRIPTION"), 0, text);
                // The suffixes make this text differ from the description, and the processing
                // method differ from the area, so two fields written into each other's place would
                // show.
                list.setString(QStringLiteral("TIFFTAG_COPYRIGHT"), 0, text + QStringLiteral(" 2026"));
                list.setString(QStringLiteral("GPSAreaInformation"), 0, text);
                list.setString(QStringLiteral("GPSProcessingMethod"), 0, text + QStringLiteral(" GPS"));
                const QByteArray block = writeOutput(list, big, output);
                // exiftool gets the block inside a JPEG, as it would meet it in a real file. The
                // program's readers below get the bare block, which is a TIFF structure in its own
                // right.
                const QString path = output == Output::Tiff ? savedFile(dir, QStringLiteral("texts.tif"), block)
                                                            : savedFile(dir, QStringLiteral("texts.jpg"), jpegWithExif(block));
                const QJsonObject read = exiftoolTexts(path);
                EXPECT_EQ(read.value(QStringLiteral("ImageDescription")).toString(), text);
                EXPECT_EQ(read.value(QStringLiteral("Copyright")).toString(), text + QStringLiteral(" 2026"));
                EXPECT_EQ(read.value(QStringLiteral("GPSAreaInformation")).toString(), text);
                EXPECT_EQ(read.value(QStringLiteral("GPSProcessingMethod")).toString(), text + QStringLiteral(" GPS"));

                ExifList viaLibtiff;
                ASSERT_EQ(viaLibtiff.loadExifCommon(lumoratest::openTiffBytes(block)), 0);
                QBuffer device;
                // QBuffer ignores setData while it is open, so the data goes in first.
                device.setData(block);
                ASSERT_TRUE(device.open(QIODevice::ReadOnly));
                Tiffer structure(device, 0);
                ExifList viaTiffer;
                viaTiffer.loadExif(structure);
                for (const ExifList *back : {&viaLibtiff, &viaTiffer}) {
                    EXPECT_EQ(back->getString(QStringLiteral("TIFFTAG_IMAGEDESCRIPTION")).qstring(), text);
                    EXPECT_EQ(back->getString(QStringLiteral("TIFFTAG_COPYRIGHT")).qstring(), text + QStringLiteral(" 2026"));
                }
            }
}

// Older writers' 8-bit texts are Latin-1, not UTF-8: both readers take such bytes as Latin-1, and
// valid UTF-8 as UTF-8.
TEST_F(ExifWriter, TheReadersTakeBytesThatAreNotUtf8AsLatin1)
{
    // Whether the bytes form valid UTF-8 decides. C3 A9 is valid and gives one character, though
    // Latin-1 would see two; C3 alone is the start of a sequence that never ends, so it is taken
    // as Latin-1.
    const struct
    {
        QByteArray stored;
        QString read;
    } cases[] = {
        {QByteArray("caf\xE9"), QStringLiteral("café")},                  // Latin-1 é at the end
        {QByteArray("\xA9 Jos\xE9 Mu\xF1oz"), QStringLiteral("© José Muñoz")}, // Latin-1 throughout
        {QByteArray("caf\xC3\xA9"), QStringLiteral("café")},              // UTF-8
        {QByteArray("\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"), QStringLiteral("Αθήνα")},
        {QByteArray("\xC3"), QStringLiteral("Ã")},                        // a UTF-8 lead byte alone
    };
    for (const auto &row : cases) {
        // The trace shows hex digits, since the bytes themselves may not be printable text.
        SCOPED_TRACE(row.stored.toHex().toStdString());
        QByteArray bytes;
        QBuffer output(&bytes);
        output.open(QIODevice::ReadWrite);
        TIFF *tiff = TIFFQtOpenBorrowed(&output, "out", "wl");
        ASSERT_NE(tiff, nullptr);
        // Set through libtiff and not through the list, whose writer would turn the text into
        // UTF-8. libtiff stores the bytes up to the closing zero without converting them.
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, row.stored.constData());
        // A single grey pixel is the smallest image that makes a complete file around the text.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        unsigned char pixel = 0;
        TIFFWriteScanline(tiff, &pixel, 0, 0);
        TIFFClose(tiff);

        ExifList viaLibtiff;
        ASSERT_EQ(viaLibtiff.loadExifCommon(lumoratest::openTiffBytes(bytes)), 0);
        QBuffer device;
        device.setData(bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        Tiffer structure(device, 0);
        ExifList viaTiffer;
        viaTiffer.loadExif(structure);
        // Both readers are held to the same expected text, so a file looks the same whichever one
        // loads it.
        EXPECT_EQ(viaLibtiff.getString(QStringLiteral("TIFFTAG_IMAGEDESCRIPTION")).qstring(), row.read);
        EXPECT_EQ(viaTiffer.getString(QStringLiteral("TIFFTAG_IMAGEDESCRIPTION")).qstring(), row.read);
    }
}

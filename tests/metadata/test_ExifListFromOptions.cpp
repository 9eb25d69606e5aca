// A version's own metadata put into the image's metadata list for output, and an output JPEG's
// IPTC, EXIF and XMP made from it as exiftool reads them.

#include "ExifList.h"

#include "CorpusMetadata.h"
#include "CurveArrays.h"
#include "ExifTestFiles.h"
#include "FactoryTables.h"
#include "MetadataTestSupport.h"
#include "MetadataXmpTestSupport.h"
#include "OptionList.h"
#include "OptionXmpTestSupport.h"
#include "QtPrinters.h"
#include "XMPNamespaces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using metadataxmptest::Held;
using metadataxmptest::kAbsent;

namespace {

// GoogleTest builds a new fixture for each test, so the members below are set up before the test
// body runs and torn down after it. Tests declare their lists and options as locals, which are
// gone before these members are destroyed.
class ExifFromOptions : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the namespaces are in place before a test
    // builds or parses an SXMPMeta.
    static void SetUpTestSuite() { optionxmptest::ensureNamespaces(); }

    FactoryTables options;
    lumoratest::ExifTables tables;
    lumoratest::ModulatorGlobals globals;
};

// The fields of the list named in expected, by key, as held texts.
Held fieldsOf(const ExifList &list, const Held &expected)
{
    // The loop walks expected, not the list, so both maps end up with the same keys and fields a
    // row doesn't name go unchecked. A key the list lacks becomes kAbsent, which keeps "not held"
    // apart from "held but empty": the empty caption row wants description absent, the empty
    // rights row wants it held as "".
    Held actual;
    const auto fields = lumoratest::heldFields(list);
    for (const auto &[key, text] : expected) {
        const auto it = fields.find(key);
        actual[key] = it == fields.end() ? kAbsent : it->second;
    }
    return actual;
}

} // namespace

// Every row takes the same path: the file's fields go into an ExifList, the version's into an
// OptionList, copyMetaData merges the second into the first, and the named fields are compared as
// text.
TEST_F(ExifFromOptions, FieldsFromTheVersionsOptions)
{
    const struct
    {
        // Shown by SCOPED_TRACE when a row fails, since all rows share one EXPECT_EQ.
        const char *name;
        // Rows that fill this show who wins. City "Lyon" gives way to "Paris", while a digitized
        // date or GPSMapDatum from the file stays and an unreadable urgency leaves the file's 5
        // alone.
        Held file;     // fields the list holds from the file
        // One option can feed several fields. A Date of "2011-05-03 10:20:30.250" sets three EXIF
        // date tags, their three subsecond tags, and the IPTC pair "20110503" and "102030". With
        // "+02:00" the time is still 102030: the zone is dropped, not applied.
        Held version;  // the version's options
        // Positions are compared as degree, minute and second fractions. "48,51.5N" gives 48/1,
        // 51/1 and 180000/6000, because half a minute is 30 seconds. The sign of an altitude moves
        // into its reference, so "-12.5" becomes 125/10 with reference 1, and a positive one gets
        // reference 0.
        Held expected; // fields afterwards
    } cases[] = {
        {"a caption with the default language", {}, {{"description", "x-default|Sunset"}},
         {{"TIFFTAG_IMAGEDESCRIPTION", "Sunset"}, {"description", "Sunset"}}},
        // Only a "|" after a tag of the stored form marks a language.
        {"a one-part tag is text", {}, {{"description", "en|Sunset"}}, {{"description", "en|Sunset"}}},
        {"bars after the tag stay", {}, {{"description", "de-DE|a|b"}}, {{"TIFFTAG_IMAGEDESCRIPTION", "a|b"}}},
        {"a title that is only a tag", {}, {{"title", "en-US"}}, {{"title", "en-US"}}},
        {"an empty caption", {{"TIFFTAG_IMAGEDESCRIPTION", "From the file"}}, {{"description", ""}},
         {{"TIFFTAG_IMAGEDESCRIPTION", "From the file"}, {"description", kAbsent}}},
        {"empty rights", {{"TIFFTAG_COPYRIGHT", "(c) File"}, {"rights", "(c) File"}}, {{"rights", ""}},
         {{"TIFFTAG_COPYRIGHT", ""}, {"rights", ""}}},
        {"a date with milliseconds", {}, {{"Date", "2011-05-03 10:20:30.250"}},
         {{"TIFFTAG_ORIGINALDATETIME", "2011:05:03 10:20:30"}, {"TIFFTAG_SUBSECTIMEORIGINAL", "250"},
          {"TIFFTAG_DATETIME", "2011:05:03 10:20:30"}, {"TIFFTAG_SUBSECTIME", "250"},
          {"TIFFTAG_DIGITZEDDATETIME", "2011:05:03 10:20:30"}, {"TIFFTAG_SUBSECTIMEDIGITIZED", "250"},
          {"Date", "20110503"}, {"Time", "102030"}}},
        {"a date without milliseconds", {}, {{"Date", "2011-05-03 10:20:30+02:00"}},
         {{"TIFFTAG_ORIGINALDATETIME", "2011:05:03 10:20:30"}, {"TIFFTAG_SUBSECTIMEORIGINAL", kAbsent},
          {"Time", "102030"}}},
        {"a date that does not read", {}, {{"Date", "soon"}}, {{"TIFFTAG_ORIGINALDATETIME", kAbsent}, {"Date", kAbsent}}},
        {"both dates", {}, {{"DigitizedDateTime", "2011-05-03 09:00:00"}, {"Date", "2011-05-03 10:20:30"}},
         {{"TIFFTAG_DIGITZEDDATETIME", "2011:05:03 09:00:00"}}},
        {"the file's digitized date stays", {{"TIFFTAG_DIGITZEDDATETIME", "2010:01:01 00:00:00"}},
         {{"Date", "2011-05-03 10:20:30"}}, {{"TIFFTAG_DIGITZEDDATETIME", "2010:01:01 00:00:00"}}},
        {"IPTC texts by name", {{"City", "Lyon"}},
         {{"City", "Paris"}, {"UsageTerms", "x-default|Editorial"}, {"CiAdrCity", "Z\u00fcrich"}, {"Headline", ""}},
         {{"City", "Paris"}, {"UsageTerms", "Editorial"}, {"CiAdrCity", "Z\u00fcrich"}, {"Headline", ""}}},
        // The urgency is a number in the file.
        {"the urgency", {}, {{"Priority", "2"}}, {{"Priority", "2"}}},
        {"an urgency that is no number", {{"Priority", "5"}}, {{"Priority", "high"}}, {{"Priority", "5"}}},
        {"keywords over IPTC subjects", {}, {{"subject", "a,b"}, {"keywordlist", "Places;Paris,Dog"}},
         {{"subject", "Places;Paris,Dog"}}},
        {"an empty keyword list", {}, {{"subject", "a,b"}, {"keywordlist", ""}}, {{"subject", "a,b"}}},
        {"categories", {}, {{"SupplementalCategory", "Sports,Tennis"}}, {{"SupplementalCategory", "Sports,Tennis"}}},
        {"the GPS time", {}, {{"GPSTimeStamp", "2011-05-03 10:20:30"}},
         {{"GPSDateStamp", "2011:05:03"}, {"GPSTimeStamp", "10:20:30.000"}}},
        {"a position", {}, {{"GPSLatitude", "48,51.5N"}, {"GPSLongitude", "2,17,40W"}},
         {{"GPSLatitudeRAT", "48/1,51/1,180000/6000"}, {"GPSLatitudeRef", "N"},
          {"GPSLongitudeRAT", " 2/1,17/1,40/1"}, {"GPSLongitudeRef", "W"}}},
        {"a position that does not read", {}, {{"GPSLatitude", "north"}},
         {{"GPSLatitudeRAT", kAbsent}, {"GPSLatitudeRef", kAbsent}}},
        {"an altitude below sea level", {}, {{"GPSAltitude", "-12/1"}},
         {{"GPSAltitudeRAT", "12/1"}, {"GPSAltitudeRef", "1"}}},
        {"an altitude above", {}, {{"GPSAltitude", "12/1"}}, {{"GPSAltitudeRAT", "12/1"}, {"GPSAltitudeRef", "0"}}},
        // A decimal altitude keeps its decimals, which the directory writer would cut.
        {"a decimal altitude", {}, {{"GPSAltitude", "-12.5"}},
         {{"GPSAltitudeRAT", "125/10"}, {"GPSAltitudeRef", "1"}}},
        {"GPS texts the file carried stay", {{"GPSMapDatum", "Tokyo"}},
         {{"GPSMapDatum", "WGS-84"}, {"GPSSatellites", "05"}}, {{"GPSMapDatum", "Tokyo"}, {"GPSSatellites", "05"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new list and new options per row keep one row's fields from showing up in the next.
        ExifList list;
        // The file's fields must be in the list before copyMetaData runs, or the rows about fields
        // that stay or are replaced would test nothing.
        metadataxmptest::setAll(list, c.file);
        OptionList version(true);
        metadataxmptest::setAll(version, c.version);
        list.copyMetaData(&version);
        EXPECT_EQ(fieldsOf(list, c.expected), c.expected);
    }
}

// These two options are texts that the list holds as arrays of 16-bit cells, so the test reads
// them with getVariant and compares whole arrays.
TEST_F(ExifFromOptions, ArraysFromTexts)
{
    ExifList list;
    OptionList version(true);
    version.setString(QStringLiteral("GPSVersionID"), 0, QStringLiteral("2.2.0.0"));
    version.setString(QStringLiteral("GPSMeasureMode"), 0, QStringLiteral("3"));
    list.copyMetaData(&version);
    const unsigned short versionCells[4] = {2, 2, 0, 0};
    EXPECT_EQ(list.getVariant(QStringLiteral("GPSVersionID")).value<int2Array>(), int2Array(4, 1, versionCells));
    // The measure mode as the codes of its characters, as the reader keeps it.
    const unsigned short modeCells[2] = {'3', 0};
    EXPECT_EQ(list.getVariant(QStringLiteral("GPSMeasureMode")).value<int2Array>(), int2Array(2, 1, modeCells));
}

// Covers the whole output path: the list takes the camera's EXIF, then the version's options, and
// is written with the XMP packet into a JPEG. exiftool judges the result independently of the
// program's own reader, which then reads the packet back.
TEST_F(ExifFromOptions, AnOutputJpegAsExiftoolReadsIt)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    // The image's list as a camera file gave it, and the version's own metadata.
    QBuffer device;
    device.setData(lumoratest::cameraStructure(lumoratest::TiffBytes(false), false));
    Tiffer structure(device, 0);
    ExifList list;
    // The camera's fields are loaded first so that copyMetaData has file values to merge with, as
    // in the table test above.
    list.loadExif(structure);
    OptionList version(true);
    // The comma parts whole keywords and the semicolon parts levels of one, so
    // "Places;France;Paris" is a single three-level path.
    metadataxmptest::setAll(version, {{"description", "x-default|Sunset over the sea"},
                                      {"title", "x-default|Tower"},
                                      {"rights", "x-default|(c) Ann"},
                                      {"Date", "2011-05-03 14:20:00.250"},
                                      {"City", "Paris"},
                                      {"creator", "Ann"},
                                      {"keywordlist", "Holiday,Places;France;Paris"},
                                      {"GPSLatitude", "48,51.498N"},
                                      {"GPSLongitude", "2,17.67E"},
                                      {"GPSAltitude", "-12.5"},
                                      {"GPSAltitudeRef", "1"},
                                      {"GPSTimeStamp", "2011-05-03 12:20:00"}});
    // Must come before the XMP is encoded and the JPEG is written, as both are made from the list
    // and would otherwise lack the version's values.
    list.copyMetaData(&version);
    SXMPMeta meta;
    registerXMP(meta);
    // The list and the version encode into the same meta, so one packet carries the fields of
    // both.
    list.encodeStandardXMP(meta);
    version.encodeStandardXMP(meta);
    const QByteArray packet = optionxmptest::serialised(meta);

    // The directory and the JPEG in it are deleted when dir goes out of scope, so the file has to
    // be read back within this test.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("output.jpg"));
    lumoratest::writeBytes(path, lumoratest::jpegWithMetadata(list, packet));
    const QJsonObject tags = QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                                          {"-j", "-G1", "-a", "-struct", path}))
                                 .array()
                                 .at(0)
                                 .toObject();
    // Brings a JSON value to one text form: list items joined by commas, a missing tag as kAbsent.
    const auto text = [&](const char *tag) {
        const QJsonValue v = tags.value(QLatin1String(tag));
        if (v.isArray()) {
            QStringList items;
            for (const QJsonValue &item : v.toArray())
                items << item.toVariant().toString();
            return items.join(u',');
        }
        // toVariant is needed because a value like 250 may arrive as a JSON number, for which
        // QJsonValue::toString would give an empty string.
        return v.isUndefined() ? kAbsent : v.toVariant().toString();
    };
    // The minutes' decimals come back as seconds: 51.498 minutes are 51' and 0.498 * 60 = 29.88",
    // and 17.67 minutes are 17' and 40.20".
    const std::map<QString, QString> expected = {
        // The caption without its language tag, in all three.
        {"IFD0:ImageDescription", "Sunset over the sea"},
        {"IPTC:Caption-Abstract", "Sunset over the sea"},
        {"XMP-dc:Description", "Sunset over the sea"},
        {"IPTC:ObjectName", "Tower"},
        {"IFD0:Copyright", "(c) Ann"},
        {"IPTC:City", "Paris"},
        {"XMP-photoshop:City", "Paris"},
        // Dates: the local time without a zone.
        {"ExifIFD:DateTimeOriginal", "2011:05:03 14:20:00"},
        {"ExifIFD:SubSecTimeOriginal", "250"},
        {"IPTC:DateCreated", "2011:05:03"},
        {"IPTC:TimeCreated", "14:20:00"},
        {"XMP-photoshop:DateCreated", "2011:05:03 14:20:00.250"},
        // Keywords: IPTC one word each, XMP the levels once and the paths.
        {"IPTC:Keywords", "France,Holiday,Paris,Places"},
        {"XMP-dc:Subject", "Holiday,Places,France,Paris"},
        {"XMP-lr:HierarchicalSubject", "Holiday,Places|France|Paris"},
        // GPS with its references.
        {"GPS:GPSLatitude", "48 deg 51' 29.88\""},
        {"GPS:GPSLatitudeRef", "North"},
        {"GPS:GPSLongitude", "2 deg 17' 40.20\""},
        {"GPS:GPSLongitudeRef", "East"},
        {"GPS:GPSAltitude", "12.5 m"},
        {"GPS:GPSAltitudeRef", "Below Sea Level"},
        {"GPS:GPSDateStamp", "2011:05:03"},
        {"GPS:GPSTimeStamp", "12:20:00"},
        {"XMP-exif:GPSLatitude", "48 deg 51' 29.88\" N"},
        {"XMP-exif:GPSAltitudeRef", "Below Sea Level"},
        {"XMP-exif:GPSDateTime", "2011:05:03 12:20:00Z"},
    };
    std::map<QString, QString> actual;
    // Only the expected tags are looked up, so other tags exiftool reports don't matter.
    for (const auto &[tag, value] : expected)
        actual[tag] = text(tag.toLatin1().constData());
    EXPECT_EQ(actual, expected);

    // And the program reads the version's options back from the file's packet.
    QByteArray xmp;
    lumoratest::withSavedMarkers(lumoratest::readBytes(path), [&](j_decompress_ptr cinfo) {
        const JOCTET *data = nullptr;
        unsigned int length = 0;
        // The QByteArray constructor copies the packet, so xmp outlives the decompressor's marker
        // memory. Without a packet xmp stays empty.
        if (read_xmp_packet(cinfo, &data, &length))
            xmp = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
    });
    SXMPMeta back = optionxmptest::parsed(xmp);
    // Starts empty, so whatever it holds afterwards came from the packet.
    OptionList read(true);
    EXPECT_TRUE(read.importExternalMeta(back, false, false));
    // The options are compared with the ones set above, which shows that nothing was lost on the
    // way through the file.
    optionxmptest::expectSameOptions(version, read);
}

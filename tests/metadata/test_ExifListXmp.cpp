// The metadata list in XMP: the catalog's text and what it gives back, the standard properties
// beside exiftool's readings, and the readers of standard XMP.

#include "ExifList.h"

#include "CorpusMetadata.h"
#include "CurveArrays.h"
#include "ExifFieldTable.h"
#include "ExifTestFiles.h"
#include "MessageCapture.h"
#include "MetadataTestSupport.h"
#include "MetadataXmpTestSupport.h"
#include "OptionXmpTestSupport.h"
#include "QtPrinters.h"
#include "XMPNamespaces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

using lumoratest::heldFields;
using optionxmptest::parsed;
using optionxmptest::property;
using optionxmptest::serialised;

namespace {

// Both members are built anew for each test, as gtest makes a fresh fixture object per test, while
// the namespaces are set up once, before the first test of the suite. The order of the members
// counts: tables is built before globals and goes after it.
class ExifXmp : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { optionxmptest::ensureNamespaces(); }

    lumoratest::ExifTables tables;
    lumoratest::ModulatorGlobals globals;
};

// Both lists hold the same fields with the same values: doubles to the bit, arrays cell by cell.
void expectSameFields(const ExifList &expected, const ExifList &actual)
{
    // The walk goes over the table of fields, not over the lists, so a key without a row is not
    // compared. The type of the row decides which getter reads both lists.
    for (const exiffields::Row &row : exiffields::rows()) {
        SCOPED_TRACE(row.key);
        const QString key = QLatin1String(row.key);
        // The getters answer a missing field with some value too, so the values alone can't tell a
        // missing field from a held one. These flags, filled by the getters, are compared after
        // the switch for that reason.
        bool inExpected = false;
        bool inActual = false;
        switch (row.type) {
        case OptionTable::eInt:
            EXPECT_EQ(actual.getInt(key, 0, inActual), expected.getInt(key, 0, inExpected));
            break;
        case OptionTable::eDouble: {
            const double a = actual.getDouble(key, 0, inActual);
            const double e = expected.getDouble(key, 0, inExpected);
            // Comparing bits, not with ==, lets a NaN match itself and tells -0.0 from 0.0, which
            // == would take for equal.
            EXPECT_EQ(std::memcmp(&a, &e, sizeof a), 0) << a << " for " << e;
            break;
        }
        case OptionTable::eString:
            EXPECT_EQ(actual.getString(key, 0, inActual).qstring(), expected.getString(key, 0, inExpected).qstring());
            break;
        default:
            // Rows that are neither int, double nor string, such as the GPS arrays, are compared
            // as variants.
            EXPECT_EQ(actual.getVariant(key, 0, inActual), expected.getVariant(key, 0, inExpected));
            break;
        }
        EXPECT_EQ(inActual, inExpected) << "held";
    }
}

// The catalog text of the list, decoded into a new list.
void expectTextGivesListBack(ExifList &list)
{
    XQString text;
    // A failed ASSERT leaves only this helper, not the test that called it, so a loop over files
    // goes on with the next one.
    ASSERT_TRUE(list.encodeXMP(text));
    // A new list, so that a field found in it can only have come from the text.
    ExifList back;
    ASSERT_TRUE(back.decodeXMP(text));
    expectSameFields(list, back);
}

// A metadata text of the earlier form: the standard properties only.
XQString standardText(ExifList &list)
{
    // The packet starts empty, so the text holds just what encodeStandardXMP puts there.
    // StandardPropertiesOverWhatThePacketHolds covers writing over existing properties.
    SXMPMeta meta;
    list.encodeStandardXMP(meta);
    XQString text;
    // The flags leave out the xpacket wrapper around the metadata and let simple properties be
    // written in the shorter attribute form.
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
    return text;
}

// exiftool's -j output of the files as name -> tags.
std::map<QString, QJsonObject> exiftoolJson(const QStringList &arguments, const QStringList &files)
{
    // Output that is no JSON array ends as an empty map, since QJsonDocument then gives an empty
    // array. The callers look files up with at(), which throws for a missing name, so a failed run
    // can't pass as a run with nothing to compare.
    const QJsonArray array = QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"), arguments + files)).array();
    std::map<QString, QJsonObject> out;
    for (const QJsonValue &v : array)
        out[v.toObject().value("SourceFile").toString()] = v.toObject();
    return out;
}

// The EXIF flash value of exiftool's flash structure fields.
double flashOfStructure(const QJsonObject &tags, const QString &group)
{
    // Tags that are missing count as 0 or false. The shifts bind tighter than the ors: fired,
    // return 3, mode 1, no function and red-eye give 1 | 3 << 1 | 1 << 3 | 0 | 1 << 6, that is 1 +
    // 6 + 8 + 64 = 79.
    const auto flag = [&](const char *name) { return tags.value(group + QLatin1String(name)).toBool() ? 1 : 0; };
    const auto number = [&](const char *name) { return tags.value(group + QLatin1String(name)).toInt(); };
    return flag("FlashFired") | number("FlashReturn") << 1 | number("FlashMode") << 3 | flag("FlashFunction") << 5
           | flag("FlashRedEyeMode") << 6;
}

} // namespace

TEST_F(ExifXmp, TheCatalogTextGivesEveryCorpusListBack)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QStringList files = lumoratest::corpusMetadataFiles();
    // Without a lower bound an empty or shortened corpus would let the loop below pass with little
    // or nothing checked.
    ASSERT_GE(files.size(), 60);
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        // One list per file, so that no field of the file before it is carried over.
        ExifList list;
        lumoratest::readCorpusMetadata(path, list);
        expectTextGivesListBack(list);
    }
}

// The values are ones that a text form easily loses: digits, signs, blanks, control characters and
// characters with a meaning in XML.
TEST_F(ExifXmp, TheCatalogTextKeepsEveryValueExactly)
{
    ExifList list;
    // Used twice below: as four cells for GPSVersionID, and as its first two cells, 2 and 3, for
    // GPSMeasureMode. Arrays of different lengths must each come back with their own size.
    const unsigned short version[4] = {2, 3, 0, 0};
    const double position[3] = {48, 51, 29.601234567890123};
    // 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 significant digits, 5e-324 is the
    // smallest double above zero, and the sign of -0.0 is lost if it is written as a plain 0.
    // Infinity and NaN have no digits at all.
    const double values[] = {0.1 + 0.2, 1e-300, -0.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 5e-324};
    // Paired with the values by index. The loop runs over the values, so a value added there needs
    // a key added here, and one whose row is a double, or expectSameFields would read it with
    // another getter.
    const char *const reals[] = {"TIFFTAG_EXPOSEURETIME", "TIFFTAG_FNUMBER", "TIFFTAG_SHUTTER", "TIFFTAG_APERTURE",
                                 "TIFFTAG_BRIGHTNESS", "TIFFTAG_FOCALX"};
    for (size_t i = 0; i < std::size(values); ++i)
        list.setDouble(QLatin1String(reals[i]), 0, values[i]);
    // Above 65535 on purpose: the catalog text must keep it whole, while the standard form read at
    // the end of this test can't.
    list.setInt(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0, 70000);
    list.setInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, 6);
    list.setInt(QStringLiteral("Priority"), 0, -5);
    // Leading, doubled and trailing blanks must all survive in the catalog text. The standard form
    // reduces the same text to "Model 7" below.
    list.setString(QStringLiteral("TIFFTAG_MODEL"), 0, QStringLiteral("  Model  7 "));
    // An empty text is still a held field. The comparison of the held flags fails if the key is
    // dropped on the way.
    list.setString(QStringLiteral("TIFFTAG_MAKE"), 0, QString());
    // XML 1.0 has no way to carry the characters 1 and 31, so they need some escape, and the text
    // also holds what looks like one: %u0041 must come back as these six characters and not as A,
    // and the lone % must stay. The literal is split since \x01b would be read as the single
    // character 0x1b.
    list.setString(QStringLiteral("TIFFTAG_AFMODE"), 0, QStringLiteral("a\x01" "b%u0041%\x1f"));
    // An XML parser turns a bare carriage return into a line feed, and & and < would break the
    // markup, so each has to be written in a form that survives. The emoji takes two UTF-16 units
    // in a QString and must not be split.
    list.setString(QStringLiteral("description"), 0, QStringLiteral("line\nnext\ttab\rcr \U0001F600 & <x>"));
    list.setVariant(QStringLiteral("GPSVersionID"), 0, QVariant::fromValue(int2Array(4, 1, version)));
    list.setVariant(QStringLiteral("GPSLatitude"), 0, QVariant::fromValue(float2Array(3, 1, position)));
    list.setVariant(QStringLiteral("GPSMeasureMode"), 0, QVariant::fromValue(int2Array(2, 1, version)));
    expectTextGivesListBack(list);

    // The same width in a text of the earlier form is cut to 16 bits.
    ExifList earlier;
    ASSERT_TRUE(earlier.decodeXMP(standardText(list)));
    // The result is 0 and not 4464, which is what 70000 would leave if only its low 16 bits were
    // kept.
    EXPECT_EQ(earlier.getInt(QStringLiteral("TIFFTAG_IMAGEWIDTH")), 0);
    EXPECT_EQ(lumoratest::text(earlier, "TIFFTAG_MODEL"), QStringLiteral("Model 7"));
    EXPECT_FALSE(lumoratest::holds(earlier, "TIFFTAG_MAKE")) << "an empty text writes nothing";
}

TEST_F(ExifXmp, TextsOfTheStandardFormDecodeByTheirProperties)
{
    // One property can fill two fields: 1/250 gives the real 0.004, shown with 17 digits, and the
    // text as it stood. With 5/0 the real becomes 0 but the text stays. Widths outside 0 to 65535,
    // here 70000 and -1, become 0. Where both names are present, exif:FNumber wins over
    // tiff:FNumber, and the first item of ISOSpeedRatings, 400, over the single ISOSpeedRating.
    const struct
    {
        const char *name;
        const char *content;
        std::map<QString, QString> expected; // fields held afterwards, and nothing else
    } cases[] = {
        {"nothing", "", {}},
        {"a rational and its text", "<exif:ExposureTime>1/250</exif:ExposureTime>",
         {{"TIFFTAG_EXPOSEURETIME", "0.0040000000000000001"}, {"TIFFTAG_EXPOSEURETIMERAT", "1/250"}}},
        {"a zero denominator", "<exif:ExposureTime>5/0</exif:ExposureTime>",
         {{"TIFFTAG_EXPOSEURETIME", "0"}, {"TIFFTAG_EXPOSEURETIMERAT", "5/0"}}},
        {"a width beyond 16 bits", "<tiff:ImageWidth>70000</tiff:ImageWidth><tiff:ImageLength>-1</tiff:ImageLength>",
         {{"TIFFTAG_IMAGEWIDTH", "0"}, {"TIFFTAG_IMAGELENGTH", "0"}}},
        {"texts unchanged", "<tiff:Model> Model  7 </tiff:Model><tiff:Make>Maker</tiff:Make>",
         {{"TIFFTAG_MODEL", " Model  7 "}, {"TIFFTAG_MAKE", "Maker"}}},
        // The names earlier versions wrote, and the published ones first.
        {"earlier names", "<tiff:FNumber>28/10</tiff:FNumber><exif:ISOSpeedRating>200</exif:ISOSpeedRating>"
                          "<exif:Flash>16</exif:Flash>",
         {{"TIFFTAG_FNUMBER", "2.7999999999999998"}, {"TIFFTAG_FNUMBERRAT", "28/10"}, {"TIFFTAG_ISO", "200"},
          {"TIFFTAG_FLASH", "16"}}},
        {"published names first",
         "<tiff:FNumber>28/10</tiff:FNumber><exif:FNumber>4/1</exif:FNumber><exif:ISOSpeedRating>200</exif:ISOSpeedRating>"
         "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>400</rdf:li><rdf:li>800</rdf:li></rdf:Seq></exif:ISOSpeedRatings>"
         "<exif:Flash rdf:parseType='Resource'><exif:Fired>True</exif:Fired><exif:Return>3</exif:Return>"
         "<exif:Mode>1</exif:Mode><exif:Function>False</exif:Function><exif:RedEyeMode>True</exif:RedEyeMode>"
         "</exif:Flash>",
         {{"TIFFTAG_FNUMBER", "4"}, {"TIFFTAG_FNUMBERRAT", "4/1"}, {"TIFFTAG_ISO", "400"}, {"TIFFTAG_FLASH", "79"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExifList list;
        // A packet without properties is no failure: the first case expects true and an empty
        // list.
        EXPECT_TRUE(list.decodeXMP(XQString(QString::fromUtf8(metadataxmptest::rawPacket(c.content)))));
        // Comparing the whole map also catches fields that were filled without being asked for.
        EXPECT_EQ(heldFields(list), c.expected);
    }

    // The capture must exist before the decoding that is meant to log the message.
    lumoratest::MessageCapture log;
    ExifList list;
    // The field is set first to show that a text that can't be parsed leaves the list as it was,
    // where a good one would have replaced or added fields.
    list.setString(QStringLiteral("TIFFTAG_MODEL"), 0, QStringLiteral("kept"));
    EXPECT_FALSE(list.decodeXMP(XQString(QStringLiteral("<x:xmpmeta><broken"))));
    EXPECT_EQ(heldFields(list), (std::map<QString, QString>{{"TIFFTAG_MODEL", "kept"}}));
    EXPECT_TRUE(log.contains(QStringLiteral("ExifList::decodeXMP:  XMP Error: ")));
}

TEST_F(ExifXmp, TheStandardFormKeepsTheWrittenFieldsAndTheirRealTwins)
{
    // A camera file's list written in the standard form only and read back: orientation,
    // focal-plane resolutions and the fields that have no standard property are gone.
    QBuffer device;
    // The buffer is declared before the Tiffer built on it and so outlives it.
    device.setData(lumoratest::cameraStructure(lumoratest::TiffBytes(false), true));
    Tiffer structure(device, 0);
    ExifList list;
    list.loadExif(structure);
    // These three are set by hand so that the list surely holds them. The unit has a place in the
    // standard form and must come back; the two resolutions must not, which would prove nothing if
    // they had never been there.
    list.setInt(QStringLiteral("TIFFTAG_FOCALUNIT"), 0, 3);
    list.setString(QStringLiteral("TIFFTAG_FOCALXRAT"), 0, QStringLiteral("4000/1"));
    list.setDouble(QStringLiteral("TIFFTAG_FOCALX"), 0, 4000);
    ASSERT_TRUE(lumoratest::holds(list, "TIFFTAG_ORIENTATION"));
    ExifList back;
    ASSERT_TRUE(back.decodeXMP(standardText(list)));
    std::set<QString> keys;
    // Only the names of the fields are compared here, not their values.
    for (const auto &[key, value] : heldFields(back))
        keys.insert(key);
    std::set<QString> expected;
    for (const char *key : {"TIFFTAG_MODEL", "TIFFTAG_MAKE", "TIFFTAG_IMAGEWIDTH", "TIFFTAG_IMAGELENGTH",
                            "TIFFTAG_EXPOSUREPROGRAM", "TIFFTAG_METERINGMODE", "TIFFTAG_LIGHT", "TIFFTAG_FOCALUNIT",
                            "TIFFTAG_EXPMODE", "TIFFTAG_WBMODE", "TIFFTAG_FL35", "TIFFTAG_CAPT", "TIFFTAG_CONT",
                            "TIFFTAG_SAT", "TIFFTAG_SHARP", "TIFFTAG_DIST", "TIFFTAG_ISO", "TIFFTAG_FLASH",
                            "TIFFTAG_MAXAPERTURERAT", "TIFFTAG_APERTURERAT", "TIFFTAG_SHUTTERRAT",
                            "TIFFTAG_BRIGHTNESSRAT", "TIFFTAG_EXPOSEURETIMERAT", "TIFFTAG_FNUMBERRAT",
                            "TIFFTAG_EXPOSUREBIASRAT", "TIFFTAG_FOCALLENGTHRAT", "TIFFTAG_XRESOLUTIONRAT",
                            "TIFFTAG_YRESOLUTIONRAT", "TIFFTAG_RESOLUTIONUNIT"}) {
        const QString written = QLatin1String(key);
        // A field that the camera structure doesn't hold is not expected back, so the set follows
        // what the list really contains.
        if (!list.contains(written, 0))
            continue;
        expected.insert(written);
        // TIFFTAG_FNUMBERRAT, for instance, adds TIFFTAG_FNUMBER. The twin is expected even if the
        // source list held only the text, because decoding fills both from the one property.
        if (written.endsWith(QLatin1String("RAT")))
            expected.insert(written.chopped(3)); // the real-valued twin, from the same property
    }
    // The expected set shrinks with the source list, so this bound keeps the comparison from
    // passing on a handful of fields.
    EXPECT_GE(expected.size(), 30u);
    EXPECT_EQ(keys, expected);
    EXPECT_FALSE(lumoratest::holds(back, "TIFFTAG_ORIENTATION"));
    EXPECT_FALSE(lumoratest::holds(back, "TIFFTAG_FOCALX"));
}

TEST_F(ExifXmp, StandardPropertiesOverWhatThePacketHolds)
{
    // The packet begins with the older forms: a plain number for Flash, the single ISOSpeedRating
    // and, set below, FNumber in the tiff namespace. Encoding must replace or remove them, or a
    // reader would find two answers for one field.
    SXMPMeta meta = parsed(metadataxmptest::rawPacket("<exif:Flash>1</exif:Flash><exif:ISOSpeedRating>50</exif:ISOSpeedRating>"));
    meta.SetProperty(kXMP_NS_TIFF, "Make", "Kept maker");
    meta.SetProperty(kXMP_NS_TIFF, "FNumber", "1/1");
    ExifList list;
    list.setString(QStringLiteral("TIFFTAG_MODEL"), 0, QStringLiteral("  Model   7  "));
    // Only blanks, so nothing is left to write once the text is simplified, and the maker already
    // in the packet stays.
    list.setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral("   "));
    list.setInt(QStringLiteral("TIFFTAG_ISO"), 0, 400);
    // In binary 1011001: bit 0 is fired, bits 1 and 2 the return, bits 3 and 4 the mode, bit 5 the
    // function, which is clear and so written as False, and bit 6 red-eye.
    list.setInt(QStringLiteral("TIFFTAG_FLASH"), 0, 0x59); // fired, return 0, mode 3, red-eye
    list.setString(QStringLiteral("TIFFTAG_FNUMBERRAT"), 0, QStringLiteral("28/10"));
    // The fraction must be written as it is, not reduced to 1/250.
    list.setString(QStringLiteral("TIFFTAG_EXPOSEURETIMERAT"), 0, QStringLiteral("10/2500"));
    EXPECT_TRUE(list.encodeStandardXMP(meta));
    // A null text marks a property that must not be there. XMP counts array items from 1, so the
    // missing ISOSpeedRatings[2] shows that the sequence has one item.
    const std::vector<std::tuple<const char *, const char *, const char *>> expected = {
        {kXMP_NS_TIFF, "Model", "Model 7"},
        {kXMP_NS_TIFF, "Make", "Kept maker"},
        {kXMP_NS_EXIF, "ISOSpeedRatings[1]", "400"},
        {kXMP_NS_EXIF, "ISOSpeedRatings[2]", nullptr},
        {kXMP_NS_EXIF, "ISOSpeedRating", nullptr},
        {kXMP_NS_EXIF, "Flash/exif:Fired", "True"},
        {kXMP_NS_EXIF, "Flash/exif:Return", "0"},
        {kXMP_NS_EXIF, "Flash/exif:Mode", "3"},
        {kXMP_NS_EXIF, "Flash/exif:Function", "False"},
        {kXMP_NS_EXIF, "Flash/exif:RedEyeMode", "True"},
        {kXMP_NS_EXIF, "FNumber", "28/10"},
        {kXMP_NS_TIFF, "FNumber", nullptr},
        {kXMP_NS_EXIF, "ExposureTime", "10/2500"},
    };
    for (const auto &[ns, path, text] : expected) {
        SCOPED_TRACE(path);
        // QString's == takes null and empty for equal, so the rows with a null text ask that
        // nothing can be read at that path.
        EXPECT_EQ(property(meta, ns, path), text ? QString::fromLatin1(text) : QString());
    }
}

TEST_F(ExifXmp, ExiftoolReadsTheStandardPropertiesAsItReadsTheSourcesExif)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    // Holds the packets until both runs of exiftool are done; the folder is removed when the test
    // ends.
    QTemporaryDir dir;
    QStringList sources;
    QStringList packets;
    for (const QString &path : lumoratest::corpusMetadataFiles()) {
        ExifList list;
        lumoratest::readCorpusMetadata(path, list);
        SXMPMeta meta;
        list.encodeStandardXMP(meta);
        // Numbered by the count of packets so far, 0.xmp, 1.xmp and on, since files from different
        // folders may share a name. Source and packet are appended together, so the same index
        // finds both later.
        const QString packet = dir.filePath(QStringLiteral("%1.xmp").arg(packets.size()));
        lumoratest::writeBytes(packet, serialised(meta));
        sources << path;
        packets << packet;
    }
    // With -n exiftool gives plain numbers in place of display forms, and -G puts the group before
    // each name. The second run has no -G, so its names come bare, which is why the flash below is
    // read with an empty group.
    const auto source = exiftoolJson({"-j", "-n", "-G", "-EXIF:ExposureTime", "-EXIF:FNumber", "-EXIF:ISO",
                                      "-EXIF:Flash", "-EXIF:FocalLength", "-EXIF:Make", "-EXIF:Model"},
                                     sources);
    const auto written = exiftoolJson({"-j", "-n", "-xmp:all"}, packets);
    int compared = 0;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].toStdString());
        const QJsonObject exif = source.at(sources[i]);
        const QJsonObject xmp = written.at(packets[i]);
        const struct
        {
            const char *exifTag;
            const char *xmpTag;
        } pairs[] = {{"EXIF:ExposureTime", "ExposureTime"}, {"EXIF:FNumber", "FNumber"}, {"EXIF:ISO", "ISO"},
                     {"EXIF:FocalLength", "FocalLength"}, {"EXIF:Make", "Make"}, {"EXIF:Model", "Model"}};
        for (const auto &p : pairs) {
            SCOPED_TRACE(p.xmpTag);
            const QJsonValue e = exif.value(p.exifTag);
            // A tag that the source lacks is passed over. One that the source has and the packet
            // has lost is not: the missing value reads as 0, so 0.004 would miss its tolerance of
            // 4e-9 by far.
            if (e.isUndefined())
                continue;
            const QJsonValue x = xmp.value(p.xmpTag);
            // exiftool quotes numbers of many digits.
            const auto number = [](const QJsonValue &v) { return v.isDouble() ? v.toDouble() : v.toString().toDouble(); };
            if (e.isDouble()) {
                // The tolerance is relative to the source's value, so for a value of 0 both must
                // match exactly.
                EXPECT_NEAR(number(x), number(e), 1e-6 * std::fabs(number(e)));
            } else {
                // Blanks are evened out on both sides because the standard properties are written
                // with simplified texts.
                EXPECT_EQ(x.toVariant().toString().simplified(), e.toVariant().toString().simplified());
            }
            ++compared;
        }
        // Flash is handled apart from the pairs, as XMP spreads over several fields what EXIF
        // packs into one number.
        if (exif.contains("EXIF:Flash")) {
            EXPECT_EQ(flashOfStructure(xmp, QString()), exif.value("EXIF:Flash").toDouble());
        }
    }
    // Missing tags are skipped above, so a floor on the comparisons made keeps the test from
    // passing with hardly any.
    EXPECT_GE(compared, 200);
}

TEST_F(ExifXmp, ReadingExiftoolsSidecarsAgreesWithTheExifReader)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    QTemporaryDir dir;
    const QStringList sources = lumoratest::corpusMetadataFiles();
    // One sidecar per file, made by exiftool from the file's EXIF. exiftool's plain copy would
    // take makers' values over EXIF's (a metering mode of 3 for EXIF's 5) and, without -n, round
    // values through their display forms (10/1014 s as 1/101).
    QStringList arguments{"-q", "-q", "-n", "-o", dir.path() + QStringLiteral("/%f.%e.xmp"), "-tagsFromFile", "@",
                          "-xmp:all<exif:all"};
    // Files without EXIF get no sidecar (exiftool then answers an error).
    int exitCode = 0;
    lumoratest::runTool(QStringLiteral("exiftool"), arguments + sources, {}, &exitCode);
    int compared = 0;
    for (const QString &path : sources) {
        SCOPED_TRACE(path.toStdString());
        ExifList exif;
        lumoratest::readCorpusMetadata(path, exif);
        ExifList xmp;
        // The name must match the pattern given to exiftool: %f.%e.xmp makes a.jpg.xmp from a.jpg.
        // No bytes means that the file got no sidecar.
        const QByteArray sidecar = lumoratest::readBytes(dir.filePath(QFileInfo(path).fileName() + QStringLiteral(".xmp")));
        if (sidecar.isEmpty())
            continue;
        ASSERT_TRUE(xmp.readStandardXMP(XQString(QString::fromUtf8(sidecar))));
        for (const exiffields::Row &row : exiffields::rows()) {
            const QString key = QLatin1String(row.key);
            // Only fields held on both sides can be compared, as neither reader covers all that
            // the other does. The count at the end guards against too little overlap.
            if (!exif.contains(key, 0) || !xmp.contains(key, 0))
                continue;
            // A DNG's first directory holds its preview, while exiftool's sidecar gives the raw
            // image's size.
            if (path.endsWith(QLatin1String(".dng")) && key.startsWith(QLatin1String("TIFFTAG_IMAGE")))
                continue;
            SCOPED_TRACE(row.key);
            // The getters want the flag, but contains has already answered the question, so it is
            // not looked at.
            bool found = false;
            // exiftool cannot write a rational of 2^31 (it writes 0/1).
            constexpr double kBeyondRationals = 2147483647.0;
            switch (row.type) {
            case OptionTable::eInt:
                EXPECT_EQ(xmp.getInt(key, 0, found), exif.getInt(key, 0, found));
                break;
            case OptionTable::eDouble: {
                // The EXIF reader derives the APEX values from the f-number and exposure time where
                // a file has both (2.9709 for f/2.8 beside a stored 297/100), so reals agree to
                // 1e-3; their rational texts below agree exactly.
                const double e = exif.getDouble(key, 0, found);
                // The limit is 2^31 - 1, the largest signed 32-bit number, and values equal to it
                // are left out as well.
                if (std::fabs(e) < kBeyondRationals) {
                    EXPECT_NEAR(xmp.getDouble(key, 0, found), e, 1e-3 * std::fabs(e));
                }
                break;
            }
            default: {
                // Strings and all other types are compared by their text, with runs of blanks
                // reduced to one.
                const QString e = exif.getString(key, 0, found).qstring().simplified();
                const QString x = xmp.getString(key, 0, found).qstring().simplified();
                if (key.endsWith(QLatin1String("RAT"))) {
                    // exiftool writes its own fraction of the same value.
                    const auto value = [](const QString &t) {
                        // For 1/250 the sections are 1 and 250, giving 0.004. A zero denominator
                        // gives 0 instead of an infinity or NaN, with which no tolerance could be
                        // worked out.
                        const double d = t.section(u'/', 1, 1).toDouble();
                        return d == 0 ? 0.0 : t.section(u'/', 0, 0).toDouble() / d;
                    };
                    if (std::fabs(value(e)) < kBeyondRationals) {
                        EXPECT_NEAR(value(x), value(e), 1e-6 * std::fabs(value(e))) << x.toStdString();
                    }
                } else if (key.startsWith(QLatin1String("TIFFTAG_SUBSEC"))) {
                    // exiftool's XMP dates carry no sub-seconds; the reader stores none then.
                    if (x != QLatin1String("000")) {
                        // The XMP side holds milliseconds, as in 500 for half a second, while EXIF
                        // holds the digits after the point, so these are converted before the
                        // comparison.
                        EXPECT_EQ(x, XmpValueConverter::subsecToMillisec(MString(e)).qstring());
                    }
                } else {
                    EXPECT_EQ(x, e);
                }
                break;
            }
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 500);
}

TEST_F(ExifXmp, ReadersOfSingleProperties)
{
    // One list serves the whole test, and later steps rely on what earlier ones stored: emptying a
    // field can only be seen if it was filled before.
    ExifList list;
    const auto packet = [](const char *content) { return parsed(metadataxmptest::rawPacket(content)); };
    // Dates with their milliseconds; a text that is no date empties both fields.
    EXPECT_TRUE(list.readXMPDateTag(packet("<exif:DateTimeOriginal>2011-05-03T10:20:30.5</exif:DateTimeOriginal>"),
                                    "TIFFTAG_ORIGINALDATETIME", "TIFFTAG_SUBSECTIMEORIGINAL", 0));
    EXPECT_EQ(lumoratest::text(list, "TIFFTAG_ORIGINALDATETIME"), QStringLiteral("2011:05:03 10:20:30"));
    EXPECT_EQ(lumoratest::text(list, "TIFFTAG_SUBSECTIMEORIGINAL"), QStringLiteral("500"));
    // The property is there, so the call counts as done and overwrites both fields set above,
    // although no date could be made of the text.
    EXPECT_TRUE(list.readXMPDateTag(packet("<exif:DateTimeOriginal>soon</exif:DateTimeOriginal>"),
                                    "TIFFTAG_ORIGINALDATETIME", "TIFFTAG_SUBSECTIMEORIGINAL", 0));
    EXPECT_EQ(lumoratest::text(list, "TIFFTAG_ORIGINALDATETIME"), QString());
    EXPECT_EQ(lumoratest::text(list, "TIFFTAG_SUBSECTIMEORIGINAL"), QString());
    // A missing property is another matter than an unreadable one: the answer is false and no
    // field is created.
    EXPECT_FALSE(list.readXMPDateTag(packet(""), "TIFFTAG_DATETIME", "TIFFTAG_SUBSECTIME", 0));
    EXPECT_FALSE(lumoratest::holds(list, "TIFFTAG_DATETIME"));

    EXPECT_TRUE(list.readXmpGPSTimeStamp(packet("<exif:GPSTimeStamp>2011-05-03T10:20:30Z</exif:GPSTimeStamp>")));
    EXPECT_EQ(lumoratest::text(list, "GPSDateStamp"), QStringLiteral("2011:05:03"));
    // Unlike the date reader, this one also answers true when the property is missing.
    EXPECT_TRUE(list.readXmpGPSTimeStamp(packet("")));

    // Coordinates: whole seconds or decimal minutes; a missing one empties both fields.
    EXPECT_TRUE(list.readXmpLatLongTag(packet("<exif:GPSLatitude>48,51,30N</exif:GPSLatitude>"), "GPSLatitudeRAT",
                                       "GPSLatitudeRef", nullptr));
    EXPECT_EQ(lumoratest::text(list, "GPSLatitudeRAT"), QStringLiteral("48/1,51/1,30/1"));
    EXPECT_EQ(lumoratest::text(list, "GPSLatitudeRef"), QStringLiteral("N"));
    // The last argument names the property to read, so here a latitude property fills the
    // longitude fields and its letter is taken over as it stands. The decimal minutes are split:
    // 17 whole ones, and 0.67 of a minute is 40.2 seconds, written as 241200/6000.
    EXPECT_TRUE(list.readXmpLatLongTag(packet("<exif:GPSDestLatitude>2,17.67E</exif:GPSDestLatitude>"),
                                       "GPSLongitudeRAT", "GPSLongitudeRef", "exif:GPSDestLatitude"));
    EXPECT_EQ(lumoratest::text(list, "GPSLongitudeRAT"), QStringLiteral("2/1,17/1,241200/6000"));
    // For a coordinate that can't be read the answer is false and the fields keep what they held,
    // so the N from the first call is still there.
    EXPECT_FALSE(list.readXmpLatLongTag(packet("<exif:GPSLatitude>north</exif:GPSLatitude>"), "GPSLatitudeRAT",
                                        "GPSLatitudeRef", nullptr));
    EXPECT_EQ(lumoratest::text(list, "GPSLatitudeRef"), QStringLiteral("N"));
    EXPECT_TRUE(list.readXmpLatLongTag(packet(""), "GPSLatitudeRAT", "GPSLatitudeRef", nullptr));
    EXPECT_EQ(lumoratest::text(list, "GPSLatitudeRAT"), QString());
    // Emptied does not mean removed: the field is still held, with an empty text.
    EXPECT_TRUE(lumoratest::holds(list, "GPSLatitudeRef"));
    EXPECT_EQ(lumoratest::text(list, "GPSLatitudeRef"), QString());
}

TEST_F(ExifXmp, ReadStandardXmpConvertsByTheFieldsTypes)
{
    ExifList list;
    // Each property tests one conversion: a negative fraction, a number between blanks, a time
    // whose fraction .25 becomes 250 milliseconds and whose offset leaves the clock time alone,
    // and a focal length without a slash, which gives the real 50 and keeps the text 50.
    const QByteArray packet = metadataxmptest::rawPacket(
        "<exif:ExposureTime>1/250</exif:ExposureTime><exif:ExposureBiasValue>-2/3</exif:ExposureBiasValue>"
        "<exif:MeteringMode> 5 </exif:MeteringMode><exif:DateTimeDigitized>2011-05-03T10:20:30.25+02:00</exif:DateTimeDigitized>"
        "<exif:FocalLength>50</exif:FocalLength>");
    ASSERT_TRUE(list.readStandardXMP(XQString(QString::fromUtf8(packet))));
    const std::map<QString, QString> expected = {
        {"TIFFTAG_EXPOSEURETIME", "0.0040000000000000001"},
        {"TIFFTAG_EXPOSEURETIMERAT", "1/250"},
        {"TIFFTAG_EXPOSUREBIAS", "-0.66666666666666663"},
        {"TIFFTAG_EXPOSUREBIASRAT", "-2/3"},
        {"TIFFTAG_METERINGMODE", "5"},
        {"TIFFTAG_DIGITZEDDATETIME", "2011:05:03 10:20:30"},
        {"TIFFTAG_SUBSECTIMEDIGITIZED", "250"},
        {"TIFFTAG_FOCALLENGTH", "50"},
        {"TIFFTAG_FOCALLENGTHRAT", "50"},
    };
    EXPECT_EQ(heldFields(list), expected);

    lumoratest::MessageCapture log;
    EXPECT_FALSE(list.readStandardXMP(XQString(QStringLiteral("not xmp <"))));
    EXPECT_TRUE(log.contains(QStringLiteral("ExifList::readStandardXMP XMP Error: ")));
}

TEST_F(ExifXmp, PropertiesOfOtherShapesAreSkipped)
{
    // Each would make the toolkit throw if it were read as the form the field expects.
    const QByteArray packet = metadataxmptest::rawPacket(
        "<exif:Flash><rdf:Seq><rdf:li>1</rdf:li></rdf:Seq></exif:Flash>"
        "<exif:ISOSpeedRatings><rdf:Seq><rdf:li rdf:parseType='Resource'><exif:x>1</exif:x></rdf:li></rdf:Seq>"
        "</exif:ISOSpeedRatings>"
        "<tiff:Copyright><rdf:Alt><rdf:li xml:lang='x-default' rdf:parseType='Resource'><tiff:x>1</tiff:x></rdf:li>"
        "</rdf:Alt></tiff:Copyright>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></rdf:li>"
        "</rdf:Alt></dc:description>"
        "<tiff:Model><rdf:Bag><rdf:li>M</rdf:li></rdf:Bag></tiff:Model>"
        "<tiff:Make>Maker</tiff:Make>");
    // Both readers get the same packet, and each has to skip the wrong shapes and still answer
    // true.
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "readStandardXMP" : "decodeXMP");
        ExifList list;
        const XQString text(QString::fromUtf8(packet));
        EXPECT_TRUE(standard ? list.readStandardXMP(text) : list.decodeXMP(text));
        EXPECT_EQ(heldFields(list), (std::map<QString, QString>{{"TIFFTAG_MAKE", "Maker"}}));
    }
}

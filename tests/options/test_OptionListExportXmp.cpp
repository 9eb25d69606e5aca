// A version's metadata options written into published XMP: what exiftool reads from the packet,
// what stays of a packet's own properties, and the options read back.

#include "FactoryTables.h"
#include "MarkingTranslator.h"
#include "MessageCapture.h"
#include "MetadataXmpTestSupport.h"
#include "OptionList.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace metadataxmptest;
using optionxmptest::parsed;
using optionxmptest::property;
using optionxmptest::serialised;

namespace {

// Fixture shared by every test here. Googletest builds a new object of it for each test, so
// nothing one test leaves in the fixture's member reaches the next.
class EncodeStandardXMP : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The XMP toolkit resolves properties through
    // registered namespaces, so the registration has to come before any packet is parsed or
    // written.
    static void SetUpTestSuite() { optionxmptest::ensureNamespaces(); }

    // No test names this member, but it is built before the test body runs and destroyed after it.
    // The OptionList objects, which are locals of the bodies, therefore live wholly within its
    // lifetime.
    FactoryTables tables;
};

// A JSON value as compact text, so that arrays and structures compare as one text.
QString jsonText(const QJsonValue &value)
{
    // Arrays and objects are told apart first, because toString() at the end would give an empty
    // string for them. QJsonObject keeps its keys sorted, so a structure's text has its keys in
    // alphabetical order whatever order exiftool printed them in.
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // QString::number keeps six significant digits here. A latitude of 48 + 51.498 / 60 = 48.8583
    // thus compares equal once the expected value has gone through the same call, and digits
    // beyond the sixth don't matter.
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A tag missing from the object comes back as undefined and turns into "<absent>", so that it
    // can't be mistaken for a tag with an empty text.
    return value.isUndefined() ? QStringLiteral("<absent>") : value.toString();
}

// Every option of the metadata names that the writer writes, with values of every form.
Held fullVersion()
{
    // Values are in the form the option list holds, not the form of the packet. Language
    // alternatives carry their language before a "|", lists are split at commas, the levels of a
    // keyword path at semicolons, and the label is an index counted from 0. Three tests build on
    // this one set, so a new entry here also needs its tag in the expected map of the first test,
    // if it is to be checked there.
    return {
        {"Date", "2011-05-03 14:20:00.500"},
        {"title", "x-default|Hallo"},
        {"rights", "x-default|(c) Ann"},
        {"description", "x-default|Sunset & <sea>"},
        {"UsageTerms", "x-default|Editorial"},
        {"Priority", "2"},
        {"Category", "TRV"},
        {"creator", "Ann,Bob"},
        {"AuthorsPosition", "Photographer"},
        {"Credit", "Agency"},
        {"CaptionWriter", "Cy"},
        {"City", "Paris"},
        {"State", "IDF"},
        {"Country", "France"},
        {"CountryCode", "FR"},
        {"Headline", "Tower"},
        {"Instructions", "None"},
        {"TransmissionReference", "J-1"},
        {"Source", "Own"},
        {"Location", "Champ de Mars"},
        {"SubjectCode", "04000000,11000000"},
        {"Scene", "011100"},
        {"IntellectualGenre", "Feature"},
        {"CiAdrCity", "Z\u00fcrich"},
        {"CiAdrCtry", "CH"},
        {"CiAdrExtadr", "Street 1"},
        {"CiAdrPcode", "8001"},
        {"CiAdrRegion", "ZH"},
        {"CiEmailWork", "ann@example.org"},
        {"CiTelWork", "+41 1"},
        {"CiUrlWork", "https://example.org"},
        {"rating", "4"},
        {"label", "3"},
        {"keywordlist", "Animals;Dog,Cat"},
        {"SupplementalCategory", "Sports,Tennis"},
        {"GPSVersionID", "2.2.0.0"},
        {"GPSLatitude", "48,51.498N"},
        {"GPSLongitude", "2,17.67E"},
        {"GPSAltitude", "-25/2"},
        {"GPSAltitudeRef", "1"},
        {"GPSTimeStamp", "2011-05-03 10:20:30"},
        {"GPSSatellites", "05"},
        {"GPSStatus", "A"},
        {"GPSMeasureMode", "3"},
        {"GPSMapDatum", "WGS-84"},
        {"GPSAreaInformation", "Paris"},
        {"GPSProcessingMethod", "GPS"},
    };
}

} // namespace

// Checks the packet through an independent reader, so that a mistake made alike by this program's
// writer and reader can't hide.
TEST_F(EncodeStandardXMP, ExiftoolReadsWhatWasWritten)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    OptionList list(true);
    setAll(list, fullVersion());
    SXMPMeta meta;
    EXPECT_TRUE(list.encodeStandardXMP(meta));
    // "-n" asks for raw values instead of exiftool's readable ones, "-G1" puts the group such as
    // "XMP-dc" before each name, "-a" keeps duplicate tags, and "-struct" leaves the contact
    // fields together in one object.
    const QJsonObject tags = lumoratest::exiftoolJsonOfXmp(serialised(meta), {"-j", "-n", "-G1", "-a", "-struct", "-xmp:all"});
    ASSERT_FALSE(tags.isEmpty());
    // Names and values are exiftool's, not the packet's: dates have colons and the exif
    // GPSTimeStamp appears as GPSDateTime. In JSON exiftool leaves plain numbers unquoted but
    // quotes those with a leading zero, hence "04000000" beside a bare 11000000, and a bare 8001
    // for the postal code. The altitude of -25/2 shows as 12.5 with the reference 1, since the
    // sign is kept in the reference.
    const std::map<QString, QString> expected = {
        {"XMP-photoshop:DateCreated", "2011:05:03 14:20:00.500"},
        {"XMP-dc:Title", "Hallo"},
        {"XMP-dc:Rights", "(c) Ann"},
        {"XMP-dc:Description", "Sunset & <sea>"},
        {"XMP-xmpRights:UsageTerms", "Editorial"},
        {"XMP-photoshop:Urgency", "2"},
        {"XMP-photoshop:Category", "TRV"},
        {"XMP-dc:Creator", "[\"Ann\",\"Bob\"]"},
        {"XMP-photoshop:AuthorsPosition", "Photographer"},
        {"XMP-photoshop:Credit", "Agency"},
        {"XMP-photoshop:CaptionWriter", "Cy"},
        {"XMP-photoshop:City", "Paris"},
        {"XMP-photoshop:State", "IDF"},
        {"XMP-photoshop:Country", "France"},
        {"XMP-iptcCore:CountryCode", "FR"},
        {"XMP-photoshop:Headline", "Tower"},
        {"XMP-photoshop:Instructions", "None"},
        {"XMP-photoshop:TransmissionReference", "J-1"},
        {"XMP-photoshop:Source", "Own"},
        {"XMP-dc:Source", "Own"},
        {"XMP-iptcCore:Location", "Champ de Mars"},
        {"XMP-iptcCore:SubjectCode", "[\"04000000\",11000000]"},
        {"XMP-iptcCore:Scene", "[\"011100\"]"},
        {"XMP-iptcCore:IntellectualGenre", "Feature"},
        {"XMP-iptcCore:CreatorContactInfo",
         "{\"CiAdrCity\":\"Z\u00fcrich\",\"CiAdrCtry\":\"CH\",\"CiAdrExtadr\":\"Street 1\",\"CiAdrPcode\":8001,"
         "\"CiAdrRegion\":\"ZH\",\"CiEmailWork\":\"ann@example.org\",\"CiTelWork\":\"+41 1\","
         "\"CiUrlWork\":\"https://example.org\"}"},
        {"XMP-xmp:Rating", "4"},
        {"XMP-xmp:Label", "Green"},
        {"XMP-lr:HierarchicalSubject", "[\"Animals|Dog\",\"Cat\"]"},
        {"XMP-dc:Subject", "[\"Animals\",\"Dog\",\"Cat\"]"},
        {"XMP-photoshop:SupplementalCategories", "[\"Sports\",\"Tennis\"]"},
        {"XMP-exif:GPSVersionID", "2.2.0.0"},
        {"XMP-exif:GPSLatitude", QString::number(48 + 51.498 / 60)},
        {"XMP-exif:GPSLongitude", QString::number(2 + 17.67 / 60)},
        {"XMP-exif:GPSAltitude", "12.5"},
        {"XMP-exif:GPSAltitudeRef", "1"},
        {"XMP-exif:GPSDateTime", "2011:05:03 10:20:30Z"},
        {"XMP-exif:GPSSatellites", "05"},
        {"XMP-exif:GPSStatus", "A"},
        {"XMP-exif:GPSMeasureMode", "3"},
        {"XMP-exif:GPSMapDatum", "WGS-84"},
        {"XMP-exif:GPSAreaInformation", "Paris"},
        {"XMP-exif:GPSProcessingMethod", "GPS"},
    };
    // Only the expected tags are looked up, so further tags in the packet don't fail this test.
    // Collecting them in a map first lets one comparison report all differences together.
    std::map<QString, QString> actual;
    for (const auto &[tag, value] : expected)
        actual[tag] = jsonText(tags.value(tag));
    EXPECT_EQ(actual, expected);
}

// The round trip needs no exiftool, so this check runs on machines where the tests that read
// through it are skipped.
TEST_F(EncodeStandardXMP, ImportingWhatWasWrittenGivesTheOptionsBack)
{
    OptionList written(true);
    setAll(written, fullVersion());
    SXMPMeta meta;
    EXPECT_TRUE(written.encodeStandardXMP(meta));
    // The metadata goes through its serialised text and a new parse, so the import sees what a
    // file would hold and not the state left in the first object.
    SXMPMeta back = parsed(serialised(meta));
    OptionList read(true);
    EXPECT_TRUE(read.importExternalMeta(back, false, false));
    // The options the writer does not write are not read either.
    optionxmptest::expectSameOptions(written, read);
}

// Covers the edge cases of single properties by reading them straight from the toolkit object. In
// the keywords case the commas give "Animals;Dog", "Cat", "AC|DC", "Music; AC|DC ;Live" and "Cat"
// again. The subjects become Animals, Dog, Cat, AC|DC, Music and Live, six entries, so subject[7]
// must be missing. Only "Animals|Dog" and "Cat" reach the hierarchical subjects, because both
// other lines contain a level with a bar, and the second Cat adds nothing.
TEST_F(EncodeStandardXMP, WhatStaysOfThePacketAndHowValuesAreWritten)
{
    // A packet with properties of its own, and options written over it.
    const QByteArray before = rawPacket(
        "<photoshop:Credit>Kept credit</photoshop:Credit>"
        "<xmp:Label>Red</xmp:Label>"
        "<photoshop:urgency>7</photoshop:urgency>"
        "<dc:creator><rdf:Seq><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
        "<dc:subject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></dc:subject>"
        "<lr:hierarchicalSubject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></lr:hierarchicalSubject>"
        "<photoshop:SupplementalCategories><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></photoshop:SupplementalCategories>"
        "<exif:GPSAltitude>99/1</exif:GPSAltitude><exif:GPSAltitudeRef>1</exif:GPSAltitudeRef>");
    // Each case gives the options to hold and the properties to look at afterwards; properties of
    // the packet that a case doesn't list go unchecked. Zero counts as a value: rating 0 is
    // written as "0" and label 0 as "Red", whereas a blank text removes the property.
    const struct
    {
        const char *name;
        Held options;
        // Paths use the toolkit's syntax: array items count from 1, and [?xml:lang='...'] picks
        // the item by its language. A null text means that the property is expected to be missing.
        std::vector<std::tuple<const char *, const char *, const char *>> properties; // ns, path, text
    } cases[] = {
        // Without a keyword line the version has no keywords, and the packet none either.
        {"nothing held", {},
         {{kXMP_NS_Photoshop, "Credit", "Kept credit"}, {kXMP_NS_XMP, "Label", "Red"}, {kXMP_NS_DC, "subject", nullptr},
          {kXMP_NS_Lightroom, "hierarchicalSubject", nullptr}}},
        // The toolkit gives a new language alternative its default entry as well.
        {"titles", {{"title", "Hallo|Welt"}, {"description", "de-DE|Hallo"}},
         {{kXMP_NS_DC, "title[?xml:lang='x-default']", "Hallo|Welt"},
          {kXMP_NS_DC, "description[?xml:lang='de-DE']", "Hallo"},
          {kXMP_NS_DC, "description[?xml:lang='x-default']", "Hallo"}}},
        {"a blank credit", {{"Credit", "   "}}, {{kXMP_NS_Photoshop, "Credit", nullptr}}},
        // Array writers make the array the option's items, in the option's order.
        {"creators", {{"creator", "Ann,Bob"}}, {{kXMP_NS_DC, "creator[1]", "Ann"}, {kXMP_NS_DC, "creator[2]", "Bob"}}},
        {"rating 0 and label 0", {{"rating", "0"}, {"label", "0"}},
         {{kXMP_NS_XMP, "Rating", "0"}, {kXMP_NS_XMP, "Label", "Red"}}},
        {"the urgency's published name", {{"Priority", "2"}},
         {{kXMP_NS_Photoshop, "Urgency", "2"}, {kXMP_NS_Photoshop, "urgency", nullptr}}},
        // Pieces are trimmed and each goes once into the subjects. A "|" is part of a name: a
        // path with such a level goes into the Dublin Core subjects only, whole.
        {"keywords", {{"keywordlist", "Animals;Dog, Cat,AC|DC,Music; AC|DC ;Live,Cat"}},
         {{kXMP_NS_Lightroom, "hierarchicalSubject[1]", "Animals|Dog"},
          {kXMP_NS_Lightroom, "hierarchicalSubject[2]", "Cat"},
          {kXMP_NS_Lightroom, "hierarchicalSubject[3]", nullptr},
          {kXMP_NS_DC, "subject[1]", "Animals"},
          {kXMP_NS_DC, "subject[3]", "Cat"},
          {kXMP_NS_DC, "subject[4]", "AC|DC"},
          {kXMP_NS_DC, "subject[5]", "Music"},
          {kXMP_NS_DC, "subject[6]", "Live"},
          {kXMP_NS_DC, "subject[7]", nullptr}}},
        {"an empty keyword list", {{"keywordlist", ""}},
         {{kXMP_NS_DC, "subject", nullptr}, {kXMP_NS_Lightroom, "hierarchicalSubject", nullptr}}},
        {"a keyword list of one comma", {{"keywordlist", ","}},
         {{kXMP_NS_DC, "subject", nullptr}, {kXMP_NS_Lightroom, "hierarchicalSubject", nullptr}}},
        {"blank categories", {{"SupplementalCategory", " "}}, {{kXMP_NS_Photoshop, "SupplementalCategories", nullptr}}},
        {"altitude below sea level", {{"GPSAltitude", "-12.5"}},
         {{kXMP_NS_EXIF, "GPSAltitude", "12.5"}, {kXMP_NS_EXIF, "GPSAltitudeRef", "1"}}},
        {"a blank altitude", {{"GPSAltitude", " "}},
         {{kXMP_NS_EXIF, "GPSAltitude", nullptr}, {kXMP_NS_EXIF, "GPSAltitudeRef", nullptr}}},
        // Local clock times go out without a zone; the GPS time is UTC.
        {"dates", {{"Date", "2011-05-03 14:20:00"}, {"GPSTimeStamp", "2011-05-03 10:20:30"}},
         {{kXMP_NS_Photoshop, "DateCreated", "2011-05-03T14:20:00"}, {kXMP_NS_EXIF, "GPSTimeStamp", "2011-05-03T10:20:30Z"}}},
        {"dates with zones", {{"Date", "2011-05-03 14:20:00+02:00"}, {"GPSTimeStamp", "2011-05-03 10:20:30z"}},
         {{kXMP_NS_Photoshop, "DateCreated", "2011-05-03T14:20:00+02:00"},
          {kXMP_NS_EXIF, "GPSTimeStamp", "2011-05-03T10:20:30z"}}},
        {"the GPS time with an offset", {{"GPSTimeStamp", "2011-05-03 10:20:30-05:00"}},
         {{kXMP_NS_EXIF, "GPSTimeStamp", "2011-05-03T10:20:30-05:00"}}},
        {"the GPS version of a position",
         {{"GPSVersionID", "2.2.0.0"}, {"GPSLatitude", "48,51.498N"}, {"GPSLongitude", "2,17.67E"}},
         {{kXMP_NS_EXIF, "GPSVersionID", "2.2.0.0"}}},
        {"source twice", {{"Source", "Own"}}, {{kXMP_NS_Photoshop, "Source", "Own"}, {kXMP_NS_DC, "source", "Own"}}},
    };
    // Titles show how the bar is read: "de-DE|Hallo" is split into language and text, while
    // "Hallo|Welt" has no language in front and goes whole into the x-default entry.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed anew for each case, so what one case writes or removes can't affect the next. The
        // old entries of the packet are what makes a removal visible: "Ann,Bob" over a packet
        // holding Bob must give Ann first and Bob second.
        SXMPMeta meta = parsed(before);
        OptionList list(true);
        setAll(list, c.options);
        EXPECT_TRUE(list.encodeStandardXMP(meta));
        for (const auto &[ns, path, text] : c.properties) {
            SCOPED_TRACE(path);
            // The null pointer has to be caught here and turned into an empty QString, which is
            // what the comparison expects for a missing property.
            EXPECT_EQ(property(meta, ns, path), text ? QString::fromUtf8(text) : QString());
        }
    }
}

// Guards against a translated label reaching the packet, where the import could no longer match it
// to its index.
TEST_F(EncodeStandardXMP, TheLabelGoesOutByItsEnglishName)
{
    // Other programs, and this one under another interface language, read the label by it.
    lumoratest::MarkingTranslator translator;
    // Installed for the whole application, so a text that the writer fetched through Qt's
    // translation would pass through this translator. It must be in place before the encoding
    // starts.
    QCoreApplication::installTranslator(&translator);
    OptionList list(true);
    // Label indexes count from 0: the other tests show 0 as Red and 3 as Green, and 4 is Blue.
    list.setInt(QStringLiteral("label"), 0, 4);
    SXMPMeta meta;
    list.encodeStandardXMP(meta);
    // Taken out again before the checks, so that the import below runs without it and later tests
    // in the same process aren't affected.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(property(meta, kXMP_NS_XMP, "Label"), QStringLiteral("Blue"));
    OptionList read(true);
    // The name must also lead back to the index, so the label is imported from the same metadata
    // and compared as the held text "4".
    EXPECT_TRUE(read.importExternalMeta(meta, false, false));
    EXPECT_EQ(optionxmptest::heldText(read, "label"), QStringLiteral("4"));
}

TEST_F(EncodeStandardXMP, AnEmptyListLeavesThePacketAsItWas)
{
    SXMPMeta meta = parsed(rawPacket("<photoshop:City>Paris</photoshop:City>"));
    // The reference is the toolkit's own output for the parsed packet and not the raw text, whose
    // layout may differ from what the toolkit writes. Any difference afterwards then comes from
    // the encoding.
    const QByteArray before = serialised(meta);
    OptionList list(true);
    EXPECT_TRUE(list.encodeStandardXMP(meta));
    EXPECT_EQ(serialised(meta), before);
    // With no date held there is nothing to write, and the call reports this by returning false.
    // The same answer is expected for a null option name and for "Date".
    EXPECT_FALSE(list.writeXMPDateTag(meta, nullptr, 0));
    EXPECT_FALSE(list.writeXMPDateTag(meta, "Date", 0));
}

// Each field emptied in a packet that holds every field: exiftool reads the packet without that
// field's tags, and with every other tag as it was.
TEST_F(EncodeStandardXMP, AnEmptiedFieldTakesItsPropertiesAway)
{
    // A skip leaves the test at once and isn't counted as a failure, since the expected tags can
    // only come from exiftool.
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    OptionList full(true);
    setAll(full, fullVersion());
    SXMPMeta written;
    // Asserted rather than expected, because every field below is tested against this packet.
    ASSERT_TRUE(full.encodeStandardXMP(written));
    const QByteArray packet = serialised(written);
    // Without "-struct" each contact field is a tag of its own. Emptying the city then removes
    // just CreatorCity, where a single structure tag would stay and merely change its value.
    const QStringList arguments = {"-j", "-n", "-G1", "-a", "-xmp:all"};
    const QJsonObject before = lumoratest::exiftoolJsonOfXmp(packet, arguments);
    // Stops here if exiftool gave no usable result, instead of failing once for every field in the
    // table.
    ASSERT_TRUE(before.contains(QStringLiteral("XMP-photoshop:Headline")));
    // The tags exiftool names for each field (the creator's contact fields flattened).
    const std::vector<std::pair<const char *, QStringList>> fields = {
        {"Date", {"XMP-photoshop:DateCreated"}},
        {"title", {"XMP-dc:Title"}},
        {"rights", {"XMP-dc:Rights"}},
        {"description", {"XMP-dc:Description"}},
        {"UsageTerms", {"XMP-xmpRights:UsageTerms"}},
        {"Category", {"XMP-photoshop:Category"}},
        {"creator", {"XMP-dc:Creator"}},
        {"AuthorsPosition", {"XMP-photoshop:AuthorsPosition"}},
        {"Credit", {"XMP-photoshop:Credit"}},
        {"CaptionWriter", {"XMP-photoshop:CaptionWriter"}},
        {"City", {"XMP-photoshop:City"}},
        {"State", {"XMP-photoshop:State"}},
        {"Country", {"XMP-photoshop:Country"}},
        {"CountryCode", {"XMP-iptcCore:CountryCode"}},
        {"Headline", {"XMP-photoshop:Headline"}},
        {"Instructions", {"XMP-photoshop:Instructions"}},
        {"TransmissionReference", {"XMP-photoshop:TransmissionReference"}},
        {"Source", {"XMP-photoshop:Source", "XMP-dc:Source"}},
        {"Location", {"XMP-iptcCore:Location"}},
        {"SubjectCode", {"XMP-iptcCore:SubjectCode"}},
        {"Scene", {"XMP-iptcCore:Scene"}},
        {"IntellectualGenre", {"XMP-iptcCore:IntellectualGenre"}},
        {"CiAdrCity", {"XMP-iptcCore:CreatorCity"}},
        {"CiAdrCtry", {"XMP-iptcCore:CreatorCountry"}},
        {"CiAdrExtadr", {"XMP-iptcCore:CreatorAddress"}},
        {"CiAdrPcode", {"XMP-iptcCore:CreatorPostalCode"}},
        {"CiAdrRegion", {"XMP-iptcCore:CreatorRegion"}},
        {"CiEmailWork", {"XMP-iptcCore:CreatorWorkEmail"}},
        {"CiTelWork", {"XMP-iptcCore:CreatorWorkTelephone"}},
        {"CiUrlWork", {"XMP-iptcCore:CreatorWorkURL"}},
        {"keywordlist", {"XMP-lr:HierarchicalSubject", "XMP-dc:Subject"}},
        {"SupplementalCategory", {"XMP-photoshop:SupplementalCategories"}},
        {"GPSVersionID", {"XMP-exif:GPSVersionID"}},
        // Without a whole position the receiver's version and status go too.
        {"GPSLatitude", {"XMP-exif:GPSLatitude", "XMP-exif:GPSVersionID", "XMP-exif:GPSStatus"}},
        {"GPSLongitude", {"XMP-exif:GPSLongitude", "XMP-exif:GPSVersionID", "XMP-exif:GPSStatus"}},
        {"GPSAltitude", {"XMP-exif:GPSAltitude", "XMP-exif:GPSAltitudeRef"}},
        {"GPSTimeStamp", {"XMP-exif:GPSDateTime"}},
        {"GPSSatellites", {"XMP-exif:GPSSatellites"}},
        {"GPSStatus", {"XMP-exif:GPSStatus"}},
        {"GPSMeasureMode", {"XMP-exif:GPSMeasureMode"}},
        {"GPSMapDatum", {"XMP-exif:GPSMapDatum"}},
        {"GPSAreaInformation", {"XMP-exif:GPSAreaInformation"}},
        {"GPSProcessingMethod", {"XMP-exif:GPSProcessingMethod"}},
    };
    // Not every held option has a row: Priority, rating and label, for example, keep their values
    // throughout and must come out unchanged. GPSAltitudeRef has none either, but its tag goes
    // with the altitude although the option still holds "1".
    for (const auto &[field, tags] : fields) {
        SCOPED_TRACE(field);
        QJsonObject expected = before;
        for (const QString &tag : tags) {
            // Removing a key that isn't there does nothing in QJsonObject, so a misspelt tag in
            // the table would go unnoticed without this check.
            EXPECT_TRUE(expected.contains(tag)) << tag.toStdString();
            expected.remove(tag);
        }
        // The emptied field as the panel leaves it (a language alternative keeps its tag).
        const QString blank = QString::fromLatin1(field) == QLatin1String("title") ||
                                              QString::fromLatin1(field) == QLatin1String("rights") ||
                                              QString::fromLatin1(field) == QLatin1String("description") ||
                                              QString::fromLatin1(field) == QLatin1String("UsageTerms")
                                      ? QStringLiteral("x-default|")
                                      : QString();
        // Starts again from the full set, so exactly one field is blank and all others are written
        // over the packet with the values it already has.
        Held emptied = fullVersion();
        emptied[QString::fromLatin1(field)] = blank;
        OptionList list(true);
        setAll(list, emptied);
        // The encoding goes over the full packet and not over empty metadata. In empty metadata
        // the tag would be missing simply because nobody wrote it; here the writer has to delete
        // it.
        SXMPMeta meta = parsed(packet);
        list.encodeStandardXMP(meta);
        QJsonObject after = lumoratest::exiftoolJsonOfXmp(serialised(meta), arguments);
        // Each run reads a file of its own.
        for (QJsonObject *tags : {&expected, &after})
            tags->remove(QStringLiteral("SourceFile"));
        // Compares the whole objects, so a tag that vanished, changed or appeared beside the
        // emptied field fails as well.
        EXPECT_EQ(after, expected);
    }
}

// A version without a position writes no GPS version or status, which every version holds as
// placeholders (the status "A" by default), and takes away those an earlier write left; with a
// latitude and a longitude they are written.
TEST_F(EncodeStandardXMP, NoPositionWritesNoGpsStatus)
{
    // Presence and absence are judged by what exiftool lists, so the test can't run without it.
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QStringList arguments = {"-j", "-n", "-G1", "-a", "-xmp:all"};
    struct Case
    {
        const char *name;
        Held held;
        // What the metadata holds before the encoding. A case with the two GPS properties already
        // in it shows that they are deleted, not just left unwritten.
        QByteArray packet;
        // Whether both the GPS status and the GPS version are expected in the result.
        bool gps;
    };
    // The title has nothing to do with the position. It is there to be found in the output when
    // the GPS tags are not.
    const Held placeholders = {{"GPSStatus", "A"}, {"GPSVersionID", "2.2.0.0"}, {"title", "x-default|Dune"}};
    Held positioned = placeholders;
    positioned["GPSLatitude"] = "48,51.498N";
    positioned["GPSLongitude"] = "2,17.67E";
    // Half a position counts as none, so the expected result is the same as with neither
    // coordinate.
    Held latitudeOnly = placeholders;
    latitudeOnly["GPSLatitude"] = "48,51.498N";
    const Case cases[] = {
        {"no position", placeholders, rawPacket(""), false},
        {"a latitude alone", latitudeOnly, rawPacket(""), false},
        {"an earlier write's placeholders", placeholders,
         rawPacket("<exif:GPSStatus>A</exif:GPSStatus><exif:GPSVersionID>2.2.0.0</exif:GPSVersionID>"), false},
        {"a position", positioned, rawPacket(""), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OptionList list(true);
        setAll(list, c.held);
        SXMPMeta meta = parsed(c.packet);
        ASSERT_TRUE(list.encodeStandardXMP(meta));
        const QJsonObject tags = lumoratest::exiftoolJsonOfXmp(serialised(meta), arguments);
        // Proves that the packet was written and read. Without it, an empty answer from exiftool
        // would pass each case that expects the GPS tags to be missing.
        EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Title")).toString(), QStringLiteral("Dune"));
        // Comparing with the flag tests both directions: the tag must be there with a position and
        // must not be there without one.
        EXPECT_EQ(tags.contains(QStringLiteral("XMP-exif:GPSStatus")), c.gps);
        EXPECT_EQ(tags.contains(QStringLiteral("XMP-exif:GPSVersionID")), c.gps);
        // The value is only looked at where the tag should exist; with a position the held status
        // goes out unchanged.
        if (c.gps) {
            EXPECT_EQ(tags.value(QStringLiteral("XMP-exif:GPSStatus")).toString(), QStringLiteral("A"));
        }
    }
}

// A version's metadata options read from published XMP: packets written by exiftool and by hand,
// the hold and merge rules, keywords, categories, GPS and dates.

#include "FactoryTables.h"
#include "GlobalsTestSupport.h"
#include "MessageCapture.h"
#include "MetadataXmpTestSupport.h"
#include "OptionList.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace metadataxmptest;
using optionxmptest::parsed;

namespace {

class ImportExternalMeta : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { optionxmptest::ensureNamespaces(); }

    FactoryTables tables;
};

struct ImportCase
{
    const char *name;
    QStringList exiftool;  // tag assignments of a packet exiftool writes
    const char *raw;       // or the content of a hand-written packet
    Held before;           // options the list holds before the import
    bool overwrite;
    bool mergeLists;
    Held expected;         // the options after it ("<absent>": not held)
};

// Runs the cases: exiftool writes every packet in one run.
void runCases(const std::vector<ImportCase> &cases)
{
    std::vector<QStringList> assignments;
    for (const ImportCase &c : cases)
        if (!c.raw)
            assignments.push_back(c.exiftool);
    const std::vector<QByteArray> written = exiftoolPackets(assignments);
    size_t next = 0;
    for (const ImportCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packet = c.raw ? rawPacket(c.raw) : written[next++];
        SXMPMeta meta = parsed(packet);
        OptionList list(true);
        setAll(list, c.before);
        EXPECT_TRUE(list.importExternalMeta(meta, c.overwrite, c.mergeLists));
        EXPECT_EQ(heldOf(list, c.expected), c.expected) << packet.toStdString();
    }
}

} // namespace

TEST_F(ImportExternalMeta, DescriptiveFieldsFromExiftoolPackets)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    runCases({
        {"x-default chosen over de", {"-XMP-dc:Title=Sunset", "-XMP-dc:Title-de=Sonnenuntergang"}, nullptr, {}, false,
         false, {{"title", "x-default|Sunset"}}},
        {"a tagged entry keeps its tag", {"-XMP-dc:Description-en-GB=Colour"}, nullptr, {}, false, false,
         {{"description", "en-GB|Colour"}}},
        // "de" alone is no tag of the stored form, which would read "de|..." back as text.
        {"a German entry alone", {"-XMP-dc:Title-de=Sonnenuntergang"}, nullptr, {}, false, false,
         {{"title", "x-default|Sonnenuntergang"}}},
        {"a blank title", {"-XMP-dc:Title=   "}, nullptr, {}, false, false, {{"title", kAbsent}}},
        {"a held title stays", {"-XMP-dc:Title=New"}, nullptr, {{"title", "x-default|Old"}}, false, false,
         {{"title", "x-default|Old"}}},
        {"a held title overwritten", {"-XMP-dc:Title=New"}, nullptr, {{"title", "x-default|Old"}}, true, false,
         {{"title", "x-default|New"}}},
        {"creators", {"-XMP-dc:Creator=Ann", "-XMP-dc:Creator=Bob"}, nullptr, {}, false, false,
         {{"creator", "Ann,Bob"}}},
        {"held creators stay", {"-XMP-dc:Creator=Ann", "-XMP-dc:Creator=Bob"}, nullptr, {{"creator", "Cy"}}, false,
         false, {{"creator", "Cy"}}},
        {"scene and subject codes", {"-XMP-iptcCore:Scene=011100", "-XMP-iptcCore:Scene=011200",
                                     "-XMP-iptcCore:SubjectCode=04000000"}, nullptr, {}, false, false,
         {{"Scene", "011100,011200"}, {"SubjectCode", "04000000"}}},
        {"contact info", {"-XMP-iptcCore:CreatorCity=Z\u00fcrich", "-XMP-iptcCore:CreatorWorkEmail=ann@example.org",
                          "-XMP-iptcCore:CreatorPostalCode= 8001 "}, nullptr, {}, false, false,
         {{"CiAdrCity", "Z\u00fcrich"}, {"CiEmailWork", "ann@example.org"}, {"CiAdrPcode", "8001 "},
          {"CiTelWork", kAbsent}}},
        {"urgency", {"-XMP-photoshop:Urgency=2"}, nullptr, {}, false, false, {{"Priority", "2"}}},
        {"texts trimmed", {"-XMP-photoshop:City= Paris ", "-XMP-photoshop:Country=France",
                           "-XMP-iptcCore:CountryCode=FR", "-XMP-photoshop:Headline=Tower",
                           "-XMP-iptcCore:Location=Champ de Mars", "-XMP-photoshop:Category=TRV",
                           "-XMP-xmpRights:UsageTerms=Editorial"}, nullptr, {}, false, false,
         {{"City", "Paris"}, {"Country", "France"}, {"CountryCode", "FR"}, {"Headline", "Tower"},
          {"Location", "Champ de Mars"}, {"Category", "TRV"}, {"UsageTerms", "x-default|Editorial"}}},
        {"rating and label", {"-XMP-xmp:Rating=4", "-XMP-xmp:Label=Green"}, nullptr, {}, false, false,
         {{"rating", "4"}, {"label", "3"}}},
        {"a fractional rating and an unknown label", {"-XMP-xmp:Rating=4.5", "-XMP-xmp:Label=Orange"}, nullptr, {},
         false, false, {{"rating", "0"}, {"label", "0"}}},
        {"dates in UTC and with an offset", {"-XMP-photoshop:DateCreated=2011:05:03 10:20:30Z",
                                             "-XMP-exif:DateTimeDigitized=2011:05:03 10:20:30.25+02:00"}, nullptr,
         {}, false, false,
         {{"Date", "2011-05-03 10:20:30"}, {"DigitizedDateTime", "2011-05-03 10:20:30.25+02:00"}}},
        {"a date without a time", {"-XMP-photoshop:DateCreated=2011:05:03"}, nullptr, {}, false, false,
         {{"Date", "2011-05-03"}}},
        {"photoshop source over dc source", {"-XMP-photoshop:Source=Agency", "-XMP-dc:Source=Other"}, nullptr, {},
         false, false, {{"Source", "Agency"}}},
        {"dc source alone", {"-XMP-dc:Source=Other"}, nullptr, {}, false, false, {{"Source", "Other"}}},
    });
}

TEST_F(ImportExternalMeta, KeywordsAndCategories)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QStringList paris = {"-XMP-lr:HierarchicalSubject=Places|France|Paris", "-XMP-dc:Subject=Places",
                               "-XMP-dc:Subject=France", "-XMP-dc:Subject=Paris", "-XMP-dc:Subject=Holiday"};
    runCases({
        // The levels of a path are not repeated as flat keywords; paths come sorted.
        {"a path and its levels", paris, nullptr, {}, false, false, {{"keywordlist", "Holiday,Places;France;Paris"}}},
        {"a held list stays", paris, nullptr, {{"keywordlist", "Old"}}, false, false, {{"keywordlist", "Old"}}},
        {"a held list replaced", paris, nullptr, {{"keywordlist", "Old"}}, true, false,
         {{"keywordlist", "Holiday,Places;France;Paris"}}},
        // A held flat keyword that a new path holds as a level is absorbed by the path.
        {"merged", {"-XMP-lr:HierarchicalSubject=Places|France"}, nullptr, {{"keywordlist", "Holiday,Places"}},
         false, true, {{"keywordlist", "Places;France,Holiday"}}},
        {"merged, the held path known", {"-XMP-lr:HierarchicalSubject=Places|France", "-XMP-dc:Subject=Dog"}, nullptr,
         {{"keywordlist", "Places;France"}}, false, true, {{"keywordlist", "Dog,Places;France"}}},
        {"only an empty subject array", {},
         "<dc:subject><rdf:Bag/></dc:subject>", {{"keywordlist", "Kept"}}, true, false, {{"keywordlist", "Kept"}}},
        {"the capitalised name of older files", {},
         "<lr:HierarchicalSubject><rdf:Bag><rdf:li>A | B</rdf:li></rdf:Bag></lr:HierarchicalSubject>", {}, false,
         false, {{"keywordlist", "A;B"}}},
        {"categories", {"-XMP-photoshop:SupplementalCategories=Sports", "-XMP-photoshop:SupplementalCategories=Tennis"},
         nullptr, {}, false, false, {{"SupplementalCategory", "Sports,Tennis"}}},
        {"categories merged", {"-XMP-photoshop:SupplementalCategories=Sports",
                               "-XMP-photoshop:SupplementalCategories=Tennis"}, nullptr,
         {{"SupplementalCategory", "Sports"}}, false, true, {{"SupplementalCategory", "Tennis,Sports"}}},
        {"categories merged, each once", {},
         "<photoshop:SupplementalCategories><rdf:Bag><rdf:li>Tennis</rdf:li><rdf:li>Sports</rdf:li>"
         "<rdf:li>Golf</rdf:li><rdf:li>Golf</rdf:li></rdf:Bag></photoshop:SupplementalCategories>",
         {{"SupplementalCategory", "Sports"}}, false, true, {{"SupplementalCategory", "Tennis,Golf,Sports"}}},
        {"held categories stay", {"-XMP-photoshop:SupplementalCategories=Golf"}, nullptr,
         {{"SupplementalCategory", "Sports"}}, false, false, {{"SupplementalCategory", "Sports"}}},
    });
}

TEST_F(ImportExternalMeta, GpsTakesThePacketsValuesWhateverTheHoldRule)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QStringList belowSea = {"-XMP-exif:GPSAltitude=12.5", "-XMP-exif:GPSAltitudeRef#=1",
                                  "-XMP-exif:GPSLatitude=48.8583 S", "-XMP-exif:GPSLongitude=2.2945 E",
                                  "-XMP-exif:GPSDateTime=2011:05:03 10:20:30.25Z", "-XMP-exif:GPSMapDatum=WGS-84",
                                  "-XMP-exif:GPSVersionID=2.2.0.0"};
    runCases({
        {"below sea level", belowSea, nullptr, {}, false, false,
         {{"GPSAltitude", "-25/2"}, {"GPSAltitudeRef", "1"}, {"GPSLatitude", "48,51.498S"},
          {"GPSLongitude", "2,17.67E"}, {"GPSTimeStamp", "2011-05-03 10:20:30.25"}, {"GPSMapDatum", "WGS-84"},
          {"GPSVersionID", "2.2.0.0"}}},
        // The version id follows the hold rule: its option holds text, which the GPS step does not read.
        {"held GPS values replaced", belowSea, nullptr,
         {{"GPSAltitude", "3/1"}, {"GPSLatitude", "1,2N"}, {"GPSMapDatum", "Tokyo"}, {"GPSVersionID", "2.3.0.0"}},
         false, false,
         {{"GPSAltitude", "-25/2"}, {"GPSLatitude", "48,51.498S"}, {"GPSMapDatum", "WGS-84"},
          {"GPSVersionID", "2.3.0.0"}}},
        {"above sea level", {"-XMP-exif:GPSAltitude=123.4", "-XMP-exif:GPSAltitudeRef#=0"}, nullptr, {}, false, false,
         {{"GPSAltitude", "617/5"}, {"GPSAltitudeRef", "0"}}},
        // A second import without GPS signs nothing twice.
        {"a held signed altitude", {"-XMP-dc:Title=x"}, nullptr, {{"GPSAltitude", "-1234/10"}, {"GPSAltitudeRef", "1"}},
         false, false, {{"GPSAltitude", "-1234/10"}, {"GPSAltitudeRef", "1"}}},
        {"a held altitude below sea level gets its sign", {"-XMP-dc:Title=x"}, nullptr,
         {{"GPSAltitude", "1234/10"}, {"GPSAltitudeRef", "1"}}, false, false, {{"GPSAltitude", "-1234/10"}}},
        {"a time stamp of blanks", {}, "<exif:GPSTimeStamp>   </exif:GPSTimeStamp>",
         {{"GPSTimeStamp", "2001-01-01 00:00:00"}}, false, false, {{"GPSTimeStamp", "2001-01-01 00:00:00"}}},
        {"a lower-case z stays", {}, "<exif:GPSTimeStamp>2011-05-03T10:20:30z</exif:GPSTimeStamp>", {}, false,
         false, {{"GPSTimeStamp", "2011-05-03 10:20:30z"}}},
        {"no GPS in the packet", {"-XMP-dc:Title=x"}, nullptr, {{"GPSMapDatum", "Tokyo"}}, false, false,
         {{"GPSMapDatum", "Tokyo"}, {"GPSAltitude", kAbsent}, {"GPSTimeStamp", kAbsent}}},
    });
}

TEST_F(ImportExternalMeta, PropertiesOfAnotherFormAreSkipped)
{
    // Each would make the toolkit throw if it were read as the form the option expects. (The
    // toolkit itself turns simple Dublin Core titles and creators into their arrays.)
    const QByteArray packet = rawPacket(
        "<dc:title>plain</dc:title>"
        "<dc:creator>Ann</dc:creator>"
        "<xmpRights:UsageTerms>flat</xmpRights:UsageTerms>"
        "<Iptc4xmpCore:Scene>flat</Iptc4xmpCore:Scene>"
        "<Iptc4xmpCore:CreatorContactInfo>flat</Iptc4xmpCore:CreatorContactInfo>"
        "<lr:hierarchicalSubject>A|B</lr:hierarchicalSubject>"
        "<photoshop:City><rdf:Bag><rdf:li>Paris</rdf:li></rdf:Bag></photoshop:City>"
        "<photoshop:Country>France</photoshop:Country>");
    SXMPMeta meta = parsed(packet);
    OptionList list(true);
    EXPECT_TRUE(list.importExternalMeta(meta, false, false));
    const Held expected = {{"title", "x-default|plain"}, {"creator", "Ann"},       {"UsageTerms", kAbsent},
                           {"Scene", kAbsent},           {"CiAdrCity", kAbsent},   {"keywordlist", kAbsent},
                           {"City", kAbsent},            {"Country", "France"}};
    EXPECT_EQ(heldOf(list, expected), expected);

    // Nothing at all: nothing changes, and the answer is still true.
    SXMPMeta empty;
    OptionList untouched(true);
    EXPECT_TRUE(untouched.importExternalMeta(empty, true, true));
    EXPECT_EQ(untouched.count(), 0);
}

TEST_F(ImportExternalMeta, TheUrgencyByBothNames)
{
    const struct
    {
        const char *name;
        const char *content;
        const char *expected;
    } cases[] = {
        {"published", "<photoshop:Urgency>2</photoshop:Urgency>", "2"},
        {"lower-case, as earlier versions wrote", "<photoshop:urgency>5</photoshop:urgency>", "5"},
        {"both: the published name wins", "<photoshop:urgency>5</photoshop:urgency><photoshop:Urgency>2</photoshop:Urgency>",
         "2"},
        {"a blank published name", "<photoshop:Urgency> </photoshop:Urgency><photoshop:urgency>5</photoshop:urgency>",
         "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SXMPMeta meta = parsed(rawPacket(c.content));
        OptionList list(true);
        EXPECT_TRUE(list.importExternalMeta(meta, false, false));
        EXPECT_EQ(optionxmptest::heldText(list, "Priority"), QString::fromLatin1(c.expected));
    }
}

TEST_F(ImportExternalMeta, TheInterfaceLanguageChoosesAmongTaggedEntries)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QByteArray packet = exiftoolPackets({{"-XMP-dc:Title-en-US=Hi", "-XMP-dc:Title-de-DE=Hallo"}})[0];
    const struct
    {
        int language;
        const char *expected;
    } cases[] = {{0, "en-US|Hi"}, {1, "de-DE|Hallo"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("/Preferences/General/Language"), c.language);
        }
        lumoratest::ScopedGlobals scoped(file);
        SXMPMeta meta = parsed(packet);
        OptionList list(true);
        EXPECT_TRUE(list.importExternalMeta(meta, false, false));
        EXPECT_EQ(optionxmptest::heldText(list, "title"), QString::fromLatin1(c.expected));
    }
}

TEST_F(ImportExternalMeta, ThePlusSampleAsExiftoolReadsIt)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QByteArray packet = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/xmp/PLUS.xmp"));
    const QJsonObject tags = lumoratest::exiftoolJsonOfXmp(packet, {"-j", "-n", "-G1", "-xmp:all"});
    ASSERT_FALSE(tags.isEmpty());
    SXMPMeta meta = parsed(packet);
    OptionList list(true);
    EXPECT_TRUE(list.importExternalMeta(meta, false, false));
    QStringList creators;
    for (const QJsonValue &creator : tags.value("XMP-dc:Creator").toArray())
        creators << creator.toString();
    if (creators.isEmpty())
        creators << tags.value("XMP-dc:Creator").toString();
    const Held expected = {
        {"creator", creators.join(u',')},
        {"rights", QStringLiteral("x-default|") + tags.value("XMP-dc:Rights").toString()},
        {"UsageTerms", QStringLiteral("x-default|") + tags.value("XMP-xmpRights:UsageTerms").toString()},
        {"rating", QString::number(tags.value("XMP-xmp:Rating").toInt())},
        {"title", kAbsent},
        {"keywordlist", kAbsent},
    };
    EXPECT_EQ(heldOf(list, expected), expected);
}

TEST(ReadXMPDateTag, StoresTheStoredFormAndAnswersWhetherThePropertyExists)
{
    optionxmptest::ensureNamespaces();
    FactoryTables tables;
    const struct
    {
        const char *name;
        const char *content;
        bool exists;
        const char *stored; // null: nothing stored
    } cases[] = {
        {"UTC", "<exif:GPSTimeStamp>2011-05-03T10:20:30Z</exif:GPSTimeStamp>", true, "2011-05-03 10:20:30"},
        {"fraction", "<exif:GPSTimeStamp>2011-05-03T10:20:30.25Z</exif:GPSTimeStamp>", true, "2011-05-03 10:20:30.25"},
        {"blank", "<exif:GPSTimeStamp>  </exif:GPSTimeStamp>", true, nullptr},
        {"missing", "", false, nullptr},
        {"no date, stored as it is", "<exif:GPSTimeStamp>soon</exif:GPSTimeStamp>", true, "soon"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SXMPMeta meta = parsed(rawPacket(c.content));
        OptionList list(true);
        EXPECT_EQ(list.readXMPDateTag(meta, "GPSTimeStamp", 0), c.exists);
        EXPECT_EQ(optionxmptest::heldText(list, "GPSTimeStamp"), c.stored ? QString::fromLatin1(c.stored) : QString());
    }
    OptionList list(true);
    SXMPMeta meta;
    EXPECT_FALSE(list.readXMPDateTag(meta, nullptr, 0));
}

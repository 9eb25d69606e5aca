// A version's metadata options filled from an image's metadata field list, merged and copied
// between option lists, and cleared.

#include "CurveArrays.h"
#include "FactoryTables.h"
#include "MessageCapture.h"
#include "MetadataXmpTestSupport.h"
#include "OptionList.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

using namespace metadataxmptest;

namespace {

// A stand-in for the image's metadata field list: the fields the copy reads, under the keys,
// ids and types of the metadata field table.
std::unique_ptr<OptionTable> metadataFieldTable()
{
    registerCurveArrayTypes();
    auto t = std::make_unique<OptionTable>();
    const auto text = [&](int id, const char *key) { t->addString(id, 0, key, key, "EXIF", "", "", "", 0, 0); };
    for (const auto &[id, key] : std::initializer_list<std::pair<int, const char *>>{
             {4, "TIFFTAG_DATETIME"}, {5, "TIFFTAG_ORIGINALDATETIME"}, {6, "TIFFTAG_DIGITZEDDATETIME"},
             {7, "TIFFTAG_COPYRIGHT"}, {8, "TIFFTAG_IMAGEDESCRIPTION"}, {53, "Date"}, {54, "Time"}, {55, "title"},
             {57, "Category"}, {58, "SupplementalCategory"}, {61, "rights"}, {63, "description"}, {65, "City"},
             {73, "subject"}, {98, "TIFFTAG_SUBSECTIME"}, {99, "TIFFTAG_SUBSECTIMEORIGINAL"},
             {131, "TIFFTAG_SUBSECTIMEDIGITIZED"}, {101, "GPSLatitudeRef"}, {103, "GPSLongitudeRef"},
             {148, "GPSLatitudeRAT"}, {149, "GPSLongitudeRAT"}, {150, "GPSAltitudeRAT"}, {107, "GPSTimeStamp"},
             {129, "GPSDateStamp"}, {118, "GPSMapDatum"}, {108, "GPSSatellites"}, {109, "GPSStatus"},
             {127, "GPSProcessingMethod"}, {128, "GPSAreaInformation"}})
        text(id, key);
    t->addInt(56, 0, "Priority", "Priority", "IPTC", "", "", 1, 0, 0);
    t->addInt(105, 0, "GPSAltitudeRef", "GPSAltitudeRef", "GPS", "", "", 0, 0, 0);
    t->addVariant(100, 0, "GPSVersionID", "GPSVersionID", "GPS", "", "", QVariant::fromValue(int2Array()), 0, 0);
    t->addVariant(102, 0, "GPSLatitude", "GPSLatitude", "GPS", "", "", QVariant::fromValue(float2Array()), 0, 0);
    t->addVariant(104, 0, "GPSLongitude", "GPSLongitude", "GPS", "", "", QVariant::fromValue(float2Array()), 0, 0);
    t->addVariant(110, 0, "GPSMeasureMode", "GPSMeasureMode", "GPS", "", "", QVariant::fromValue(int2Array()), 0, 0);
    t->finalize();
    return t;
}

QVariant shortCells(std::initializer_list<unsigned short> cells)
{
    return QVariant::fromValue(int2Array(int(cells.size()), 1, std::data(cells)));
}

QVariant coordinateCells()
{
    const double cells[3] = {48, 51, 30};
    return QVariant::fromValue(float2Array(3, 1, cells));
}

class CopyMetaData : public ::testing::Test
{
protected:
    FactoryTables tables;
    std::unique_ptr<OptionTable> exifTable = metadataFieldTable();
};

} // namespace

TEST_F(CopyMetaData, FromAnImagesFields)
{
    const struct
    {
        const char *name;
        Held fields;                              // the image's text and int fields
        std::map<QString, QVariant> arrays;       // its array fields
        Held before;                              // the version's options before
        Held expected;                            // and after
    } cases[] = {
        {"a held date stays", {{"TIFFTAG_ORIGINALDATETIME", "2011:05:03 14:20:00"}}, {},
         {{"Date", "2000-01-01 00:00:00"}}, {{"Date", "2000-01-01 00:00:00"}}},
        {"the IPTC date without a time", {{"Date", "20110503"}, {"TIFFTAG_ORIGINALDATETIME", "2012:01:01 00:00:00"}},
         {}, {}, {{"Date", "2011-05-03 00:00:00"}}},
        {"the IPTC date and time with a zone", {{"Date", "20110503"}, {"Time", "142000+0200"}}, {}, {},
         {{"Date", "2011-05-03 14:20:00+02:00"}}},
        // A time that is not six digits counts as absent.
        {"the IPTC date and a short time", {{"Date", "20110503"}, {"Time", "1420"}}, {}, {},
         {{"Date", "2011-05-03 00:00:00"}}},
        {"an IPTC date of four digits", {{"Date", "2011"}, {"TIFFTAG_DATETIME", "2012:01:01 00:00:00"}}, {}, {},
         {{"Date", kAbsent}}},
        {"EXIF dates with sub-seconds", {{"TIFFTAG_ORIGINALDATETIME", "2011:05:03 14:20:00"},
                                         {"TIFFTAG_DIGITZEDDATETIME", "2011:05:03 14:21:00"},
                                         {"TIFFTAG_SUBSECTIMEORIGINAL", "5"},
                                         {"TIFFTAG_SUBSECTIMEDIGITIZED", "25"}}, {}, {},
         {{"Date", "2011-05-03 14:20:00.500"}, {"DigitizedDateTime", "2011-05-03 14:21:00.250"}}},
        {"the file date alone", {{"TIFFTAG_DATETIME", "2011:05:03 14:20:00"}, {"TIFFTAG_SUBSECTIME", "123456"}}, {},
         {}, {{"Date", "2011-05-03 14:20:00.123"}, {"DigitizedDateTime", kAbsent}}},
        {"a date that does not read", {{"TIFFTAG_ORIGINALDATETIME", "2011-05-03"}}, {}, {}, {{"Date", kAbsent}}},
        {"the image description", {{"TIFFTAG_IMAGEDESCRIPTION", "Beach"}}, {}, {},
         {{"description", "x-default|Beach"}}},
        {"an empty IPTC caption beside it", {{"TIFFTAG_IMAGEDESCRIPTION", "Beach"}, {"description", ""}}, {}, {},
         {{"description", kAbsent}}},
        {"the IPTC caption wins", {{"TIFFTAG_IMAGEDESCRIPTION", "Beach"}, {"description", "Sea"}}, {}, {},
         {{"description", "x-default|Sea"}}},
        {"a tagged copyright", {{"TIFFTAG_COPYRIGHT", "de-DE|Alle Rechte"}}, {}, {}, {{"rights", "de-DE|Alle Rechte"}}},
        {"a plain copyright", {{"TIFFTAG_COPYRIGHT", "Ann 2011"}}, {}, {}, {{"rights", "x-default|Ann 2011"}}},
        {"a blank copyright", {{"TIFFTAG_COPYRIGHT", "  "}}, {}, {}, {{"rights", kAbsent}}},
        // Each file keyword once; a level of a held keyword counts as known.
        {"keywords", {{"subject", "Dog,Bird,Bird"}}, {}, {{"keywordlist", "Animals;Dog,Cat"}},
         {{"keywordlist", "Animals;Dog,Cat,Bird"}}},
        {"keywords into an empty list", {{"subject", " Bird , Fish"}}, {}, {}, {{"keywordlist", "Bird,Fish"}}},
        {"categories", {{"SupplementalCategory", "B,A,B"}}, {}, {{"SupplementalCategory", "A"}},
         {{"SupplementalCategory", "A,B"}}},
        {"the title", {{"title", "Tree"}}, {}, {}, {{"title", "x-default|Tree"}}},
        {"IPTC fields by name", {{"City", "Paris"}, {"Category", "TRV"}, {"Priority", "2"}, {"rights", "IPTC rights"}},
         {}, {{"City", "Lyon"}}, {{"City", "Lyon"}, {"Category", "TRV"}, {"Priority", "2"}, {"rights", "IPTC rights"}}},
        {"the GPS version", {}, {{"GPSVersionID", shortCells({2, 2, 0, 0})}}, {}, {{"GPSVersionID", "2.2.0.0"}}},
        {"a position", {{"GPSLatitudeRAT", "48/1,51/1,30/1"}, {"GPSLatitudeRef", "N"},
                        {"GPSLongitudeRAT", "2/1,17/1,402/10"}, {"GPSLongitudeRef", "E"}},
         {{"GPSLatitude", coordinateCells()}, {"GPSLongitude", coordinateCells()}}, {},
         {{"GPSLatitude", "48,51,30N"}, {"GPSLongitude", "2,17.67E"}}},
        {"a position without its reference", {{"GPSLatitudeRAT", "48/1,51/1,30/1"}},
         {{"GPSLatitude", coordinateCells()}}, {}, {{"GPSLatitude", kAbsent}}},
        {"an altitude below sea level", {{"GPSAltitudeRAT", "125/10"}, {"GPSAltitudeRef", "1"}}, {}, {},
         {{"GPSAltitude", "-125/10"}, {"GPSAltitudeRef", kAbsent}}},
        {"the GPS time with its date", {{"GPSTimeStamp", "14:20:00"}, {"GPSDateStamp", "2011:05:03"}}, {}, {},
         {{"GPSTimeStamp", "2011-05-03 14:20:00"}}},
        {"the GPS time with the image's date", {{"GPSTimeStamp", "14:20:00"}}, {},
         {{"Date", "2011-05-03 23:59:00.500"}}, {{"GPSTimeStamp", "2011-05-03 14:20:00"}}},
        {"the GPS time without any date", {{"GPSTimeStamp", "14:20:00"}}, {}, {}, {{"GPSTimeStamp", kAbsent}}},
        {"GPS texts, a held one staying", {{"GPSMapDatum", "WGS-84"}, {"GPSSatellites", "05"}}, {{"GPSMeasureMode", shortCells({51, 0})}},
         {{"GPSSatellites", "07"}}, {{"GPSMapDatum", "WGS-84"}, {"GPSSatellites", "07"}, {"GPSMeasureMode", "3"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BaseOptionList exif(exifTable.get());
        setAll(exif, c.fields);
        for (const auto &[key, value] : c.arrays)
            exif.setVariant(key, 0, value);
        OptionList list(true);
        setAll(list, c.before);
        list.copyMetaData(&exif);
        EXPECT_EQ(heldOf(list, c.expected), c.expected);
    }
}

TEST_F(CopyMetaData, TheImagesDateStandsInForAMissingGpsDate)
{
    BaseOptionList exif(exifTable.get());
    exif.setString(QStringLiteral("GPSTimeStamp"), 0, QStringLiteral("14:20:00"));
    exif.setString(QStringLiteral("TIFFTAG_ORIGINALDATETIME"), 0, QStringLiteral("2011:05:03 16:20:00"));
    OptionList list(true);
    lumoratest::MessageCapture log;
    list.copyMetaData(&exif);
    // The date just taken from the file serves.
    EXPECT_EQ(optionxmptest::heldText(list, "GPSTimeStamp"), QStringLiteral("2011-05-03 14:20:00"));
    EXPECT_TRUE(log.contains(QStringLiteral("Didn't find EXIF GPS Date Stamp - using image date stamp")));
    list.copyMetaData(nullptr); // nothing to copy
}

TEST_F(CopyMetaData, MergeCopyAndClear)
{
    OptionList other(true);
    setAll(other, {{"City", "Paris"}, {"State", "IDF"}, {"rating", "3"}, {"label", "0"}, {"tag", "1"},
                   {"GPSLatitude", "48,51,30N"}, {"GPSProcessingMethod", "GPS"}, {"kelvin", "6500"},
                   {"Date", "2011-05-03 14:20:00"}, {"lens", "50mm"}, {"keywordlist", "Dog"}});

    OptionList merged(true);
    setAll(merged, {{"City", "Lyon"}});
    merged.mergeMetaData(&other);
    const Held afterMerge = {{"City", "Lyon"},      {"State", "IDF"},   {"rating", "3"},
                             {"keywordlist", "Dog"}, {"kelvin", kAbsent}};
    EXPECT_EQ(heldOf(merged, afterMerge), afterMerge);

    // Another image's marks are not copied, unless they are 0; the processing method stays out.
    OptionList copied(true);
    setAll(copied, {{"rating", "5"}});
    copied.copyImageSpecificData(&other);
    const Held afterCopy = {{"rating", "5"},      {"label", "0"},      {"tag", kAbsent},
                            {"GPSLatitude", "48,51,30N"}, {"GPSProcessingMethod", kAbsent}, {"kelvin", "6500"},
                            {"Date", "2011-05-03 14:20:00"}, {"lens", "50mm"}, {"City", kAbsent}};
    EXPECT_EQ(heldOf(copied, afterCopy), afterCopy);

    OptionList cleared(true);
    cleared.update(&other, false);
    cleared.setString(QStringLiteral("GPSAltitude"), 0, QStringLiteral("3/1"));
    cleared.clearGPS();
    cleared.clearIPTC();
    const Held afterClear = {{"City", kAbsent}, {"Date", kAbsent}, {"GPSLatitude", kAbsent}, {"GPSAltitude", kAbsent},
                             {"GPSProcessingMethod", "GPS"}, {"rating", "3"}, {"kelvin", "6500"}};
    EXPECT_EQ(heldOf(cleared, afterClear), afterClear);
    cleared.clearMetaData();
    const Held afterAll = {{"GPSProcessingMethod", kAbsent}, {"rating", kAbsent}, {"lens", kAbsent},
                           {"tag", kAbsent}, {"kelvin", "6500"}};
    EXPECT_EQ(heldOf(cleared, afterAll), afterAll);
}

TEST(MetadataNames, NameOptionsOfTheFactoryTable)
{
    FactoryTables tables;
    OptionList list(true);
    int count = 0;
    for (const char *const *name = OptionList::metadataNames; *name; ++name, ++count) {
        SCOPED_TRACE(*name);
        EXPECT_GE(list.idFromName(QLatin1String(*name), 0), 0);
        EXPECT_TRUE(list.metaData(list.idFromName(QLatin1String(*name), 0), 0)) << "flagged as metadata";
    }
    EXPECT_EQ(count, 52);
    for (const char *const *names : {BaseOptionList::iptcnames, BaseOptionList::gpsnames})
        for (const char *const *name = names; *name; ++name)
            EXPECT_GE(list.idFromName(QLatin1String(*name), 0), 0) << *name;
}

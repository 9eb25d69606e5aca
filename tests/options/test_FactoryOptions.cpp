/*
 * Checks the built-in option tables that FactoryTables builds: one with the default values and one
 * with the zero values, which must agree in everything but those values. A test first creates a
 * FactoryTables object, then reads rows straight from its tables or through OptionList objects and
 * the static zeroList, which fall back on those tables; the object therefore has to exist before
 * the lists and outlast their use. The hand-written list kExpected is the reference for single
 * rows, and other tests cover rules for the whole table, the profiler rows, translation, plug-in
 * rows and the debug listing. Slot order matters throughout, because listings and lookups depend
 * on it.
 */
#include "BaseOptionList.h"
#include "CurveArrays.h"
#include "FactoryTables.h"
#include "Globals.h"
#include "MarkingTranslator.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "OptionTestTables.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using optiontest::MessageCapture;

namespace {

// One letter per value type keeps the rows below short. valueText picks the getter by it and
// typeCode the table's type code, so a new kind needs a case in both; without one they return an
// empty text and eNone.
enum Kind { I, D, B, S, V };

// The factory rows as the program's documentation lists them: name, id, type, default, zero
// value, flags and section. Each row's id is written into catalogs and sidecars, and its default
// and zero value are what a stored version without the option reads: a row may be added anywhere,
// but these never change. Values are in text form: numbers in decimal, bools as true/false, curve
// arrays in their text form. (That the step a row names is one of the pipeline's is checked by
// the pipeline's tests.)
struct Expected
{
    const char *name;
    // Unique within the built-in group, which is group 0 for each row here. Plug-in options may
    // use the same number in another group.
    int id;
    Kind kind;
    // Doubles go through expectedText, so 0.2 can be written short. The other kinds are compared
    // letter by letter, so a curve must be written just as toString prints it.
    const char *defaultValue;
    // The neutral value, found in the zero table. It differs from the default in a few rows, such
    // as newsharpen with 100 against 0 and cropwidth with 3 against 1.
    const char *zeroValue;
    // Compared as a whole word, so a single bit gained or lost in the table fails the row.
    unsigned int flags;
    // The untranslated section text that groupFromId returns, not the numeric group, which is 0
    // for these rows.
    const char *section;
};

// Four rows of twenty cells, each starting 0, 65535 and holding zeros after that. Both curves_m_cy
// and curves_m_cx use it, as default and as zero value.
const char kXY[] = "4,20,0,65535,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,65535,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,65535,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,65535,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

// The tests walk this list and look rows up by id, so its order is free and a table row that is
// absent here raises no failure. A new option is checked value by value only once it has an entry.
const Expected kExpected[] = {
    {"optionchanged", 0, B, "false", "false", 0xc, "nogroup"},
    {"hasSettings", 1, B, "false", "false", 0xc, "nogroup"},
    {"metaDirty", 341, B, "false", "false", 0xc, "nogroup"},
    {"version", 4, D, "8.19999980926513671875", "8.19999980926513671875", 0x4004, "nogroup"},
    {"colormode", 33, I, "1", "1", 0x81800, "Color Management"},
    {"workingspace", 34, I, "2", "2", 0x81800, "Color Management"},
    {"whiteauto", 37, B, "false", "false", 0x1000, "White Balance"},
    {"whitetype", 38, I, "8", "8", 0x1000, "White Balance"},
    {"lwhitetype", 39, I, "8", "8", 0x4004, "White Balance"},
    {"lmr", 40, D, "1", "1", 0x84004, "White Balance"},
    {"lmb", 41, D, "1", "1", 0x84004, "White Balance"},
    {"whitered", 43, I, "65384", "65384", 0x85000, "White Balance"},
    {"whitegreen", 44, I, "65384", "65384", 0x85000, "White Balance"},
    {"whiteblue", 45, I, "65384", "65384", 0x85000, "White Balance"},
    {"whiteowbr", 150, D, "0", "0", 0x85000, "White Balance"},
    {"whiteowbb", 151, D, "0", "0", 0x85000, "White Balance"},
    {"autolevel", 30, B, "false", "false", 0x81800, "Exposure"},
    {"shadowval", 31, D, "0.2", "0.2", 0x81800, "Exposure"},
    {"highlightval", 32, D, "0.2", "0.2", 0x81800, "Exposure"},
    {"exposureval", 46, D, "0", "0", 0x1000, "Exposure"},
    {"highlightrecval", 48, I, "0", "0", 0x1000, "Exposure"},
    {"highlightRange", 42, I, "35", "35", 0x1000, "Exposure"},
    {"highlightrecthresh", 49, I, "0", "0", 0x1000, "Exposure"},
    {"blackPoint", 216, D, "0", "0", 0x1000, "Exposure"},
    {"fillamount", 53, D, "0", "0", 0x1000, "Exposure"},
    {"fillrange", 54, D, "0.25", "0.25", 0x1000, "Exposure"},
    {"autorotate", 62, I, "0", "0", 0x806, "Rotation"},
    {"rotateangle", 63, D, "0", "0", 0x9800, "Rotation"},
    {"sharpensense", 69, I, "6", "6", 0x1080, "Sharpening"},
    {"sharpenrad", 70, I, "0", "0", 0x1080, "Sharpening"},
    {"newsharpen", 71, I, "100", "0", 0x1080, "Sharpening"},
    {"sharpenon", 72, B, "true", "false", 0x1080, "Sharpening"},
    {"mqz_enabled", 172, B, "false", "false", 0x9080, "Quietrix"},
    {"mqz_auto", 173, B, "false", "false", 0x9880, "Quietrix"},
    {"mqz_profile", 176, S, "", "", 0x880, "Quietrix"},
    {"mqz_currentprofile", 194, S, "", "", 0x4804, "Quietrix"},
    {"mqz_turbo", 175, B, "true", "true", 0x9080, "Quietrix"},
    {"mqz_coarse", 174, B, "false", "false", 0x9080, "Quietrix"},
    {"mqz_lstrength", 177, D, "10", "10", 0x9080, "Quietrix"},
    {"mqz_lsmooth", 179, D, "10", "10", 0x9080, "Quietrix"},
    {"mqz_lcontrast", 178, D, "10", "10", 0x9080, "Quietrix"},
    {"mqz_cstrength", 180, D, "10", "10", 0x9080, "Quietrix"},
    {"mqz_csmooth", 182, D, "10", "10", 0x9080, "Quietrix"},
    {"mqz_ccontrast", 181, D, "10", "10", 0x1080, "Quietrix"},
    {"mqz_usmamount", 183, D, "0", "0", 0x9080, "Quietrix"},
    {"mqz_usmradius", 184, D, "1.2", "1.2", 0x9080, "Quietrix"},
    {"cvxenabled", 224, B, "false", "false", 0x1000, "Claravix"},
    {"cvxtintmeta", 225, I, "2", "2", 0x81000, "Claravix"},
    {"red", 84, I, "0", "0", 0x1000, "Color Balance"},
    {"green", 86, I, "0", "0", 0x1000, "Color Balance"},
    {"blue", 158, I, "0", "0", 0x1000, "Color Balance"},
    {"sat", 80, I, "0", "0", 0x1000, "Color Balance"},
    {"cont", 85, I, "0", "0", 0x1000, "Exposure"},
    {"hue", 82, I, "0", "0", 0x1000, "Color Balance"},
    {"vibe", 81, I, "0", "0", 0x1000, "Color Balance"},
    {"useHSL", 185, B, "false", "false", 0x1000, "Color Balance"},
    {"useHSV", 186, B, "true", "true", 0x1000, "Color Balance"},
    {"invertRegions", 195, B, "false", "false", 0x1000, "Layers"},
    {"layerOpacity", 210, D, "1", "1", 0x1000, "Layers"},
    {"selective_color", 227, S, "", "", 0x1000, "Selective Color"},
    {"curveson", 67, B, "false", "false", 0x1000, "Curves"},
    {"curves_m_cn", 162, V, "4,1,2,2,2,2", "4,1,2,2,2,2", 0x1000, "Curves"},
    {"curves_m_cy", 161, V, kXY, kXY, 0x1000, "Curves"},
    {"curves_m_cx", 160, V, kXY, kXY, 0x1000, "Curves"},
    {"curves_m_imid", 167, V, "4,1,1,1,1,1", "4,1,1,1,1,1", 0x1000, "Curves"},
    {"curves_m_olo", 166, V, "4,1,0,0,0,0", "4,1,0,0,0,0", 0x1000, "Curves"},
    {"curves_m_ilo", 164, V, "4,1,0,0,0,0", "4,1,0,0,0,0", 0x1000, "Curves"},
    {"curves_m_ihi", 163, V, "4,1,65535,65535,65535,65535", "4,1,65535,65535,65535,65535", 0x1000, "Curves"},
    {"curves_m_ohi", 165, V, "4,1,65535,65535,65535,65535", "4,1,65535,65535,65535,65535", 0x1000, "Curves"},
    {"kelvin", 87, I, "5000", "5000", 0x81000, "White Balance"},
    {"tint", 88, I, "0", "0", 0x81000, "White Balance"},
    {"okelvin", 89, I, "5000", "5000", 0x85000, "White Balance"},
    {"otint", 90, I, "0", "0", 0x85000, "White Balance"},
    {"lkelvin", 91, I, "5000", "5000", 0x85000, "White Balance"},
    {"ltint", 92, I, "0", "0", 0x85000, "White Balance"},
    {"ckelvin", 93, I, "5000", "5000", 0x85000, "White Balance"},
    {"ctint", 94, I, "0", "0", 0x85000, "White Balance"},
    {"cropon", 97, B, "false", "false", 0x1800, "Crop"},
    {"croplocked", 99, B, "true", "true", 0x804, "Crop"},
    {"cropstyle", 104, I, "0", "0", 0x1800, "Crop"},
    {"cropleft", 102, D, "-1", "-1", 0x1800, "Crop"},
    {"croptop", 103, D, "-1", "-1", 0x1800, "Crop"},
    {"cropheight", 101, D, "2", "1", 0x1800, "Crop"},
    {"cropwidth", 100, D, "3", "1", 0x1800, "Crop"},
    {"cropdpi", 105, D, "-1", "-1", 0x4804, "Crop"},
    {"cropstickydpi", 240, D, "-1", "-1", 0x4804, "Crop"},
    {"cropstickyx", 241, D, "-1", "-1", 0x1800, "Crop"},
    {"cropstickyy", 242, D, "-1", "-1", 0x1800, "Crop"},
    {"cropmenuitem", 98, S, "", "", 0x804, "Crop"},
    {"croppercent", 106, D, "1", "0", 0x4804, "Crop"},
    {"Date", 126, S, "", "", 0x52804, "IPTC"},
    {"DigitizedDateTime", 127, S, "", "", 0x12804, "IPTC"},
    {"title", 128, S, "", "", 0x12804, "IPTC"},
    {"Priority", 129, S, "", "", 0x12804, "IPTC"},
    {"Category", 130, S, "", "", 0x32804, "IPTC"},
    {"SupplementalCategory", 131, S, "", "", 0x32804, "IPTC"},
    {"creator", 132, S, "", "", 0x52804, "IPTC"},
    {"AuthorsPosition", 133, S, "", "", 0x12804, "IPTC"},
    {"rights", 134, S, "", "", 0x52804, "IPTC"},
    {"Credit", 135, S, "", "", 0x52804, "IPTC"},
    {"description", 136, S, "", "", 0x12804, "IPTC"},
    {"CaptionWriter", 137, S, "", "", 0x12804, "IPTC"},
    {"City", 138, S, "", "", 0x52804, "IPTC"},
    {"State", 139, S, "", "", 0x52804, "IPTC"},
    {"Country", 140, S, "", "", 0x52804, "IPTC"},
    {"CountryCode", 141, S, "", "", 0x12804, "IPTC"},
    {"Headline", 142, S, "", "", 0x12804, "IPTC"},
    {"Instructions", 143, S, "", "", 0x12804, "IPTC"},
    {"TransmissionReference", 144, S, "", "", 0x52804, "IPTC"},
    {"Source", 145, S, "", "", 0x52804, "IPTC"},
    {"subject", 146, S, "", "", 0x12804, "IPTC"},
    {"IntellectualGenre", 228, S, "", "", 0x52804, "IPTC"},
    {"CiAdrCity", 229, S, "", "", 0x12804, "IPTC"},
    {"CiAdrCtry", 230, S, "", "", 0x12804, "IPTC"},
    {"CiAdrExtadr", 231, S, "", "", 0x12804, "IPTC"},
    {"CiAdrPcode", 232, S, "", "", 0x12804, "IPTC"},
    {"CiAdrRegion", 233, S, "", "", 0x12804, "IPTC"},
    {"CiEmailWork", 334, S, "", "", 0x12804, "IPTC"},
    {"CiTelWork", 335, S, "", "", 0x12804, "IPTC"},
    {"CiUrlWork", 336, S, "", "", 0x12804, "IPTC"},
    {"UsageTerms", 337, S, "", "", 0x52804, "IPTC"},
    {"Location", 338, S, "", "", 0x52804, "IPTC"},
    {"SubjectCode", 339, S, "", "", 0x52804, "IPTC"},
    {"Scene", 340, S, "", "", 0x52804, "IPTC"},
    {"tag", 2, I, "0", "0", 0x52804, "Metadata"},
    {"keywordlist", 170, S, "", "", 0x72804, "Metadata"},
    {"rating", 171, I, "0", "0", 0x52804, "Metadata"},
    {"label", 226, I, "0", "0", 0x52804, "Metadata"},
    {"warpon", 107, B, "false", "false", 0x9800, "Lens Correction"},
    {"warpa", 197, D, "0", "0", 0x9802, "Lens Correction"},
    {"warpb", 198, D, "0", "0", 0x9802, "Lens Correction"},
    {"warpc", 199, D, "0", "0", 0x9802, "Lens Correction"},
    {"warpresize", 112, B, "true", "true", 0x9800, "Lens Correction"},
    {"warpfocal", 111, D, "0", "0", 0x9802, "Lens Correction"},
    {"warpcaon", 200, B, "false", "false", 0x9800, "Lens Correction"},
    {"warpcarc", 201, D, "0", "0", 0x9800, "Lens Correction"},
    {"warpcaby", 202, D, "0", "0", 0x9800, "Lens Correction"},
    {"vignetteon", 203, B, "false", "false", 0x9800, "Lens Correction"},
    {"vignetterad", 204, I, "50", "50", 0x9800, "Lens Correction"},
    {"vignetteamt", 205, D, "0.5", "0.5", 0x9800, "Lens Correction"},
    {"profilemake", 108, S, "Manufacturer", "Manufacturer", 0x9802, "Lens Correction"},
    {"profilemodel", 109, S, "Model", "Model", 0x9802, "Lens Correction"},
    {"profilelens", 110, S, "Lens", "Lens", 0x9802, "Lens Correction"},
    {"lens", 207, S, "Lens", "Lens", 0x52804, "Metadata"},
    {"GPSVersionID", 1100, S, "2.0.0.0", "", 0x12804, "GPS"},
    {"GPSLatitude", 1102, S, "", "", 0x12804, "GPS"},
    {"GPSLongitude", 1104, S, "", "", 0x12804, "GPS"},
    {"GPSAltitudeRef", 1105, I, "0", "0", 0x12804, "GPS"},
    {"GPSAltitude", 1106, S, "", "", 0x12804, "GPS"},
    {"GPSTimeStamp", 1107, S, "", "", 0x12804, "GPS"},
    {"GPSSatellites", 1108, S, "", "", 0x12804, "GPS"},
    {"GPSStatus", 1109, S, "A", "A", 0x12804, "GPS"},
    {"GPSMeasureMode", 1110, S, "", "", 0x12804, "GPS"},
    {"GPSDateStamp", 1129, S, "", "", 0x12804, "GPS"},
    {"GPSMapDatum", 1118, S, "", "", 0x12804, "GPS"},
    {"GPSAreaInformation", 1128, S, "", "", 0x12804, "GPS"},
    {"GPSProcessingMethod", 1127, S, "", "", 0x12804, "GPS"},
    {"bMirrorOn", 208, B, "false", "false", 0x0, "Mirror"},
    {"bInvertOn", 209, B, "false", "false", 0x0, "Mirror"},
    {"rn_enabled", 400, B, "true", "true", 0x9880, "RAW Noise"},
    {"rn_smooth_enabled", 401, B, "false", "false", 0x9880, "RAW Noise"},
    {"rn_threshold", 402, I, "0", "0", 0x9880, "RAW Noise"},
    {"rn_limit", 403, I, "50", "0", 0x9880, "RAW Noise"},
    {"enableInputProfile", 214, B, "false", "false", 0x81800, "Color Management"},
    {"inputProfile", 215, S, "", "", 0x81800, "Color Management"},
    {"newTone", 35, I, "4", "4", 0x81800, "Color Management"},
    {"enableRawExposure", 212, B, "false", "false", 0x81808, "Color Profiling"},
    {"rawExposure", 213, D, "0", "0", 0x81808, "Color Profiling"},
    {"patchRects", 211, S, "", "", 0x81808, "Color Profiling"},
};

// The rows profiler mode adds, last in the table.
const char *const kProfilerRows[] = {"enableRawExposure", "rawExposure", "patchRects"};

// Slots are numbered from 0 without gaps, so the next free number is also the row count. Counting
// at run time lets the tests keep working when a built-in row is added. The temporary tables are
// gone when the function returns.
int rowCount(bool profiler)
{
    return FactoryTables(profiler).defaults()->nextID();
}

// The value of the option as text, read through the list.
QString valueText(const BaseOptionList *list, int id, Kind kind, bool &found)
{
    // The getter sets found, which tells a value held by the list itself from one that fell back
    // on the table's default.
    switch (kind) {
    case I: return QString::number(list->getInt(id, 0, found));
    // Seventeen significant digits are enough to tell any two doubles apart, so equal texts mean
    // equal values.
    case D: return QString::number(list->getDouble(id, 0, found), 'g', 17);
    case B: return list->getBool(id, 0, found) ? QStringLiteral("true") : QStringLiteral("false");
    case S: return list->getString(id, 0, found).qstring();
    // Variants have no plain text of their own here; myVarToString gives the rows, columns and
    // cells form that kExpected uses.
    case V: return BaseOptionList::myVarToString(list->getVariant(id, 0, found));
    }
    return QString();
}

// Doubles are parsed and printed again in the format valueText uses, so that both sides round
// alike: "0.2" turns into 0.20000000000000001 on either side. Other kinds pass through as written.
QString expectedText(Kind kind, const char *text)
{
    if (kind == D)
        return QString::number(QString::fromLatin1(text).toDouble(), 'g', 17);
    return QString::fromLatin1(text);
}

// Maps the short letters to the codes that the table stores, so that a row whose value reads
// correctly but has the wrong type still fails.
int typeCode(Kind kind)
{
    switch (kind) {
    case I: return OptionTable::eInt;
    case D: return OptionTable::eDouble;
    case B: return OptionTable::eBool;
    case S: return OptionTable::eString;
    case V: return OptionTable::eVariant;
    }
    return OptionTable::eNone;
}

} // namespace

TEST(FactoryOptions, EveryBuiltInRowAsDocumented)
{
    // Profiler mode is on because kExpected also lists the three rows that exist only in that
    // mode.
    FactoryTables tables(true);
    const OptionTable *defaults = tables.defaults();
    const OptionTable *zero = tables.zero();
    ASSERT_TRUE(defaults->isFinal() && zero->isFinal());
    const BaseOptionList *defaultList = defaults->constDefaultList();
    const BaseOptionList *zeroList = OptionList::zeroList();
    // Compares addresses: zeroList must hand out the very list of the zero table just built, not
    // an equal copy.
    ASSERT_EQ(zeroList, zero->constDefaultList());

    for (const Expected &e : kExpected) {
        SCOPED_TRACE(e.name);
        for (const OptionTable *t : {defaults, zero}) {
            // Turns id and group into a slot number, which the calls below take. Slot and id are
            // different numbers: sharpenon has id 72 whatever slot it sits in.
            const int index = t->lookUp(e.id, 0);
            // Ends the whole test when a row is absent, since a negative slot must not reach the
            // calls that follow.
            ASSERT_GE(index, 0);
            EXPECT_EQ(t->nameFromId(index), e.name);
            // Both start at -1, a value no built-in row has, so the checks show that getIdGroup
            // filled them in.
            int id = -1, group = -1;
            ASSERT_TRUE(t->getIdGroup(index, id, group));
            EXPECT_EQ(id, e.id);
            EXPECT_EQ(group, 0);
            // The reverse path, from name and group to id. Together with the lookup by id it ties
            // name, id and slot to one row.
            EXPECT_EQ(t->idFromName(QString::fromLatin1(e.name), 0), e.id);
            EXPECT_EQ(t->otype(index), typeCode(e.kind));
            EXPECT_EQ(t->flags(index), e.flags);
            EXPECT_EQ(t->groupFromId(index), e.section);
        }
        bool found = false;
        EXPECT_EQ(valueText(defaultList, e.id, e.kind, found), expectedText(e.kind, e.defaultValue));
        // A default list holds an explicit value for each of its rows, so found must be true here,
        // unlike for an empty OptionList.
        EXPECT_TRUE(found);
        EXPECT_EQ(valueText(zeroList, e.id, e.kind, found), expectedText(e.kind, e.zeroValue));
        EXPECT_TRUE(found);
    }
}

TEST(FactoryOptions, ProfilerModeDecidesTheLastThreeRows)
{
    const int withProfiler = rowCount(true);
    FactoryTables tables(false);
    const int builtIn = tables.defaults()->nextID();
    // Only the three profiler rows may separate the two modes, so the smaller table has exactly
    // that many rows fewer.
    EXPECT_EQ(builtIn, withProfiler - int(std::size(kProfilerRows)));
    EXPECT_EQ(tables.zero()->nextID(), builtIn);
    for (const OptionTable *t : {tables.defaults(), tables.zero()}) {
        // An absent option gives -1 both ways: as the id when looked up by name, and as the slot
        // when looked up by id.
        EXPECT_EQ(t->idFromName(QStringLiteral("enableRawExposure"), 0), -1);
        EXPECT_EQ(t->idFromName(QStringLiteral("rawExposure"), 0), -1);
        EXPECT_EQ(t->lookUp(optionid::enableRawExposure, 0), -1);
        EXPECT_EQ(t->lookUp(optionid::rawExposure, 0), -1);
        EXPECT_EQ(t->lookUp(optionid::patchRects, 0), -1);
    }
    // The other rows keep their slots whichever the mode.
    QStringList without;
    // Names are gathered in slot order and compared as lists, so a profiler row placed anywhere
    // but at the end would shift the others and fail.
    for (int index = 0; index < builtIn; ++index)
        without << tables.defaults()->nameFromId(index);
    QStringList with;
    {
        FactoryTables profiling(true);
        for (int index = 0; index < builtIn; ++index)
            with << profiling.defaults()->nameFromId(index);
    }
    EXPECT_EQ(without, with);

    // Without a flag the build asks the globals object, or leaves the rows out without one.
    Globals *savedGlobals = globals;
    globals = nullptr;
    EXPECT_EQ(FactoryTables(FactoryTables::FromGlobals()).defaults()->nextID(), builtIn);
    // Declared before the Globals object, so the folder outlives the settings file in it. A
    // temporary folder also keeps the test away from the user's own settings.
    QTemporaryDir folder;
    {
        Globals profiling(std::make_unique<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat));
        profiling.setProfilerMode(true);
        globals = &profiling;
        const FactoryTables fromGlobals{FactoryTables::FromGlobals()};
        // Put back before the checks, so the count below also shows that the mode was read while
        // the tables were being built. It must not keep pointing at the local object beyond this
        // block.
        globals = savedGlobals;
        EXPECT_EQ(fromGlobals.defaults()->nextID(), withProfiler);
        // The profiler rows take slots builtIn to builtIn + 2 in the order of kProfilerRows, so
        // patchRects ends the table.
        for (int i = 0; i < int(std::size(kProfilerRows)); ++i)
            EXPECT_EQ(fromGlobals.defaults()->nameFromId(builtIn + i), kProfilerRows[i]);
        EXPECT_EQ(fromGlobals.defaults()->lookUp(optionid::enableRawExposure, 0), withProfiler - 3);
        EXPECT_EQ(fromGlobals.defaults()->lookUp(optionid::patchRects, 0), withProfiler - 1);
    }
    globals = savedGlobals;
}

TEST(FactoryOptions, WholeTableInvariants)
{
    FactoryTables tables(true);
    const OptionTable *t = tables.defaults();
    const OptionTable *z = tables.zero();
    // A slot number found in one table has to be valid for the other; the loop below relies on
    // this when it reads both by the same index.
    EXPECT_TRUE(t->sameLayout(z));

    // Allowed first parts of a metadata description, which doubles as the path of the property. A
    // new namespace has to be added here.
    const QSet<QString> xmpPrefixes = {"photoshop", "exif", "dc", "Iptc4xmpCore", "xmpRights", "xap"};
    // Metadata rows whose description is ordinary text, so the path check leaves them out.
    const QSet<QString> metadataWithoutPath = {"GPSDateStamp", "tag", "keywordlist", "lens"};
    // Two or three parts joined by colons: "dc:title" matches, and so does
    // "Iptc4xmpCore:CreatorContactInfo:CiAdrCity". Digits are accepted only in the first part,
    // which is capture 1.
    const QRegularExpression xmpPath(QStringLiteral("^([A-Za-z0-9]+):([A-Za-z]+)(:[A-Za-z]+)?$"));

    QSet<QString> names;
    QSet<int> ids;
    QStringList metadata;
    // Names of rows whose default and zero value differ, gathered from the tables and later held
    // against kExpected.
    QStringList differing;
    for (int index = 0; index < t->nextID(); ++index) {
        const OptionTable::BaseNode *n = t->node(index);
        const OptionTable::BaseNode *nz = z->node(index);
        ASSERT_TRUE(n && nz);
        SCOPED_TRACE(n->name.toStdString());
        // Tested before the insertion below, so the second row of a duplicate pair is the one
        // reported.
        EXPECT_FALSE(names.contains(n->name));
        EXPECT_FALSE(ids.contains(n->id));
        names.insert(n->name);
        ids.insert(n->id);
        EXPECT_GE(n->id, 0);
        // The step a row names is one of the pipeline's (the pipeline's tests check which).
        EXPECT_EQ(n->stage.trimmed(), n->stage);
        EXPECT_FALSE(n->displayName.isEmpty());
        EXPECT_FALSE(n->section.isEmpty());
        // Both tables describe the option alike.
        EXPECT_EQ(nz->name, n->name);
        EXPECT_EQ(nz->displayName, n->displayName);
        EXPECT_EQ(nz->section, n->section);
        EXPECT_EQ(nz->description, n->description);
        EXPECT_EQ(nz->stage, n->stage);
        EXPECT_EQ(nz->flags, n->flags);
        EXPECT_EQ(nz->type, n->type);
        // Only bits the option model knows.
        EXPECT_EQ(n->flags & ~0xff88eu, 0u);

        if (n->type == OptionTable::eString) {
            // The type code tells which node class the row has, so the cast is valid only inside
            // this branch.
            const auto *s = static_cast<const OptionTable::StringNode *>(n);
            const auto *sz = static_cast<const OptionTable::StringNode *>(nz);
            // Only the input profile has no text at all; empty values are empty texts.
            EXPECT_EQ(s->defaultValue.isNull(), n->name == "inputProfile");
            // Null and empty both appear as "" in kExpected and compare equal there, so isNull is
            // the only check that tells inputProfile from the other empty texts.
            EXPECT_EQ(sz->defaultValue.isNull(), n->name == "inputProfile");
            if (s->defaultValue != sz->defaultValue)
                differing.append(n->name);
        } else if (n->type == OptionTable::eVariant) {
            // Curves must have the same default and zero value, so this branch never adds to the
            // list of differing rows.
            EXPECT_EQ(static_cast<const OptionTable::VariantNode *>(n)->defaultValue,
                      static_cast<const OptionTable::VariantNode *>(nz)->defaultValue);
        } else {
            // Only the texts matter in this comparison; the found flag is needed to make the call
            // and is ignored.
            bool f;
            // What remains is int, double or bool, with bool as the fallback. Both values are read
            // with the same kind, so differing texts mean differing values, as for rn_limit with
            // 50 against 0.
            if (valueText(t->constDefaultList(), n->id, Kind(n->type == OptionTable::eInt ? I : n->type == OptionTable::eDouble ? D : B), f) !=
                valueText(z->constDefaultList(), n->id, Kind(n->type == OptionTable::eInt ? I : n->type == OptionTable::eDouble ? D : B), f))
                differing.append(n->name);
        }

        if (n->flags & OptionTable::eMetaData) {
            metadata.append(n->name);
            // Metadata has no part in rendering: it names no stage and carries neither rendering
            // flag. This is what lets a rating change leave the picture alone.
            EXPECT_TRUE(n->stage.isEmpty());
            EXPECT_EQ(n->flags & (OptionTable::eRendering | OptionTable::eRenderingExtra), 0u);
            // All bits of this mask must be set, while further ones are allowed: 0x52804 and
            // 0x72804 both pass, as each contains 0x12804.
            EXPECT_EQ(n->flags & 0x12804u, 0x12804u);
            if (!metadataWithoutPath.contains(n->name)) {
                const QRegularExpressionMatch m = xmpPath.match(n->description);
                EXPECT_TRUE(m.hasMatch() && xmpPrefixes.contains(m.captured(1))) << n->description.toStdString();
            }
        }
    }
    // The rows documented with a neutral value of their own are among those that differ.
    for (const Expected &e : kExpected) {
        // Works in both directions: a row documented with two values must have been found to
        // differ, and a row documented with one must not. Seven rows differ, among them
        // croppercent with 1 against 0.
        if (expectedText(e.kind, e.defaultValue) != expectedText(e.kind, e.zeroValue))
            EXPECT_TRUE(differing.contains(QString::fromLatin1(e.name))) << e.name;
        else
            EXPECT_FALSE(differing.contains(QString::fromLatin1(e.name))) << e.name;
        // The table decides what is metadata in the loop above; this confirms that the rows
        // documented with the flag were seen there.
        if (e.flags & OptionTable::eMetaData) {
            EXPECT_TRUE(metadata.contains(QString::fromLatin1(e.name))) << e.name;
        }
    }
}

TEST(FactoryOptions, TextsValuesAndIdsWorthCheckingByName)
{
    FactoryTables tables(false);
    // Holds no values, so the texts and values read through it come from the table.
    OptionList empty;
    auto display = [&](const char *name) { return empty.getDisplayName(QString::fromLatin1(name), 0); };
    auto help = [&](const char *name) { return empty.getDescription(QString::fromLatin1(name)); };
    // Texts are compared letter for letter, so a change of wording in the table has to be made
    // here as well.
    EXPECT_EQ(display("AuthorsPosition"), "Creators's Job Title");
    EXPECT_EQ(display("tag"), "Pick");
    EXPECT_EQ(display("TransmissionReference"), "Job ID");
    EXPECT_EQ(display("vignetteon"), "Enabled Vignette");
    EXPECT_EQ(display("cropstickydpi"), "Pixels Per Unit");
    EXPECT_EQ(help("cropdpi"), "Crop pixels per unit");
    EXPECT_EQ(help("GPSDateStamp"), "GPS Date");
    EXPECT_EQ(help("CiAdrCity"), "Iptc4xmpCore:CreatorContactInfo:CiAdrCity");
    // An empty help text stays empty, while the next row shows the literal word that stands in for
    // one elsewhere.
    EXPECT_EQ(help("mqz_currentprofile"), "");
    EXPECT_EQ(help("lwhitetype"), "Description");
    EXPECT_EQ(help("colormode"), "Color Management Mode:<br>None = Linear<br>ICC Profiled mode = ICC Working space "
                                 "proofed per your monitor profile(Recommended)");
    EXPECT_EQ(help("keywordlist"),
              "<h3>Keyword List</h3><p>Shows keywords from all selected versions.</p><p>Keywords in <font "
              "color='#8DB98D'>green</font> are applied to only the active version.</p><p>Keywords in <font "
              "color='#BC8B8D'>red</font> are applied to only some of the selected versions.</p>");
    // groupName returns the section text. The 0 passed in is the numeric group that the name is
    // looked up in.
    EXPECT_EQ(empty.groupName(QStringLiteral("bInvertOn"), 0), "Mirror");
    EXPECT_EQ(empty.groupName(QStringLiteral("cont"), 0), "Exposure");

    // version is the single-precision 8.2.
    bool found = true;
    // found starts out true, so the check after this shows that the getter clears it for an option
    // the list does not hold.
    const double version = empty.getDouble(QStringLiteral("version"), 0, found);
    EXPECT_FALSE(found);
    // Comparing bits pins the exact value. A float widened to double has its low 29 bits zero, as
    // here; 8.2 written as a double would be 0x4020666666666666 instead.
    EXPECT_EQ(std::bit_cast<quint64>(version), 0x4020666660000000ull);
    EXPECT_EQ(version, 8.19999980926513671875);

    // Absent options read their defaults; the zero list has the neutral values.
    EXPECT_EQ(empty.getString(QStringLiteral("GPSVersionID"), 0, found), MString("2.0.0.0"));
    EXPECT_FALSE(found);
    EXPECT_EQ(empty.getString(QStringLiteral("GPSStatus")), MString("A"));
    EXPECT_EQ(empty.getString(QStringLiteral("lens")), MString("Lens"));
    EXPECT_TRUE(empty.getBool(QStringLiteral("warpresize")));
    EXPECT_TRUE(empty.getBool(QStringLiteral("rn_enabled")));
    EXPECT_EQ(OptionList::zeroList()->getString(QStringLiteral("GPSVersionID")), MString(""));
    EXPECT_EQ(OptionList::zeroList()->getInt(QStringLiteral("rn_limit")), 0);
    // These numbers lie between or near GPS ids in use, such as 1100 and 1102, but no row has
    // them.
    for (int id : {1101, 1103, 1120})
        EXPECT_EQ(tables.defaults()->lookUp(id, 0), -1) << id;
    for (int id : {optionid::GPSVersionID, optionid::GPSLatitude, optionid::GPSDateStamp})
        EXPECT_GE(tables.defaults()->lookUp(id, 0), 0) << id;

    // The tool panels copy the zero list into a list over the default table.
    OptionList neutral;
    // The assignment brings over the values but not the table's defaults, so the list now holds
    // the neutral values as explicit entries.
    neutral = *OptionList::zeroList();
    // The default is 3, so reading 1 proves that the copied value is used and not the fallback.
    EXPECT_EQ(neutral.getDouble(QStringLiteral("cropwidth")), 1.0);
    EXPECT_FALSE(neutral.getBool(QStringLiteral("sharpenon")));
    // Each row of the table has an entry after the copy, including those whose zero value equals
    // the default.
    EXPECT_EQ(neutral.count(), tables.defaults()->nextID());

    // Curves read back as arrays through a list.
    const int2Array xy = empty.getVariant(QStringLiteral("curves_m_cx")).value<int2Array>();
    EXPECT_EQ(xy.rows(), 4);
    EXPECT_EQ(xy.cols(), 20);
    EXPECT_EQ(xy.get(1, 3), 65535);
    EXPECT_EQ(empty.getVariant(QStringLiteral("curves_m_cy")), empty.getVariant(QStringLiteral("curves_m_cx")));
    // The text "4,1,1,1,1,1" does not show the cell type, since whole numbers print alike in both.
    // Reading it as float2Array does: a failed conversion gives an empty array, whose cell would
    // read -1.0.
    EXPECT_EQ(empty.getVariant(QStringLiteral("curves_m_imid")).value<float2Array>().get(0, 3), 1.0);

    // A change of only rating, label and keywords is metadata only.
    OptionList change;
    change.setInt(QStringLiteral("rating"), 0, 3);
    change.setInt(QStringLiteral("label"), 0, 2);
    change.setString(QStringLiteral("keywordlist"), 0, QStringLiteral("a,b"));
    unsigned int orFlags, noneFlags;
    change.flagsPresent(orFlags, noneFlags);
    // The flags of the three rows are 0x52804, 0x52804 and 0x72804. Combined they give 0x72804,
    // which shares no bit with 0x9000.
    EXPECT_EQ(orFlags & 0x9000u, 0u);
    // Nothing is listed because metadata rows name no stage, a rule that WholeTableInvariants
    // checks for the whole table.
    EXPECT_TRUE(change.filtersPresent().isEmpty());
}

TEST(FactoryOptions, TextsAreTranslatedWhenTheTableIsBuiltExceptTheRawOnes)
{
    lumoratest::MarkingTranslator translator;
    // Has to be in place before the tables are built, as the row texts are translated at that
    // moment.
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    FactoryTables tables(false);
    // Removed again before any text is read. The "T:" marks seen below can therefore only come
    // from the build, not from a translation on reading.
    QCoreApplication::removeTranslator(&translator);

    OptionList list;
    auto display = [&](const char *name) { return list.getDisplayName(QString::fromLatin1(name), 0); };
    auto help = [&](const char *name) { return list.getDescription(QString::fromLatin1(name)); };
    auto section = [&](const char *name) { return list.groupName(QString::fromLatin1(name), 0); };
    EXPECT_EQ(display("tag"), "T:Pick");
    EXPECT_EQ(help("tag"), "T:Image has been tagged");
    // Translation is decided text by text, not row by row: this row has a translated section,
    // while its display name and help stay raw.
    EXPECT_EQ(section("lwhitetype"), "T:White Balance");
    EXPECT_EQ(display("lwhitetype"), "lwhitetype");
    EXPECT_EQ(help("lwhitetype"), "Description");
    EXPECT_EQ(display("title"), "T:Title");
    // The help of a metadata row is a property path, which would stop working as one if it were
    // translated.
    EXPECT_EQ(help("title"), "dc:title");
    EXPECT_EQ(display("croppercent"), "Crop Percentage");
    EXPECT_EQ(display("okelvin"), "okelvin");
    EXPECT_EQ(help("kelvin"), "T:Color Temperature");
    EXPECT_EQ(help("mqz_currentprofile"), "");
    EXPECT_EQ(display("mqz_currentprofile"), "T:quietrix");
    // Names and stages are never translated.
    EXPECT_EQ(tables.defaults()->stage(tables.defaults()->lookUp(optionid::sharpenon, 0)), "Sharpen");
    EXPECT_GE(list.idFromName(QStringLiteral("sharpenon"), 0), 0);
}

namespace {

// Handed to FactoryTables and run during the build. Each call gives the option's default value
// followed by its zero value, and the type of those values sets the type of the option: 0.5 makes
// a double, a text a string. Three of the six calls are accepted, which is the count the test
// below expects.
void registerTestPlugins()
{
    // Two plug-ins, as the plug-in host registers them: each option with its plug-in's group.
    EXPECT_TRUE(OptionList::madd(1, 3, "strength", "Strength", "Plug", "Strength of the effect", 0.5, 0.0, 0,
                                 0x1000, "PlugFilter"));
    EXPECT_TRUE(OptionList::madd(2, 3, "mode", "Mode", "Plug", "", QStringLiteral("soft"), QString(), 0, 0x1000,
                                 "PlugFilter"));
    // The same name twice in one group is refused and the build goes on.
    EXPECT_FALSE(OptionList::madd(3, 3, "mode", "Mode", "Plug", "", 1, 0, 0, 0x1000, "PlugFilter"));
    // So is the same id twice in one group, of the same type or another: the first stays.
    EXPECT_FALSE(OptionList::madd(1, 3, "strength2", "Strength", "Plug", "", 0.7, 0.0, 0, 0x1000, "PlugFilter"));
    EXPECT_FALSE(OptionList::madd(2, 3, "again", "Again", "Plug", "", true, false, 0, 0x1000, "PlugFilter"));
    // Names and ids of the built-in group may be used again in another group.
    EXPECT_TRUE(OptionList::madd(72, 4, "sharpenon", "Sharpen", "Plug 2", "", true, false, 0, 0, ""));
}

} // namespace

TEST(FactoryOptions, PluginOptionsFollowTheBuiltInRows)
{
    // Counted from tables without plug-ins, so it is also the first slot that a plug-in option can
    // take.
    const int kWithProfiler = rowCount(true);
    FactoryTables tables(true, &registerTestPlugins);
    const OptionTable *t = tables.defaults();
    ASSERT_EQ(t->nextID(), kWithProfiler + 3);
    ASSERT_EQ(tables.zero()->nextID(), kWithProfiler + 3);
    EXPECT_EQ(t->nameFromId(kWithProfiler - 1), "patchRects");
    // Accepted options take slots in the order they were registered. The three refused calls
    // between them leave no gap, so sharpenon of group 4 follows mode directly.
    EXPECT_EQ(t->lookUp(1, 3), kWithProfiler);
    EXPECT_EQ(t->lookUp(2, 3), kWithProfiler + 1);
    EXPECT_EQ(t->lookUp(3, 3), -1);
    EXPECT_EQ(t->lookUp(72, 4), kWithProfiler + 2);
    // Id 72 exists in groups 0 and 4. The lookup needs both numbers, as the id alone would not
    // tell the two options apart.
    EXPECT_NE(t->lookUp(optionid::sharpenon, 0), t->lookUp(72, 4));

    OptionList list;
    bool found;
    // Plug-in options are read like built-in ones: the empty list falls back on the default 0.5,
    // and the zero list has 0.0.
    EXPECT_EQ(list.getDouble(1, 3, found), 0.5);
    EXPECT_EQ(OptionList::zeroList()->getDouble(1, 3, found), 0.0);
    EXPECT_EQ(list.getString(QStringLiteral("mode"), 3, found), MString("soft"));
    EXPECT_TRUE(list.getBool(72, 4, found));
    // Defaults do not count as present, so an empty list names no stage even though the table has
    // rows with one.
    EXPECT_EQ(list.filtersPresent(), QStringList());
    list.setDouble(1, 3, 0.7, false);
    // Setting one value is enough to make the stage of its row appear.
    EXPECT_EQ(list.filtersPresent(), QStringList({"PlugFilter"}));
}

TEST(FactoryOptions, DebugListingInSlotOrder)
{
    FactoryTables tables(false);
    OptionList list;
    {
        // Lives in a block of its own, so that this capture has ended before the second one
        // starts.
        MessageCapture capture;
        list.printOptions();
        EXPECT_EQ(capture.lines(), QStringList({"------- Option List -------------------------------------",
                                                "---------------------------------------------------------\n\n"}));
    }
    bool found;
    // Serves only as the source of the curve values that the loop copies into the list under test.
    OptionList defaults(false);
    // Set in id order; listed in slot order: cn (162), cy (161), cx (160).
    for (const char *name : {"curves_m_cx", "curves_m_cy", "curves_m_cn"})
        list.setVariant(QString::fromLatin1(name), 0, defaults.getVariant(QString::fromLatin1(name), 0, found));
    // A set option is listed even when its text is null; it prints as "" like an empty one.
    list.setString(QStringLiteral("title"), 0, QString());
    list.setInt(QStringLiteral("rating"), 0, 4);
    list.setDouble(QStringLiteral("version"), 0, 9.5);
    list.setBool(QStringLiteral("sharpenon"), 0, false);
    list.setDouble(QStringLiteral("exposureval"), 0, 1.0);
    // Set and then cleared, so exposureval must not appear in the listing at all.
    list.clear(QStringLiteral("exposureval"), 0);

    MessageCapture capture;
    list.printOptions();
    const QString xy = QString::fromLatin1(kXY);
    // Rows come in table order, not in the order they were set or by id: version was set after
    // rating but leads. The Group field shows the section text. The checks at the end use
    // positions 1, 3 and 7 of this list, so a line added in between shifts them.
    const QStringList expected = {
        "------- Option List -------------------------------------",
        "ID:  4 \tName:  \"version\" \tGroup:  \"nogroup\" \tValue:  \"9.5\"",
        "ID:  72 \tName:  \"sharpenon\" \tGroup:  \"Sharpening\" \tValue:  \"false\"",
        "ID:  162 \tName:  \"curves_m_cn\" \tGroup:  \"Curves\" \tValue:  \"4,1,2,2,2,2\"",
        "ID:  161 \tName:  \"curves_m_cy\" \tGroup:  \"Curves\" \tValue:  \"" + xy + "\"",
        "ID:  160 \tName:  \"curves_m_cx\" \tGroup:  \"Curves\" \tValue:  \"" + xy + "\"",
        "ID:  128 \tName:  \"title\" \tGroup:  \"IPTC\" \tValue:  \"\"",
        "ID:  171 \tName:  \"rating\" \tGroup:  \"Metadata\" \tValue:  \"4\"",
        "---------------------------------------------------------\n\n",
    };
    EXPECT_EQ(capture.lines(), expected);

    // The same listing as one message into a given stream.
    QString text;
    // The temporary QDebug writes its text out when it is destroyed at the end of this statement,
    // so the string is complete on the next line.
    QDebug(&text) << list;
    EXPECT_TRUE(text.startsWith(expected.first())) << text.toStdString();
    // QDebug puts a space after each item, so one stands before the line break; the captured lines
    // above do not have it.
    EXPECT_TRUE(text.contains(expected[3] + " \n")) << text.toStdString();
    // Position 1 is version, 7 is rating and the last is the closing rule, so these two checks
    // confirm the order without comparing the whole text.
    EXPECT_LT(text.indexOf(expected[1]), text.indexOf(expected[7]));
    EXPECT_LT(text.indexOf(expected[7]), text.indexOf(expected.last()));
}

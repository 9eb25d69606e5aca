/*
 * Checks the texts MModulator::displayString shows for metadata values, looked up by property name
 * or by numeric tag id. Tables give the value and the exact text expected, down to blanks and
 * letter case, and cover EXIF codes, numbers, names, GPS altitude, curves, settings and dates. The
 * last test runs a Python script and compares its generated values in the same way. Results also
 * depend on state outside the modulator: the preferred date format in the globals, and a
 * translator installed in the application. The tests that touch these set them up themselves, and
 * expected texts elsewhere are plain English.
 */
#include "MModulator.h"
#include "MarkingTranslator.h"
#include "MetadataTestSupport.h"

#include "CurveArrays.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

using lumoratest::MarkingTranslator;
using lumoratest::ModulatorGlobals;

namespace {

// Every text shown, by property name and, where the tag has a rule, by tag id.
struct Shown
{
    QString byName;
    QString byTag;
};

// Asks both overloads of displayString for the same value, so that a test can hold the lookup by
// name and the lookup by tag id to one text. Both are called every time, so the tag has to be
// passed even where only byName is used.
Shown show(const MModulator &m, const QVariant &value, const char *name, int tag)
{
    return {m.displayString(value, QString::fromLatin1(name)), m.displayString(value, tag).qstring()};
}

} // namespace

// Each code is looked up three ways, by field key, by readable tag name and by tag id, and must
// read the same. The one code where name and tag id differ, scene type 0, is kept out of the table
// and checked at the end.
TEST(ModulatorDisplay, EnumerationsOfExif)
{
    struct Case
    {
        const char *key;
        const char *tagName;
        int tag;
        // Codes come as numbers or as texts: "65" is 0x41 and reads the same. What a text that is
        // no number gives depends on the tag: "fired" for flash and "sun" for light source give an
        // empty text, but "auto" for white balance gives "Auto", the text of code 0.
        QVariant code;
        const char *text; // by key, by tag name and by tag id alike
    };
    // Flash codes are not put together from their bits: 0x05 speaks of the return light alone, and
    // 0x5d names the return light before red-eye reduction while 0x4d names it after. Each tag has
    // its own text for other codes: "None" for flash 3, "Other" for metering mode 255, "Unknown"
    // for orientation 9 and "Unknown units" for resolution unit 4.
    const Case cases[] = {
        // The 22 flash codes, matched whole.
        {"TIFFTAG_FLASH", "Flash", 10, 0x00, "Flash did not fire"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x01, "Flash fired"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x05, "Strobe return light not detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x07, "Strobe return light detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x09, "Flash fired, compulsory flash mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x0d, "Flash fired, compulsory flash mode, return light not detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x0f, "Flash fired, compulsory flash mode, return light detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x10, "Flash did not fire, compulsory flash mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x18, "Flash did not fire, auto mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x19, "Flash fired, auto mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x1d, "Flash fired, auto mode, return light not detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x1f, "Flash fired, auto mode, return light detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x20, "No flash function"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x41, "Flash fired, red-eye reduction mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x45, "Flash fired, red-eye reduction mode, return light not detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x47, "Flash fired, red-eye reduction mode, return light detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x49, "Flash fired, compulsory flash mode, red-eye reduction mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x4d,
         "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x4f,
         "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x59, "Flash fired, auto mode, red-eye reduction mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x5d, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 0x5f, "Flash fired, auto mode, return light detected, red-eye reduction mode"},
        {"TIFFTAG_FLASH", "Flash", 10, 3, "None"},
        {"TIFFTAG_FLASH", "Flash", 10, QStringLiteral("65"), "Flash fired, red-eye reduction mode"},
        {"TIFFTAG_FLASH", "Flash", 10, QStringLiteral("-1"), ""},
        {"TIFFTAG_FLASH", "Flash", 10, QStringLiteral("fired"), ""},
        // The 20 light sources; other codes end with a blank, which stays.
        {"TIFFTAG_LIGHT", "Light Source", 23, 0, "Unknown"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 1, "Daylight"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 2, "Fluorescent"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 3, "Tungsten (incandescent light)"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 4, "Flash"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 9, "Fine weather"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 10, "Cloudy weather"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 11, "Shade"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 12, "Daylight fluorescent (D 5700 - 7100K)"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 13, "Day white fluorescent (N 4600 - 5400K)"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 14, "Cool white fluorescent (W 3900 - 4500K)"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 15, "White fluorescent (WW 3200 - 3700K)"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 17, "Standard light A"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 18, "Standard light B"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 19, "Standard light C"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 20, "D55"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 21, "D65"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 22, "D75"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 23, "D50"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 24, "ISO studio tungsten"},
        {"TIFFTAG_LIGHT", "Light Source", 23, 255, "Other light source "},
        {"TIFFTAG_LIGHT", "Light Source", 23, 16, "Other light source "},
        {"TIFFTAG_LIGHT", "Light Source", 23, QStringLiteral("sun"), ""},
        {"TIFFTAG_METERINGMODE", "Metering Mode", 38, 1, "Average"},
        {"TIFFTAG_METERINGMODE", "Metering Mode", 38, 2, "Center-Weighted Average"},
        {"TIFFTAG_METERINGMODE", "Metering Mode", 38, 3, "Spot"},
        {"TIFFTAG_METERINGMODE", "Metering Mode", 38, 4, "Multi-Spot"},
        {"TIFFTAG_METERINGMODE", "Metering Mode", 38, 5, "Multi-Segment"},
        {"TIFFTAG_METERINGMODE", "Metering Mode", 38, 6, "Partial"},
        {"TIFFTAG_METERINGMODE", "Metering Mode", 38, 0, "Other"},
        {"TIFFTAG_METERINGMODE", "Metering Mode", 38, 255, "Other"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 1, "Manual"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 2, "Program AE"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 3, "Aperture Priority"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 4, "Shutter Speed Priority"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 5, "Creative (Slow Speed)"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 6, "Action (High Speed)"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 7, "Portrait"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 8, "Landscape"},
        {"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program", 35, 0, "Other"},
        {"TIFFTAG_EXPMODE", "Exposure Mode", 27, 0, "Auto Exposure"},
        {"TIFFTAG_EXPMODE", "Exposure Mode", 27, 1, "Manual Exposure"},
        {"TIFFTAG_EXPMODE", "Exposure Mode", 27, 2, "Auto Bracket"},
        {"TIFFTAG_EXPMODE", "Exposure Mode", 27, 3, "Other"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 1, "Landscape"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 2, "Landscape"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 3, "Landscape"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 4, "Landscape"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 5, "Portrait - CCW"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 6, "Portrait - CW"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 7, "Portrait - CW"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 8, "Portrait - CCW"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 0, "Unknown"},
        {"TIFFTAG_ORIENTATION", "Orientation", 12, 9, "Unknown"},
        {"TIFFTAG_SCENETYPE", "Scene Type", 26, 1, "Directly Photographed"},
        {"TIFFTAG_SCENETYPE", "Scene Type", 26, 2, "Other"},
        {"TIFFTAG_WBMODE", "Whitebalance Mode", 28, 0, "Auto"},
        {"TIFFTAG_WBMODE", "Whitebalance Mode", 28, 1, "Manual"},
        {"TIFFTAG_WBMODE", "Whitebalance Mode", 28, QStringLiteral("auto"), "Auto"},
        {"TIFFTAG_RESOLUTIONUNIT", "Resolution", 11, 1, "No units"},
        {"TIFFTAG_RESOLUTIONUNIT", "Resolution", 11, 2, "Inches"},
        {"TIFFTAG_RESOLUTIONUNIT", "Resolution", 11, 3, "Centimeters"},
        {"TIFFTAG_RESOLUTIONUNIT", "Resolution", 11, 4, "Unknown units"},
    };
    // Made without any globals, which these texts do not need.
    const MModulator m;
    // Collects the codes that have a text of their own. As a set of strings it counts 0x41 and the
    // text "65" once, since both turn into "65".
    QSet<QString> flashCodes;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.code.toString().toStdString());
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(show(m, c.code, c.key, c.tag).byName, text);
        // The key and the tag name have to lead to the same rule, so a rule changed for one must
        // be changed for the other.
        EXPECT_EQ(show(m, c.code, c.tagName, c.tag).byName, text);
        EXPECT_EQ(show(m, c.code, c.key, c.tag).byTag, text);
        // "None" and the empty text are what unlisted or unreadable codes give, so they do not
        // count.
        if (c.tag == 10 && !text.isEmpty() && text != QLatin1String("None"))
            flashCodes.insert(c.code.toString());
    }
    // Guards the table itself: a flash row taken out or changed to another row's code makes the
    // count fall short.
    EXPECT_EQ(flashCodes.size(), 22);
    // Scene type 0 reads differently by name and by tag.
    EXPECT_EQ(show(m, 0, "TIFFTAG_SCENETYPE", 26).byName, QStringLiteral("Unknown"));
    EXPECT_EQ(show(m, 0, "TIFFTAG_SCENETYPE", 26).byTag, QStringLiteral("Other"));
}

// Covers values that are calculated or given a unit. A value that cannot be read as a number
// mostly gives an empty text, such as "f8" or "long"; the exposure bias is different and shows "0
// EV" for "none".
TEST(ModulatorDisplay, NumbersOfExposureApertureAndLength)
{
    // For the exposure bias, numerator and denominator are halved at most once, and only when both
    // are even: "4/12" becomes 2/6, "2/6" becomes 1/3, and "3/3" stays. A whole part is then split
    // off: -4/3 is -1 and 1/3, shown as "-1 1/3 EV". Without a whole part the fraction carries the
    // sign, as in "-2/3 EV", and a minus in the denominator counts too. A denominator of 0 gives
    // an empty text.
    struct Case
    {
        const char *name;
        int tag; // -1: no rule by tag
        QVariant value;
        const char *text;
    };
    // An exposure below one second can show as a fraction: 1 / 0.004 = 250 gives "1/250 sec", and
    // 1 / 0.3 = 3.33 gives "1/3 sec", but 0.8 stays a decimal. The maximum aperture is stored as
    // an APEX value, from which the f-number is 2 to the power of half of it: 5 gives 2^2.5 =
    // 5.66, shown as "f/5.7", and 2 gives "f/2". F-numbers have one decimal, dropped when it is 0.
    // The 35 mm length is filled with blanks to three places.
    const Case cases[] = {
        {"TIFFTAG_EXPOSEURETIME", 15, 0.0, "0"},
        {"TIFFTAG_EXPOSEURETIME", 15, 0.004, "1/250 sec"},
        {"TIFFTAG_EXPOSEURETIME", 15, QStringLiteral("0.004"), "1/250 sec"},
        {"TIFFTAG_EXPOSEURETIME", 15, 1.0, "1 sec"},
        {"TIFFTAG_EXPOSEURETIME", 15, 1.5, "1.5 sec"},
        {"TIFFTAG_EXPOSEURETIME", 15, 0.3, "1/3 sec"},
        {"TIFFTAG_EXPOSEURETIME", 15, 0.8, "0.8 sec"},
        {"TIFFTAG_EXPOSEURETIME", 15, 1e-10, ""},
        {"TIFFTAG_EXPOSEURETIME", 15, QStringLiteral("1/250"), ""},
        {"Shutter Speed", 15, 2.5, "2.5 sec"},
        {"TIFFTAG_FNUMBER", 17, 2.8, "f/2.8"},
        {"TIFFTAG_FNUMBER", 17, 5.66, "f/5.7"},
        {"F-Number", 17, 11.0, "f/11"},
        {"TIFFTAG_FNUMBER", 17, QStringLiteral("f8"), ""},
        {"TIFFTAG_MAXAPERTURE", 19, 5.0, "f/5.7"},
        {"Max Aperture", 19, 2.0, "f/2"},
        {"TIFFTAG_MAXAPERTURE", 19, QStringLiteral(""), ""},
        {"TIFFTAG_FOCALLENGTH", 21, 50.0, "50 mm"},
        {"Focal Length", 21, 18.5, "18.5 mm"},
        {"TIFFTAG_FOCALLENGTH", 21, QStringLiteral("long"), ""},
        // The 35 mm equivalent keeps its leading blanks.
        {"TIFFTAG_FL35", 29, 50, " 50 mm"},
        {"35mm Focal Length", 29, 8, "  8 mm"},
        {"TIFFTAG_FL35", 29, 105, "105 mm"},
        {"TIFFTAG_FL35", 29, 1000, "1000 mm"},
        {"TIFFTAG_FL35", 29, QStringLiteral("50.5"), ""},
        {"TIFFTAG_BITSPERSAMPLE", 134, 0, "Not Set"},
        {"Bit Depth", 134, 16, "16 bits per sample"},
        {"TIFFTAG_BITSPERSAMPLE", 134, QStringLiteral("x"), ""},
        // The exposure bias: one halving, the sign on the whole part.
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("4/12"), "2/6 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("2/6"), "1/3 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("3/3"), "3/3 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("6/6"), "3/3 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("2/2"), "1 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("-4/3"), "-1 1/3 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("6/3"), "2 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("-4/6"), "-2/3 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("0/5"), "0 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral(" 1/-3 "), "-1/3 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("none"), "0 EV"},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("1/0"), ""},
        {"TIFFTAG_EXPOSUREBIASRAT", 143, QStringLiteral("-0.33"), "0 EV"},
    };
    const MModulator m;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.toString().toStdString());
        const Shown shown = show(m, c.value, c.name, c.tag);
        EXPECT_EQ(shown.byName, QString::fromLatin1(c.text));
        EXPECT_EQ(shown.byTag, QString::fromLatin1(c.text));
    }
    // The bias rule belongs to the field key; its tag name falls to the name texts.
    EXPECT_EQ(m.displayString(QVariant(QStringLiteral(" -4/3 ")), QStringLiteral("Exposure Bias")),
              QStringLiteral("-4/3"));
}

// Some names match in any letter case and others only as written, so each kind is tried with more
// than one spelling. The rows also show what happens to names and tag ids that have no rule.
TEST(ModulatorDisplay, PropertyNamesAndTheirLetterCase)
{
    const MModulator m;
    struct Case
    {
        const char *name;
        QVariant value;
        const char *text;
    };
    // "label" and "LABEL" share a rule, but "title" and "Title" do not: the second keeps
    // "x-default|Sunset" whole. A language prefix ends at the first bar, so "en-US|a|b" leaves
    // "a|b". The prefix has to begin the text, so a blank before "de-DE" keeps it in place, and
    // the short "en" is not taken as one. A label number outside 1 to 5 shows nothing, while a tag
    // value that is no number shows "Untagged".
    const Case cases[] = {
        {"label", 3, "Green"},
        {"LABEL", 5, "Purple"},
        {"Label", 0, ""},
        {"label", 6, ""},
        {"label", QStringLiteral("red"), ""},
        {"tag", 1, "Tagged as Pick"},
        {"Tag", 2, "Tagged as Reject"},
        {"tag", QStringLiteral("x"), "Untagged"},
        {"tag", 3, ""},
        {"tifftag_fnumber", 4.0, "f/4"},
        {"f-number", 4.0, "f/4"},
        {"gpslatitude", QStringLiteral("48,51,30N"), "48\u02da 51' 30.00\" N"},
        // Language alternatives show their text alone.
        {"title", QStringLiteral("x-default|Sunset"), "Sunset"},
        {"description", QStringLiteral("en-US|a|b"), "a|b"},
        {"rights", QStringLiteral("en|Mine"), "en|Mine"},
        {"UsageTerms", QStringLiteral("de-DE| Nur privat "), "Nur privat"},
        {"UsageTerms", QStringLiteral(" de-DE|Nur privat"), "de-DE|Nur privat"},
        {"title", QStringLiteral("No bar"), "No bar"},
        {"Title", QStringLiteral("x-default|Sunset"), "x-default|Sunset"},
        // Names without a rule show the trimmed value, category names translated.
        {"ISO", 400, "400"},
        {"TIFFTAG_MAKE", QStringLiteral(" Canon "), "Canon"},
        {"anything", QStringLiteral(" Tag "), "Flag"},
        {"anything", QStringLiteral("Whitebalance Mode"), "White Balance Mode"},
        {"GPSALTITUDE", QStringLiteral("1234/10"), "1234/10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.toString().toStdString());
        // The degree mark of the GPS row is U+02DA, which is outside Latin-1; fromLatin1 would
        // turn its two UTF-8 bytes into two wrong characters.
        EXPECT_EQ(m.displayString(c.value, QString::fromLatin1(c.name)), QString::fromUtf8(c.text));
    }
    // A tag id without a rule shows the text as it is.
    EXPECT_EQ(m.displayString(QVariant(QStringLiteral(" x ")), 126).qstring(), QStringLiteral(" x "));
    // By tag id the outer blanks stay, where the lookup by name trims them. Id 20 has no fraction
    // rule, unlike 143, so "4/3" is not split into a whole part and a rest.
    EXPECT_EQ(m.displayString(QVariant(QStringLiteral(" 4/3 ")), 20).qstring(), QStringLiteral(" 4/3 "));
}

// Altitudes arrive as fraction texts, curve values as arrays wrapped in a QVariant. A text that
// merely looks like such an array is not read as one.
TEST(ModulatorDisplay, GpsAltitudeAndCurves)
{
    const MModulator m;
    struct Case
    {
        const char *name;
        QVariant value;
        const char *text;
    };
    // One gamma for each channel, in the order RGB, R, G, B of the shown text.
    const double gamma[4] = {0.5, 1.0, 1.25, 2.0};
    // Fills RGB and R alone; the channels without a value are shown as -1.00.
    const double twoGammas[2] = {0.5, 1.0};
    // 16-bit levels, shown on an 8-bit scale with three digits: 4096 / 256 is 016, 32768 / 256 is
    // 128, and 65535 becomes 255.
    const unsigned short levels[4] = {0, 4096, 32768, 65535};
    // One value short of the four channels. Levels then show nothing at all, where gammas would
    // fill the gap with -1.00.
    const unsigned short threeLevels[3] = {0, 4096, 32768};
    // Altitudes are divided out to two decimals: 1234 / 10 is "123.40 m" and -5 / 2 is "-2.50 m".
    // Over 1 the whole number stands alone, as in "100 m", and a text without a fraction is only
    // trimmed and gets no unit. The names from m_curves_n on show a fixed description in place of
    // the value.
    const Case cases[] = {
        {"GPSAltitude", QStringLiteral("1234/10"), "123.40 m"},
        {"GPSAltitude", QStringLiteral("100/1"), "100 m"},
        {"GPSAltitude", QStringLiteral(" 57 "), "57"},
        {"GPSAltitude", QStringLiteral("-5/2"), "-2.50 m"},
        {"curves_m_imid", QVariant::fromValue(float2Array(4, 1, gamma)), "RGB: 0.50 R: 1.00 G: 1.25 B: 2.00"},
        {"curves_m_imid", QVariant::fromValue(float2Array(2, 1, twoGammas)), "RGB: 0.50 R: 1.00 G: -1.00 B: -1.00"},
        {"curves_m_imid", QStringLiteral("4,1,1,1,1,1"), "RGB: -1.00 R: -1.00 G: -1.00 B: -1.00"},
        {"curves_m_ilo", QVariant::fromValue(int2Array(4, 1, levels)), "RGB: 000 R: 016 G: 128 B: 255"},
        {"curves_m_ihi", QVariant::fromValue(int2Array(4, 1, levels)), "RGB: 000 R: 016 G: 128 B: 255"},
        {"curves_m_olo", QVariant::fromValue(int2Array(3, 1, threeLevels)), ""},
        {"curves_m_ohi", QVariant::fromValue(int2Array(4, 0, nullptr)), ""},
        {"curves_m_ohi", QStringLiteral("4,1,0,0,0,0"), ""},
        {"m_curves_n", 2, "Number of curve points"},
        {"m_curves_y", 0, "Curve Y Points"},
        {"m_curves_x", 0, "Curve X Points"},
        {"selective_color", 0, "Selective Color Data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        EXPECT_EQ(m.displayString(c.value, QString::fromLatin1(c.name)), QString::fromLatin1(c.text));
    }
}

// Goes through the codes of each setting in order and then past the end, because the text for a
// code out of range is chosen by each setting for itself.
TEST(ModulatorDisplay, SettingsEnumerationsAndWorkingSpaces)
{
    const MModulator m;
    struct Case
    {
        const char *name;
        QVariant value;
        const char *text;
    };
    // The text for an unknown code is not always the first or the last of the list: white type 9
    // reads as 8 does, "As Shot", tone 9 reads as 4, "Product Reduced", rotation 4 reads as 0, and
    // working spaces 14 and -1 read as 2, "Pro Photo RGB". A text that is no number reads as code
    // 0, so "x" gives "Incandescent" for the white type and "Adobe RGB (1998)" for the working
    // space.
    const Case cases[] = {
        {"whitetype", 0, "Incandescent"},  {"whitetype", 1, "Fluorescent"},   {"whitetype", 2, "Sunny"},
        {"whitetype", 3, "Cloudy"},        {"whitetype", 4, "Shady"},         {"whitetype", 5, "Flash"},
        {"whitetype", 6, "Click White"},   {"whitetype", 7, "Custom Kelvin"}, {"whitetype", 8, "As Shot"},
        {"whitetype", 9, "As Shot"},       {"whitetype", QStringLiteral("x"), "Incandescent"},
        {"fringe", 0, "Standard"},         {"fringe", 1, "None"},
        {"pctintmeta", 0, "Tint Max"},     {"pctintmeta", 1, "Tint Min"},     {"pctintmeta", 2, "Tint Off"},
        {"pctintmeta", 3, "Tint Off"},
        {"colormode", 0, "None - Linear"}, {"colormode", 1, "ICC Profiled"},
        {"newTone", 0, "Portrait"},        {"newTone", 1, "Product"},         {"newTone", 2, "Wedding"},
        {"newTone", 3, "Event"},           {"newTone", 4, "Product Reduced"}, {"newTone", 5, "Product Grayscale"},
        {"newTone", 6, "Portrait Reduced"}, {"newTone", 7, "Portrait Grayscale"}, {"newTone", 8, "High Contrast"},
        {"newTone", 9, "Product Reduced"},
        {"autorotate", 0, "None"},         {"autorotate", 1, "Rotated Left 90\u00b0"},
        {"autorotate", 2, "Rotated 180\u00b0"}, {"autorotate", 3, "Rotated Right 90\u00b0"},
        {"autorotate", 4, "None"},
        {"fillmask", 0, "Normal"},         {"fillmask", 1, "Higher Contrast"},
        {"workingspace", 0, "Adobe RGB (1998)"}, {"workingspace", 1, "sRGB"}, {"workingspace", 2, "Pro Photo RGB"},
        {"workingspace", 3, "L-Star RGB"}, {"workingspace", 4, "Apple RGB"}, {"workingspace", 5, "CIERGB"},
        {"workingspace", 6, "ColorMatch RGB"}, {"workingspace", 7, "NTSC (1953)"}, {"workingspace", 8, "PAL/SECAM"},
        {"workingspace", 9, "SMPTE-C"},    {"workingspace", 10, "WideGamut RGB"}, {"workingspace", 11, "Bruce RGB"},
        {"workingspace", 12, "Ekta Space PS 5"}, {"workingspace", 13, "RIMM"},
        {"workingspace", 14, "Pro Photo RGB"}, {"workingspace", -1, "Pro Photo RGB"},
        {"workingspace", QStringLiteral("x"), "Adobe RGB (1998)"},
        // The settings names are exact.
        {"WhiteType", 0, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.toString().toStdString());
        // The rotation texts hold a degree sign, two bytes in UTF-8, so the expected text cannot
        // be read as Latin-1.
        EXPECT_EQ(m.displayString(c.value, QString::fromLatin1(c.name)), QString::fromUtf8(c.text));
    }
}

// The same modulator is asked before the globals exist, after they are made and after the format
// is set, so the order of the steps is part of the test.
TEST(ModulatorDisplay, DatesInThePreferredFormat)
{
    const MModulator m;
    const QVariant stored(QStringLiteral("2011-05-03 10:20:30.500+02:00"));
    // Without globals, and with them before the preference is set, the default pattern.
    EXPECT_EQ(m.displayString(stored, QStringLiteral("Date")), QStringLiteral("2011-05-03 10:20:30 am"));
    ModulatorGlobals owner;
    EXPECT_EQ(m.displayString(stored, QStringLiteral("Date")), QStringLiteral("2011-05-03 10:20:30 am"));
    // The modulator above was made before these globals and is not told about them, yet it has to
    // follow the new format. The preference is therefore looked up when a date is shown, not kept
    // from construction.
    owner.globals()->setDateFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    struct Case
    {
        const char *text;
        const char *shown;
    };
    // The offset does not move the clock: 10:20 at +02:00 is shown as 10:20. Display is stricter
    // than toQDateTime and wants the stored form with a blank, so a "T" between date and time
    // shows nothing. The same goes for a time without seconds, a month 13 and an empty text.
    const Case cases[] = {
        {"2011-05-03 10:20:30.500+02:00", "03.05.2011 10:20"},
        {"2011-05-03 22:05:00", "03.05.2011 22:05"},
        {"2011-05-03T10:20:30", ""},
        {"2011-05-03 10:20", ""},
        {"2011-13-03 10:20:30", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(m.displayString(QVariant(QString::fromLatin1(c.text)), QStringLiteral("Date")),
                  QString::fromLatin1(c.shown));
    }
    // The name is exact: another case is no date.
    EXPECT_EQ(m.displayString(stored, QStringLiteral("date")), stored.toString());
}

// Settles for each rule whether its result goes through the translator. Translation files depend
// on this, since a text that is translated whole needs an entry in exactly that form.
TEST(ModulatorDisplay, WordsAreTranslatedNumbersAndNamesAreNot)
{
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const MModulator m;
    struct Case
    {
        const char *name;
        QVariant value;
        const char *text;
    };
    // The mark stands before the complete text, so "1/250 sec" and "f/8" are translated with their
    // numbers in them, and " 50 mm" with its leading blank. A plain "0", the exposure bias, the
    // altitude and the working space names come back unmarked.
    const Case cases[] = {
        {"TIFFTAG_FLASH", 1, "T:Flash fired"},
        {"TIFFTAG_EXPOSEURETIME", 0.004, "T:1/250 sec"},
        {"TIFFTAG_EXPOSEURETIME", 0.0, "0"},
        {"TIFFTAG_FNUMBER", 8.0, "T:f/8"},
        {"TIFFTAG_FL35", 50, "T: 50 mm"},
        {"TIFFTAG_EXPOSUREBIASRAT", QStringLiteral("1/3"), "1/3 EV"},
        {"GPSAltitude", QStringLiteral("1234/10"), "123.40 m"},
        {"workingspace", 1, "sRGB"},
        {"whitetype", 2, "T:Sunny"},
        {"label", 1, "T:Red"},
        {"curves_m_imid", 0, "T:RGB: -1.00 R: -1.00 G: -1.00 B: -1.00"},
        {"anything", QStringLiteral("EXIF"), "T:Photo Info"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.displayString(c.value, QString::fromLatin1(c.name)), QString::fromLatin1(c.text));
    }
    // The translator acts on the whole application, so leaving it in would put marks into the
    // texts of later tests.
    QCoreApplication::removeTranslator(&translator);
}

// The reference script computes the texts from the documented formulas over generated values;
// every one must come out the same here, by property name and by tag id.
TEST(ModulatorDisplay, AgreesWithTheReferenceFormulas)
{
    // Without Python there are no reference values, so the test is skipped rather than failed.
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found";
    const QStringList lines =
        lumoratest::runReferenceScript(QStringLiteral("modulator_reference.py"), {QStringLiteral("cases")}, {});
    // A script that stops early or prints nothing would leave the loop with little to do and the
    // test would pass, so a minimum number of lines is required.
    ASSERT_GT(lines.size(), 2000);
    const MModulator m;
    // Counts the lines by kind, to show at the end that no kind was left out.
    QMap<QString, int> checked;
    for (const QString &line : lines) {
        // Each line is kind, input and expected text, with tabs between. QString::split keeps
        // empty parts, so a line whose expected text is empty still has three.
        const QStringList f = line.split(u'\t');
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        const QString &kind = f[0];
        const QString &input = f[1];
        const QString &expected = f[2];
        SCOPED_TRACE((kind + u' ' + input).toStdString());
        const double number = input.toDouble();
        if (kind == QLatin1String("fraction")) {
            unsigned long n = 0;
            unsigned long d = 0;
            // Hands the result back through n and d, which are then joined into one text to
            // compare with the script's.
            MModulator::toFraction(number, n, d);
            EXPECT_EQ(QStringLiteral("%1/%2").arg(n).arg(d), expected);
        } else if (kind == QLatin1String("exposure")) {
            EXPECT_EQ(m.displayString(QVariant(number), QStringLiteral("TIFFTAG_EXPOSEURETIME")), expected);
            EXPECT_EQ(m.displayString(QVariant(number), 15).qstring(), expected);
        } else if (kind == QLatin1String("fnumber")) {
            EXPECT_EQ(m.displayString(QVariant(number), QStringLiteral("F-Number")), expected);
            EXPECT_EQ(m.displayString(QVariant(number), 17).qstring(), expected);
        } else if (kind == QLatin1String("aperture")) {
            EXPECT_EQ(m.displayString(QVariant(number), QStringLiteral("TIFFTAG_MAXAPERTURE")), expected);
            EXPECT_EQ(m.displayString(QVariant(number), 19).qstring(), expected);
        } else if (kind == QLatin1String("bias")) {
            EXPECT_EQ(m.displayString(QVariant(input), QStringLiteral("TIFFTAG_EXPOSUREBIASRAT")), expected);
            EXPECT_EQ(m.displayString(QVariant(input), 143).qstring(), expected);
        } else if (kind == QLatin1String("altitude")) {
            // Altitude is checked by name only, unlike the kinds above that are also asked for by
            // tag id.
            EXPECT_EQ(m.displayString(QVariant(input), QStringLiteral("GPSAltitude")), expected);
        } else {
            // A kind added to the script without a branch here is reported as a failure instead of
            // being passed over; the loop then goes on with the next line.
            ADD_FAILURE() << "unknown kind";
        }
        ++checked[kind];
    }
    // Six is the number of branches above. A smaller count means that the script printed no line
    // of some kind, so its rule went unchecked.
    EXPECT_EQ(checked.size(), 6);
}

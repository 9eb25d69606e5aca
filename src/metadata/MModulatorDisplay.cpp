// The texts under which metadata and settings values show to the user: the numeric formats of
// exposure, aperture and focal length, the EXIF enumerations and the settings enumerations.
//
// Every text of the vocabulary is translated; numbers are written without regard to the user's
// locale (a point, no grouping). The few formats that carry no words (the exposure bias, the
// altitude) and the working-space names are not translated.

#include "MModulator.h"

#include "CurveArrays.h"
#include "Globals.h"
#include "LanguageTag.h"
#include "ModulatorSupport.h"

#include <QDateTime>
#include <QHash>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <span>

namespace {

using modulator::tr;

// One row of a lookup table. Rows are found by comparing the code, not by position, so gaps and
// any order are fine. The text is only marked for translation here and is translated when a lookup
// returns it.
struct CodeText
{
    int code;
    const char *text;
};

// A table together with the text for codes that have no row. The span does not own its rows, so it
// must refer to an array that outlives it, as the constant tables below do.
struct Enumeration
{
    std::span<const CodeText> texts;
    const char *otherwise;
};

// The code is taken as qint64 so that both int and uint values arrive unchanged; a large unsigned
// flash value does not wrap to a negative number before the comparison. The first matching row
// wins.
QString enumerationText(const Enumeration &enumeration, qint64 code)
{
    for (const CodeText &row : enumeration.texts)
        if (row.code == code)
            return tr(row.text);
    return tr(enumeration.otherwise);
}

// The flash value is compared as a whole, not bit by bit, so each combination needs a row of its
// own. 0x19 reads "Flash fired, auto mode", while 0x08 has no row and gets the "None" that
// applyRule supplies.
constexpr CodeText kFlashTexts[] = {
    {0x00, QT_TRANSLATE_NOOP("QObject", "Flash did not fire")},
    {0x01, QT_TRANSLATE_NOOP("QObject", "Flash fired")},
    {0x05, QT_TRANSLATE_NOOP("QObject", "Strobe return light not detected")},
    {0x07, QT_TRANSLATE_NOOP("QObject", "Strobe return light detected")},
    {0x09, QT_TRANSLATE_NOOP("QObject", "Flash fired, compulsory flash mode")},
    {0x0d, QT_TRANSLATE_NOOP("QObject", "Flash fired, compulsory flash mode, return light not detected")},
    {0x0f, QT_TRANSLATE_NOOP("QObject", "Flash fired, compulsory flash mode, return light detected")},
    {0x10, QT_TRANSLATE_NOOP("QObject", "Flash did not fire, compulsory flash mode")},
    {0x18, QT_TRANSLATE_NOOP("QObject", "Flash did not fire, auto mode")},
    {0x19, QT_TRANSLATE_NOOP("QObject", "Flash fired, auto mode")},
    {0x1d, QT_TRANSLATE_NOOP("QObject", "Flash fired, auto mode, return light not detected")},
    {0x1f, QT_TRANSLATE_NOOP("QObject", "Flash fired, auto mode, return light detected")},
    {0x20, QT_TRANSLATE_NOOP("QObject", "No flash function")},
    {0x41, QT_TRANSLATE_NOOP("QObject", "Flash fired, red-eye reduction mode")},
    {0x45, QT_TRANSLATE_NOOP("QObject", "Flash fired, red-eye reduction mode, return light not detected")},
    {0x47, QT_TRANSLATE_NOOP("QObject", "Flash fired, red-eye reduction mode, return light detected")},
    {0x49, QT_TRANSLATE_NOOP("QObject", "Flash fired, compulsory flash mode, red-eye reduction mode")},
    {0x4d, QT_TRANSLATE_NOOP("QObject",
                             "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected")},
    {0x4f, QT_TRANSLATE_NOOP("QObject",
                             "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected")},
    {0x59, QT_TRANSLATE_NOOP("QObject", "Flash fired, auto mode, red-eye reduction mode")},
    {0x5d, QT_TRANSLATE_NOOP("QObject", "Flash fired, auto mode, return light not detected, red-eye reduction mode")},
    {0x5f, QT_TRANSLATE_NOOP("QObject", "Flash fired, auto mode, return light detected, red-eye reduction mode")},
};

// Code 0 has no row here or in the exposure program table, so both show it as "Other".
constexpr CodeText kMeteringModeTexts[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "Average")},  {2, QT_TRANSLATE_NOOP("QObject", "Center-Weighted Average")},
    {3, QT_TRANSLATE_NOOP("QObject", "Spot")},     {4, QT_TRANSLATE_NOOP("QObject", "Multi-Spot")},
    {5, QT_TRANSLATE_NOOP("QObject", "Multi-Segment")}, {6, QT_TRANSLATE_NOOP("QObject", "Partial")},
};

constexpr CodeText kExposureProgramTexts[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "Manual")},
    {2, QT_TRANSLATE_NOOP("QObject", "Program AE")},
    {3, QT_TRANSLATE_NOOP("QObject", "Aperture Priority")},
    {4, QT_TRANSLATE_NOOP("QObject", "Shutter Speed Priority")},
    {5, QT_TRANSLATE_NOOP("QObject", "Creative (Slow Speed)")},
    {6, QT_TRANSLATE_NOOP("QObject", "Action (High Speed)")},
    {7, QT_TRANSLATE_NOOP("QObject", "Portrait")},
    {8, QT_TRANSLATE_NOOP("QObject", "Landscape")},
};

constexpr CodeText kExposureModeTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Auto Exposure")},
    {1, QT_TRANSLATE_NOOP("QObject", "Manual Exposure")},
    {2, QT_TRANSLATE_NOOP("QObject", "Auto Bracket")},
};

// Several codes share a text because mirrored and unmirrored forms are not told apart: 1 to 4 keep
// the width and height, 5 to 8 swap them. Codes outside 1 to 8 read "Unknown".
constexpr CodeText kOrientationTexts[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "Landscape")},      {2, QT_TRANSLATE_NOOP("QObject", "Landscape")},
    {3, QT_TRANSLATE_NOOP("QObject", "Landscape")},      {4, QT_TRANSLATE_NOOP("QObject", "Landscape")},
    {5, QT_TRANSLATE_NOOP("QObject", "Portrait - CCW")}, {8, QT_TRANSLATE_NOOP("QObject", "Portrait - CCW")},
    {6, QT_TRANSLATE_NOOP("QObject", "Portrait - CW")},  {7, QT_TRANSLATE_NOOP("QObject", "Portrait - CW")},
};

// Scene type 0 reads "Unknown" by property name and "Other" by tag id.
constexpr CodeText kSceneTypeTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Unknown")},
    {1, QT_TRANSLATE_NOOP("QObject", "Directly Photographed")},
};
constexpr CodeText kSceneTypeTextsByTag[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "Directly Photographed")},
};

// A single row is enough: 0 reads "Auto" and every other number gets the fallback "Manual".
constexpr CodeText kWhiteBalanceModeTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Auto")},
};

// The numbering has gaps, for example 5 to 8 and 16. Such codes get the fallback text given in
// applyRule.
constexpr CodeText kLightSourceTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Unknown")},
    {1, QT_TRANSLATE_NOOP("QObject", "Daylight")},
    {2, QT_TRANSLATE_NOOP("QObject", "Fluorescent")},
    {3, QT_TRANSLATE_NOOP("QObject", "Tungsten (incandescent light)")},
    {4, QT_TRANSLATE_NOOP("QObject", "Flash")},
    {9, QT_TRANSLATE_NOOP("QObject", "Fine weather")},
    {10, QT_TRANSLATE_NOOP("QObject", "Cloudy weather")},
    {11, QT_TRANSLATE_NOOP("QObject", "Shade")},
    {12, QT_TRANSLATE_NOOP("QObject", "Daylight fluorescent (D 5700 - 7100K)")},
    {13, QT_TRANSLATE_NOOP("QObject", "Day white fluorescent (N 4600 - 5400K)")},
    {14, QT_TRANSLATE_NOOP("QObject", "Cool white fluorescent (W 3900 - 4500K)")},
    {15, QT_TRANSLATE_NOOP("QObject", "White fluorescent (WW 3200 - 3700K)")},
    {17, QT_TRANSLATE_NOOP("QObject", "Standard light A")},
    {18, QT_TRANSLATE_NOOP("QObject", "Standard light B")},
    {19, QT_TRANSLATE_NOOP("QObject", "Standard light C")},
    {20, QT_TRANSLATE_NOOP("QObject", "D55")},
    {21, QT_TRANSLATE_NOOP("QObject", "D65")},
    {22, QT_TRANSLATE_NOOP("QObject", "D75")},
    {23, QT_TRANSLATE_NOOP("QObject", "D50")},
    {24, QT_TRANSLATE_NOOP("QObject", "ISO studio tungsten")},
};

constexpr CodeText kResolutionUnitTexts[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "No units")},
    {2, QT_TRANSLATE_NOOP("QObject", "Inches")},
    {3, QT_TRANSLATE_NOOP("QObject", "Centimeters")},
};

// Code 8 and the fallback in applyRule carry the same text, so an unknown number also reads "As
// Shot".
constexpr CodeText kWhiteBalanceTypeTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Incandescent")}, {1, QT_TRANSLATE_NOOP("QObject", "Fluorescent")},
    {2, QT_TRANSLATE_NOOP("QObject", "Sunny")},        {3, QT_TRANSLATE_NOOP("QObject", "Cloudy")},
    {4, QT_TRANSLATE_NOOP("QObject", "Shady")},        {5, QT_TRANSLATE_NOOP("QObject", "Flash")},
    {6, QT_TRANSLATE_NOOP("QObject", "Click White")},  {7, QT_TRANSLATE_NOOP("QObject", "Custom Kelvin")},
    {8, QT_TRANSLATE_NOOP("QObject", "As Shot")},
};

// Only 0 has a text of its own; applyRule gives other numbers "None".
constexpr CodeText kFringeTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Standard")},
};

// Numbers without a row read "Tint Off", the same as code 2.
constexpr CodeText kAutoTintTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Tint Max")},
    {1, QT_TRANSLATE_NOOP("QObject", "Tint Min")},
    {2, QT_TRANSLATE_NOOP("QObject", "Tint Off")},
};

// Any number but 0 reads "ICC Profiled", the fallback in applyRule.
constexpr CodeText kColourModeTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "None - Linear")},
};

// The fallback for unknown numbers is the text of code 4, "Product Reduced", not that of code 0.
constexpr CodeText kToneStyleTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Portrait")},          {1, QT_TRANSLATE_NOOP("QObject", "Product")},
    {2, QT_TRANSLATE_NOOP("QObject", "Wedding")},           {3, QT_TRANSLATE_NOOP("QObject", "Event")},
    {4, QT_TRANSLATE_NOOP("QObject", "Product Reduced")},   {5, QT_TRANSLATE_NOOP("QObject", "Product Grayscale")},
    {6, QT_TRANSLATE_NOOP("QObject", "Portrait Reduced")},  {7, QT_TRANSLATE_NOOP("QObject", "Portrait Grayscale")},
    {8, QT_TRANSLATE_NOOP("QObject", "High Contrast")},
};

constexpr CodeText kRotationTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "None")},
    {1, QT_TRANSLATE_NOOP("QObject", "Rotated Left 90\u00b0")},
    {2, QT_TRANSLATE_NOOP("QObject", "Rotated 180\u00b0")},
    {3, QT_TRANSLATE_NOOP("QObject", "Rotated Right 90\u00b0")},
};

constexpr CodeText kFillMaskTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Normal")},
};

// There is no row for 0, and listText has no fallback, so an unlabelled image, or a label that is
// not a number, shows an empty text.
constexpr CodeText kColourLabelTexts[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "Red")},  {2, QT_TRANSLATE_NOOP("QObject", "Yellow")},
    {3, QT_TRANSLATE_NOOP("QObject", "Green")}, {4, QT_TRANSLATE_NOOP("QObject", "Blue")},
    {5, QT_TRANSLATE_NOOP("QObject", "Purple")},
};

// Here 0 does have a row, so a value that cannot be read as a number shows "Untagged", because
// listText reads it as 0.
constexpr CodeText kPickTagTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Untagged")},
    {1, QT_TRANSLATE_NOOP("QObject", "Tagged as Pick")},
    {2, QT_TRANSLATE_NOOP("QObject", "Tagged as Reject")},
};

// The RGB working spaces by the number the option "workingspace" holds; not translated.
constexpr const char *kProfilesDisplay[] = {
    "Adobe RGB (1998)", "sRGB",    "Pro Photo RGB", "L-Star RGB",    "Apple RGB",
    "CIERGB",           "ColorMatch RGB", "NTSC (1953)", "PAL/SECAM", "SMPTE-C",
    "WideGamut RGB",    "Bruce RGB", "Ekta Space PS 5", "RIMM",
};
// Stands in for numbers outside kProfilesDisplay, giving "Pro Photo RGB". It is used as an index
// without a further check, so it must stay within that array when entries are removed.
constexpr int kDefaultWorkingSpace = 2;

// Names the ways of turning a value into text. kTagRules and kNameRules choose one and applyRule
// carries it out, so a new rule needs a case there as well as a row in a table; without the case
// it would show an empty text.
enum class Rule {
    ExposureTime,
    FNumber,
    MaxAperture,
    ExposureBias,
    FocalLength,
    FocalLength35,
    BitDepth,
    Flash,
    MeteringMode,
    ExposureProgram,
    ExposureMode,
    Orientation,
    SceneType,
    WhiteBalanceMode,
    LightSource,
    ResolutionUnit,
    ColourLabel,
    PickTag,
    LanguageText,
    GpsCoordinate,
    GpsAltitude,
    FixedText,
    CurveMidpoints,
    CurveEndPoints,
    WhiteBalanceType,
    Fringe,
    AutoTint,
    ColourMode,
    WorkingSpace,
    ToneStyle,
    Rotation,
    FillMask,
    Date,
};

// Links a tag id to a rule, for the displayString that is called with a number.
struct TagRule
{
    int tag;
    Rule rule;
};

// Searched from the top by displayString; a tag without a row shows its value as plain text.
// Rule::FixedText does not belong here, because the lookup by tag has no fixed text to hand to
// applyRule.
constexpr TagRule kTagRules[] = {
    {10, Rule::Flash},           {11, Rule::ResolutionUnit}, {12, Rule::Orientation},  {15, Rule::ExposureTime},
    {17, Rule::FNumber},         {19, Rule::MaxAperture},    {21, Rule::FocalLength},  {23, Rule::LightSource},
    {26, Rule::SceneType},       {27, Rule::ExposureMode},   {28, Rule::WhiteBalanceMode},
    {29, Rule::FocalLength35},   {35, Rule::ExposureProgram}, {38, Rule::MeteringMode}, {134, Rule::BitDepth},
    {143, Rule::ExposureBias},
};

// Links up to four property names to one rule, for the displayString that is called with a name.
struct NameRule
{
    const char *names[4]; // unused places null
    // True files the names under their case-folded form, so "LABEL" finds "label". False requires
    // the exact spelling: "Date" has a rule, "date" does not.
    bool anyCase;
    Rule rule;
    // Whether the finished text loses its outer white space. Where it is false, padding made by a
    // rule survives, such as the leading blank in " 50 mm" from the 35 mm focal length.
    bool trimmed;
    const char *fixedText; // the text of Rule::FixedText
};

// The property names with rules of their own. A field's key and its tag name select the same
// rule; no name selects two rules.
const NameRule kNameRules[] = {
    {{"label"}, true, Rule::ColourLabel, true, nullptr},
    {{"tag"}, true, Rule::PickTag, true, nullptr},
    {{"title", "description", "UsageTerms", "rights"}, false, Rule::LanguageText, true, nullptr},
    {{"TIFFTAG_MAXAPERTURE", "Max Aperture"}, true, Rule::MaxAperture, true, nullptr},
    {{"TIFFTAG_EXPOSEURETIME", "Shutter Speed"}, true, Rule::ExposureTime, false, nullptr},
    {{"TIFFTAG_EXPOSUREBIASRAT"}, true, Rule::ExposureBias, true, nullptr},
    {{"TIFFTAG_FNUMBER", "F-Number"}, true, Rule::FNumber, false, nullptr},
    {{"TIFFTAG_FOCALLENGTH", "Focal Length"}, true, Rule::FocalLength, false, nullptr},
    {{"TIFFTAG_SCENETYPE", "Scene Type"}, true, Rule::SceneType, false, nullptr},
    {{"TIFFTAG_METERINGMODE", "Metering Mode"}, true, Rule::MeteringMode, false, nullptr},
    {{"TIFFTAG_EXPMODE", "Exposure Mode"}, true, Rule::ExposureMode, false, nullptr},
    {{"TIFFTAG_ORIENTATION", "Orientation"}, true, Rule::Orientation, false, nullptr},
    {{"TIFFTAG_EXPOSUREPROGRAM", "Exposure Program"}, true, Rule::ExposureProgram, false, nullptr},
    {{"TIFFTAG_FLASH", "Flash"}, true, Rule::Flash, false, nullptr},
    {{"TIFFTAG_FL35", "35mm Focal Length"}, true, Rule::FocalLength35, false, nullptr},
    {{"TIFFTAG_BITSPERSAMPLE", "Bit Depth"}, true, Rule::BitDepth, false, nullptr},
    {{"TIFFTAG_WBMODE", "Whitebalance Mode"}, true, Rule::WhiteBalanceMode, false, nullptr},
    {{"TIFFTAG_LIGHT", "Light Source"}, true, Rule::LightSource, false, nullptr},
    {{"TIFFTAG_RESOLUTIONUNIT", "Resolution"}, true, Rule::ResolutionUnit, false, nullptr},
    {{"GPSLatitude", "GPSLongitude"}, true, Rule::GpsCoordinate, false, nullptr},
    {{"GPSAltitude"}, false, Rule::GpsAltitude, true, nullptr},
    {{"m_curves_n"}, false, Rule::FixedText, true, QT_TRANSLATE_NOOP("QObject", "Number of curve points")},
    {{"m_curves_y"}, false, Rule::FixedText, true, QT_TRANSLATE_NOOP("QObject", "Curve Y Points")},
    {{"m_curves_x"}, false, Rule::FixedText, true, QT_TRANSLATE_NOOP("QObject", "Curve X Points")},
    {{"curves_m_imid"}, false, Rule::CurveMidpoints, true, nullptr},
    {{"curves_m_ilo", "curves_m_ihi", "curves_m_olo", "curves_m_ohi"}, false, Rule::CurveEndPoints, true, nullptr},
    {{"selective_color"}, false, Rule::FixedText, true, QT_TRANSLATE_NOOP("QObject", "Selective Color Data")},
    {{"whitetype"}, false, Rule::WhiteBalanceType, true, nullptr},
    {{"fringe"}, false, Rule::Fringe, true, nullptr},
    {{"pctintmeta"}, false, Rule::AutoTint, true, nullptr},
    {{"colormode"}, false, Rule::ColourMode, true, nullptr},
    {{"workingspace"}, false, Rule::WorkingSpace, true, nullptr},
    {{"newTone"}, false, Rule::ToneStyle, true, nullptr},
    {{"autorotate"}, false, Rule::Rotation, true, nullptr},
    {{"fillmask"}, false, Rule::FillMask, true, nullptr},
    {{"Date"}, false, Rule::Date, false, nullptr},
};

// The rules by name, looked up in one step: exact names as they are, any-case names case-folded.
struct NameRuleIndex
{
    // The pointers in both tables lead into kNameRules and are not owned; that array lives as long
    // as the program.
    QHash<QString, const NameRule *> exact;
    QHash<QString, const NameRule *> folded;

    NameRuleIndex()
    {
        // The loop must bind by reference: the index keeps the address of each rule, and the
        // address of a loop copy would dangle.
        for (const NameRule &rule : kNameRules)
            for (const char *name : rule.names) {
                // The first null ends the names, so a row must fill its places from the front. A
                // row with all four places used ends with the array itself.
                if (!name)
                    break;
                const QString key = QString::fromLatin1(name);
                // Each name goes into one table only. Inserting a key again would replace the
                // earlier rule without notice, hence the need for names to be unique.
                if (rule.anyCase)
                    folded.insert(key.toCaseFolded(), &rule);
                else
                    exact.insert(key, &rule);
            }
    }

    // Returns null when no rule has the name. The exact spelling is tried first and so would win
    // over an any-case name that folds to the same key.
    const NameRule *find(const QString &name) const
    {
        if (const NameRule *rule = exact.value(name))
            return rule;
        return folded.value(name.toCaseFolded());
    }
};

const NameRuleIndex &nameRules()
{
    // Built on the first lookup and kept for the rest of the run, so kNameRules is walked only
    // once.
    static const NameRuleIndex index;
    return index;
}

// --- The rules --------------------------------------------------------------------------------

QString generalNumber(double value, int significantDigits)
{
    // The 'g' format drops trailing zeros and counts significant digits, not decimals: with 2
    // digits 2.828 gives "2.8", 22.6 gives "23" and 8.0 gives "8".
    return QString::number(value, 'g', significantDigits);
}

// Times under a second become a fraction where one fits, others a decimal number. Text that is no
// number, infinity and NaN give an empty string.
QString exposureTimeText(const QVariant &value)
{
    bool ok = false;
    const double t = value.toDouble(&ok);
    if (!ok || !std::isfinite(t))
        return QString();
    // Zero is settled before the division below and is shown without a unit.
    if (t == 0)
        return QStringLiteral("0");
    if (t < 1) {
        // The added half makes the later cut to int round to nearest: 0.004 s gives 250.5 and
        // shows as "1/250 sec", 0.6 s gives about 2.17 and shows as "1/2 sec".
        const double reciprocal = 1 / t + 0.5;
        // Converting a double beyond the int range is undefined in C++, so such values must leave
        // before the cast.
        if (reciprocal >= 2147483648.0)
            return QString(); // too short for the whole number the fraction form needs
        // A reciprocal that rounds to 1 (0.8 s) would read "1/1 sec": such times show as decimals.
        if (reciprocal >= 2)
            return tr("1/%1 sec").arg(int(reciprocal));
    }
    // Also reached by times below 1 s whose reciprocal was too small: 0.8 s gives 1.75 above and
    // shows as "0.8 sec".
    return tr("%1 sec").arg(generalNumber(t, 6));
}

QString fNumberText(double fNumber)
{
    return tr("f/%1").arg(generalNumber(fNumber, 2));
}

// Keeps the bias as a fraction instead of a decimal and takes whole stops out in front: -4/3 shows
// as "-1 1/3 EV", 3/2 as "1 1/2 EV".
QString exposureBiasText(const QVariant &value)
{
    const modulator::Fraction f = modulator::readFraction(value.toString().trimmed());
    qint64 n = f.numerator;
    qint64 d = f.denominator;
    if (d < 0) { // a signed rational may carry its sign below the line
        n = -n;
        d = -d;
    }
    // The sign is set aside and n made non-negative, so that quotient and remainder below carry no
    // sign of their own. Otherwise -4/3 would show a minus in the remainder too. The sign is put
    // back on the leading number.
    const qint64 sign = n < 0 ? -1 : 1;
    n = std::abs(n);
    // One halving only: 4/12 shows as 2/6.
    if (n % 2 == 0 && d % 2 == 0) {
        // Halving also turns 4/2 into 2/1, which then shows as the whole number 2.
        n /= 2;
        d /= 2;
    }
    QString text;
    // The order of the tests matters. A zero numerator comes first, so 0/0 still shows "0 EV"; the
    // zero denominator must be ruled out before the divisions further down.
    if (n == 0)
        text = QStringLiteral("0");
    else if (d == 0)
        return QString(); // no denominator: nothing to show
    else if (d == 1)
        text = QString::number(sign * n);
    else if (n > d)
        text = n % d != 0 ? QStringLiteral("%1 %2/%3").arg(sign * (n / d)).arg(n % d).arg(d)
                          : QString::number(sign * (n / d));
    else
        text = QStringLiteral("%1/%2").arg(sign * n).arg(d);
    return text + QLatin1String(" EV");
}

QString gpsAltitudeText(const QVariant &value)
{
    const QString text = value.toString().trimmed();
    const modulator::Fraction f = modulator::readFraction(text);
    // A whole number of metres is shown without decimals.
    if (f.denominator == 1)
        return QStringLiteral("%1 m").arg(f.numerator);
    // With no denominator to divide by, the stored text is shown as it stands, trimmed.
    if (f.denominator == 0)
        return text;
    // The quotient in single precision, as the altitude has always been shown.
    const float metres = float(f.numerator) / float(f.denominator);
    // Always two decimals: 1234/10 shows as "123.40 m".
    return QString::asprintf("%.2f m", double(metres));
}

// All four texts go into one arg call, which fills the places in a single pass, so a percent sign
// inside an inserted text is not taken for another place.
QString curveText(const QString &rgb, const QString &red, const QString &green, const QString &blue)
{
    return tr("RGB: %1 R: %2 G: %3 B: %4").arg(rgb, red, green, blue);
}

// Curve entries: column 0, rows 0 to 3 for the RGB, red, green and blue curves.
QString curveMidpointsText(const QVariant &value)
{
    // The type is compared exactly, without conversion. A value of another type is replaced by a
    // default-constructed array, whereas curveEndPointsText returns an empty text in that case.
    const float2Array points =
        value.metaType() == QMetaType::fromType<float2Array>() ? value.value<float2Array>() : float2Array();
    // The column comes first and the row second, so the row chooses the curve. Each number shows
    // two decimals, 0.5 as "0.50".
    auto entry = [&](int row) { return QString::number(points.get(0, row), 'f', 2); };
    return curveText(entry(0), entry(1), entry(2), entry(3));
}

// Serves the input and output ends of the curves alike. It returns an empty text unless the value
// holds exactly an int2Array.
QString curveEndPointsText(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<int2Array>())
        return QString();
    const int2Array levels = value.value<int2Array>();
    // All four rows of column 0 are read below, so a smaller array is turned away first.
    if (levels.rows() < 4 || levels.cols() < 1)
        return QString();
    // The high byte of each 16-bit level.
    auto entry = [&](int row) { return QStringLiteral("%1").arg(levels.get(0, row) / 256, 3, 10, QLatin1Char('0')); };
    // Dividing by 256 brings 16-bit levels to the range 0 to 255, padded to three digits: 65535
    // shows as "255", 2570 as "010".
    return curveText(entry(0), entry(1), entry(2), entry(3));
}

// Text that is no number reads as 0 and so shows the first entry, "Adobe RGB (1998)"; only numbers
// outside the list get the default.
QString workingSpaceText(const QVariant &value)
{
    int index = value.toInt();
    if (index < 0 || index >= int(std::size(kProfilesDisplay)))
        index = kDefaultWorkingSpace;
    return QString::fromLatin1(kProfilesDisplay[index]);
}

QString dateText(const QVariant &value)
{
    // 19 characters are the length of "yyyy-MM-dd HH:mm:ss", so a fraction or an offset behind the
    // seconds is cut off and does not affect the result.
    const QString text = value.toString().left(19);
    const QDate day = modulator::isoDay(QStringView(text).left(10));
    // The length is tested before character 10 is read. A shorter text, or one with "T" between
    // date and time, leaves the time invalid and the result empty.
    const QTime time = text.size() == 19 && text[10] == u' ' ? modulator::isoTime(QStringView(text).mid(11)) : QTime();
    if (!day.isValid() || !time.isValid())
        return QString();
    // The user's date format is read on each call, so a change shows at the next one. Before the
    // global settings object exists, the built-in default is used.
    const QString pattern = globals ? globals->dateFormat().qstring() : QString::fromLatin1(Globals::kDefaultDateFormat);
    // The clock time as stored, whatever the machine's zone makes of it.
    return QDateTime(day, time, Qt::UTC).toString(pattern);
}

// An enumeration read strictly (a value that is not a number shows nothing) or leniently (it
// counts as 0).
QString strictEnumeration(const QVariant &value, const Enumeration &enumeration)
{
    // The ok flag tells a real 0 from text that could not be read; both come back from toInt as 0.
    bool ok = false;
    const int code = value.toInt(&ok);
    return ok ? enumerationText(enumeration, code) : QString();
}

// Suits settings, where unreadable text should show the text of code 0: for "whitetype" that is
// "Incandescent", not the fallback "As Shot".
QString lenientEnumeration(const QVariant &value, const Enumeration &enumeration)
{
    return enumerationText(enumeration, value.toInt());
}

// A list indexed by the value; an index outside it shows nothing.
QString listText(const QVariant &value, std::span<const CodeText> texts)
{
    // The index is compared with each row's code, not used as an array position, so negative and
    // large values cannot read outside the table.
    const int index = value.toInt();
    for (const CodeText &row : texts)
        if (row.code == index)
            return tr(row.text);
    return QString();
}

// Both displayString methods with a tag or a name end up here. byTag matters only for the scene
// type, and fixedText is read only by Rule::FixedText, so the tag lookup may pass null for it.
QString applyRule(Rule rule, const QVariant &value, bool byTag, const char *fixedText)
{
    bool ok = false;
    // There is no default label, so a compiler that checks switches over enums can warn when a new
    // Rule has no case.
    switch (rule) {
    case Rule::ExposureTime:
        return exposureTimeText(value);
    case Rule::FNumber: {
        const double v = value.toDouble(&ok);
        return ok ? fNumberText(v) : QString();
    }
    case Rule::MaxAperture: {
        const double apex = value.toDouble(&ok);
        // The value is an APEX aperture, and the f-number is 2 to the power of half of it: 3 gives
        // 2.828 and shows as "f/2.8", 4 shows as "f/4".
        return ok ? fNumberText(std::pow(2.0, 0.5 * apex)) : QString();
    }
    case Rule::ExposureBias:
        return exposureBiasText(value);
    case Rule::FocalLength: {
        const double f = value.toDouble(&ok);
        return ok ? tr("%1 mm").arg(generalNumber(f, 6)) : QString();
    }
    case Rule::FocalLength35: {
        const int f = value.toInt(&ok);
        // The field width of 3 pads shorter numbers with blanks on the left: 50 shows as " 50 mm".
        // The decimal focal length above is not padded.
        return ok ? tr("%1 mm").arg(f, 3) : QString();
    }
    case Rule::BitDepth: {
        const int bits = value.toInt(&ok);
        if (!ok)
            return QString();
        // A readable 0 means the depth was not set; text that is no number has already left with
        // an empty result.
        return bits == 0 ? tr("Not Set") : tr("%1 bits per sample").arg(bits);
    }
    case Rule::Flash: {
        const uint code = value.toUInt(&ok);
        // Zero has its own row, "Flash did not fire", so "None" stands only for combinations
        // missing from the table.
        return ok ? enumerationText({kFlashTexts, QT_TRANSLATE_NOOP("QObject", "None")}, code) : QString();
    }
    case Rule::MeteringMode:
        return strictEnumeration(value, {kMeteringModeTexts, QT_TRANSLATE_NOOP("QObject", "Other")});
    case Rule::ExposureProgram:
        return strictEnumeration(value, {kExposureProgramTexts, QT_TRANSLATE_NOOP("QObject", "Other")});
    case Rule::ExposureMode:
        return strictEnumeration(value, {kExposureModeTexts, QT_TRANSLATE_NOOP("QObject", "Other")});
    case Rule::Orientation:
        return strictEnumeration(value, {kOrientationTexts, QT_TRANSLATE_NOOP("QObject", "Unknown")});
    case Rule::SceneType:
        // The two tables are arrays of different length and so of different type. Naming the span
        // on one side gives both branches of the conditional a common type.
        return strictEnumeration(value, {byTag ? std::span<const CodeText>(kSceneTypeTextsByTag) : kSceneTypeTexts,
                                         QT_TRANSLATE_NOOP("QObject", "Other")});
    case Rule::WhiteBalanceMode:
        // Read without an ok flag, unlike the EXIF enumerations around it, so text that is no
        // number counts as 0 and shows "Auto".
        return enumerationText({kWhiteBalanceModeTexts, QT_TRANSLATE_NOOP("QObject", "Manual")}, value.toUInt());
    case Rule::LightSource:
        // The trailing blank is part of the key translations are looked up by, so changing it here
        // would lose the existing ones. It also stays in the result, since this rule is not
        // trimmed.
        return strictEnumeration(value, {kLightSourceTexts, QT_TRANSLATE_NOOP("QObject", "Other light source ")});
    case Rule::ResolutionUnit:
        return strictEnumeration(value, {kResolutionUnitTexts, QT_TRANSLATE_NOOP("QObject", "Unknown units")});
    case Rule::ColourLabel:
        return listText(value, kColourLabelTexts);
    case Rule::PickTag:
        return listText(value, kPickTagTexts);
    case Rule::LanguageText:
        return withoutLanguageTag(value.toString());
    case Rule::GpsCoordinate:
        return MModulator::xmpLongLatStringToDisplayString(value.toString());
    case Rule::GpsAltitude:
        return gpsAltitudeText(value);
    case Rule::FixedText:
        // The value itself is ignored; these properties hold bulk data, and only a description of
        // them is shown.
        return tr(fixedText);
    case Rule::CurveMidpoints:
        return curveMidpointsText(value);
    case Rule::CurveEndPoints:
        return curveEndPointsText(value);
    case Rule::WhiteBalanceType:
        return lenientEnumeration(value, {kWhiteBalanceTypeTexts, QT_TRANSLATE_NOOP("QObject", "As Shot")});
    case Rule::Fringe:
        return lenientEnumeration(value, {kFringeTexts, QT_TRANSLATE_NOOP("QObject", "None")});
    case Rule::AutoTint:
        return lenientEnumeration(value, {kAutoTintTexts, QT_TRANSLATE_NOOP("QObject", "Tint Off")});
    case Rule::ColourMode:
        return lenientEnumeration(value, {kColourModeTexts, QT_TRANSLATE_NOOP("QObject", "ICC Profiled")});
    case Rule::WorkingSpace:
        return workingSpaceText(value);
    case Rule::ToneStyle:
        return lenientEnumeration(value, {kToneStyleTexts, QT_TRANSLATE_NOOP("QObject", "Product Reduced")});
    case Rule::Rotation:
        return lenientEnumeration(value, {kRotationTexts, QT_TRANSLATE_NOOP("QObject", "None")});
    case Rule::FillMask:
        return lenientEnumeration(value, {kFillMaskTexts, QT_TRANSLATE_NOOP("QObject", "Higher Contrast")});
    case Rule::Date:
        return dateText(value);
    }
    return QString();
}

} // namespace

// An unlisted tag shows the value's own text, untrimmed. The true passed on picks the by-tag scene
// type table, where 0 has no row.
MString MModulator::displayString(const QVariant &value, int tag) const
{
    for (const TagRule &row : kTagRules)
        if (row.tag == tag)
            return MString(applyRule(row.rule, value, true, nullptr));
    return MString(value.toString());
}

// Accepts a field's key or its tag name, both of which lead to the same rule.
QString MModulator::displayString(const QVariant &value, const QString &name) const
{
    const NameRule *rule = nameRules().find(name);
    // A name without a rule is trimmed and handed to the displayString overload for plain text.
    if (!rule)
        return displayString(MString(value.toString().trimmed())).qstring();
    const QString text = applyRule(rule->rule, value, false, rule->fixedText);
    // Trimming comes after the rule has run, so it acts on the text shown and not on the value the
    // rule reads.
    return rule->trimmed ? text.trimmed() : text;
}

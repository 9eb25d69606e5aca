/*
 * Checks MModulator's conversions against tables of inputs and expected results: coordinates
 * between XMP and display text, XMP texts to typed values and back, TIFF orientations, and doubles
 * to fractions. The table rows run under SCOPED_TRACE, so a failure names its input. The
 * coordinate tests swap the process-wide default QLocale through a scoped guard, because the
 * decimal sign of the display text follows it. Refused input is expected as an empty string or an
 * invalid QVariant, and for some inputs also as a log line held by MessageCapture.
 */
#include "MModulator.h"
#include "MessageCapture.h"
#include "QtPrinters.h"

#include "OptionTable.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

using lumoratest::MessageCapture;

namespace {

// Makes a locale the default for number formats while it lives.
class ScopedLocale
{
public:
    // QLocale() copies the default in force, and the member initializer runs before the body, so
    // the old default is saved before it is replaced.
    explicit ScopedLocale(const QLocale &locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// German writes a decimal comma where the C locale writes a point, so the pair shows whether a
// conversion follows the default locale.
const QLocale kGerman(QLocale::German, QLocale::Germany);

} // namespace

TEST(ModulatorXmp, CoordinatesForDisplay)
{
    struct Case
    {
        const char16_t *xmp;
        const char16_t *pointLocale;
        const char16_t *commaLocale;
    };
    // XMP holds degrees and decimal minutes, the display degrees, minutes and seconds: in 51.4933
    // the fraction 0.4933 times 60 is 29.598, shown as 29.60. In 30.99999 the seconds are 59.9994,
    // which round to 60.00 and so become 31' 0.00.
    const Case cases[] = {
        {u"48,51.4933N", u"48\u02da 51' 29.60\" N", u"48\u02da 51' 29,60\" N"},
        {u"48,51,30N", u"48\u02da 51' 30.00\" N", u"48\u02da 51' 30,00\" N"},
        {u"2,17.5W", u"2\u02da 17' 30.00\" W", u"2\u02da 17' 30,00\" W"},
        {u"0,0.0S", u"0\u02da 0' 0.00\" S", u"0\u02da 0' 0,00\" S"},
        {u"48,30.99999S", u"48\u02da 31' 0.00\" S", u"48\u02da 31' 0,00\" S"},
        // Seconds that round up to a whole minute carry into the minutes and degrees.
        {u"89,59.99999E", u"90\u02da 0' 0.00\" E", u"90\u02da 0' 0,00\" E"},
        // Whole seconds with a decimal point, degrees with a fraction, wrong counts, no numbers.
        {u"48,51,29.6N", u"", u""},
        {u"48.5,51N", u"", u""},
        {u"48,51N", u"", u""},
        {u"48,51,30,5N", u"", u""},
        {u"x,51.5N", u"", u""},
        {u"48,y.5N", u"", u""},
        {u"48,-5.5N", u"", u""},
        {u"N", u"", u""},
        {u"", u"", u""},
    };
    for (const Case &c : cases) {
        const QString xmp = QString::fromUtf16(c.xmp);
        SCOPED_TRACE(xmp.toStdString());
        {
            // The inner block ends this guard before the German one starts, so each expectation
            // runs under exactly one chosen locale.
            ScopedLocale c_locale(QLocale::c());
            EXPECT_EQ(MModulator::xmpLongLatStringToDisplayString(xmp), QString::fromUtf16(c.pointLocale));
        }
        ScopedLocale german(kGerman);
        EXPECT_EQ(MModulator::xmpLongLatStringToDisplayString(xmp), QString::fromUtf16(c.commaLocale));
    }
}

TEST(ModulatorXmp, CoordinatesFromDisplay)
{
    struct Case
    {
        const char16_t *display;
        const char16_t *xmp; // empty: refused with a debug line
        bool german;
    };
    // Going back, seconds are divided by 60 and trailing zeros dropped: 29.60 gives 51.4933 and
    // 30.00 after 17 minutes gives 17.5. The third row shows that text around the coordinate is
    // ignored.
    const Case cases[] = {
        {u"48\u02da 51' 29.60\" N", u"48,51.4933N", false},
        {u"48\u02da 51' 30\" N", u"48,51.5N", false},
        {u"at 2\u02da 17' 30.00\" W today", u"2,17.5W", false},
        {u"48\u02da 51' 29,60\" N", u"", false},
        // The user's own number format reads, and so does a point.
        {u"48\u02da 51' 29,60\" N", u"48,51.4933N", true},
        {u"48\u02da 51' 29.60\" N", u"48,51.4933N", true},
        // The ordinary degree sign, two blanks, a lower-case direction, numbers that are none.
        {u"48\u00b0 51' 30\" N", u"", false},
        {u"48\u02da  51' 30\" N", u"", false},
        {u"48\u02da 51' 30\" n", u"", false},
        {u"48\u02da 51' ..\" N", u"", false},
    };
    for (const Case &c : cases) {
        const QString display = QString::fromUtf16(c.display);
        SCOPED_TRACE(display.toStdString());
        ScopedLocale locale(c.german ? kGerman : QLocale::c());
        // A new capture for each row keeps a refusal logged by an earlier row from satisfying this
        // one.
        MessageCapture messages;
        const QString xmp = QString::fromUtf16(c.xmp);
        EXPECT_EQ(MModulator::longLatDisplayStringToXmp(display), xmp);
        // Checks both directions at once: a refused row must log its text, and an accepted row
        // must not.
        EXPECT_EQ(messages.hasLine(QStringLiteral("Bad longLat format ") + display), xmp.isEmpty());
    }
    // An empty text also gives an empty result, but unlike the refused rows it must log nothing.
    MessageCapture messages;
    EXPECT_EQ(MModulator::longLatDisplayStringToXmp(QString()), QString());
    EXPECT_TRUE(messages.lines().isEmpty());
}

// A coordinate shown and edited comes back to the precision of the display (hundredths of a
// second) and of the minutes written back (six significant digits), in either number format.
TEST(ModulatorXmp, CoordinatesSurviveTheDisplay)
{
    for (const QLocale &locale : {QLocale::c(), kGerman}) {
        ScopedLocale scoped(locale);
        for (int degrees : {0, 7, 48, 179})
            for (double minutes : {0.0, 0.25, 12.3456, 51.4933, 59.9})
                for (const char *direction : {"N", "S", "E", "W"}) {
                    // Markers without an L format numbers in the C locale, so the XMP text keeps
                    // its point under the German default too. Four fixed decimals also give 0.0 a
                    // fraction, which matters because whole minutes alone, as in 48,51N, are
                    // refused.
                    const QString xmp = QStringLiteral("%1,%2%3").arg(degrees).arg(minutes, 0, 'f', 4).arg(direction);
                    SCOPED_TRACE(xmp.toStdString());
                    const QString back = MModulator::longLatDisplayStringToXmp(
                        MModulator::xmpLongLatStringToDisplayString(xmp));
                    // Stops the test here, since the parsing below means nothing on an empty text.
                    ASSERT_FALSE(back.isEmpty());
                    EXPECT_TRUE(back.startsWith(QString::number(degrees) + u','));
                    EXPECT_TRUE(back.endsWith(QLatin1String(direction)));
                    // Takes the part after the first comma and drops the direction letter, so
                    // 48,51.4933N leaves 51.4933.
                    const double returned = back.section(u',', 1).chopped(1).toDouble();
                    // Allows half a hundredth of a second, 0.005 / 60 or about 0.000083 minutes,
                    // plus half of the fourth decimal, about 0.000133 in all. Six significant
                    // digits leave four decimals when the minutes have two whole digits.
                    EXPECT_NEAR(returned, minutes, 0.005 / 60 + 0.00005);
                }
    }
}

TEST(ModulatorXmp, ValuesFromXmpTexts)
{
    struct Case
    {
        const char *text;
        int id;
        int type;
        QVariant value; // invalid: no value
    };
    // For dates, sub-seconds and the label the id decides, not the type. Sub-seconds come out as
    // three digits, so .5 becomes 500 and .05 becomes 050, while a missing or zero fraction, or a
    // time with an offset, gives no value.
    const Case cases[] = {
        // Dates into their stored form, whatever the field's type.
        {"2011-05-03T10:20:30.5", 5, OptionTable::eString, QStringLiteral("2011-05-03 10:20:30.5")},
        {"2011-05-03T10:20:30Z", 4, OptionTable::eString, QStringLiteral("2011-05-03 10:20:30")},
        {"2011-05-03T10:20:30+02:00", 6, OptionTable::eString, QStringLiteral("2011-05-03 10:20:30+02:00")},
        {"2011-05-03", 126, OptionTable::eString, QStringLiteral("2011-05-03")},
        // Sub-seconds from the fraction of a date-time.
        {"2011-05-03T10:20:30.5", 98, OptionTable::eString, QStringLiteral("500")},
        {"2011-05-03T10:20:30.05", 131, OptionTable::eString, QStringLiteral("050")},
        {"2011-05-03T10:20:30.123456", 99, OptionTable::eString, QStringLiteral("123")},
        {"2011-05-03T10:20:30", 98, OptionTable::eString, QVariant()},
        {"2011-05-03T10:20:30.000", 98, OptionTable::eString, QVariant()},
        {"2011-05-03T10:20:30.5+02:00", 98, OptionTable::eString, QVariant()},
        // The colour label by name, in any letter case.
        {"purple", 226, OptionTable::eInt, 5},
        {"RED", 226, OptionTable::eInt, 1},
        {"", 226, OptionTable::eInt, 0},
        {"Orange", 226, OptionTable::eInt, QVariant()},
        // Other fields by their type.
        {"TRUE", 900, OptionTable::eBool, true},
        {"yes", 900, OptionTable::eBool, false},
        {" 12 ", 900, OptionTable::eString, QStringLiteral("12")},
        {"2.5", 900, OptionTable::eDouble, 2.5},
        {"7", 900, OptionTable::eInt, 7},
        {"seven", 900, OptionTable::eInt, 0},
    };
    const MModulator modulator;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.id));
        const QVariant value = modulator.fromXmpString(QString::fromLatin1(c.text), c.id, c.type);
        EXPECT_EQ(value.isValid(), c.value.isValid());
        if (c.value.isValid()) {
            // QVariant's comparison may find an int 7 and a double 7.0 equal, so the stored type
            // is checked separately.
            EXPECT_EQ(value.metaType(), c.value.metaType());
            EXPECT_EQ(value, c.value);
        }
    }
    MessageCapture messages;
    // A type the conversion doesn't handle gives an invalid value and a log line.
    EXPECT_FALSE(modulator.fromXmpString(QStringLiteral("x"), 100, OptionTable::eVariant).isValid());
    EXPECT_TRUE(messages.hasLine(QStringLiteral("fromXmpString - invalid option type")));
}

TEST(ModulatorXmp, XmpTextsOfValues)
{
    struct Case
    {
        QVariant value;
        int id;
        const char *text;
    };
    // Label numbers without a name give an empty text. Among the rationals, a zero denominator
    // gives 0/1, an unreadable numerator counts as 0 but keeps its denominator, and a third part
    // is dropped.
    const Case cases[] = {
        {4, 226, "Blue"},
        {1, 226, "Red"},
        {0, 226, ""},
        {7, 226, ""},
        {-1, 226, ""},
        // Rational texts as numerator and denominator.
        {QStringLiteral("10/0"), 140, "0/1"},
        {QStringLiteral("-1/3"), 143, "-1/3"},
        {QStringLiteral(" 1/250 "), 138, "1/250"},
        {QStringLiteral("28/10/5"), 141, "28/10"},
        {QStringLiteral("0.004"), 138, "0/1"},
        {QStringLiteral("x/5"), 144, "0/5"},
        {QStringLiteral("4000/1"), 146, "4000/1"},
        {QStringLiteral("1/ 3"), 147, "1/3"},
        // Shutter speed value and maximum aperture keep their text, simplified.
        {QStringLiteral(" 1/250 "), 139, "1/250"},
        {QStringLiteral("3 / 1"), 142, "3 / 1"},
        {QStringLiteral("  a \t b "), 0, "a b"},
        {250, 22, "250"},
    };
    const MModulator modulator;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString() + " " + std::to_string(c.id));
        EXPECT_EQ(modulator.xmpString(c.value, c.id).qstring(), QString::fromLatin1(c.text));
    }
}

TEST(ModulatorXmp, OrientationsAndFractions)
{
    // Orientations 0 to 9: the mirror first, then the counter-clockwise quarter turns.
    const int rotations[] = {0, 0, 0, 2, 2, 1, 3, 3, 1, 0};
    const bool mirrors[] = {false, false, true, false, true, true, false, true, false, false};
    // The bound must match the ten entries of both arrays. Orientation 6 expects three
    // counter-clockwise turns and no mirror, orientation 5 a mirror and then one turn; 0, 9 and -1
    // lie outside the TIFF range and expect neither.
    for (int orientation = 0; orientation < 10; ++orientation) {
        SCOPED_TRACE(orientation);
        EXPECT_EQ(MModulator::TIFFOrientationToAutoRotate(orientation), rotations[orientation]);
        EXPECT_EQ(MModulator::TIFFOrientationMirrors(orientation), mirrors[orientation]);
    }
    EXPECT_EQ(MModulator::TIFFOrientationToAutoRotate(-1), 0);
    EXPECT_FALSE(MModulator::TIFFOrientationMirrors(-1));

    struct Fraction
    {
        double value;
        unsigned long numerator;
        unsigned long denominator;
    };
    // Exact values come in lowest terms, as 100.25 is 401/4. One third has no exact binary form:
    // 1073741824 / 3 is 357913941.33, and the numerator drops the rest. Negative values and NaN
    // give 0/1, and values too large stop at 2147483647.
    const Fraction fractions[] = {
        {0.5, 1, 2},
        {100.25, 401, 4},
        {300, 300, 1},
        {0, 0, 1},
        {1.0 / 3, 357913941, 1073741824},
        {-2.5, 0, 1},
        {std::nan(""), 0, 1},
        {1e300, 2147483647, 1},
        {HUGE_VAL, 2147483647, 1},
    };
    for (const Fraction &c : fractions) {
        SCOPED_TRACE(c.value);
        // No row expects 99, so an output that toFraction leaves unwritten fails the checks.
        unsigned long n = 99;
        unsigned long d = 99;
        MModulator::toFraction(c.value, n, d);
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.denominator);
    }
}

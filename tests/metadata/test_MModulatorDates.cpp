/*
 * Checks how MModulator reads, writes and converts dates, against tables of expected texts. The
 * main path runs from a text through toQDateTime to a QDateTime, and through toSQLDate back to the
 * stored text; other tables start from EXIF or ISO texts, or from a QDateTime built by hand. The
 * table kDates serves two tests, the round trip and the comparison with Python, so a row added
 * there can affect both. Two tests change state of the whole process, the time zone and the
 * installed translator, and have steps at the end to undo it.
 */
#include "MModulator.h"
#include "MarkingTranslator.h"
#include "MessageCapture.h"
#include "MetadataTestSupport.h"

#include "OptionTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

using lumoratest::MarkingTranslator;
using lumoratest::MessageCapture;
using lumoratest::ModulatorGlobals;

namespace {

// A row whose stored is null is checked for its message, its hasOffset and an empty SQL text; its
// offset is then not looked at.
struct DateCase
{
    const char *text;
    const char *stored;            // toSQLDate of what toQDateTime read; null: invalid
    std::optional<int> offset;     // seconds east of UTC when the text carries an offset
    // Goes by the text, not by the parsed date: "+0530" makes no date but counts as an offset,
    // while "Z" reads as a date and does not count.
    bool hasOffset;
    bool logged;                   // "Bad date format" written
};

// Dates as they reach the program: stored SQL texts, XMP's ISO 8601 texts and worse.
const DateCase kDates[] = {
    {"2011-05-03 10:20:30.500", "2011-05-03 10:20:30.500", {}, false, false},
    {"2011-05-03T10:20:30.5", "2011-05-03 10:20:30.500", {}, false, false},
    {"2011-05-03T10:20:30.1234", "2011-05-03 10:20:30.123", {}, false, false},
    {"2011-05-03T10:20:30", "2011-05-03 10:20:30.000", {}, false, false},
    // "Z" keeps the clock time and drops the zone, as sidecars written with local times in "Z" need.
    {"2011-05-03T10:20:30Z", "2011-05-03 10:20:30.000", {}, false, false},
    {"2011-05-03T10:20:30+05:30", "2011-05-03 10:20:30.000+05:30", 19800, true, false},
    {"2011-05-03T10:20:30-05:30", "2011-05-03 10:20:30.000-05:30", -19800, true, false},
    {"2011-05-03T10:20:30-00:30", "2011-05-03 10:20:30.000-00:30", -1800, true, false},
    {"2011-05-03T10:20:30+00:00", "2011-05-03 10:20:30.000", 0, true, false},
    {"2011-05-03T10:20:30.25-08:00", "2011-05-03 10:20:30.250-08:00", -28800, true, false},
    {"2011-05-03 10:20:30.000+05:30", "2011-05-03 10:20:30.000+05:30", 19800, true, false},
    {"2011-05-03T10:20:30+05", "2011-05-03 10:20:30.000+05:00", 18000, true, false},
    {"1999-12-31 23:59:59.999", "1999-12-31 23:59:59.999", {}, false, false},
    // Text around a date is ignored.
    {"taken 2011-05-03 10:20:30 in Rome", "2011-05-03 10:20:30.000", {}, false, false},
    // Fields of the wrong width match the pattern but make no date, silently.
    {"2011-5-3 10:20:30", nullptr, {}, false, false},
    {"2011-05-03 1:20:30", nullptr, {}, false, false},
    {"11-05-03 10:20:30", nullptr, {}, false, false},
    {"2011-02-30 10:20:30", nullptr, {}, false, false},
    {"2011-05-03 24:00:00", nullptr, {}, false, false},
    {"2011-05-03T10:20:30+0530", nullptr, {}, true, false},
    {"2011-05-03T10:20:30+99999999999999999999:00", nullptr, {}, true, false},
    // The EXIF form, a date alone and other texts do not match.
    {"2011:05:03 10:20:30", nullptr, {}, false, true},
    {"2011-05-03", nullptr, {}, false, true},
    {"yesterday", nullptr, {}, false, true},
    {"", nullptr, {}, false, false},
};

} // namespace

// Takes every row from text to date, to stored text and to a date again, so reading and writing
// are held to the same form.
TEST(ModulatorDates, ReadsStoredAndIsoTexts)
{
    for (const DateCase &c : kDates) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        // A new capture for each row, in place before the parse, so that a message from an earlier
        // row cannot satisfy this one.
        MessageCapture messages;
        const QDateTime when = MModulator::toQDateTime(text);
        EXPECT_EQ(messages.contains(QStringLiteral("Bad date format ") + text), c.logged);
        EXPECT_EQ(MModulator::dateHasOffset(text), c.hasOffset);
        // An invalid date must write as an empty text. The checks further down need a valid date,
        // so the row ends here.
        if (!c.stored) {
            EXPECT_FALSE(when.isValid());
            EXPECT_EQ(MModulator::toSQLDate(when).qstring(), QString());
            continue;
        }
        // An ASSERT leaves the whole test, so the rows after a failing one are not run.
        ASSERT_TRUE(when.isValid());
        EXPECT_EQ(MModulator::toSQLDate(when).qstring(), QString::fromLatin1(c.stored));
        // Tests whether a value is present, not whether it is nonzero: the "+00:00" row holds 0
        // and is checked, the "Z" row holds nothing and is passed over.
        if (c.offset) {
            EXPECT_EQ(when.offsetFromUtc(), *c.offset);
            // Qt turns an offset of 0 seconds into the UTC spec, so "+00:00" never shows up as
            // OffsetFromUTC.
            EXPECT_EQ(when.timeSpec(), *c.offset == 0 ? Qt::UTC : Qt::OffsetFromUTC);
        }
        // The stored text reads back as the same date-time.
        const QDateTime again = MModulator::toQDateTime(MModulator::toSQLDate(when));
        // QDateTime compares moments, so 10:20:30+05:30 equals 04:50:30 UTC and the offset needs
        // its own check. The "+00:00" row is stored without an offset, so a text without one has
        // to read back at offset 0 too.
        EXPECT_EQ(again, when);
        EXPECT_EQ(again.offsetFromUtc(), when.offsetFromUtc());
    }
}

// The list holds the whole match, date, separator, clock time, fraction digits, offset and "Z", in
// that order. A part that is absent stays as an empty string, so the positions hold; a text
// without a match gives an empty list. Of two blanks between date and time, only one is kept as
// the separator.
TEST(ModulatorDates, PartsOfAParsedDate)
{
    EXPECT_EQ(MModulator::parseDate(QStringLiteral("at 2011-05-03T10:20:30.5+02:00Z.")),
              QStringList({"2011-05-03T10:20:30.5+02:00Z", "2011-05-03", "T", "10:20:30", "5", "+02:00", "Z"}));
    EXPECT_EQ(MModulator::parseDate(QStringLiteral("2011-05-03  10:20:30")),
              QStringList({"2011-05-03  10:20:30", "2011-05-03", " ", "10:20:30", "", "", ""}));
    EXPECT_TRUE(MModulator::parseDate(QString()).isEmpty());
}

// Starts from dates built by hand, to reach kinds that the texts do not make, such as a named
// zone. Offsets are in seconds: 19800 is 5 hours 30 minutes, and -1800 must keep its sign although
// its hour part is 0. Local time and UTC are both written without an offset.
TEST(ModulatorDates, OffsetsOfDateTimes)
{
    const QDate day(2011, 5, 3);
    const QTime time(10, 20, 30);
    struct Case
    {
        QDateTime when;
        const char *stored;
    };
    const Case cases[] = {
        {QDateTime(day, time, Qt::OffsetFromUTC, 19800), "2011-05-03 10:20:30.000+05:30"},
        {QDateTime(day, time, Qt::OffsetFromUTC, -28800), "2011-05-03 10:20:30.000-08:00"},
        {QDateTime(day, time, Qt::OffsetFromUTC, -1800), "2011-05-03 10:20:30.000-00:30"},
        // Seconds of an offset are dropped.
        {QDateTime(day, time, Qt::OffsetFromUTC, 19830), "2011-05-03 10:20:30.000+05:30"},
        {QDateTime(day, time, QTimeZone("Asia/Kolkata")), "2011-05-03 10:20:30.000+05:30"},
        {QDateTime(day, time, Qt::LocalTime), "2011-05-03 10:20:30.000"},
        {QDateTime(day, time, Qt::UTC), "2011-05-03 10:20:30.000"},
        {QDateTime(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(MModulator::toSQLDate(c.when).qstring(), QString::fromLatin1(c.stored));
    }
}

TEST(ModulatorDates, ExifAndIsoTextsToTheStoredForm)
{
    // One EXIF date with its separate fraction text, and both forms made from it. A date of zeros,
    // one without seconds and one with hyphens give an empty text in either form.
    struct Exif
    {
        const char *date;
        // Digits after the decimal point, not a count of milliseconds: "5" is half a second, .500.
        const char *subSeconds;
        const char *stored;
        const char *iso;
    };
    const Exif exif[] = {
        {"2011:05:03 10:20:30", "5", "2011-05-03 10:20:30.500", "2011-05-03T10:20:30.500"},
        {"2011:05:03 10:20:30", "1234", "2011-05-03 10:20:30.123", "2011-05-03T10:20:30.123"},
        {"2011:05:03 10:20:30", "", "2011-05-03 10:20:30.000", "2011-05-03T10:20:30.000"},
        {"0000:00:00 00:00:00", "", "", ""},
        {"2011:05:03 10:20", "", "", ""},
        {"2011-05-03 10:20:30", "", "", ""},
    };
    const MModulator modulator;
    for (const Exif &c : exif) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(MModulator::exifToSQLDate(QString::fromLatin1(c.date), QString::fromLatin1(c.subSeconds)).qstring(),
                  QString::fromLatin1(c.stored));
        EXPECT_EQ(modulator.exifToISODate(QString::fromLatin1(c.date), QString::fromLatin1(c.subSeconds)).qstring(),
                  QString::fromLatin1(c.iso));
    }

    // Only the text is changed here: "T" becomes a blank and one final "Z" goes, so "ZZ" leaves a
    // "Z". The fraction ".12" is not filled up to three digits as toSQLDate does.
    struct Iso
    {
        const char *iso;
        const char *stored;
    };
    const Iso iso[] = {
        {"2011-05-03T10:20:30Z", "2011-05-03 10:20:30"},
        {"2011-05-03T10:20:30.12+02:00", "2011-05-03 10:20:30.12+02:00"},
        {"2011-05-03", "2011-05-03"},
        {"2011-05-03T10:20:30ZZ", "2011-05-03 10:20:30Z"},
        {"", ""},
    };
    for (const Iso &c : iso) {
        SCOPED_TRACE(c.iso);
        EXPECT_EQ(MModulator::fromISODateToSQLDate(QString::fromLatin1(c.iso)).qstring(), QString::fromLatin1(c.stored));
    }
    // A date alone has no time of day to read.
    EXPECT_FALSE(MModulator::toQDateTime(MModulator::fromISODateToSQLDate(QStringLiteral("2011-05-03"))).isValid());

    // Digits are filled up on the right and cut after three, so a leading zero counts: "05" is
    // 050, not 500.
    struct SubSeconds
    {
        const char *digits;
        const char *millis;
    };
    for (const SubSeconds &c : {SubSeconds{"5", "500"}, SubSeconds{"05", "050"}, SubSeconds{"", "000"},
                                SubSeconds{"123", "123"}, SubSeconds{"123456", "123"}}) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(MModulator::subsecToMillisec(QString::fromLatin1(c.digits)).qstring(), QString::fromLatin1(c.millis));
    }
}

// A clock time in the hour a daylight-saving change skips is a time like any other: it reads,
// converts and writes back unchanged, whatever zone the machine is in.
TEST(ModulatorDates, TimesInADaylightSavingGapStayAsTheyAre)
{
    lumoratest::ScopedEnv tz("TZ");
    tz.set("Europe/Berlin");
    // Changing the variable is not enough; tzset makes the C library read TZ again.
    tzset();
    // Berlin's clocks went from 02:00 straight to 03:00 on this day. If 02:30 still comes out
    // valid and unchanged, the zone is not in effect and the checks below would prove nothing.
    const QDateTime skipped(QDate(2011, 3, 27), QTime(2, 30), Qt::LocalTime);
    if (skipped.isValid() && skipped.time() == QTime(2, 30)) {
        // GTEST_SKIP returns at once, so the zone has to be dealt with here; the same steps at the
        // end are not reached.
        tz.set(nullptr);
        tzset();
        GTEST_SKIP() << "no Europe/Berlin zone data: 02:30 on 2011-03-27 is not skipped here";
    }

    ModulatorGlobals owner;
    // The XMP and display checks below expect this pattern, without the milliseconds of the stored
    // form.
    owner.globals()->setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const MModulator &m = *owner.modulator();
    const QString stored = QStringLiteral("2011-03-27 02:30:00.000");
    EXPECT_EQ(MModulator::toSQLDate(MModulator::toQDateTime(stored)).qstring(), stored);
    EXPECT_EQ(MModulator::toSQLDate(MModulator::toQDateTime(QStringLiteral("2011-03-27T02:30:00Z"))).qstring(), stored);
    EXPECT_EQ(MModulator::exifToSQLDate(QStringLiteral("2011:03:27 02:30:00"), QString()).qstring(), stored);
    EXPECT_EQ(m.exifToISODate(QStringLiteral("2011:03:27 02:30:00"), QString()).qstring(),
              QStringLiteral("2011-03-27T02:30:00.000"));
    EXPECT_EQ(m.fromXmpString(QStringLiteral("2011-03-27T02:30:00"), 5, OptionTable::eString).toString(),
              QStringLiteral("2011-03-27 02:30:00"));
    EXPECT_EQ(m.displayString(QVariant(stored), QStringLiteral("Date")), QStringLiteral("2011-03-27 02:30:00"));
    // With an offset, 02:30 is a real moment: 01:30 UTC, which is 03:30 on Berlin's clocks. It
    // must not be moved to local time.
    EXPECT_EQ(MModulator::toSQLDate(MModulator::toQDateTime(QStringLiteral("2011-03-27 02:30:00.000+01:00"))).qstring(),
              QStringLiteral("2011-03-27 02:30:00.000+01:00"));

    tz.set(nullptr);
    tzset();
}

TEST(ModulatorDates, NamesOfMonthsDaysAndHours)
{
    // Puts "T:" before what is translated, so the expected texts show which part went through the
    // translator.
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    // Numbers outside 1 to 12 give "Unknown", which is translated as well. Short names are not all
    // three letters: "June", "July" and "Sept".
    struct Month
    {
        int month;
        const char *longName;
        const char *shortName;
    };
    const Month months[] = {
        {1, "January", "Jan"},  {2, "February", "Feb"}, {3, "March", "Mar"},      {4, "April", "Apr"},
        {5, "May", "May"},      {6, "June", "June"},    {7, "July", "July"},      {8, "August", "Aug"},
        {9, "September", "Sept"}, {10, "October", "Oct"}, {11, "November", "Nov"}, {12, "December", "Dec"},
        {0, "Unknown", "Unknown"}, {13, "Unknown", "Unknown"}, {-1, "Unknown", "Unknown"},
    };
    for (const Month &c : months) {
        SCOPED_TRACE(c.month);
        EXPECT_EQ(MModulator::longMonthName(c.month).qstring(), QStringLiteral("T:") + QLatin1String(c.longName));
        EXPECT_EQ(MModulator::shortMonthName(c.month).qstring(), QStringLiteral("T:") + QLatin1String(c.shortName));
    }

    // A day that does not exist has no name: 2011 has no 29 February, while 2000 has one.
    struct Day
    {
        int year, month, day;
        const char *name;
    };
    const Day days[] = {
        {2011, 5, 3, "Tuesday"}, {2011, 5, 2, "Monday"}, {2011, 5, 8, "Sunday"}, {2000, 2, 29, "Tuesday"},
        {2011, 2, 29, "Unknown"}, {2011, 13, 1, "Unknown"},
    };
    for (const Day &c : days) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MModulator::dayName(c.year, c.month, c.day).qstring(), QStringLiteral("T:") + QLatin1String(c.name));
    }

    // The place of the mark tells how the text is put together: in "3T: PM" the number 15 - 12 = 3
    // stands outside the translated " PM", while midnight and noon are translated whole.
    struct Hour
    {
        int hour;
        const char *text;
    };
    const Hour hours[] = {
        {0, "T: midnight"}, {1, "1T: AM"}, {9, "9T: AM"}, {11, "11T: AM"}, {12, "T: noon"},
        {13, "1T: PM"},     {15, "3T: PM"}, {23, "11T: PM"}, {-3, "-3T: AM"},
    };
    for (const Hour &c : hours) {
        SCOPED_TRACE(c.hour);
        EXPECT_EQ(MModulator::timeString(c.hour).qstring(), QString::fromLatin1(c.text));
    }
    // The translator is a local object, so it is taken out before it goes away; the ordinals below
    // are compared without marks.
    QCoreApplication::removeTranslator(&translator);

    // 11, 12 and 13 take "th", although 21, 22 and 23 go by their last digit.
    struct Ordinal
    {
        int number;
        const char *text;
    };
    const Ordinal ordinals[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"}, {12, "12th"}, {13, "13th"},
        {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {111, "111st"}, {0, "0th"},   {-1, "-1st"},
    };
    for (const Ordinal &c : ordinals) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(MModulator::ordinateEnglish(c.number).qstring(), QString::fromLatin1(c.text));
    }
}

// Python's datetime reads every date of the table that is a date and nothing else the same way.
TEST(ModulatorDates, AgreesWithPythonOnIsoTexts)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found";
    QStringList texts;
    for (const DateCase &c : kDates)
        if (c.stored && c.text[0] >= '0' && c.text[0] <= '9') // no words around the date
            texts << QString::fromLatin1(c.text);
    // Thirteen rows pass the filter. The floor keeps the test from passing with next to nothing
    // compared.
    ASSERT_GE(texts.size(), 12);
    // One text goes in per line and one line comes back for each, in the same order. The size
    // check below guards the access to lines[i].
    const QStringList lines =
        lumoratest::runReferenceScript(QStringLiteral("modulator_reference.py"), {QStringLiteral("dates")},
                                       texts.join(u'\n').toUtf8() + '\n');
    ASSERT_EQ(lines.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const QDateTime when = MModulator::toQDateTime(texts[i]);
        // "yyyy-MM-dd HH:mm:ss.zzz" and the offset in seconds, or "none". Python marks a "Z" time
        // as UTC; here it is the clock time without a zone.
        QString offset = QStringLiteral("none");
        // An offset row gives, for example, "2011-05-03 10:20:30.250 -28800". The "Z" row has no
        // offset here, so it needs the second branch to match Python's 0.
        if (MModulator::dateHasOffset(texts[i]))
            offset = QString::number(when.offsetFromUtc());
        else if (texts[i].endsWith(u'Z'))
            offset = QStringLiteral("0");
        const QString ours = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u' ' + offset;
        EXPECT_EQ(ours, lines[i]);
    }
}

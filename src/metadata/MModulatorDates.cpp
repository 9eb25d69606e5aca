// Dates and times: the EXIF, ISO 8601 and stored SQL forms of a date, and the English names the
// metadata browser labels its date levels with.

#include "MModulator.h"

#include "ModulatorSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QTime>

#include <cstdlib>

namespace {

// Indexes into the list parseDate returns. They equal the capture group numbers of datePattern, so
// a group added, removed or moved there has to be matched here. For "2024-05-06T07:08:09.25+02:00"
// the parts after the whole are "2024-05-06", "T", "07:08:09", "25", "+02:00" and an empty kZulu.
enum DatePart { kWhole, kDate, kSeparator, kTime, kFraction, kOffset, kZulu, kDatePartCount };

// Offsets beyond a day are no offsets of a real zone.
constexpr qint64 kMaxOffsetHours = 24;

// Compiled once, on the first call, and shared by later ones. Seconds are required; fraction,
// offset and "Z" may each be absent and then come out as empty strings.
const QRegularExpression &datePattern()
{
    static const QRegularExpression pattern = modulator::compiledPattern(
        QStringLiteral("([0-9]{1,4}-[0-9]{1,2}-[0-9]{1,2})( |T)+([0-9]{1,2}\\:[0-9]{1,2}\\:[0-9]{1,2})"
                       "\\.?([0-9]*)?([\\+\\-][0-9\\:]+)?(Z)?"));
    return pattern;
}

const char *const kLongMonths[] = {
    QT_TRANSLATE_NOOP("QObject", "January"), QT_TRANSLATE_NOOP("QObject", "February"),
    QT_TRANSLATE_NOOP("QObject", "March"),   QT_TRANSLATE_NOOP("QObject", "April"),
    QT_TRANSLATE_NOOP("QObject", "May"),     QT_TRANSLATE_NOOP("QObject", "June"),
    QT_TRANSLATE_NOOP("QObject", "July"),    QT_TRANSLATE_NOOP("QObject", "August"),
    QT_TRANSLATE_NOOP("QObject", "September"), QT_TRANSLATE_NOOP("QObject", "October"),
    QT_TRANSLATE_NOOP("QObject", "November"), QT_TRANSLATE_NOOP("QObject", "December"),
};

const char *const kShortMonths[] = {
    QT_TRANSLATE_NOOP("QObject", "Jan"),  QT_TRANSLATE_NOOP("QObject", "Feb"),
    QT_TRANSLATE_NOOP("QObject", "Mar"),  QT_TRANSLATE_NOOP("QObject", "Apr"),
    QT_TRANSLATE_NOOP("QObject", "May"),  QT_TRANSLATE_NOOP("QObject", "June"),
    QT_TRANSLATE_NOOP("QObject", "July"), QT_TRANSLATE_NOOP("QObject", "Aug"),
    QT_TRANSLATE_NOOP("QObject", "Sept"), QT_TRANSLATE_NOOP("QObject", "Oct"),
    QT_TRANSLATE_NOOP("QObject", "Nov"),  QT_TRANSLATE_NOOP("QObject", "Dec"),
};

// Monday comes first because QDate::dayOfWeek counts from 1 for Monday to 7 for Sunday.
const char *const kDayNames[] = {
    QT_TRANSLATE_NOOP("QObject", "Monday"), QT_TRANSLATE_NOOP("QObject", "Tuesday"),
    QT_TRANSLATE_NOOP("QObject", "Wednesday"), QT_TRANSLATE_NOOP("QObject", "Thursday"),
    QT_TRANSLATE_NOOP("QObject", "Friday"), QT_TRANSLATE_NOOP("QObject", "Saturday"),
    QT_TRANSLATE_NOOP("QObject", "Sunday"),
};

const char *const kUnknown = QT_TRANSLATE_NOOP("QObject", "Unknown");

// Numbers are 1-based while the tables start at 0. The count must equal the table's length, as it
// is the only bound on the index; 0 or 13 for a month gives "Unknown".
MString nameOf(const char *const *names, int count, int number)
{
    return MString(modulator::tr(number >= 1 && number <= count ? names[number - 1] : kUnknown));
}

} // namespace

// Returns either an empty list or exactly kDatePartCount entries, so callers need only test
// isEmpty before indexing by DatePart.
QStringList MModulator::parseDate(const MString &text)
{
    const QString &t = text.qstring();
    if (t.isEmpty())
        return QStringList();
    const QRegularExpressionMatch match = datePattern().match(t);
    if (!match.hasMatch()) {
        qDebug().noquote() << QStringLiteral("Bad date format ") + t;
        return QStringList();
    }
    QStringList parts;
    // Groups that took no part are added as empty strings, which keeps every DatePart index within
    // the list.
    for (int i = 0; i < kDatePartCount; ++i)
        parts << match.captured(i);
    return parts;
}

// Only a numeric offset counts: "+00:00" gives true, a trailing "Z" gives false.
bool MModulator::dateHasOffset(const MString &text)
{
    const QStringList parts = parseDate(text);
    return !parts.isEmpty() && !parts[kOffset].isEmpty();
}

QDateTime MModulator::toQDateTime(const MString &text)
{
    const QStringList parts = parseDate(text);
    if (parts.isEmpty())
        return QDateTime();
    const QDate day = modulator::isoDay(parts[kDate]);
    const QTime time = modulator::isoTime(parts[kTime]);
    if (!day.isValid() || !time.isValid())
        return QDateTime();
    // Built in UTC so that no daylight saving gap of the machine's zone can shift the clock time.
    // Text without an offset stays in UTC, with or without "Z".
    QDateTime when(day, time, Qt::UTC);
    if (!parts[kFraction].isEmpty())
        when = when.addMSecs(subsecToMillisec(parts[kFraction]).qstring().toInt(nullptr, 10));

    const QString &offset = parts[kOffset];
    if (offset.isEmpty())
        return when;
    bool hoursOk = false;
    bool minutesOk = false;
    // For "+05:30" this is "30"; for "+05" it is empty and the minutes count as 0.
    const QString minutesText = offset.section(u':', 1, 1);
    const qint64 hours = offset.mid(1).section(u':', 0, 0).toLongLong(&hoursOk, 10);
    const qint64 minutes = minutesText.isEmpty() ? 0 : minutesText.toLongLong(&minutesOk, 10);
    // Both numbers are bounded before they are multiplied, so the sum below cannot overflow.
    if (!hoursOk || !(minutesOk || minutesText.isEmpty()) || hours > kMaxOffsetHours
        || minutes > kMaxOffsetHours * 60)
        return QDateTime();
    const qint64 seconds = hours * 3600 + minutes * 60;
    // Each part may pass alone while the sum is too large: "+24:00" is accepted, "+24:01" is not.
    if (seconds > kMaxOffsetHours * 3600)
        return QDateTime();
    // The sign covers hours and minutes together: "-03:30" becomes -12600 seconds.
    const int signedSeconds = int(offset.startsWith(u'-') ? -seconds : seconds);
    // A zero offset keeps the UTC form, for which offsetString writes nothing.
    if (signedSeconds == 0)
        return when;
    // The clock time stays; the offset says where on the time line it lies.
    return QDateTime(when.date(), when.time(), Qt::OffsetFromUTC, signedSeconds);
}

MString MModulator::offsetString(const QDateTime &when)
{
    if (!when.isValid() || (when.timeSpec() != Qt::OffsetFromUTC && when.timeSpec() != Qt::TimeZone))
        return MString(QString());
    const int offset = when.offsetFromUtc();
    if (offset == 0)
        return MString(QString());
    // Splitting the absolute value keeps the minutes free of a sign: -12600 gives 12600, then "03"
    // and "30", written as "-03:30".
    const int size = std::abs(offset);
    return MString(QStringLiteral("%1%2:%3")
                       .arg(QChar(offset < 0 ? u'-' : u'+'))
                       .arg(size / 3600, 2, 10, QLatin1Char('0'))
                       .arg(size % 3600 / 60, 2, 10, QLatin1Char('0')));
}

// Milliseconds are always written with three digits. The offset follows only for times with a
// fixed offset or a time zone; UTC and local times end after the milliseconds.
MString MModulator::toSQLDate(const QDateTime &when)
{
    if (!when.isValid())
        return MString(QString());
    return MString(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + offsetString(when).qstring());
}

MString MModulator::fromISODateToSQLDate(const MString &text)
{
    return isoToSqlDate(text);
}

MString MModulator::exifToSQLDate(const MString &date, const MString &subSeconds)
{
    return exifToSqlDate(date, subSeconds);
}

QDateTime MModulator::readDateTime(const MString &text) const
{
    return toQDateTime(text);
}

bool MModulator::hasUtcOffset(const MString &text) const
{
    return dateHasOffset(text);
}

MString MModulator::longMonthName(int month)
{
    return nameOf(kLongMonths, 12, month);
}

MString MModulator::shortMonthName(int month)
{
    return nameOf(kShortMonths, 12, month);
}

// An impossible date such as 30 February has day of week 0, which nameOf turns into "Unknown".
MString MModulator::dayName(int year, int month, int day)
{
    return nameOf(kDayNames, 7, QDate(year, month, day).dayOfWeek());
}

MString MModulator::timeString(int hour)
{
    if (hour == 0)
        return MString(modulator::tr(" midnight"));
    // Noon must be handled before the subtraction below, which would make it 0; 13 becomes "1 PM".
    if (hour == 12)
        return MString(modulator::tr(" noon"));
    if (hour < 12)
        return MString(QString::number(hour) + modulator::tr(" AM"));
    return MString(QString::number(hour - 12) + modulator::tr(" PM"));
}

// The suffixes are fixed English and are not translated, unlike the month and day names.
MString MModulator::ordinateEnglish(int number)
{
    const QString digits = QString::number(number);
    const char *suffix = "th";
    if (digits.endsWith(u'1') && digits != QLatin1String("11"))
        suffix = "st";
    else if (digits.endsWith(u'2') && digits != QLatin1String("12"))
        suffix = "nd";
    else if (digits.endsWith(u'3') && digits != QLatin1String("13"))
        suffix = "rd";
    return MString(digits + QLatin1String(suffix));
}

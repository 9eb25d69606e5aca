#include "XmpValueConverter.h"

#include "MetadataFieldIds.h"
#include "OptionIds.h"
#include "OptionTable.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

#include <atomic>
#include <iterator>

namespace {

std::atomic<const XmpValueConverter *> s_installed{nullptr};

// The colour label names as XMP holds them, by label number; 0 has none.
constexpr const char *kLabelNames[] = {"", "Red", "Yellow", "Green", "Blue", "Purple"};

// The generic reading of a stored or ISO 8601 date-time: date, separator, time, fraction, zone.
const QRegularExpression &genericDatePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})[ T]([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]+))?(Z|[+-][0-9]{2}:[0-9]{2})?$"));
    return pattern;
}

QString labelName(int label)
{
    switch (label) {
    case 1: return QCoreApplication::translate("QObject", "Red");
    case 2: return QCoreApplication::translate("QObject", "Yellow");
    case 3: return QCoreApplication::translate("QObject", "Green");
    case 4: return QCoreApplication::translate("QObject", "Blue");
    case 5: return QCoreApplication::translate("QObject", "Purple");
    default: return QString();
    }
}

} // namespace

XmpValueConverter::~XmpValueConverter() = default;

QVariant XmpValueConverter::fromXmpString(const MString &text, int, int type) const
{
    const QString &t = text.qstring();
    switch (type) {
    case OptionTable::eInt: {
        bool ok = false;
        const int v = t.toInt(&ok, 10);
        return QVariant(ok ? v : 0);
    }
    case OptionTable::eDouble: {
        bool ok = false;
        const double v = t.toDouble(&ok);
        return QVariant(ok && std::isfinite(v) ? v : 0.0);
    }
    case OptionTable::eBool:
        return QVariant(t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    case OptionTable::eString:
        return QVariant(t.trimmed());
    default:
        qDebug("fromXmpString - invalid option type");
        return QVariant();
    }
}

MString XmpValueConverter::xmpString(const QVariant &value, int id) const
{
    // Other programs, and this one under another interface language, read the label by its
    // English name.
    if (id == optionid::label)
        return MString(labelXmpName(value.toInt()));
    return MString(value.toString().simplified());
}

QString XmpValueConverter::displayString(const QVariant &value, const QString &name) const
{
    if (name == QLatin1String("label"))
        return labelName(value.toInt());
    return value.toString();
}

MString XmpValueConverter::exifToISODate(const MString &date, const MString &subSeconds) const
{
    const QDateTime when = exifClockTime(date, subSeconds);
    return MString(when.isValid() ? when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) : QString());
}

QDateTime XmpValueConverter::exifClockTime(const MString &date, const MString &subSeconds)
{
    const QString &text = date.qstring();
    if (text.size() != 19 || text.at(10) != u' ')
        return QDateTime();
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return QDateTime();
    const int millis = subsecToMillisec(subSeconds).qstring().toInt();
    return QDateTime(day, time, Qt::UTC).addMSecs(millis);
}

QString XmpValueConverter::labelXmpName(int label)
{
    return label >= 1 && label < int(std::size(kLabelNames)) ? QString::fromLatin1(kLabelNames[label]) : QString();
}

int XmpValueConverter::labelNumber(const QString &name)
{
    for (int label = 0; label < int(std::size(kLabelNames)); ++label)
        if (name.compare(QLatin1String(kLabelNames[label]), Qt::CaseInsensitive) == 0)
            return label;
    return -1;
}

QDateTime XmpValueConverter::readDateTime(const MString &text) const
{
    const QRegularExpressionMatch m = genericDatePattern().match(text.qstring().trimmed());
    if (!m.hasMatch())
        return QDateTime();
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return QDateTime();
    QDateTime when = QDateTime(day, time, Qt::UTC).addMSecs(subsecToMillisec(m.captured(7)).qstring().toInt());
    const QString zone = m.captured(8);
    if (zone.size() == 6) {
        const int seconds = zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60;
        if (seconds != 0)
            when = QDateTime(when.date(), when.time(), Qt::OffsetFromUTC, zone.startsWith(u'-') ? -seconds : seconds);
    }
    return when;
}

bool XmpValueConverter::hasUtcOffset(const MString &text) const
{
    const QRegularExpressionMatch m = genericDatePattern().match(text.qstring().trimmed());
    return m.hasMatch() && m.captured(8).size() == 6;
}

MString XmpValueConverter::isoToSqlDate(const MString &text)
{
    QString out = text.qstring();
    if (out.endsWith(u'Z'))
        out.chop(1);
    out.replace(u'T', u' ');
    return MString(out);
}

MString XmpValueConverter::exifToSqlDate(const MString &date, const MString &subSeconds)
{
    const QDateTime when = exifClockTime(date, subSeconds);
    return MString(when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString());
}

MString XmpValueConverter::subsecToMillisec(const MString &subSeconds)
{
    const QString digits = subSeconds.qstring().simplified();
    if (digits.size() > 2)
        return MString(digits.rightJustified(3, u'0').left(3));
    return MString(digits.leftJustified(3, u'0'));
}

const XmpValueConverter &XmpValueConverter::current()
{
    static const XmpValueConverter generic;
    const XmpValueConverter *installed = s_installed.load(std::memory_order_acquire);
    return installed ? *installed : generic;
}

const XmpValueConverter *XmpValueConverter::install(const XmpValueConverter *converter)
{
    return s_installed.exchange(converter, std::memory_order_acq_rel);
}

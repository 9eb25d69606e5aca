#include "XmpValueConverter.h"

#include "OptionTable.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QTime>

#include <cmath>

#include <atomic>

namespace {

std::atomic<const XmpValueConverter *> s_installed{nullptr};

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

MString XmpValueConverter::xmpString(const QVariant &value, int) const
{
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

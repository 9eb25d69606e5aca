// Values to and from their XMP texts, GPS coordinate texts, orientations and fractions.

#include "MModulator.h"

#include "MetadataFieldIds.h"
#include "ModulatorSupport.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "OptionTable.h"

#include <QDebug>
#include <QLocale>

#include <cmath>
#include <numeric>

namespace {

// The rational texts that XMP gets as "numerator/denominator": exposure time, f-number,
// aperture, exposure bias, focal length, brightness and the focal-plane resolutions.
bool isRewrittenRational(int id)
{
    switch (id) {
    case 138: case 140: case 141: case 143: case 144: case 145: case 146: case 147:
        return true;
    default:
        return false;
    }
}

// The degree sign of the coordinate texts: U+02DA, ring above.
constexpr char16_t kDegreeSign = 0x02da;

const QRegularExpression &coordinatePattern()
{
    static const QRegularExpression pattern = modulator::compiledPattern(
        QStringLiteral("([0-9.]+)%1 ([0-9.]+)' ([0-9.]+)\" ((N|S|E|W))").arg(QChar(kDegreeSign)));
    return pattern;
}

// A decimal number of the C locale; false for anything else.
bool readNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

QString MModulator::xmpLongLatStringToDisplayString(const QString &xmp)
{
    if (xmp.isEmpty())
        return QString();
    const QStringList parts = xmp.split(u',', Qt::SkipEmptyParts);
    const bool decimalMinutes = xmp.contains(u'.');
    if (parts.size() != (decimalMinutes ? 2 : 3))
        return QString();
    QString last = parts.last();
    const QChar direction = last.back();
    last.chop(1);

    bool ok = false;
    int degrees = parts[0].toInt(&ok, 10);
    if (!ok)
        return QString();
    int minutes = 0;
    double seconds = 0;
    if (decimalMinutes) {
        double exactMinutes = 0;
        if (!readNumber(last, exactMinutes) || exactMinutes < 0 || exactMinutes > 1e6)
            return QString();
        // In the hundredths of a second shown, so that 59.99999' shows as 60' rather than 59' 60.00".
        const qint64 hundredths = std::llround(exactMinutes * 6000);
        minutes = int(hundredths / 6000);
        seconds = double(hundredths % 6000) / 100;
        if (minutes == 60) {
            ++degrees;
            minutes = 0;
        }
    } else {
        bool minutesOk = false;
        bool secondsOk = false;
        minutes = parts[1].toInt(&minutesOk, 10);
        seconds = last.toInt(&secondsOk, 10);
        if (!minutesOk || !secondsOk)
            return QString();
    }
    return QString::number(degrees) + QChar(kDegreeSign) + u' ' + QString::number(minutes) + QStringLiteral("' ")
           + QLocale().toString(seconds, 'f', 2) + QStringLiteral("\" ") + direction;
}

QString MModulator::longLatDisplayStringToXmp(const QString &display)
{
    if (display.isEmpty())
        return QString();
    // The seconds were written in the user's number format; a decimal comma reads as a point.
    QString text = display;
    const QString decimalPoint = QLocale().decimalPoint();
    if (decimalPoint != QLatin1String("."))
        text.replace(decimalPoint, QLatin1String("."));
    const QRegularExpressionMatch match = coordinatePattern().match(text);
    double minutes = 0;
    double seconds = 0;
    if (!match.hasMatch() || !readNumber(match.captured(2), minutes) || !readNumber(match.captured(3), seconds)) {
        qDebug().noquote() << QStringLiteral("Bad longLat format ") + display;
        return QString();
    }
    return match.captured(1) + u',' + QString::number(minutes + seconds / 60, 'g', 6) + match.captured(4);
}

QVariant MModulator::fromXmpString(const MString &text, int id, int type) const
{
    const QString &t = text.qstring();
    switch (id) {
    case metadatafield::kDateTime:
    case metadatafield::kOriginalDateTime:
    case metadatafield::kDigitizedDateTime:
    case optionid::Date:
        return QVariant(fromISODateToSQLDate(text).qstring());
    case metadatafield::kSubSecTime:
    case metadatafield::kSubSecTimeOriginal:
    case metadatafield::kSubSecTimeDigitized: {
        // The fraction of the seconds of an ISO date-time.
        const QString millis = subsecToMillisec(t.section(u'.', 1, 1)).qstring();
        return millis.toInt(nullptr, 10) != 0 ? QVariant(millis) : QVariant();
    }
    case optionid::label:
        if (const int label = labelNumber(t); label >= 0)
            return QVariant(label);
        return QVariant();
    default:
        return XmpValueConverter::fromXmpString(text, id, type);
    }
}

MString MModulator::xmpString(const QVariant &value, int id) const
{
    if (isRewrittenRational(id)) {
        const modulator::Fraction f = modulator::readFraction(value.toString().trimmed());
        if (f.denominator == 0)
            return MString(QStringLiteral("0/1"));
        return MString(QStringLiteral("%1/%2").arg(f.numerator).arg(f.denominator));
    }
    return XmpValueConverter::xmpString(value, id);
}

// The eight orientations as a left-to-right mirror followed by counter-clockwise quarter turns:
// 4 (flipped top to bottom) is mirrored and turned half, 5 (transposed) mirrored and turned left,
// 7 (transversed) mirrored and turned right.
int MModulator::TIFFOrientationToAutoRotate(int orientation)
{
    switch (orientation) {
    case 3:
    case 4: return 2;
    case 6:
    case 7: return 3;
    case 5:
    case 8: return 1;
    default: return 0;
    }
}

bool MModulator::TIFFOrientationMirrors(int orientation)
{
    return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

void MModulator::setOrientationOptions(OptionList &options, int orientation)
{
    options.setInt(QStringLiteral("autorotate"), 0, TIFFOrientationToAutoRotate(orientation));
    options.setBool(QStringLiteral("bMirrorOn"), 0, TIFFOrientationMirrors(orientation));
}

void MModulator::toFraction(double value, unsigned long &numerator, unsigned long &denominator)
{
    constexpr double kLimit = 268435456.0; // 2^28
    constexpr double kMaxNumerator = 2147483647.0;
    double v = value > 0 ? value : 0; // negative values, and no number, count as 0
    unsigned long den = 1;
    while (v > 0 && v < kLimit && den < 268435456ul) {
        v *= 8;
        den *= 8;
    }
    const double rounded = std::min(v + 0.5, kMaxNumerator);
    unsigned long num = static_cast<unsigned long>(rounded);
    if (num != 0 && den != 0) {
        const unsigned long divisor = std::gcd(num, den);
        num /= divisor;
        den /= divisor;
    }
    numerator = num;
    denominator = den;
}

/*
 * Turns raw bytes and numbers from a file's metadata into texts, and stores colour-filter patterns
 * in an ExifList. Byte texts end at the first NUL or at count, so the input needs no terminator.
 * lensName cleans what exifText decodes. Nothing is kept between calls.
 */
#include "ExifReading.h"

#include "ExifList.h"

#include <QStringDecoder>

#include <cstring>

namespace exifreading {

QString latin1Text(const char *bytes, std::size_t count)
{
    const void *nul = std::memchr(bytes, 0, count);
    const std::size_t length = nul ? std::size_t(static_cast<const char *>(nul) - bytes) : count;
    return QString::fromLatin1(bytes, qsizetype(length));
}

QString exifText(const char *bytes, std::size_t count)
{
    const void *nul = std::memchr(bytes, 0, count);
    const qsizetype length = qsizetype(nul ? std::size_t(static_cast<const char *>(nul) - bytes) : count);
    // Stateless makes a sequence cut off at the end an error, so such bytes also fall back to
    // Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes, length));
    if (utf8.hasError())
        return QString::fromLatin1(bytes, length);
    return text;
}

QString lensName(const char *bytes, std::size_t count)
{
    QString text = exifText(bytes, count);
    for (QChar &c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            c = u' ';
    // The cut can leave a blank at the end, hence the second trim.
    return text.simplified().left(kLongestLensName).trimmed();
}

QString gpsTimeText(qint64 hours, qint64 minutes, double seconds)
{
    auto twoDigits = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    const double hundredths = std::floor((seconds + 0.005) * 100);
    qint64 whole = truncatedInt(seconds);
    int fraction = 0;
    // NaN, negative or huge hundredths fail this test and keep the truncated seconds without a
    // fraction.
    if (hundredths >= 0 && hundredths < 1e15) {
        whole = qint64(hundredths) / 100;
        fraction = int(qint64(hundredths) % 100);
    }
    QString text = twoDigits(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(whole);
    // 12.346 s gives 1235 hundredths, so 35 becomes "350"; 5 becomes "050".
    if (fraction != 0)
        text += u'.' + QString::number(fraction * 10).rightJustified(3, QLatin1Char('0'));
    return text;
}

void storeCfaPattern(ExifList &list, int columns, int rows, const unsigned char *cells)
{
    QString values;
    // Both counts come from a file as 16-bit numbers: their product may pass the int range.
    const qint64 count = qint64(columns) * qint64(rows);
    // cells must hold columns x rows bytes; 2 x 2 cells 0 1 1 2 give "0 1 1 2 " with its trailing
    // blank.
    for (qint64 i = 0; i < count; ++i)
        values += QString::number(cells[i]) + u' ';
    list.setInt(kCfaPatternColumns, 0, columns, false);
    list.setInt(kCfaPatternRows, 0, rows, false);
    list.setString(kCfaPatternValues, 0, values, false);
    list.setString(kCfaPattern, 0, QString::number(columns) + u' ' + QString::number(rows) + u' ' + values, false);
}

} // namespace exifreading

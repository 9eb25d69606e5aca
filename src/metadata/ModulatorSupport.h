#pragma once

// Helpers the modulator's source files share.

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QTime>

namespace modulator {

// A text of the converter's vocabulary in the user's language; every such text is translated in
// the "QObject" context.
inline QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// A pattern compiled (and JIT-compiled) when it is made, so that threads sharing it only match.
inline QRegularExpression compiledPattern(const QString &pattern)
{
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

// "numerator/denominator" as the converter reads rational texts: the decimal integers before the
// first "/" and between the first and the second, each 0 when it is no number (so a text without
// "/" has denominator 0).
struct Fraction
{
    int numerator = 0;
    int denominator = 0;
};

inline Fraction readFraction(const QString &text)
{
    return {text.section(u'/', 0, 0).toInt(nullptr, 10), text.section(u'/', 1, 1).toInt(nullptr, 10)};
}

// Digits of exactly the given count, read as a number; -1 otherwise.
inline int fixedDigits(QStringView text, int count)
{
    if (text.size() != count)
        return -1;
    int value = 0;
    for (QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "yyyy-MM-dd" and "HH:mm:ss" with every field at its full width, as ISO 8601 and the stored
// date text have them; invalid otherwise.
inline QDate isoDay(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return QDate();
    const int year = fixedDigits(text.mid(0, 4), 4);
    const int month = fixedDigits(text.mid(5, 2), 2);
    const int day = fixedDigits(text.mid(8, 2), 2);
    return year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
}

inline QTime isoTime(QStringView text)
{
    if (text.size() != 8 || text[2] != u':' || text[5] != u':')
        return QTime();
    const int hour = fixedDigits(text.mid(0, 2), 2);
    const int minute = fixedDigits(text.mid(3, 2), 2);
    const int second = fixedDigits(text.mid(6, 2), 2);
    return hour < 0 || minute < 0 || second < 0 ? QTime() : QTime(hour, minute, second);
}

} // namespace modulator

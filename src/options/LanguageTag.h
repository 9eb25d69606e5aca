#pragma once

#include <QRegularExpression>
#include <QString>

// A language tag of the form "en-US", as it leads an alternative-language value "tag|text".
inline const QRegularExpression &languageTag()
{
    static const QRegularExpression tag(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{1,8}-[0-9A-Za-z]{1,8}")));
    return tag;
}

// Whether the value leads with a language tag and "|"; only a "|" marks one, so hyphenated words
// stay text.
inline bool hasLanguageTag(const QString &value)
{
    const qsizetype bar = value.indexOf(u'|');
    return bar >= 0 && languageTag().match(QStringView(value).left(bar)).hasMatch();
}

// The text of an alternative-language value: what follows the first "|" when a language tag
// leads, else the whole value ("de-DE|a|b" gives "a|b", "Ann|Bob" stays).
inline QString withoutLanguageTag(const QString &value)
{
    return hasLanguageTag(value) ? value.mid(value.indexOf(u'|') + 1) : value;
}

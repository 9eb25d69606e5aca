#pragma once

#include <QRegularExpression>

// A language tag of the form "en-US", as it leads an alternative-language value "tag|text".
inline const QRegularExpression &languageTag()
{
    static const QRegularExpression tag(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{1,8}-[0-9A-Za-z]{1,8}")));
    return tag;
}

#pragma once

#include <QString>
#include <QTranslator>

namespace lumoratest {

// Marks every text looked up in the "QObject" context with "T:", so that tests see which texts
// went through translation.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QObject") == 0)
            return QStringLiteral("T:") + QString::fromUtf8(sourceText);
        return QString();
    }
    bool isEmpty() const override { return false; }
};

} // namespace lumoratest

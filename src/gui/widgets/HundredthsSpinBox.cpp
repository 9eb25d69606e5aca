#include "HundredthsSpinBox.h"

#include <QLocale>

#include <cmath>

HundredthsSpinBox::HundredthsSpinBox(QWidget *parent) : QSpinBox(parent) {}

QString HundredthsSpinBox::textFromValue(int hundredths) const
{
    return locale().toString(hundredths / 100.0, 'f', 2);
}

bool HundredthsSpinBox::number(const QString &text, double &value) const
{
    QString plain = text;
    if (!prefix().isEmpty() && plain.startsWith(prefix()))
        plain.remove(0, prefix().size());
    if (!suffix().isEmpty() && plain.endsWith(suffix()))
        plain.chop(suffix().size());
    plain = plain.trimmed();
    bool ok = false;
    value = locale().toDouble(plain, &ok);
    if (!ok)
        // A point is read as the decimal point whatever the language, as photographers type it.
        value = QLocale::c().toDouble(plain, &ok);
    return ok && std::isfinite(value);
}

int HundredthsSpinBox::valueFromText(const QString &text) const
{
    double value = 0.0;
    if (!number(text, value))
        return this->value();
    return int(std::lround(value * 100.0));
}

QValidator::State HundredthsSpinBox::validate(QString &text, int &) const
{
    double value = 0.0;
    if (!number(text, value)) {
        // What a number looks like on its way: empty, a sign, digits with a point.
        QString plain = text;
        if (!suffix().isEmpty() && plain.endsWith(suffix()))
            plain.chop(suffix().size());
        plain = plain.trimmed();
        static const QString partial = QStringLiteral("-+.,");
        bool onTheWay = true;
        for (const QChar c : plain)
            onTheWay = onTheWay && (c.isDigit() || partial.contains(c));
        return onTheWay ? QValidator::Intermediate : QValidator::Invalid;
    }
    // More decimals than two are rounded to the hundredth.
    const double hundredths = std::round(value * 100.0);
    return hundredths < minimum() || hundredths > maximum() ? QValidator::Intermediate : QValidator::Acceptable;
}
